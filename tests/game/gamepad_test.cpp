// Tests of the gamepads as keys, below SDL's joystick layer: each numbering the game knows, read from
// the controls of a standard pad as that numbering gives them, holds the keys the keyboard would;
// sticks lean past a threshold; controls a pad lacks hold nothing; and the key events follow the
// pads' changes, once per press, released when the last pad lets go or is unplugged.
// Depends on the game's rules library (gamepad), SDL's types and GoogleTest.
#include "gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Picks both the layout passed to padKeysHeld and the number of controls the test pad has, so a
// control index in a case means something only together with its numbering: button 12 is d-pad up
// in Standard and d-pad down in Controller.
enum class Numbering { Standard, Controller, Classic };

PadLayout layoutOf(Numbering numbering) {
    switch (numbering) {
        case Numbering::Standard:
            return standardPadLayout();
        case Numbering::Controller:
            return controllerPadLayout();
        case Numbering::Classic:
            break;
    }
    // Classic breaks out of the switch to this return, so the function still ends in a return if
    // the value matches none of the enumerators.
    return classicPadLayout();
}

// A pad at rest with the counts of controls a standard pad has in that numbering.
PadReading restingPad(Numbering numbering) {
    PadReading pad;
    switch (numbering) {
        case Numbering::Standard:  // the Gamepad API: 4 axes, 17 buttons, no hat
            // Zero is a centred axis and a released button, so the keys found later come from the
            // controls a test moves itself.
            pad.axes.assign(4, 0);
            pad.buttons.assign(17, 0);
            break;
        case Numbering::Controller:  // six axes (sticks, triggers), 15 buttons, no hat
            pad.axes.assign(6, 0);
            pad.buttons.assign(15, 0);
            break;
        case Numbering::Classic:  // an Xbox 360 pad on Linux: 6 axes, 11 buttons, one hat
            pad.axes.assign(6, 0);
            pad.buttons.assign(11, 0);
            // The hat must exist before a case can turn it, since hats are reached through at(),
            // which throws on an empty vector.
            pad.hats.assign(1, SDL_HAT_CENTERED);
            break;
    }
    return pad;
}

// One control moved away from rest. The meaning of value follows kind: 1 for a pressed button, a
// signed position for an axis, an SDL_HAT_ mask for a hat.
struct Control {
    enum Kind { Button, Axis, Hat } kind;
    int index;
    int value;
};

// One row of the mapping table: controls are applied together to a resting pad, and keys is the
// exact mask of PADKEY_ bits that must result, 0 for none.
struct MappingCase {
    const char* name;
    Numbering numbering;
    std::vector<Control> controls;
    unsigned keys;
};

// GoogleTest appends this to the test's name, so names in the table must be unique and made of
// letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<MappingCase>& info) {
    return info.param.name;
}

class PadMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(PadMappingTest, HoldsTheKeysTheKeyboardWould) {
    const MappingCase& c = GetParam();
    PadReading pad = restingPad(c.numbering);
    for (const Control& control : c.controls) {
        switch (control.kind) {
            case Control::Button:
                // at() throws on an index the numbering's pad lacks, so a mistyped case fails
                // instead of writing past the vector. The value is narrowed by the cast and has to
                // fit the type: 0 to 255 here, -32768 to 32767 for an axis.
                pad.buttons.at(control.index) = static_cast<Uint8>(control.value);
                break;
            case Control::Axis:
                pad.axes.at(control.index) = static_cast<Sint16>(control.value);
                break;
            case Control::Hat:
                pad.hats.at(control.index) = static_cast<Uint8>(control.value);
                break;
        }
    }
    // The whole mask is compared, so a key held in excess fails the case just as a missing one
    // does.
    EXPECT_EQ(padKeysHeld(layoutOf(c.numbering), pad), c.keys);
}

constexpr Control button(int i) {
    return {Control::Button, i, 1};
}
constexpr Control axis(int i, int value) {
    return {Control::Axis, i, value};
}
// The index is fixed at 0 because restingPad gives a pad one hat at most.
constexpr Control hat(int value) {
    return {Control::Hat, 0, value};
}

