// Tests of the game flow: dealing the title and game fields, event handling, the overlay choice and
// the title's pulse, and whole frames of play. Depends on the game's rules library, SDL 1.2 and
// GoogleTest.
#include <cmath>

#include "game_test_support.h"

namespace {

using gametest::peekRandom128;
using gametest::PlayfieldTest;
using gametest::setKey;

class GameFlowTest : public PlayfieldTest {
protected:
    // Builds a key press by hand. The whole union is zeroed first so that the fields not set here
    // have defined values.
    static SDL_Event keyDown(SDLKey key) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        return e;
    }
};

TEST_F(GameFlowTest, AttractFieldIsFourRocksAtRandomPlaces) {
    // Fourteen draws per rock, so the second rock takes its drift from index 14 and its place from
    // 26 and 27. The peek must come before the deal that uses up the values.
    const std::vector<int> r = peekRandom128(4 * 14);
    dealAttractField();
    ASSERT_EQ(entities.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const Rock* rock = dynamic_cast<const Rock*>(entities[i]);
        ASSERT_NE(rock, nullptr);
        EXPECT_EQ(rock->splitsLeft, 3);
        // Twelve values for the rock itself, then x, then y.
        EXPECT_FLOAT_EQ(rock->velocity.x, (0.5f - r[14 * i] / 128.0f) * 0.01f);
        EXPECT_FLOAT_EQ(rock->position.x, r[14 * i + 12] / 128.0f);
        EXPECT_FLOAT_EQ(rock->position.y, r[14 * i + 13] / 128.0f);
    }
}

// The positions startNewGame must give its four rocks, replayed from the values it will draw.
std::vector<Vec2> expectedRockPlaces(const std::vector<int>& r, int* redraws) {
    std::vector<Vec2> places;
    std::size_t next = 0;
    for (int i = 0; i < 4; ++i) {
        // The rock's own twelve draws happen once. A rejected place costs only two further values,
        // because the same rock is given a new position rather than being built again.
        next += 12;
        for (;;) {
            // Checked access throws if the replay runs past the peeked values, instead of reading
            // beyond them.
            const Vec2 p{r.at(next) / 128.0f, r.at(next + 1) / 128.0f};
            next += 2;
            // A distance of exactly a quarter is kept. Draws 64 and 96 give (0.5, 0.75), which is
            // accepted; 64 and 95 give a distance of about 0.242 and are drawn again.
            if (std::hypot(p.x - 0.5f, p.y - 0.5f) >= 0.25f) {
                places.push_back(p);
                break;
            }
            ++*redraws;
        }
    }
    return places;
}

TEST_F(GameFlowTest, NewGameRedrawsRocksCloserThanAQuarterToTheShip) {
    startPromptActive = true;
    // A leftover rock, so the first game also shows that startNewGame empties the list; later
    // rounds start from the previous game's five entities.
    add<Rock>(0.1f, 0.1f);
    int redraws = 0;
    // Enough games that some draw lands too close and must be drawn again.
    for (int game = 0; game < 30; ++game) {
        // The four rocks themselves take 48 values, which leaves 276 pairs for places and their
        // redraws.
        const std::vector<int> r = peekRandom128(600);
        startNewGame();
        EXPECT_FALSE(startPromptActive);
        ASSERT_EQ(entities.size(), 5u);
        // The ship is added before the rocks, so it has index 0 and the rocks follow from 1.
        const Player* ship = dynamic_cast<const Player*>(entities[0]);
        ASSERT_NE(ship, nullptr);
        EXPECT_FLOAT_EQ(ship->position.x, 0.5f);
        EXPECT_FLOAT_EQ(ship->position.y, 0.5f);
        const std::vector<Vec2> places = expectedRockPlaces(r, &redraws);
        for (int i = 0; i < 4; ++i) {
            const Rock* rock = dynamic_cast<const Rock*>(entities[1 + i]);
            ASSERT_NE(rock, nullptr);
            EXPECT_EQ(rock->splitsLeft, 3);
            EXPECT_FLOAT_EQ(rock->radius, 0.1f);
            EXPECT_FLOAT_EQ(rock->position.x, places[i].x) << "game " << game << " rock " << i;
            EXPECT_FLOAT_EQ(rock->position.y, places[i].y) << "game " << game << " rock " << i;
            EXPECT_GE(std::hypot(rock->position.x - 0.5f, rock->position.y - 0.5f), 0.25f);
        }
    }
    EXPECT_GT(redraws, 0) << "no draw was too close: the rule went untested";
}

