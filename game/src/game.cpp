// Rock Splitter's game flow: dealing fields, event handling, the playfield view, the overlay choice
// and the update pass. Depends on the entities, the pictures, OpenGL and SDL.
#include "game.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "entity.h"
#include "pictures.h"

bool startPromptActive = false;

namespace {

constexpr int kRocksPerField = 4;
// No rock of a new field starts closer to the ship than this.
constexpr float kSafeDistance = 0.25f;

// A random playfield coordinate in steps of 1/128, from one rand() draw.
float randomCoordinate() {
    return static_cast<float>(std::rand() % 128) / 128.0f;
}

void placeRandomly(Entity& e) {
    // Two statements so that x takes the first draw.
    e.position.x = randomCoordinate();
    e.position.y = randomCoordinate();
}

}  // namespace

void dealAttractField() {
    for (int i = 0; i < kRocksPerField; ++i) {
        Rock* rock = new Rock();
        placeRandomly(*rock);
        entities.push_back(rock);
    }
}

void startNewGame() {
    clearEntities();
    startPromptActive = false;
    Player* player = new Player();
    player->position = Vec2{0.5f, 0.5f};
    entities.push_back(player);
    for (int i = 0; i < kRocksPerField; ++i) {
        Rock* rock = new Rock();
        // Straight-line distance: the wrap-around is not considered.
        float dx = 0.0f;
        float dy = 0.0f;
        do {
            placeRandomly(*rock);
            dx = rock->position.x - player->position.x;
            dy = rock->position.y - player->position.y;
        } while (std::sqrt(dx * dx + dy * dy) < kSafeDistance);
        entities.push_back(rock);
    }
}

void handleEvent(const SDL_Event& event, FrameInput& input) {
    if (event.type == SDL_QUIT) {
        input.quitRequested = true;
    } else if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            input.quitRequested = true;
        } else if (event.key.keysym.sym == SDLK_n && startPromptActive) {
            // startNewGame clears the prompt, so a second 'n' in the same batch is ignored.
            startNewGame();
            input.gameStarted = true;
        }
    }
}

void setUpPlayfieldView() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The text renderer leaves GL_TEXTURE_2D on, and the field is drawn untextured. Desktop OpenGL
    // skips the unused texture 0 by itself; WebGL's fixed-function emulation would sample it black.
    glDisable(GL_TEXTURE_2D);
    // The projection stays the identity: scaling by 2 and shifting by -0.5 maps [0,1] to [-1,1].
    glLoadIdentity();
    glScalef(2.0f, 2.0f, 1.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
}

EntityCounts drawEntities() {
    EntityCounts counts;
    for (Entity* e : entities) {
        e->draw();
        if (dynamic_cast<Player*>(e) != nullptr) {
            ++counts.players;
        } else if (dynamic_cast<Rock*>(e) != nullptr) {
            ++counts.rocks;
        } else if (dynamic_cast<Bullet*>(e) != nullptr) {
            ++counts.bullets;
        }
    }
    return counts;
}

Overlay selectOverlay(const EntityCounts& counts, bool gameStarted) {
    Overlay overlay = Overlay::None;
    // Won is tested before lost: clearing the last rock as the ship dies is a win.
    if (!gameStarted) {
        overlay = Overlay::Title;
    } else if (counts.rocks == 0) {
        overlay = Overlay::Won;
    } else if (counts.players == 0 && counts.bullets == 0) {
        overlay = Overlay::Lost;
    }
    if (overlay != Overlay::None) startPromptActive = true;
    return overlay;
}

float titleGreyLevel(Uint32 ms) {
    const float t = static_cast<float>(ms);
    return 0.25f + 0.25f * (0.5f + 0.5f * std::sin(t / 100.0f));
}

void drawOverlayPicture(Overlay overlay, Uint32 ms) {
    switch (overlay) {
        case Overlay::None:
            return;
        case Overlay::Title: {
            const float g = titleGreyLevel(ms);
            glColor3f(g, g, g);
            drawTextPicture(titlePicture);
            break;
        }
        case Overlay::Won:
            glColor3f(0.0f, 1.0f, 0.0f);
            drawTextPicture(winPicture);
            break;
        case Overlay::Lost:
            glColor3f(1.0f, 0.0f, 0.0f);
            drawTextPicture(losePicture);
            break;
    }
    glColor3f(1.0f, 1.0f, 1.0f);
}

void updateEntities() {
    // The length is read afresh each step: shots, debris and fragments appended now move at once.
    for (std::size_t i = 0; i < entities.size(); ++i) {
        entities[i]->update();
    }
}

Uint32 framePacingDelay(Uint32 t0, Uint32 now) {
    // The difference as a signed number, so the tick counter's wrap-around does no harm.
    const int wait = kFramePeriodMs - static_cast<int>(now - t0);
    return wait > 0 ? static_cast<Uint32>(wait) : 0;
}