// The stick cases pin the threshold from both sides: -16384 on axis 0 holds left, while -16383 and
// 16383 hold nothing. SDL_HAT_LEFTUP is the left and up bits together, so that one hat position
// must hold two keys. The cases expecting 0 guard against a control being mapped by mistake, such
// as the triggers or the right stick.
INSTANTIATE_TEST_SUITE_P(
    Numberings, PadMappingTest,
    ::testing::Values(
        MappingCase{"StandardAtRest", Numbering::Standard, {}, 0},
        MappingCase{"StandardSouthFires", Numbering::Standard, {button(0)}, PADKEY_FIRE},
        MappingCase{"StandardEastDoesNothing", Numbering::Standard, {button(1)}, 0},
        MappingCase{"StandardBackEnds", Numbering::Standard, {button(8)}, PADKEY_BACK},
        MappingCase{"StandardStartIsN", Numbering::Standard, {button(9)}, PADKEY_START},
        MappingCase{"StandardDpadUpThrusts", Numbering::Standard, {button(12)}, PADKEY_UP},
        MappingCase{"StandardDpadDownDoesNothing", Numbering::Standard, {button(13)}, 0},
        MappingCase{"StandardDpadLeft", Numbering::Standard, {button(14)}, PADKEY_LEFT},
        MappingCase{"StandardDpadRight", Numbering::Standard, {button(15)}, PADKEY_RIGHT},
        MappingCase{"StandardGuideDoesNothing", Numbering::Standard, {button(16)}, 0},
        MappingCase{"StickFullLeft", Numbering::Standard, {axis(0, -32768)}, PADKEY_LEFT},
        MappingCase{"StickLeftAtTheThreshold", Numbering::Standard, {axis(0, -16384)}, PADKEY_LEFT},
        MappingCase{"StickLeftJustShort", Numbering::Standard, {axis(0, -16383)}, 0},
        MappingCase{"StickFullRight", Numbering::Standard, {axis(0, 32767)}, PADKEY_RIGHT},
        MappingCase{"StickRightJustShort", Numbering::Standard, {axis(0, 16383)}, 0},
        MappingCase{"StickUpThrusts", Numbering::Standard, {axis(1, -32768)}, PADKEY_UP},
        MappingCase{"StickDownDoesNothing", Numbering::Standard, {axis(1, 32767)}, 0},
        MappingCase{"StickDiagonal",
                    Numbering::Standard,
                    {axis(0, 20000), axis(1, -20000)},
                    PADKEY_RIGHT | PADKEY_UP},
        MappingCase{"RightStickDoesNothing", Numbering::Standard, {axis(2, -32768), axis(3, -32768)}, 0},
        MappingCase{"TurnThrustAndFireAtOnce",
                    Numbering::Standard,
                    {axis(0, -32768), button(12), button(0)},
                    PADKEY_LEFT | PADKEY_UP | PADKEY_FIRE},
        MappingCase{"ControllerSouthFires", Numbering::Controller, {button(0)}, PADKEY_FIRE},
        MappingCase{"ControllerBackEnds", Numbering::Controller, {button(4)}, PADKEY_BACK},
        MappingCase{"ControllerGuideDoesNothing", Numbering::Controller, {button(5)}, 0},
        MappingCase{"ControllerStartIsN", Numbering::Controller, {button(6)}, PADKEY_START},
        MappingCase{"ControllerStickButtonDoesNothing", Numbering::Controller, {button(7)}, 0},
        MappingCase{"ControllerDpadUpThrusts", Numbering::Controller, {button(11)}, PADKEY_UP},
        MappingCase{"ControllerDpadDownDoesNothing", Numbering::Controller, {button(12)}, 0},
        MappingCase{"ControllerDpadLeft", Numbering::Controller, {button(13)}, PADKEY_LEFT},
        MappingCase{"ControllerDpadRight", Numbering::Controller, {button(14)}, PADKEY_RIGHT},
        MappingCase{
            "ControllerTriggerDoesNothing", Numbering::Controller, {axis(4, 32767), axis(5, 32767)}, 0},
        MappingCase{"ControllerStickLeft", Numbering::Controller, {axis(0, -32768)}, PADKEY_LEFT},
        MappingCase{"ClassicSouthFires", Numbering::Classic, {button(0)}, PADKEY_FIRE},
        MappingCase{"ClassicShoulderDoesNothing", Numbering::Classic, {button(4)}, 0},
        MappingCase{"ClassicBackEnds", Numbering::Classic, {button(6)}, PADKEY_BACK},
        MappingCase{"ClassicStartIsN", Numbering::Classic, {button(7)}, PADKEY_START},
        MappingCase{"ClassicGuideDoesNothing", Numbering::Classic, {button(8)}, 0},
        MappingCase{"ClassicHatUpLeft", Numbering::Classic, {hat(SDL_HAT_LEFTUP)}, PADKEY_LEFT | PADKEY_UP},
        MappingCase{"ClassicHatRight", Numbering::Classic, {hat(SDL_HAT_RIGHT)}, PADKEY_RIGHT},
        MappingCase{"ClassicHatDownDoesNothing", Numbering::Classic, {hat(SDL_HAT_DOWN)}, 0},
        MappingCase{"ClassicTriggerAxisDoesNothing", Numbering::Classic, {axis(2, 32767), axis(5, 32767)}, 0},
        MappingCase{"ClassicStickRight", Numbering::Classic, {axis(0, 32767)}, PADKEY_RIGHT}),
    caseName);