TEST_F(GameFlowTest, NOnlyStartsAGameWhileThePromptShows) {
    FrameInput input;
    handleEvent(keyDown(SDLK_n), input);
    EXPECT_FALSE(input.gameStarted);
    EXPECT_TRUE(entities.empty());

    startPromptActive = true;
    handleEvent(keyDown(SDLK_n), input);
    EXPECT_TRUE(input.gameStarted);
    EXPECT_FALSE(startPromptActive);
    ASSERT_EQ(entities.size(), 5u);
    // A second 'n' in the same batch finds the prompt gone and changes nothing.
    Entity* marker = add<Bullet>(0.1f, 0.1f);
    handleEvent(keyDown(SDLK_n), input);
    ASSERT_EQ(entities.size(), 6u);
    EXPECT_EQ(entities.back(), marker);
    EXPECT_FALSE(input.quitRequested);
}

TEST_F(GameFlowTest, EscapeAndWindowCloseRequestQuitAndOtherEventsDoNothing) {
    FrameInput input;
    handleEvent(keyDown(SDLK_SPACE), input);
    handleEvent(keyDown(SDLK_a), input);
    SDL_Event keyUp = keyDown(SDLK_ESCAPE);
    // Only the type changes, so the same Escape key as a release must not ask to quit.
    keyUp.type = SDL_KEYUP;
    handleEvent(keyUp, input);
    EXPECT_FALSE(input.quitRequested);
    handleEvent(keyDown(SDLK_ESCAPE), input);
    EXPECT_TRUE(input.quitRequested);

    // A fresh input record, because the first one already holds a quit request that would hide a
    // missing reaction to the window closing.
    FrameInput closing;
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    handleEvent(quit, closing);
    EXPECT_TRUE(closing.quitRequested);
    EXPECT_FALSE(closing.gameStarted);
}

struct OverlayCase {
    const char* name;
    bool gameStarted;
    EntityCounts counts;
    Overlay expected;
};

class OverlayTest : public PlayfieldTest, public ::testing::WithParamInterface<OverlayCase> {};

// Before a game has started the title wins whatever the counts are. After that, no rocks means
// won, tested ahead of lost, which needs both the ship and the flying shots gone. Choosing an
// overlay also raises the prompt flag, which is what lets 'n' start the next game.
TEST_P(OverlayTest, PicksTitleThenWonThenLost) {
    const OverlayCase& c = GetParam();
    EXPECT_EQ(selectOverlay(c.counts, c.gameStarted), c.expected);
    EXPECT_EQ(startPromptActive, c.expected != Overlay::None);
}

// counts are {players, rocks, bullets}
const OverlayCase kOverlayCases[] = {
    {"TitleBeforeAnyGame", false, {0, 4, 0}, Overlay::Title},
    {"TitleEvenWithNothingLeft", false, {0, 0, 0}, Overlay::Title},
    {"Playing", true, {1, 4, 3}, Overlay::None},
    {"WonWithShip", true, {1, 0, 2}, Overlay::Won},
    {"WonTestedBeforeLost", true, {0, 0, 0}, Overlay::Won},
    {"LostWhenShipAndShotsGone", true, {0, 3, 0}, Overlay::Lost},
    {"NotLostWhileDebrisFlies", true, {0, 3, 4}, Overlay::None},
    {"NotLostWhileShipLives", true, {1, 3, 0}, Overlay::None},
};

