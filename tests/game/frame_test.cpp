// Tests of the game's frame, one pass of the frame loop in a real GL window: the title frame raises
// the prompt, 'n' starts the game in the frame that sees it, Escape asks to quit after a whole frame and
// the next frame clears the request, and the field is drawn untextured after text.
// Depends on the game's rules library, SDL 1.2 and GoogleTest.
#include "frame.h"

#include <GL/gl.h>

#include "game_test_support.h"
#include "text.h"

namespace {

class FrameTest : public gametest::PlayfieldGLTest {
protected:
    static void SetUpTestSuite() {
        PlayfieldGLTest::SetUpTestSuite();
        setUpText();
    }
    static void TearDownTestSuite() { tearDownText(); }

    static void pressKey(SDLKey key) {
        SDL_Event event;
        std::memset(&event, 0, sizeof event);
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }

    // One frame as the game runs it, in the window the test suite opened.
    static void frame(FrameInput& input) { runFrame(SDL_GetVideoSurface(), input); }
};

TEST_F(FrameTest, TitleFrameRaisesThePromptAndNStartsTheGameInTheNextFrame) {
    Rock* rock = add<Rock>(0.5f, 0.5f);
    const Vec2 drift = rock->velocity;
    FrameInput input;
    frame(input);
    EXPECT_TRUE(startPromptActive);
    EXPECT_FALSE(input.gameStarted);
    EXPECT_FLOAT_EQ(rock->position.x, 0.5f + drift.x) << "the update pass ran";
    EXPECT_FLOAT_EQ(rock->position.y, 0.5f + drift.y);

    pressKey(SDLK_n);
    frame(input);
    EXPECT_TRUE(input.gameStarted);
    EXPECT_FALSE(startPromptActive) << "a game in play shows no overlay";
    ASSERT_EQ(entities.size(), 5u);
    EXPECT_NE(dynamic_cast<Player*>(entities[0]), nullptr);
}

TEST_F(FrameTest, EscapeAsksToQuitAfterAWholeFrameAndTheNextFrameClearsTheRequest) {
    Rock* rock = add<Rock>(0.5f, 0.5f);
    const Vec2 drift = rock->velocity;
    FrameInput input;
    pressKey(SDLK_ESCAPE);
    frame(input);
    EXPECT_TRUE(input.quitRequested);
    EXPECT_FLOAT_EQ(rock->position.x, 0.5f + drift.x) << "the frame ran to its end";
    frame(input);
    EXPECT_FALSE(input.quitRequested);
}

// The text renderer leaves GL_TEXTURE_2D on after a title frame; the field of the next frame is drawn
// untextured all the same (WebGL's emulation would otherwise sample the unbound texture as black).
TEST_F(FrameTest, PlayfieldViewTurnsOffTheTexturingThatTextLeftOn) {
    FrameInput input;
    frame(input);
    ASSERT_TRUE(startPromptActive) << "a title frame, which draws text";
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    setUpPlayfieldView();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
