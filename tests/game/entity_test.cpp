// Tests of the playfield objects: motion and wrap, overlap, the removal pass, the ship's controls,
// shots, rocks with their random draws, splitting and debris, and drawing under a real GL context.
// Depends on the game's rules library, SDL 1.2, OpenGL and GoogleTest.
#include <cmath>
#include <set>

#include "game_test_support.h"

namespace {

using gametest::peekRandom128;
using gametest::PlayfieldGLTest;
using gametest::PlayfieldTest;
using gametest::setKey;

// A plain entity that reports its destruction.
class Probe : public Entity {
public:
    explicit Probe(int id, int* destroyed) : id(id), destroyed(destroyed) {}
    // The tally lets the removal test tell an entity that was deleted from one that was only
    // dropped from the list.
    ~Probe() override { ++*destroyed; }
    int id;
    int* destroyed;
};

// --- Motion and wrap -------------------------------------------------------------------------

struct WrapCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in its table and hold
    // only letters, digits and underscores.
    const char* name;
    Vec2 start;
    Vec2 velocity;
    Vec2 expected;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

// The step is added first and the result is then tested against the edges. From x = 0.01 with
// velocity -0.02 the sum is -0.01, which becomes exactly 1.0; the overshoot is not carried over to
// give 0.99.
TEST_P(WrapTest, MovesThenWrapsToTheOppositeEdge) {
    const WrapCase& c = GetParam();
    Entity e;
    e.position = c.start;
    e.velocity = c.velocity;
    moveAndWrap(e);
    EXPECT_FLOAT_EQ(e.position.x, c.expected.x);
    EXPECT_FLOAT_EQ(e.position.y, c.expected.y);
}

// The two "Stays" rows at 0 and 1 require strict comparisons, since both edges belong to the
// field. The corner row reaches -0.01 on both axes and must end at 1.0: a point just wrapped to
// one edge may not be wrapped back by the test for the other.
const WrapCase kWrapCases[] = {
    {"LeftEdgeToRight", {0.01f, 0.5f}, {-0.02f, 0.0f}, {1.0f, 0.5f}},
    {"RightEdgeToLeft", {0.99f, 0.5f}, {0.02f, 0.0f}, {0.0f, 0.5f}},
    {"BottomEdgeToTop", {0.5f, 0.01f}, {0.0f, -0.02f}, {0.5f, 1.0f}},
    {"TopEdgeToBottom", {0.5f, 0.99f}, {0.0f, 0.02f}, {0.5f, 0.0f}},
    {"ExactlyOneStays", {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}},
    {"ExactlyZeroStays", {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
    {"LandingOnZeroStays", {0.5f, 0.25f}, {-0.5f, -0.25f}, {0.0f, 0.0f}},
    {"CornerWrapsToOneAndStays", {0.01f, 0.01f}, {-0.02f, -0.02f}, {1.0f, 1.0f}},
    {"InsideMovesFreely", {0.25f, 0.75f}, {0.125f, -0.125f}, {0.375f, 0.625f}},
};

INSTANTIATE_TEST_SUITE_P(Edges, WrapTest, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two steps show that spin accumulates: 0.5 + 0.25 + 0.25 = 1.0, with values that are exact in
// binary.
TEST(MoveAndWrap, TurnsBySpinEveryStep) {
    Entity e;
    e.angle = 0.5f;
    e.spin = 0.25f;
    moveAndWrap(e);
    moveAndWrap(e);
    EXPECT_FLOAT_EQ(e.angle, 1.0f);
}

// Other tests build on these numbers without setting them: ten ticks of lifetime, three splits and
// a radius of 0.1 give the eleven updates of a shot and the fifteen hits needed to clear a rock.
TEST(EntityDefaults, MatchTheKinds) {
    Entity e;
    EXPECT_FLOAT_EQ(e.radius, 0.1f);
    EXPECT_FALSE(e.dead);
    EXPECT_FLOAT_EQ(Player().radius, 0.025f);
    EXPECT_FALSE(Player().fireHeld);
    Bullet b;
    EXPECT_FLOAT_EQ(b.radius, 0.01f);
    EXPECT_EQ(b.lifetime, 10);
    Rock r;
    EXPECT_FLOAT_EQ(r.radius, 0.1f);
    EXPECT_EQ(r.splitsLeft, 3);
    EXPECT_FLOAT_EQ(r.angle, 0.0f);
    EXPECT_FLOAT_EQ(r.spin, 0.0f);
}

// --- Overlap ---------------------------------------------------------------------------------

struct TouchCase {
    const char* name;
    Vec2 a;
    float ra;
    Vec2 b;
    float rb;
    bool touch;
};

// Touching is inclusive. In the diagonal row the offsets 0.375 and 0.5 give a distance of 0.625,
// equal to 0.25 + 0.375, so it counts; in JustApart the distance 0.25390625 exceeds 0.25 and does
// not. The opposite-edge rows, 0.98 apart with radii summing to 0.2, fix that overlap does not
// reach across the wrap.
class TouchesTest : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchesTest, ComparesDistanceWithSumOfRadii) {
    const TouchCase& c = GetParam();
    Entity a;
    Entity b;
    a.position = c.a;
    a.radius = c.ra;
    b.position = c.b;
    b.radius = c.rb;
    EXPECT_EQ(touches(a, b), c.touch);
    // Swapping the arguments must not change the answer, so callers may pass the pair in either
    // order.
    EXPECT_EQ(touches(b, a), c.touch);
}

// The values are exact in binary, so "exactly the sum" is exact.
const TouchCase kTouchCases[] = {
    {"ExactlySumOfRadii", {0.25f, 0.5f}, 0.125f, {0.5f, 0.5f}, 0.125f, true},
    {"DiagonalExactlySum", {0.0f, 0.0f}, 0.25f, {0.375f, 0.5f}, 0.375f, true},
    {"JustApart", {0.25f, 0.5f}, 0.125f, {0.50390625f, 0.5f}, 0.125f, false},
    {"Overlapping", {0.5f, 0.5f}, 0.1f, {0.55f, 0.52f}, 0.01f, true},
    {"OppositeEdgesAreFarApart", {0.01f, 0.5f}, 0.1f, {0.99f, 0.5f}, 0.1f, false},
    {"OppositeTopAndBottom", {0.5f, 0.01f}, 0.1f, {0.5f, 0.99f}, 0.1f, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, TouchesTest, ::testing::ValuesIn(kTouchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Removal pass ----------------------------------------------------------------------------

struct RemovalCase {
    const char* name;
    std::vector<bool> dead;
    std::vector<int> survivors;  // ids in list order after the pass
};

class RemovalTest : public ::testing::TestWithParam<RemovalCase> {
protected:
    void TearDown() override { clearEntities(); }
};

// The id of a probe is its starting index, so the ids read back after the pass show which entities
// survived and where they were moved.
TEST_P(RemovalTest, DestroysTheDeadAndFillsHolesFromTheEnd) {
    const RemovalCase& c = GetParam();
    int destroyed = 0;
    int deadCount = 0;
    for (std::size_t i = 0; i < c.dead.size(); ++i) {
        Probe* p = new Probe(static_cast<int>(i), &destroyed);
        p->dead = c.dead[i];
        // A bool adds as 0 or 1, so this counts the dead entries.
        deadCount += c.dead[i];
        entities.push_back(p);
    }
    removeDeadEntities();
    EXPECT_EQ(destroyed, deadCount);
    std::vector<int> ids;
    // The downcast needs no check because the loop above put nothing but probes in the list.
    for (Entity* e : entities) ids.push_back(static_cast<Probe*>(e)->id);
    EXPECT_EQ(ids, c.survivors);
}

// Survivors need not keep their order. With 1 and 2 dead out of six, 5 fills slot 1 and 4 fills
// slot 2, leaving 0, 5, 4, 3. In LastMovedInIsDeadToo, the dead 3 is the first candidate for slot
// 1, so whatever is moved into a hole must be tested as well before the pass goes on; 2 ends up
// there.
const RemovalCase kRemovalCases[] = {
    {"NoneDead", {false, false, false}, {0, 1, 2}},
    {"AdjacentDead", {false, true, true, false, false, false}, {0, 5, 4, 3}},
    {"LastMovedInIsDeadToo", {false, true, false, true}, {0, 2}},
    {"DeadAtTheEnd", {false, false, true, true}, {0, 1}},
    {"FirstDead", {true, false, false}, {2, 1}},
    {"AllDead", {true, true, true}, {}},
    {"EmptyList", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RemovalTest, ::testing::ValuesIn(kRemovalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bullets ---------------------------------------------------------------------------------

class BulletTest : public PlayfieldTest {};

// A lifetime of 10 allows ten updates that leave the shot alive, and the eleventh marks it dead.
// An off-by-one change in the countdown fails either in the loop or just after it.
TEST_F(BulletTest, LivesForElevenUpdatesAndMovesInEach) {
    Bullet* b = add<Bullet>(0.25f, 0.5f);
    b->velocity = Vec2{0.01f, 0.0f};
    for (int i = 1; i <= 10; ++i) {
        b->update();
        EXPECT_FALSE(b->dead) << "after update " << i;
    }
    b->update();
    EXPECT_TRUE(b->dead);
    // The update that marks it dead still moves it.
    EXPECT_NEAR(b->position.x, 0.25f + 11 * 0.01f, 1e-5f);
    // Updating only sets the flag; the shot leaves the list in this separate pass.
    removeDeadEntities();
    EXPECT_TRUE(entities.empty());
}

// --- The ship --------------------------------------------------------------------------------

class PlayerTest : public PlayfieldTest {
protected:
    void SetUp() override {
        PlayfieldTest::SetUp();
        // The base set-up runs first, then the ship goes in as entity 0, which is why a shot it
        // fires is looked for at index 1.
        player = add<Player>(0.5f, 0.5f);
    }
    // Borrowed from the entity list, so it must not be used once a removal pass has taken out a
    // dead ship.
    Player* player = nullptr;
};

// fireHeld remembers that the press has been used, and a frame with Space up clears it. Both shots
// are still there at the final count because the first has had only five of its eleven updates.
TEST_F(PlayerTest, FiresOnlyWhenSpaceGoesDown) {
    setKey(SDLK_SPACE, true);
    step();
    step();
    step();
    EXPECT_EQ(count<Bullet>(), 1) << "holding Space fires once";
    setKey(SDLK_SPACE, false);
    step();
    EXPECT_FALSE(player->fireHeld);
    setKey(SDLK_SPACE, true);
    step();
    EXPECT_EQ(count<Bullet>(), 2) << "a new press fires again";
    EXPECT_TRUE(player->fireHeld);
}

TEST_F(PlayerTest, ShotStartsAtTheShipWithItsVelocityAndMovesInTheSameFrame) {
    player->angle = 1.0f;
    player->velocity = Vec2{0.01f, -0.004f};
    setKey(SDLK_SPACE, true);
    setKey(SDLK_UP, true);
    // The ship appends its shot while this pass is running, and the pass goes on to reach the new
    // entry. A loop that fixed its end beforehand would leave the shot unmoved with a lifetime of
    // 10.
    updateEntities();
    ASSERT_EQ(entities.size(), 2u);
    Bullet* shot = dynamic_cast<Bullet*>(entities[1]);
    ASSERT_NE(shot, nullptr);
    // Ship velocity after this frame's thrust, before drag, plus the muzzle speed.
    const float vx = 0.01f + 0.0025f * std::cos(1.0f) + 0.05f * std::cos(1.0f);
    const float vy = -0.004f + 0.0025f * std::sin(1.0f) + 0.05f * std::sin(1.0f);
    EXPECT_FLOAT_EQ(shot->velocity.x, vx);
    EXPECT_FLOAT_EQ(shot->velocity.y, vy);
    // The shot starts from where the ship stood before its own move; otherwise the ship's step for
    // this frame would be added as well.
    EXPECT_FLOAT_EQ(shot->position.x, 0.5f + vx);
    EXPECT_FLOAT_EQ(shot->position.y, 0.5f + vy);
    EXPECT_EQ(shot->lifetime, 9) << "already updated once";
}

// An update adds 0.0025 along the heading and then keeps nine tenths, so v becomes 0.9 * (v +
// 0.0025). The first gives 0.00225, and the value settles where v = 0.00225 / 0.1 = 0.0225. After
// 300 more updates the remaining gap is far below the tolerance.
TEST_F(PlayerTest, ThrustApproachesItsTopSpeed) {
    setKey(SDLK_UP, true);
    player->update();
    EXPECT_FLOAT_EQ(player->velocity.x, 0.9f * 0.0025f);
    EXPECT_FLOAT_EQ(player->velocity.y, 0.0f);
    for (int i = 0; i < 300; ++i) player->update();
    EXPECT_NEAR(player->velocity.x, 0.0225f, 1e-6f);
    EXPECT_LT(player->velocity.x, 0.0225f + 1e-6f);
}

TEST_F(PlayerTest, TurnApproachesItsTopRateAndDragSlowsEverything) {
    setKey(SDLK_LEFT, true);
    player->update();
    EXPECT_FLOAT_EQ(player->spin, 0.009f);
    // The angle grows by the spin left after drag, 0.9 * 0.01 = 0.009, not by the raw 0.01. The
    // same recurrence as for thrust leads to a limit of 0.09.
    EXPECT_FLOAT_EQ(player->angle, 0.009f);
    for (int i = 0; i < 300; ++i) player->update();
    EXPECT_NEAR(player->spin, 0.09f, 1e-6f);
    setKey(SDLK_LEFT, false);
    setKey(SDLK_RIGHT, true);
    // Without this reset the spin would still be near 0.09, and one right turn would only bring it
    // to 0.9 * (0.09 - 0.01) = 0.072 rather than the mirrored first step.
    player->spin = 0.0f;
    player->update();
    EXPECT_FLOAT_EQ(player->spin, -0.009f);
}

// The two turn keys cancel, so only the factor 0.9 acts: 0.05 becomes 0.045. The position then
// moves by the reduced velocity, 0.5 + 0.009, which fixes drag before motion.
TEST_F(PlayerTest, LeftAndRightTogetherLeaveSpinToDrag) {
    player->spin = 0.05f;
    player->velocity = Vec2{0.01f, 0.02f};
    setKey(SDLK_LEFT, true);
    setKey(SDLK_RIGHT, true);
    player->update();
    EXPECT_NEAR(player->spin, 0.045f, 1e-7f);
    EXPECT_FLOAT_EQ(player->velocity.x, 0.009f);
    EXPECT_FLOAT_EQ(player->velocity.y, 0.018f);
    EXPECT_FLOAT_EQ(player->position.x, 0.509f);
}

TEST_F(PlayerTest, ThrustUsesTheHeadingFromBeforeThisFramesTurn) {
    setKey(SDLK_LEFT, true);
    setKey(SDLK_UP, true);
    player->update();
    // Heading 0 pushes purely along x. If the turn were applied before the thrust, the sine of the
    // new angle would leave a small y component.
    EXPECT_FLOAT_EQ(player->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(player->velocity.x, 0.9f * 0.0025f);
}

TEST_F(PlayerTest, NoOtherKeyMovesTheShip) {
    setKey(SDLK_DOWN, true);
    setKey(SDLK_n, true);
    setKey(SDLK_RETURN, true);
    player->update();
    EXPECT_FLOAT_EQ(player->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(player->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(player->spin, 0.0f);
    // A list still holding only the ship shows that none of these keys fired a shot.
    EXPECT_EQ(entities.size(), 1u);
}

// --- Rocks -----------------------------------------------------------------------------------

class RockTest : public PlayfieldTest {};

// The expected values are peeked before the rock is built, so the constructor then draws the same
// sequence. A random call placed between the two lines would shift all the indices below.
TEST_F(RockTest, DrawsTwelveRandomValuesInOrder) {
    const std::vector<int> r = peekRandom128(13);
    Rock rock;
    // A draw of 0 gives 0.005 and a draw of 127 gives about -0.00492, so the drift range is
    // slightly lopsided.
    EXPECT_FLOAT_EQ(rock.velocity.x, (0.5f - r[0] / 128.0f) * 0.01f);
    EXPECT_FLOAT_EQ(rock.velocity.y, (0.5f - r[1] / 128.0f) * 0.01f);
    for (int i = 0; i < 10; ++i) {
        const float cornerAngle = static_cast<float>(i * 6.28318 / 10);
        // Draws 2 to 11 set the corner distances, from 0.8 for a draw of 0 to about 0.998 for 127.
        // The outline therefore stays strictly inside the unit circle.
        const float s = static_cast<float>(0.8 + 0.2 * (r[2 + i] / 128.0));
        EXPECT_FLOAT_EQ(rock.outline[i].x, s * std::cos(cornerAngle)) << "corner " << i;
        EXPECT_FLOAT_EQ(rock.outline[i].y, s * std::sin(cornerAngle)) << "corner " << i;
        const float distance = std::hypot(rock.outline[i].x, rock.outline[i].y);
        EXPECT_GE(distance, 0.8f - 1e-6f);
        EXPECT_LT(distance, 1.0f);
    }
    // The thirteenth peeked value must be the next one out; one draw more or fewer in the
    // constructor would show here.
    EXPECT_EQ(std::rand() % 128, r[12]) << "exactly twelve values were used";
}

TEST_F(RockTest, DriftStaysWithinItsRange) {
    for (int i = 0; i < 200; ++i) {
        Rock rock;
        // The lowest possible drift is (0.5 - 127/128) * 0.01 = -0.004921875, so this bound sits
        // just beneath it.
        EXPECT_GE(rock.velocity.x, -0.00493f);
        EXPECT_LE(rock.velocity.x, 0.005f);
        EXPECT_GE(rock.velocity.y, -0.00493f);
        EXPECT_LE(rock.velocity.y, 0.005f);
    }
}

// The source is a local entity outside the list, so the ten pieces are the only entries. Each
// piece uses one draw for its direction and adds the source's velocity to its own speed of 0.05.
TEST_F(RockTest, SpawnDebrisAppendsTenShotsInRandomDirections) {
    Entity source;
    source.position = Vec2{0.3f, 0.7f};
    source.velocity = Vec2{0.01f, -0.02f};
    const std::vector<int> r = peekRandom128(11);
    spawnDebris(source);
    ASSERT_EQ(entities.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const Bullet* piece = dynamic_cast<const Bullet*>(entities[i]);
        ASSERT_NE(piece, nullptr);
        // The factor 0.0078125 is 1/128, so a draw of 32 means a quarter turn, about 1.5708. The
        // arithmetic stays in float to match the expected directions closely.
        const float a = r[i] * 6.28318f * 0.0078125f;
        EXPECT_FLOAT_EQ(piece->position.x, 0.3f);
        EXPECT_FLOAT_EQ(piece->position.y, 0.7f);
        EXPECT_FLOAT_EQ(piece->velocity.x, 0.01f + 0.05f * std::cos(a)) << "piece " << i;
        EXPECT_FLOAT_EQ(piece->velocity.y, -0.02f + 0.05f * std::sin(a)) << "piece " << i;
        // The full lifetime shows that spawning does not update the pieces; that happens only when
        // an update pass reaches them.
        EXPECT_EQ(piece->lifetime, 10);
    }
    EXPECT_EQ(std::rand() % 128, r[10]);
}

TEST_F(RockTest, ShotRockSplitsIntoTwoFromItsOwnPlace) {
    Rock* rock = add<Rock>(0.5f, 0.5f);
    rock->velocity = Vec2{0.004f, 0.0f};
    Bullet* shot = add<Bullet>(0.55f, 0.5f);
    // Twelve values for each of two children. The peek comes after the parent was built, because
    // the parent's own constructor has already used twelve.
    const std::vector<int> r = peekRandom128(24);
    rock->update();
    EXPECT_TRUE(rock->dead);
    EXPECT_TRUE(shot->dead);
    // The dead parent and the spent shot keep places 0 and 1 until a removal pass, so the children
    // are at 2 and 3.
    ASSERT_EQ(entities.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        const Rock* child = dynamic_cast<const Rock*>(entities[2 + i]);
        ASSERT_NE(child, nullptr);
        // The rock moves before it looks for shots, and the children start at its new place, 0.5 +
        // 0.004.
        EXPECT_FLOAT_EQ(child->position.x, 0.504f);
        EXPECT_FLOAT_EQ(child->position.y, 0.5f);
        EXPECT_FLOAT_EQ(child->radius, 0.05f);
        EXPECT_EQ(child->splitsLeft, 2);
        // Each child draws its own drift, independent of the parent's.
        EXPECT_FLOAT_EQ(child->velocity.x, (0.5f - r[12 * i] / 128.0f) * 0.01f);
        EXPECT_FLOAT_EQ(child->velocity.y, (0.5f - r[12 * i + 1] / 128.0f) * 0.01f);
    }
}

// A rock with three splits left yields 1 + 2 + 4 + 8 = 15 rocks over its generations, and each of
// them costs one shot.
TEST_F(RockTest, FifteenHitsClearOneStartingRock) {
    add<Rock>(0.5f, 0.5f);
    // Rocks destroyed per generation, indexed by splitsLeft.
    int destroyed[4] = {0, 0, 0, 0};
    int hits = 0;
    // The limit on hits ends the loop if a fault keeps rocks alive; the exact count is checked
    // afterwards.
    while (count<Rock>() > 0 && hits < 100) {
        // One shot on the first rock; fragments overlap, so any one of them may take it.
        for (Entity* e : entities) {
            if (dynamic_cast<Rock*>(e) != nullptr) {
                // Appending can invalidate the iterators of the range loop, so the break must
                // follow at once. The rock will move by at most about 0.007 before it tests for
                // the shot, well within even the smallest reach of 0.0125 + 0.01.
                add<Bullet>(e->position.x, e->position.y);
                break;
            }
        }
        const int rocksBefore = count<Rock>();
        // Only the update pass runs here, so the rock that was hit is still in the list, marked
        // dead, and can be examined.
        updateEntities();
        ++hits;
        std::vector<Rock*> hit;
        for (Entity* e : entities) {
            Rock* rock = dynamic_cast<Rock*>(e);
            if (rock == nullptr) {
                EXPECT_TRUE(e->dead) << "the shot is spent on its hit";
            } else if (rock->dead) {
                hit.push_back(rock);
            } else {
                // The radius halves with each split: with one split left the divisor is 1 << 2,
                // giving 0.025.
                EXPECT_FLOAT_EQ(rock->radius, 0.1f / static_cast<float>(1 << (3 - rock->splitsLeft)));
            }
        }
        ASSERT_EQ(hit.size(), 1u) << "one shot, one rock";
        ++destroyed[hit[0]->splitsLeft];
        // The dead rock is still counted until the removal below, so a split adds two to the count
        // rather than one.
        EXPECT_EQ(count<Rock>(), rocksBefore + (hit[0]->splitsLeft > 0 ? 2 : 0));
        removeDeadEntities();
    }
    EXPECT_EQ(hits, 15);
    EXPECT_EQ(destroyed[3], 1);
    EXPECT_EQ(destroyed[2], 2);
    EXPECT_EQ(destroyed[1], 4);
    EXPECT_EQ(destroyed[0], 8);
}

// The radius is what three halvings leave of 0.1. The list staying at two entries, both dead,
// shows that no child was added.
TEST_F(RockTest, SmallestRockIsDestroyedWithoutChildren) {
    Rock* rock = add<Rock>(0.5f, 0.5f);
    rock->splitsLeft = 0;
    rock->radius = 0.0125f;
    Bullet* shot = add<Bullet>(0.5f, 0.5f);
    rock->update();
    EXPECT_TRUE(rock->dead);
    EXPECT_TRUE(shot->dead);
    EXPECT_EQ(entities.size(), 2u);
}

TEST_F(RockTest, OneShotDestroysOneRockAndOneRockTakesOneShot) {
    Rock* first = add<Rock>(0.5f, 0.5f);
    Rock* second = add<Rock>(0.5f, 0.5f);
    // With no drift both rocks stay on top of both shots, so list order and the dead flags alone
    // decide who hits whom.
    first->velocity = second->velocity = Vec2{};
    Bullet* a = add<Bullet>(0.5f, 0.5f);
    Bullet* b = add<Bullet>(0.5f, 0.5f);
    first->update();
    EXPECT_TRUE(first->dead);
    EXPECT_TRUE(a->dead) << "the first shot in list order";
    EXPECT_FALSE(b->dead);
    second->update();
    EXPECT_TRUE(second->dead);
    EXPECT_TRUE(b->dead) << "the spent shot is skipped";
}

// The rocks start at the same point and drift by at most 0.005 per axis, so they certainly overlap
// when each is updated.
TEST_F(RockTest, RocksPassThroughEachOther) {
    Rock* first = add<Rock>(0.5f, 0.5f);
    Rock* second = add<Rock>(0.5f, 0.5f);
    first->update();
    second->update();
    EXPECT_FALSE(first->dead);
    EXPECT_FALSE(second->dead);
    EXPECT_EQ(entities.size(), 2u);
}

// A rock that touches the ship destroys it; it splits too only when the ship's centre lies within
// its radius plus a shot's radius, where the fresh debris still sits.
struct ShipHitCase {
    const char* name;
    float shipX;  // the rock is at x = 0.5, both at y = 0.5
    bool rockSplits;
};

// The parameter comes in through WithParamInterface because the playfield fixture is already a
// GoogleTest fixture; TestWithParam would bring in a second test base class.
class ShipHitTest : public PlayfieldTest, public ::testing::WithParamInterface<ShipHitCase> {};

TEST_P(ShipHitTest, ShipDiesInDebrisAndTheRockMaySplit) {
    const ShipHitCase& c = GetParam();
    Player* ship = add<Player>(c.shipX, 0.5f);
    Rock* rock = add<Rock>(0.5f, 0.5f);
    rock->velocity = Vec2{};
    // One update does both steps: it destroys the ship, which leaves ten pieces at its centre, and
    // then looks for shots and can find those pieces. Testing for shots first would leave the rock
    // whole in this call.
    rock->update();
    EXPECT_TRUE(ship->dead);
    EXPECT_EQ(count<Bullet>(), 10);
    EXPECT_EQ(rock->dead, c.rockSplits);
    // Three means the dead parent, not yet removed, plus its two children.
    EXPECT_EQ(count<Rock>(), c.rockSplits ? 3 : 1);
    int spentDebris = 0;
    for (Entity* e : entities) {
        if (dynamic_cast<Bullet*>(e) != nullptr) spentDebris += e->dead;
    }
    // A rock is spent by a single shot, so only one of the ten pieces at the same point is used
    // up.
    EXPECT_EQ(spentDebris, c.rockSplits ? 1 : 0);
}

// The ship is touched up to 0.1 + 0.025 = 0.125 away and the debris up to 0.1 + 0.01 = 0.11. A
// distance of 0.109 therefore splits the rock, while 0.12 destroys only the ship.
const ShipHitCase kShipHitCases[] = {
    {"CentreInsideRockAndShot", 0.55f, true},
    {"JustInsideSplitReach", 0.609f, true},
    {"TouchingButOutOfSplitReach", 0.12f + 0.5f, false},
    {"ExactlySumOfRadii", 0.625f, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShipHitTest, ::testing::ValuesIn(kShipHitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RockTest, DistantShipSurvives) {
    Player* ship = add<Player>(0.8f, 0.5f);
    Rock* rock = add<Rock>(0.5f, 0.5f);
    // The centres are about 0.3 apart and contact needs 0.125, so the rock's random drift of at
    // most 0.005 cannot change the result.
    rock->update();
    EXPECT_FALSE(ship->dead);
    EXPECT_EQ(entities.size(), 2u);
}

TEST_F(RockTest, DebrisCanSplitOtherRocks) {
    add<Player>(0.5f, 0.5f)->velocity = Vec2{};
    // Close enough to destroy the ship, too far to reach the debris at the ship's centre.
    Rock* killer = add<Rock>(0.615f, 0.5f);
    killer->velocity = Vec2{};
    Rock* other = add<Rock>(0.5f, 0.5f);
    other->velocity = Vec2{};
    // This update must come first, since it creates the debris that the other rock then runs into.
    // At a distance of 0.115 it reaches the ship (0.125) but not the debris (0.11).
    killer->update();
    other->update();
    EXPECT_FALSE(killer->dead);
    EXPECT_TRUE(other->dead) << "a piece of debris is an ordinary shot";
}

// --- Drawing under a real GL context -----------------------------------------------------------

class EntityDrawTest : public PlayfieldGLTest {};

// Playfield point of (lx, ly) in the entity's own frame.
Vec2 transformed(const Entity& e, float lx, float ly) {
    const float c = std::cos(e.angle);
    const float s = std::sin(e.angle);
    // A counter-clockwise rotation followed by a shift: at a quarter turn the local point (1, 0)
    // lands one unit above the position.
    return Vec2{e.position.x + c * lx - s * ly, e.position.y + s * lx + c * ly};
}

TEST_F(EntityDrawTest, BulletIsAFilledSquareOfSideTwoRadii) {
    Bullet b;
    b.position = Vec2{0.5f, 0.5f};
    b.draw();
    readBack();
    // x from 0.49 to 0.51 covers pixel columns 314..325; y from 0.49 to 0.51 rows 235..244.
    for (int x = 310; x < 330; ++x) {
        for (int y = 230; y < 250; ++y) {
            // A pixel is filled when its centre lies inside the square. In a 640 by 480 view the x
            // range is 313.6 to 326.4, so centres 314.5 to 325.5 qualify; the y range 235.2 to
            // 244.8 takes in 235.5 to 244.5.
            const bool inside = x >= 314 && x <= 325 && y >= 235 && y <= 244;
            EXPECT_EQ(at(x, y).lit(), inside) << x << "," << y;
        }
    }
    EXPECT_EQ(at(320, 240).r, 255);
    // Counting the whole frame also rules out lit pixels outside the window scanned above.
    EXPECT_EQ(litCount(), 12 * 10);
}

TEST_F(EntityDrawTest, RotatedSquareTurnsAboutItsCentre) {
    Entity e;
    e.position = Vec2{0.4f, 0.6f};
    e.radius = 0.1f;
    e.angle = 3.14159f / 4;  // 45 degrees
    e.draw();
    readBack();
    // A diamond now: its corners lie on the axes at r * sqrt(2); the old corners are outside.
    EXPECT_TRUE(atPlayfield(0.4f + 0.13f, 0.6f).lit());
    EXPECT_TRUE(atPlayfield(0.4f, 0.6f - 0.13f).lit());
    // The diamond holds points whose x and y offsets sum to at most 0.1414. Here they sum to 0.18,
    // although the unrotated square would contain the point.
    EXPECT_FALSE(atPlayfield(0.4f + 0.09f, 0.6f + 0.09f).lit());
    EXPECT_FALSE(atPlayfield(0.4f - 0.09f, 0.6f - 0.09f).lit());
    EXPECT_TRUE(atPlayfield(0.4f, 0.6f).lit());
}

struct ArrowCase {
    const char* name;
    float angle;
};

class PlayerDrawTest : public PlayfieldGLTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(PlayerDrawTest, ArrowheadPointsAlongTheHeading) {
    Player p;
    p.position = Vec2{0.45f, 0.55f};
    p.radius = 0.2f;  // large enough to tell the lines apart
    p.angle = GetParam().angle;
    p.draw();
    readBack();
    const float r = p.radius;
    // The midpoints of the four segments, each a lit line.
    const float mid[4][2] = {
        {0.0f, 0.5f * r}, {-0.5f * r, 0.5f * r}, {-0.5f * r, -0.5f * r}, {0.0f, -0.5f * r}};
    // These midpoints fit an outline running from the tip (r, 0) to (-r, r), in to the centre, out
    // to (-r, -r) and back to the tip.
    for (const auto& m : mid) {
        const Vec2 q = transformed(p, m[0], m[1]);
        EXPECT_TRUE(litNear(q.x, q.y)) << "segment midpoint " << m[0] << "," << m[1];
    }
    // This point lies on the upper edge close to the tip: that edge follows y = (r - x) / 2, which
    // gives 0.05r at x = 0.9r. It tells the front of the arrow from its back.
    const Vec2 nearTip = transformed(p, 0.9f * r, 0.05f * r);
    EXPECT_TRUE(litNear(nearTip.x, nearTip.y));
    // Inside the outline but on no line: not filled.
    const Vec2 hollow = transformed(p, 0.4f * r, 0.0f);
    EXPECT_FALSE(litNear(hollow.x, hollow.y));
    // Behind the centre, between the two rear strokes, where nothing may be lit.
    const Vec2 notch = transformed(p, -0.6f * r, 0.0f);
    EXPECT_FALSE(litNear(notch.x, notch.y));
}

// The third heading is off the axes, so a swapped sine and cosine or a wrong sign cannot hide
// behind symmetry.
const ArrowCase kArrowCases[] = {
    {"East", 0.0f},
    {"North", 3.14159f / 2},
    {"SouthWest", 3.14159f * 1.25f},
};

INSTANTIATE_TEST_SUITE_P(Headings, PlayerDrawTest, ::testing::ValuesIn(kArrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntityDrawTest, RockOutlineIsScaledByItsRadius) {
    Rock rock;
    rock.position = Vec2{0.5f, 0.5f};
    rock.radius = 0.3f;
    for (int i = 0; i < 10; ++i) {
        const float a = i * 6.28318f / 10;
        // Replacing the random corners with points on the unit circle makes the expected edges
        // computable. The rock's angle is left at 0, so no rotation enters the sums below.
        rock.outline[i] = Vec2{std::cos(a), std::sin(a)};
    }
    rock.draw();
    readBack();
    for (int i = 0; i < 10; ++i) {
        const Vec2& p = rock.outline[i];
        // The modulo closes the loop: the last edge runs from corner 9 back to corner 0.
        const Vec2& q = rock.outline[(i + 1) % 10];
        const float mx = 0.5f + 0.3f * 0.5f * (p.x + q.x);
        const float my = 0.5f + 0.3f * 0.5f * (p.y + q.y);
        EXPECT_TRUE(litNear(mx, my)) << "edge " << i;
    }
    EXPECT_FALSE(litNear(0.5f, 0.5f)) << "an outline, not a filled shape";
    EXPECT_FALSE(litNear(0.5f + 0.33f, 0.5f)) << "nothing beyond the radius";
}

}  // namespace
