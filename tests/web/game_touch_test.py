#!/usr/bin/python3
# Browser tests of Rock Splitter on a phone, upright and on its side: headless Chromium as a touch
# screen, fingers put down, moved and lifted through the browser's own input (the DevTools protocol's
# touch events, two fingers at once). The on-screen keys start a game, turn and thrust at the same
# time, fire once per tap however short, release a key whose finger slides off it, and end the game.
# What the game reads is checked frame by frame: the key states its SDL holds after each frame.
# Usage: game_touch_test.py FOLDER (the game's page). Depends on page_support (Selenium, chromium,
# chromium-driver) and game_page_test's pictures.
import sys

import game_page_test
import page_support
from page_support import PageTest, poll

# The key codes of emscripten's SDL for the keys the on-screen keys send.
SDLK_LEFT = 1104
SDLK_UP = 1106
SDLK_SPACE = 32
KEYS = [SDLK_LEFT, SDLK_UP, SDLK_SPACE]

PHONES = [("upright", 390, 844), ("on its side", 844, 390)]


def presses(frames, column):
    """How many times the key went down, frame by frame."""
    count, before = 0, 0
    for frame in frames:
        count += frame[column] and not before
        before = frame[column]
    return count


class GameTouchTest(PageTest):
    def key(self, key):
        return self.browser.centre_of('#controls button[data-key="%s"]' % key)

    def tap(self, key):
        point = self.key(key)
        self.browser.touch("touchStart", {1: point})
        self.browser.touch("touchEnd", {})

    def frames_since(self, start):
        return self.browser.recorded_key_states()[start:]

    def wait_for_keys(self, timeout, check, what):
        ok, frames = poll(timeout, self.browser.recorded_key_states, lambda f: f and check(f[-1]), 0.02)
        self.assertTrue(ok, "%s: the game's last key states were %r" % (what, frames[-1:] if frames else frames))
        return len(frames)

    def play_on(self, width, height):
        self.browser.emulate(width, height, 3, touch=True)
        self.open_page("index.html")
        cells = game_page_test.title_cells()
        self.wait_for_frame(60, lambda f: game_page_test.shows_title(f, cells), "the title picture")
        self.assertFalse(self.browser.script("return document.getElementById('controls').hidden;"),
                         "the keys show on a touch screen")

        self.tap("n")
        self.wait_for_frame(20, lambda f: f.count(game_page_test.title_grey) == 0 and
                            game_page_test.lit_near_centre(f) >= 20,
                            "after a tap on New game, the field with the ship at the centre")
        self.browser.record_key_states(KEYS)

        # Two fingers at once: one turns, the other thrusts; the ship leaves the centre.
        left, thrust = self.key("ArrowLeft"), self.key("ArrowUp")
        self.browser.touch("touchStart", {1: left, 2: thrust})
        self.wait_for_keys(10, lambda k: k == [1, 1, 0], "turning and thrusting")
        self.wait_for_frame(20, lambda f: game_page_test.lit_near_centre(f) < 5, "the ship flying off",
                            interval=0.1)

        # The thrusting finger slides off its key, over the canvas, and is lifted there: thrust is
        # released at once, the turn goes on.
        box = self.browser.canvas_box()
        outside = (box["x"] + box["w"] / 2, box["y"] + box["h"] / 2)
        self.browser.touch("touchMove", {1: left, 2: outside})
        start = self.wait_for_keys(10, lambda k: k == [1, 0, 0], "thrust released when its finger slid off")
        # The other finger's lift: its point leaves the touch points (an end event lifts every finger).
        self.browser.touch("touchMove", {1: left})
        start = len(self.browser.recorded_key_states())
        ok, frames = poll(10, lambda: self.frames_since(start), lambda f: len(f) >= 5, 0.02)
        self.assertTrue(ok and all(k == [1, 0, 0] for k in frames), "after the lift, still only turning: %r" % frames)
        self.browser.touch("touchEnd", {})
        self.wait_for_keys(10, lambda k: k == [0, 0, 0], "every key up once the fingers are lifted")

        # Three taps on Fire, each far shorter than a frame: the game sees three presses.
        start = len(self.browser.recorded_key_states())
        fire = self.key("Space")
        for _ in range(3):
            self.browser.touch("touchStart", {3: fire})
            self.browser.touch("touchEnd", {})
        ok, frames = poll(10, lambda: self.frames_since(start), lambda f: presses(f, 2) >= 3 and f[-1] == [0, 0, 0],
                          0.05)
        self.assertEqual(presses(frames, 2), 3, "three taps, three presses, frame by frame: %r" % frames)

        self.tap("Escape")
        self.assertEqual(self.wait_for_state("ended", 20), game_page_test.ENDED_TEXT)

    def test_phone_upright(self):
        self.play_on(390, 844)

    def test_phone_on_its_side(self):
        self.play_on(844, 390)


if __name__ == "__main__":
    sys.exit(page_support.main())
