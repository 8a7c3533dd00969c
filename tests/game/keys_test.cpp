// Tests of the keys the game reads, with a pad's readings handed in as the platform would hand them:
// the pad's key events arrive through SDL's own queue and drive the game as the keyboard's do
// (Start starts a game from the title, Back quits), the ship fires once per press of the fire
// button, and the keyboard and the pad hold keys side by side. Needs a window for SDL's event queue.
// Depends on the game's rules library, SDL 1.2 and GoogleTest.
#include "keys.h"

#include "game_test_support.h"

namespace {

using gametest::setKey;

PadReading standardPadWith(std::vector<int> buttons, Sint16 stickX = 0) {
    PadReading pad;
    pad.axes.assign(4, 0);
    pad.buttons.assign(17, 0);
    for (int b : buttons) pad.buttons.at(b) = 1;
    pad.axes[0] = stickX;
    return pad;
}

class PadKeysTest : public gametest::PlayfieldGLTest {
protected:
    static void SetUpTestSuite() { PlayfieldGLTest::SetUpTestSuite(); }

    void SetUp() override {
        PlayfieldGLTest::SetUp();
        drainEvents();
    }
    void TearDown() override {
        pad({});
        drainEvents();
        PlayfieldGLTest::TearDown();
    }

    static void pad(const std::vector<PadReading>& readings) { queuePadKeys(standardPadLayout(), readings); }

    // What the frame does with SDL's queue.
    static void handleQueuedEvents(FrameInput& input) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(event, input);
    }
    static void drainEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
};

TEST_F(PadKeysTest, StartStartsAGameFromTheTitleAndBackQuits) {
    startPromptActive = true;  // the title frame showed the prompt
    FrameInput input;
    pad({standardPadWith({9})});
    handleQueuedEvents(input);
    EXPECT_TRUE(input.gameStarted);
    EXPECT_FALSE(startPromptActive);
    EXPECT_EQ(count<Player>(), 1);
    EXPECT_FALSE(input.quitRequested);

    pad({standardPadWith({9, 8})});
    handleQueuedEvents(input);
    EXPECT_TRUE(input.quitRequested);
    EXPECT_EQ(count<Player>(), 1) << "Start held down does not start another game";
}

TEST_F(PadKeysTest, TheFireButtonShootsOncePerPress) {
    add<Player>(0.5f, 0.5f);
    pad({standardPadWith({0})});
    step();
    EXPECT_EQ(count<Bullet>(), 1);
    for (int i = 0; i < 3; ++i) {
        pad({standardPadWith({0})});
        step();
    }
    EXPECT_EQ(count<Bullet>(), 1) << "held, it fires no more";
    pad({standardPadWith({})});
    step();
    pad({standardPadWith({0})});
    step();
    EXPECT_EQ(count<Bullet>(), 2) << "pressed again";
}

TEST_F(PadKeysTest, KeyboardAndPadHoldKeysSideBySide) {
    setKey(SDLK_LEFT, true);
    pad({standardPadWith({12}, 32767)});
    EXPECT_TRUE(keyHeld(SDLK_LEFT)) << "the keyboard's";
    EXPECT_TRUE(keyHeld(SDLK_RIGHT)) << "the stick's";
    EXPECT_TRUE(keyHeld(SDLK_UP)) << "the d-pad's";
    EXPECT_FALSE(keyHeld(SDLK_SPACE));

    Player* ship = add<Player>(0.5f, 0.5f);
    step();
    EXPECT_FLOAT_EQ(ship->spin, 0.0f) << "left and right at once cancel, as on the keyboard";
    EXPECT_GT(ship->velocity.x, 0.0f) << "thrust along the heading";

    pad({});
    EXPECT_TRUE(keyHeld(SDLK_LEFT)) << "the keyboard still holds it";
    EXPECT_FALSE(keyHeld(SDLK_RIGHT)) << "the pad is gone";
}

}  // namespace
