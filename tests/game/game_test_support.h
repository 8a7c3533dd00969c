// Helpers shared by the game's tests: a look ahead into rand(), the SDL key array, a clean entity
// list per test, and a real GL window with pixel read-back.
// Depends on the game's rules library, SDL 1.2, OpenGL and GoogleTest.
#pragma once

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "entity.h"
#include "game.h"

namespace gametest {

// The next n values of rand() % 128 the code under test will draw: the generator is seeded, the
// values read, and the generator seeded again the same way, so that code then draws the very same
// values. Each call takes a new seed, so successive fields differ. (The game itself never seeds.)
inline std::vector<int> peekRandom128(int n) {
    static unsigned seed = 1;
    ++seed;
    std::srand(seed);
    std::vector<int> values(n);
    for (int& v : values) v = std::rand() % 128;
    std::srand(seed);
    return values;
}

// SDL's own key-state array, which Player::update reads.
inline void setKey(SDLKey key, bool down) {
    SDL_GetKeyState(nullptr)[key] = down ? 1 : 0;
}

inline void releaseAllKeys() {
    int count = 0;
    Uint8* keys = SDL_GetKeyState(&count);
    std::memset(keys, 0, static_cast<std::size_t>(count));
}

// Every test starts and ends with an empty playfield, no keys down and no prompt.
class PlayfieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearEntities();
        releaseAllKeys();
        startPromptActive = false;
    }
    void TearDown() override {
        clearEntities();
        releaseAllKeys();
    }

    template <typename T>
    T* add(float x, float y) {
        T* e = new T();
        e->position = Vec2{x, y};
        entities.push_back(e);
        return e;
    }

    template <typename T>
    int count() const {
        int n = 0;
        for (Entity* e : entities) n += dynamic_cast<T*>(e) != nullptr;
        return n;
    }

    // One frame's update pass and removal pass, as the frame loop runs them.
    static void step() {
        updateEntities();
        removeDeadEntities();
    }
};

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A red, green, blue pixel read back from the window (x right, y up from the bottom row).
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool lit() const { return r != 0 || g != 0 || b != 0; }
};

// Opens one 640 by 480 OpenGL window for the test process (DISPLAY must name a display) and
// gives each test a cleared playfield view.
class PlayfieldGLTest : public PlayfieldTest {
protected:
    // The window stays open until the process ends: closing it unloads the GL driver, whose
    // per-process allocations the leak checker could then no longer attribute.
    static void SetUpTestSuite() {
        static bool opened = false;
        if (opened) return;
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(kWidth, kHeight, 32, SDL_OPENGL), nullptr) << SDL_GetError();
        opened = true;
    }

    void SetUp() override {
        PlayfieldTest::SetUp();
        glDisable(GL_BLEND);
        glColor3f(1.0f, 1.0f, 1.0f);
        setUpPlayfieldView();
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        PlayfieldTest::TearDown();
    }

    // Reads back the whole frame drawn so far (from the buffer being drawn, which need not be the
    // window's own back buffer: SDL may render into a framebuffer object of its own).
    void readBack() {
        glFinish();
        pixels.assign(kWidth * kHeight * 3, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 3;
        return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // The pixel under a playfield point.
    Rgb atPlayfield(float x, float y) const {
        return at(static_cast<int>(x * kWidth), static_cast<int>(y * kHeight));
    }
    // Any lit pixel within one pixel of the playfield point (lines are one pixel wide).
    bool litNear(float x, float y) const {
        const int cx = static_cast<int>(x * kWidth);
        const int cy = static_cast<int>(y * kHeight);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(cx + dx, cy + dy).lit()) return true;
        return false;
    }
    int litCount() const {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) n += at(x, y).lit();
        return n;
    }

    std::vector<unsigned char> pixels;
};

}  // namespace gametest
