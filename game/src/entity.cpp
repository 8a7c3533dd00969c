// Rock Splitter's playfield objects: motion and wrap, overlap, the removal pass, and the ship, shot
// and rock behaviour. Depends on OpenGL (fixed-function drawing), the keys (keyboard and pads) and
// rand().
#include "entity.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "keys.h"

std::vector<Entity*> entities;

namespace {

constexpr float kPlayerRadius = 0.025f;
constexpr float kBulletRadius = 0.01f;
constexpr float kTurnRate = 0.01f;
constexpr float kThrust = 0.0025f;
constexpr float kDrag = 0.9f;
constexpr float kShotSpeed = 0.05f;
constexpr int kDebrisPieces = 10;
// The degree conversion and the circle constants keep these short forms of pi on purpose: the
// outline corners and the drawn headings are defined by them.
constexpr float kDegreesPerRadian = 180.0f / 3.14159f;
constexpr double kFullTurn = 6.28318;

// Every random number of the game: the unseeded generator, reduced to 0..127.
int random128() {
    return std::rand() % 128;
}

}  // namespace

void moveAndWrap(Entity& e) {
    e.angle += e.spin;
    e.position.x += e.velocity.x;
    e.position.y += e.velocity.y;
    // Strict tests in this order: a coordinate set to 1 here is not reset to 0 below.
    if (e.position.x < 0.0f) e.position.x = 1.0f;
    if (e.position.y < 0.0f) e.position.y = 1.0f;
    if (e.position.x > 1.0f) e.position.x = 0.0f;
    if (e.position.y > 1.0f) e.position.y = 0.0f;
}

void applyEntityTransform(const Entity& e) {
    glTranslatef(e.position.x, e.position.y, 0.0f);
    glRotatef(e.angle * kDegreesPerRadian, 0.0f, 0.0f, 1.0f);
}

bool touches(const Entity& a, const Entity& b) {
    const float dx = b.position.x - a.position.x;
    const float dy = b.position.y - a.position.y;
    const float reach = a.radius + b.radius;
    return dx * dx + dy * dy <= reach * reach;
}

void removeDeadEntities() {
    std::size_t i = 0;
    while (i < entities.size()) {
        if (entities[i]->dead) {
            delete entities[i];
            entities[i] = entities.back();
            entities.pop_back();
        } else {
            ++i;
        }
    }
}

void clearEntities() {
    for (Entity* e : entities) delete e;
    entities.clear();
}

void spawnDebris(const Entity& e) {
    for (int i = 0; i < kDebrisPieces; ++i) {
        const float direction = static_cast<float>(random128()) * 6.28318f * 0.0078125f;
        Bullet* piece = new Bullet();
        piece->position = e.position;
        piece->velocity = e.velocity;
        piece->velocity.x += kShotSpeed * std::cos(direction);
        piece->velocity.y += kShotSpeed * std::sin(direction);
        entities.push_back(piece);
    }
}

void Entity::draw() {
    glPushMatrix();
    applyEntityTransform(*this);
    const float r = radius;
    glBegin(GL_QUADS);
    glVertex2f(-r, r);
    glVertex2f(r, r);
    glVertex2f(r, -r);
    glVertex2f(-r, -r);
    glEnd();
    glPopMatrix();
}

void Entity::update() {
    moveAndWrap(*this);
}

Player::Player() {
    radius = kPlayerRadius;
}

void Player::draw() {
    glPushMatrix();
    applyEntityTransform(*this);
    const float r = radius;
    // An arrowhead along the heading with its notch at the centre.
    glBegin(GL_LINES);
    glVertex2f(r, 0.0f);
    glVertex2f(-r, r);
    glVertex2f(-r, r);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(-r, -r);
    glVertex2f(-r, -r);
    glVertex2f(r, 0.0f);
    glEnd();
    glPopMatrix();
}

void Player::update() {
    if (keyHeld(SDLK_LEFT)) spin += kTurnRate;
    if (keyHeld(SDLK_RIGHT)) spin -= kTurnRate;
    // The heading is still the one from before this frame's turn.
    if (keyHeld(SDLK_UP)) {
        velocity.x += kThrust * std::cos(angle);
        velocity.y += kThrust * std::sin(angle);
    }
    if (keyHeld(SDLK_SPACE)) {
        if (!fireHeld) {
            Bullet* shot = new Bullet();
            shot->position = position;
            shot->velocity.x = velocity.x + kShotSpeed * std::cos(angle);
            shot->velocity.y = velocity.y + kShotSpeed * std::sin(angle);
            entities.push_back(shot);
        }
        fireHeld = true;
    } else {
        fireHeld = false;
    }
    velocity.x *= kDrag;
    velocity.y *= kDrag;
    spin *= kDrag;
    moveAndWrap(*this);
}

Bullet::Bullet() {
    radius = kBulletRadius;
}

void Bullet::update() {
    --lifetime;
    if (lifetime < 0) dead = true;
    moveAndWrap(*this);
}

Rock::Rock() {
    radius = 0.1f;
    splitsLeft = 3;
    // Two calls in separate statements: the x drift takes the first value.
    const int r1 = random128();
    velocity.x = (0.5f - static_cast<float>(r1) / 128.0f) * 0.01f;
    const int r2 = random128();
    velocity.y = (0.5f - static_cast<float>(r2) / 128.0f) * 0.01f;
    for (int i = 0; i < kOutlineCorners; ++i) {
        const float cornerAngle = static_cast<float>(i * kFullTurn / kOutlineCorners);
        const float distance = static_cast<float>(0.8 + 0.2 * (random128() / 128.0));
        outline[i].x = distance * std::cos(cornerAngle);
        outline[i].y = distance * std::sin(cornerAngle);
    }
}

void Rock::draw() {
    glPushMatrix();
    applyEntityTransform(*this);
    glScalef(radius, radius, 1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < kOutlineCorners; ++i) {
        const Vec2& from = outline[i];
        const Vec2& to = outline[(i + 1) % kOutlineCorners];
        glVertex2f(from.x, from.y);
        glVertex2f(to.x, to.y);
    }
    glEnd();
    glPopMatrix();
}

void Rock::update() {
    moveAndWrap(*this);
    // The length is read on every step: debris and fragments appended meanwhile are scanned too.
    for (std::size_t i = 0; i < entities.size(); ++i) {
        Entity* other = entities[i];
        if (other == this || other->dead || !touches(*this, *other)) continue;
        if (dynamic_cast<Bullet*>(other) != nullptr) {
            split(*other);
            return;
        }
        if (dynamic_cast<Player*>(other) != nullptr) {
            other->dead = true;
            spawnDebris(*other);
        }
        // Rocks pass through each other.
    }
}

void Rock::split(Entity& bullet) {
    if (splitsLeft != 0) {
        for (int i = 0; i < 2; ++i) {
            // Each fragment draws its own drift and outline; only the place is inherited.
            Rock* fragment = new Rock();
            fragment->position = position;
            fragment->radius = radius / 2.0f;
            fragment->splitsLeft = splitsLeft - 1;
            entities.push_back(fragment);
        }
    }
    dead = true;
    bullet.dead = true;
}
