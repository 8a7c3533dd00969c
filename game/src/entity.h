// Rock Splitter's playfield objects: the Entity base with its motion, wrap and overlap rules, the
// ship, shots and rocks, and the one list that owns them all. Depends on OpenGL and SDL's keyboard.
#pragma once

#include <vector>

// A point or direction on the unit-square playfield (x right, y up).
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Everything that moves on the playfield. Angles are radians counter-clockwise from +x; every
// rate is per frame.
class Entity {
public:
    virtual ~Entity() = default;

    // Draws in the current GL colour; the base shape is a filled square of side 2 * radius.
    virtual void draw();
    // Advances one frame; the base step is moveAndWrap.
    virtual void update();

    Vec2 position;
    float angle = 0.0f;
    float radius = 0.1f;
    float spin = 0.0f;
    Vec2 velocity;
    // Set to leave the game; the removal pass at the end of the frame destroys the entity.
    bool dead = false;
};

// The ship. Turns, thrusts and fires from the held keys (the keyboard's and the pads').
class Player : public Entity {
public:
    Player();
    void draw() override;
    void update() override;

    // The fire key was down at the previous update: one shot per press.
    bool fireHeld = false;
};

// A shot, also used for the debris of the ship's explosion. Drawn as the base square.
class Bullet : public Entity {
public:
    Bullet();
    void update() override;

    // Updates left before the shot expires.
    int lifetime = 10;
};

// A drifting rock with a jagged outline. All collision handling lives in its update.
class Rock : public Entity {
public:
    static constexpr int kOutlineCorners = 10;

    // Draws twelve values from rand(): the drift (x, then y), then the ten corner distances.
    Rock();
    void draw() override;
    void update() override;

    // How many more generations this rock may split into.
    int splitsLeft = 3;
    // The outline's corners in units of the radius.
    Vec2 outline[kOutlineCorners];

private:
    void split(Entity& bullet);
};

// Every entity on the playfield, in draw and update order. The list owns its entries.
extern std::vector<Entity*> entities;

// Turn by spin, move by velocity, then wrap: a coordinate past an edge (strictly) jumps to the
// opposite edge; the overshoot is dropped.
void moveAndWrap(Entity& e);

// Translates to the entity's position and rotates by its angle (to be used inside a matrix push).
void applyEntityTransform(const Entity& e);

// True when the circles meet or touch. Plain differences: the wrap-around is not considered.
bool touches(const Entity& a, const Entity& b);

// Destroys every dead entity; each hole is filled by the list's last entry, so survivors may be
// reordered.
void removeDeadEntities();

// Appends ten shots bursting from e in random directions (one rand() draw each).
void spawnDebris(const Entity& e);

// Destroys every entity and empties the list.
void clearEntities();
