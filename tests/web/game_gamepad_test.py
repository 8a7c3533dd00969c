#!/usr/bin/python3
# Browser tests of Rock Splitter with a gamepad: a scripted standard pad stands in for the page's
# Gamepad API before the page's own scripts run, and the game is watched on its canvas: Start starts
# a game, the south button fires, the stick turns the ship, unplugging the pad mid-turn lets go of the
# turn (no key stays held: the ship comes to rest), and Back ends the game. Usage: game_gamepad_test.py FOLDER (the game's
# page). Depends on page_support (Selenium, chromium, chromium-driver) and game_page_test's pictures.
import sys

import game_page_test
import page_support
from page_support import PageTest, poll

# A pad with the Gamepad API's standard layout in slot 0, moved by the test: norvoTestPad.button(i,
# down), .axis(i, value), .plug(), .unplug().
PAD_SCRIPT = """
(function () {
  var pad = {id: 'Scripted standard pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
             axes: [0, 0, 0, 0], buttons: []};
  for (var i = 0; i < 17; i++) pad.buttons.push({pressed: false, touched: false, value: 0});
  var slots = [null, null, null, null];
  window.norvoTestPad = {
    plug: function () { pad.connected = true; slots[0] = pad; },
    unplug: function () { pad.connected = false; slots[0] = null; },
    button: function (i, down) {
      pad.buttons[i] = {pressed: down, touched: down, value: down ? 1 : 0};
      pad.timestamp = performance.now();
    },
    axis: function (i, value) {
      pad.axes[i] = value;
      pad.timestamp = performance.now();
    }
  };
  navigator.getGamepads = function () { return slots; };
})();
"""

START, BACK, SOUTH = 9, 8, 0
# The box around the centre that the ship's outline stays within, whichever way it points.
SHIP_BOX = (320 - 24, 240 - 22, 320 + 25, 240 + 23)


def ship_pixels(frame):
    """The lit pixels of the ship's box, as a set."""
    left, top, right, bottom = SHIP_BOX
    return {(x, y) for y in range(top, bottom) for x in range(left, right) if any(frame.at(x, y))}


class GameGamepadTest(PageTest):
    def pad(self, call, *args):
        self.browser.script("norvoTestPad.%s.apply(null, arguments);" % call, *args)

    def press(self, button):
        self.pad("button", button, True)

    def release(self, button):
        self.pad("button", button, False)

    def test_a_pad_starts_fires_turns_and_ends_and_unplugging_it_lets_go(self):
        self.browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAD_SCRIPT})
        self.open_page("index.html")
        cells = game_page_test.title_cells()
        self.wait_for_frame(60, lambda f: game_page_test.shows_title(f, cells), "the title picture")
        self.pad("plug")

        self.press(START)
        self.wait_for_frame(20, lambda f: f.count(game_page_test.title_grey) == 0 and
                            game_page_test.lit_near_centre(f) >= 20, "after Start, the field with the ship")
        self.release(START)
        resting = ship_pixels(self.browser.frame())

        # The ship points right: its shot flies off to the right, further at each look.
        self.press(SOUTH)
        seen = []

        def track(frame):
            x = game_page_test.shot_centre_x(frame)
            if x > 340 and (not seen or x != seen[-1]):
                seen.append(x)
            return len(seen) >= 2

        ok, _ = poll(10, lambda: self.browser.frame(240 - 14, 240 + 15), track)
        self.release(SOUTH)
        self.assertTrue(ok, "no shot seen flying away from the ship (seen at x: %r)" % seen)

        # The stick held left turns the ship; unplugged mid-turn, the pad lets go and the ship comes
        # to rest (its turn dies away in about a second).
        self.pad("axis", 0, -1.0)
        self.wait_for_frame(10, lambda f: ship_pixels(f) != resting, "the ship turning")
        self.pad("unplug")
        looks = []

        def at_rest(frame):
            looks.append(ship_pixels(frame))
            return len(looks) >= 2 and looks[-1] == looks[-2]

        ok, _ = poll(20, self.browser.frame, at_rest, 0.5)
        self.assertTrue(ok, "the ship still turns with the pad gone")

        # Back ends the game, as Escape does.
        self.pad("axis", 0, 0.0)
        self.pad("plug")
        self.press(BACK)
        self.assertEqual(self.wait_for_state("ended", 20), game_page_test.ENDED_TEXT)


if __name__ == "__main__":
    sys.exit(page_support.main())