INSTANTIATE_TEST_SUITE_P(Cases, OverlayTest, ::testing::ValuesIn(kOverlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Choosing no overlay does not write the flag, so a prompt that is already up stays up.
TEST_F(GameFlowTest, NoOverlayLeavesThePromptAsItWas) {
    startPromptActive = true;
    EXPECT_EQ(selectOverlay(EntityCounts{1, 4, 0}, true), Overlay::None);
    EXPECT_TRUE(startPromptActive) << "only startNewGame clears it";
}

TEST(TitlePulse, GreyLevelSwingsBetweenAQuarterAndAHalf) {
    EXPECT_FLOAT_EQ(titleGreyLevel(0), 0.375f);
    float low = 1.0f;
    float high = 0.0f;
    // One swing lasts about 628 ms, so two seconds cover three full ones and reach both extremes
    // to within the tolerance.
    for (Uint32 ms = 0; ms < 2000; ++ms) {
        const float g = titleGreyLevel(ms);
        low = std::min(low, g);
        high = std::max(high, g);
    }
    EXPECT_NEAR(low, 0.25f, 1e-4f);
    EXPECT_NEAR(high, 0.5f, 1e-4f);
    // sin(ms / 100) peaks at ms = 50 pi, about 157.
    EXPECT_NEAR(titleGreyLevel(157), 0.5f, 1e-4f);
    // The trough lies three quarters of the way through a swing, at 150 pi or about 471 ms, where
    // 0.375 - 0.125 = 0.25.
    EXPECT_NEAR(titleGreyLevel(471), 0.25f, 1e-4f);
}

struct PacingCase {
    Uint32 t0;
    Uint32 now;
    Uint32 delay;
};

class PacingTest : public ::testing::TestWithParam<PacingCase> {};

// The delay is 33 less the elapsed time, and never below zero.
TEST_P(PacingTest, SleepsTheRestOfThirtyThreeMilliseconds) {
    EXPECT_EQ(framePacingDelay(GetParam().t0, GetParam().now), GetParam().delay);
}

// Elapsed time has to be the wrapped difference read as signed. From 0xFFFFFFF0 to 5 is 21 ticks,
// leaving 12. From 1000 to 999 is -1, giving 34; read as unsigned it would look like a hugely late
// frame and give 0.
const PacingCase kPacingCases[] = {
    {1000, 1000, 33},     {1000, 1010, 23}, {1000, 1032, 1},
    {1000, 1033, 0},      {1000, 1100, 0},  // a late frame: no delay, no catching up
    {0xFFFFFFF0u, 5, 12},                   // the tick counter wrapped during the frame
    {1000, 999, 34},                        // a clock that went back a little
};

INSTANTIATE_TEST_SUITE_P(Frames, PacingTest, ::testing::ValuesIn(kPacingCases));

// Whole frames without a window: the update and removal passes as the loop runs them.
TEST_F(GameFlowTest, ShipOutlivedByItsDebrisUntilTheyExpire) {
    Player* ship = add<Player>(0.5f, 0.5f);
    Rock* rock = add<Rock>(0.5f, 0.5f);
    rock->velocity = Vec2{};
    // A rock far from everything keeps the game from being won.
    Rock* distant = add<Rock>(0.05f, 0.95f);
    distant->velocity = Vec2{};
    (void)ship;
    step();
    EntityCounts counts{count<Player>(), count<Rock>(), count<Bullet>()};
    EXPECT_EQ(counts.players, 0);
    // Only a lower limit is checked, because the rock and its fragments use up some of the ten
    // pieces in the same frame.
    EXPECT_GT(counts.bullets, 0);
    EXPECT_EQ(selectOverlay(counts, true), Overlay::None) << "debris still flies";
    int frames = 1;
    // The limit of 50 keeps the test from hanging if a shot never expires.
    while (count<Bullet>() > 0 && frames < 50) {
        step();
        ++frames;
    }
    // The debris gets its first update in the frame that creates it, so its eleventh and last
    // falls in frame 11 at the latest.
    EXPECT_LE(frames, 11);
    counts = EntityCounts{count<Player>(), count<Rock>(), count<Bullet>()};
    EXPECT_GT(counts.rocks, 0);
    EXPECT_EQ(selectOverlay(counts, true), Overlay::Lost);
}

TEST_F(GameFlowTest, BeforeTheFirstGameKeysDoNothingAndRocksNeverCollide) {
    dealAttractField();
    setKey(SDLK_SPACE, true);
    setKey(SDLK_UP, true);
    // Held fire and thrust have no effect without a ship to read them, and four entities left
    // after 300 frames means that no rock was hit or split.
    for (int frame = 0; frame < 300; ++frame) step();
    EXPECT_EQ(entities.size(), 4u);
    EXPECT_EQ(count<Bullet>(), 0);
}

TEST_F(GameFlowTest, ShipHoldsTheFirstPlaceOfTheListForItsLife) {
    startNewGame();
    Entity* ship = entities[0];
    setKey(SDLK_SPACE, true);
    for (int frame = 0; frame < 40 && !ship->dead; ++frame) {
        // Pressing on even frames and releasing on odd ones fires a new shot every second frame,
        // so shots and rocks keep leaving the list behind the ship.
        setKey(SDLK_SPACE, frame % 2 == 0);
        updateEntities();
        // This exit must come before the removal pass, which would delete the dead ship and leave
        // the pointer dangling for the loop condition.
        if (ship->dead) break;
        removeDeadEntities();
        // Holes are filled from the end of the list, so the entry at index 0 can change only if it
        // is itself dead.
        ASSERT_EQ(entities[0], ship) << "frame " << frame;
    }
}

}  // namespace