// Pads with fewer controls than a numbering names (a two-button pad, a stick with one axis, no hat)
// are read without going past what they have.
TEST(PadMapping, ControlsAPadLacksHoldNothing) {
    PadReading small;
    small.axes = {-32768};
    small.buttons = {1, 1};
    // Axis 0 gives left and button 0 gives fire; button 1 is pressed too but adds no key. The
    // layout also names controls this pad does not have, such as axis 1 and button 12, and these
    // must count as at rest.
    EXPECT_EQ(padKeysHeld(standardPadLayout(), small), PADKEY_LEFT | PADKEY_FIRE);
    EXPECT_EQ(padKeysHeld(classicPadLayout(), small), PADKEY_LEFT | PADKEY_FIRE) << "no hat";
    EXPECT_EQ(padKeysHeld(classicPadLayout(), PadReading{}), 0u) << "a pad read as having no controls";
}

// A Standard pad with the listed buttons down and the stick's horizontal axis at x. Button numbers
// run from 0 to 16; a larger one throws in at().
PadReading standardPadWith(std::vector<int> buttons, Sint16 x = 0) {
    PadReading pad = restingPad(Numbering::Standard);
    for (int b : buttons) pad.buttons.at(b) = 1;
    pad.axes[0] = x;
    return pad;
}

// The events of one update as (key, down) pairs.
std::vector<std::pair<SDLKey, bool>> keysOf(const std::vector<SDL_Event>& events) {
    std::vector<std::pair<SDLKey, bool>> keys;
    for (const SDL_Event& e : events) {
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns one. An event of another type is reported and then
        // recorded as a release.
        EXPECT_TRUE(e.type == SDL_KEYDOWN || e.type == SDL_KEYUP);
        // SDL carries the direction twice, in type and in state, and code may read either, so the
        // two must agree.
        EXPECT_EQ(e.key.state, e.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED);
        keys.emplace_back(static_cast<SDLKey>(e.key.keysym.sym), e.type == SDL_KEYDOWN);
    }
    return keys;
}

using Keys = std::vector<std::pair<SDLKey, bool>>;

// GoogleTest builds a new fixture for each test, so no key is carried over from one test to the
// next.
class PadKeyboardTest : public ::testing::Test {
protected:
    // One poll of the pads. The result is what changed since the previous call, so the order of
    // calls within a test matters, and comparing vectors checks the order of the events as well.
    Keys update(const std::vector<PadReading>& pads) {
        return keysOf(keyboard.update(standardPadLayout(), pads));
    }

    PadKeyboard keyboard;
};

TEST_F(PadKeyboardTest, APressIsOneKeyDownAndItsReleaseOneKeyUp) {
    EXPECT_EQ(update({standardPadWith({9})}), (Keys{{SDLK_n, true}}));
    EXPECT_TRUE(keyboard.holds(SDLK_n));
    // The same reading again is no change, so no event comes out although the key stays held.
    EXPECT_EQ(update({standardPadWith({9})}), Keys{}) << "held, not repeated";
    EXPECT_EQ(update({standardPadWith({})}), (Keys{{SDLK_n, false}}));
    EXPECT_FALSE(keyboard.holds(SDLK_n));
    EXPECT_EQ(update({standardPadWith({9})}), (Keys{{SDLK_n, true}})) << "a second press";
}

TEST_F(PadKeyboardTest, EveryKeyAPadCanHold) {
    // The expected order is not that of the button numbers: button 14 (left) comes first and
    // button 8 (escape) last.
    EXPECT_EQ(
        update({standardPadWith({0, 8, 9, 12, 14})}),
        (Keys{{SDLK_LEFT, true}, {SDLK_UP, true}, {SDLK_SPACE, true}, {SDLK_n, true}, {SDLK_ESCAPE, true}}));
    for (SDLKey key : {SDLK_LEFT, SDLK_UP, SDLK_SPACE, SDLK_n, SDLK_ESCAPE}) EXPECT_TRUE(keyboard.holds(key));
    EXPECT_FALSE(keyboard.holds(SDLK_RIGHT));
    // Down on the d-pad or stick maps to no key, so asking for this one must give false.
    EXPECT_FALSE(keyboard.holds(SDLK_DOWN));
}

TEST_F(PadKeyboardTest, TurningTheOtherWayReleasesBeforeItPresses) {
    // Sets the starting state, with right held; its own events are not checked here.
    update({standardPadWith({}, 32767)});
    // Both changes fall in one update. Were the press to come first, a reader of the events would
    // briefly see left and right held together.
    EXPECT_EQ(update({standardPadWith({}, -32768)}), (Keys{{SDLK_RIGHT, false}, {SDLK_LEFT, true}}));
}

TEST_F(PadKeyboardTest, AnUnpluggedPadReleasesItsKeys) {
    update({standardPadWith({0}, 32767)});
    // With no pads in the list nothing is held, so both keys held before get their key up, though
    // no reading ever showed them released.
    EXPECT_EQ(update({}), (Keys{{SDLK_RIGHT, false}, {SDLK_SPACE, false}}));
    EXPECT_FALSE(keyboard.holds(SDLK_RIGHT));
    EXPECT_FALSE(keyboard.holds(SDLK_SPACE));
    // The keys were already released by the update before, so a second key up would be wrong.
    EXPECT_EQ(update({PadReading{}}), Keys{}) << "a pad read as having no controls holds nothing";
}

TEST_F(PadKeyboardTest, AKeyIsUpOnlyWhenNoPadHoldsIt) {
    // Two pads pressing the same button give a single key down, because the pads' keys are merged
    // before they are compared with the previous state.
    EXPECT_EQ(update({standardPadWith({0}), standardPadWith({0})}), (Keys{{SDLK_SPACE, true}}));
    // The first pad lets go while the second still holds fire, so the merged state is unchanged
    // and no key up is sent.
    EXPECT_EQ(update({standardPadWith({}), standardPadWith({0})}), Keys{});
    EXPECT_TRUE(keyboard.holds(SDLK_SPACE));
    EXPECT_EQ(update({standardPadWith({}), standardPadWith({})}), (Keys{{SDLK_SPACE, false}}));
}

}  // namespace
