#!/usr/bin/python3
# Browser tests of Rock Splitter's page: the browser build served on localhost and played in
# headless Chromium with real key events, checked from the canvas and the page's status line; in a
# browser with WebGL 1 only; after clicks beside the canvas and embedded in a frame of a longer page
# (keys reach the game, never scroll); offline after a first load; and the page's one message for
# each way the game cannot run. Usage: game_page_test.py FOLDER, the folder holding index.html,
# rocksplitter.js and rocksplitter.wasm. Depends on page_support (Selenium, chromium, chromium-driver).
import os
import re
import sys
import urllib.parse

from selenium.webdriver.common.keys import Keys

import page_support
from page_support import PageTest, poll

# The picture grid: 80 columns of 8 pixels, 25 rows of 19.2 pixels, row 0 at the top.
CELL_WIDTH = 8.0
CELL_HEIGHT = 19.2
# Pixel rows of the title picture; the text lines sit lower down.
TITLE_BAND_BOTTOM = 346
# The text blocks in the 640 by 480 canvas with the built-in 8 by 16 font: the prompt (18 glyphs, two
# lines high) centred on the bottom edge, the title text (52 glyphs at its widest, five lines high)
# 32 pixels above it.
PROMPT_BOX = (320 - 18 * 4, 448, 320 + 18 * 4, 480)
TITLE_TEXT_BOX = (320 - 52 * 4, 368, 320 + 52 * 4, 448)

ENDED_TEXT = "The game has ended. Reload the page to start it again."


def title_grey(r, g, b):
    """The title's pulsing grey lies between 0.25 and 0.5 of full brightness."""
    return r == g == b and 56 <= r <= 136


def red(r, g, b):
    return r > 200 and g == 0 and b == 0


def title_cells():
    """The filled cells of the title picture, read from the game's source."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game", "src", "pictures.cpp")
    with open(source, encoding="utf-8") as f:
        text = f.read()
    body = text[text.index("titlePicture"):]
    body = body[:body.index(";")]
    lines = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', body)).replace("\\n", "\n").split("\n")
    return {(col, row) for row, line in enumerate(lines) for col, ch in enumerate(line) if ch not in " ."}


def shows_title(frame, cells):
    """Every filled cell of the title picture is grey at its centre, and nothing else in its band."""
    for col, row in cells:
        if not title_grey(*frame.at(int((col + 0.5) * CELL_WIDTH), int((row + 0.5) * CELL_HEIGHT))):
            return False
    for y in range(0, TITLE_BAND_BOTTOM, 2):
        for x in range(0, 640, 2):
            if title_grey(*frame.at(x, y)) and (int((x + 0.5) / CELL_WIDTH), int((y + 0.5) / CELL_HEIGHT)) not in cells:
                return False
    return True


def shows_prompt(frame):
    """The prompt's glyphs fill rows 448 to 463 and leave the bottom line and the rows above empty."""
    left, top, right, bottom = PROMPT_BOX
    return (frame.lit(left, top, right, top + 1) > 0 and frame.lit(left, top, right, top + 16) >= 100 and
            frame.lit(left, top + 16, right, bottom) == 0 and frame.lit(left, top - 4, right, top) == 0)


def shows_title_text(frame):
    left, top, right, _ = TITLE_TEXT_BOX
    return (frame.lit(left, top, right, top + 1) > 0 and frame.lit(left, top, right, top + 32) >= 400 and
            frame.lit(left, 350, right, top) == 0)


def lit_near_centre(frame):
    return frame.lit(320 - 20, 240 - 16, 320 + 21, 240 + 17)


def shot_centre_x(frame):
    """The x centre of a filled block at least 10 by 8 pixels on the ship's row (a shot; everything
    else is outlines), or -1."""
    masks = {y: frame.lit_mask(y) for y in range(240 - 14, 240 + 14)}
    for y in range(240 - 14, 240 + 7):
        columns = masks[y]
        for dy in range(1, 8):
            columns &= masks[y + dy]
        run = columns
        for dx in range(1, 10):
            run &= columns >> dx
        if run:
            return (run & -run).bit_length() - 1 + 6
    return -1


class GamePageTest(PageTest):
    def start_at_title(self):
        self.open_page("index.html")
        cells = title_cells()
        self.assertEqual(len(cells), 217, "the title picture as read from the source")
        self.wait_for_frame(60, lambda f: shows_title(f, cells), "the title picture")
        self.wait_for_frame(20, lambda f: shows_prompt(f) and shows_title_text(f), "the title text and prompt")
        state, status = self.browser.state()
        self.assertEqual(state, "running", status)

    def start_playing(self):
        self.browser.click_canvas()
        self.browser.press("n")
        self.wait_for_frame(20, lambda f: f.count(title_grey) == 0 and lit_near_centre(f) >= 20,
                            "after 'n', the field without the title and the ship at the centre")

    def test_title_ship_shot_lost_prompt_then_escape_ends(self):
        self.start_at_title()
        self.assertIn("Rock Splitter", self.browser.driver.title)
        self.start_playing()

        # Held for a few frames so that the game sees Space down in its key states.
        self.browser.key_down(Keys.SPACE)
        seen = []

        def track(frame):
            cx = shot_centre_x(frame)
            if cx > 340 and (not seen or cx != seen[-1]):
                seen.append(cx)
            return len(seen) >= 2

        ok, _ = poll(10, lambda: self.browser.frame(240 - 14, 240 + 15), track)
        self.browser.key_up(Keys.SPACE)
        self.assertTrue(ok, "no shot seen flying away from the ship (seen at x: %r)" % seen)
        self.assertGreater(seen[1], seen[0], "the shot moves away from the centre, to the right")

        # With no input the drifting rocks of the first field reach the idle ship in the centre, after
        # about 960 frames.
        self.wait_for_frame(180, lambda f: f.count(red) > 1000, "the lost picture", interval=0.5)
        self.wait_for_frame(20, shows_prompt, "the prompt on the lost screen")

        self.browser.press(Keys.ESCAPE)
        status = self.wait_for_state("ended", 20)
        self.assertEqual(status, ENDED_TEXT)
        lines = self.browser.console_lines()
        self.assertTrue(any("Done loading GL functions." in line for line in lines),
                        "the engine's log lines reach the browser's console")

    def test_keys_reach_the_game_and_not_the_page(self):
        self.start_at_title()
        # A page taller than the window, so that arrows and Space would scroll it if they reached it.
        self.browser.script("document.body.style.minHeight = '4000px';")
        self.start_playing()
        scrolled = self.browser.script("return window.scrollY;")
        for key in (Keys.ARROW_DOWN, Keys.SPACE, Keys.PAGE_DOWN, Keys.ARROW_DOWN):
            self.browser.press(key)
        self.assertEqual(self.browser.script("return window.scrollY;"), scrolled)

    def test_fatal_gl_error_stops_the_loop_once_with_its_line(self):
        self.start_at_title()
        # An error left pending between frames surfaces at the engine's first check in the next title
        # frame, in the text's layout: the GL error report, then the end of the program.
        self.browser.script("var gl = window.norvoTestGL; gl.bindTexture(0x1234, null);")
        status = self.wait_for_state("failed", 20)
        self.assertRegex(status, r"status 1: GL error \(.*:[A-Za-z]+:[0-9]+\): invalid enumerant")
        frames = self.browser.script("return Browser.mainLoop.currentFrameNumber;")
        lines = len(self.browser.console_lines())
        ok, _ = poll(1, lambda: self.browser.script("return Browser.mainLoop.currentFrameNumber;"),
                     lambda n: n != frames)
        self.assertFalse(ok, "the frame loop still runs after the fatal error")
        reports = [line for line in self.browser.console_lines() if "GL error (" in line]
        self.assertEqual(len(reports), 1, "the error is reported once: %r" % reports)
        self.assertEqual(self.browser.state()[1], status, "the first message stays")
        self.assertGreaterEqual(len(self.browser.console), lines)

    def test_lost_context_gives_one_message(self):
        self.start_at_title()
        self.browser.script("window.norvoTestGL.getExtension('WEBGL_lose_context').loseContext();")
        status = self.wait_for_state("failed", 20)
        self.assertIn("took the graphics context away", status)
        frames = self.browser.script("return Browser.mainLoop.currentFrameNumber;")
        ok, _ = poll(1, lambda: self.browser.script("return Browser.mainLoop.currentFrameNumber;"),
                     lambda n: n != frames)
        self.assertFalse(ok, "the frame loop still runs without a context")
        self.assertEqual(self.browser.state()[1], status)

    def test_lost_context_met_by_the_program_first_gives_the_same_message(self):
        # The browser's event held back: the program's next frame meets the lost context and stops on
        # its GL error, as it may whenever that frame comes before the event.
        self.start_at_title()
        self.browser.script("window.addEventListener('webglcontextlost', function (e) {"
                            " e.stopImmediatePropagation(); }, true);"
                            "window.norvoTestGL.getExtension('WEBGL_lose_context').loseContext();")
        status = self.wait_for_state("failed", 20)
        self.assertEqual(status, "The browser took the graphics context away. Reload the page to start again.")

    def test_page_opened_from_a_file_says_how_to_serve_it(self):
        self.browser.open("file://" + urllib.parse.quote(os.path.join(self.folder, "index.html")))
        state, status = self.browser.state()
        self.assertEqual(state, "file")
        self.assertIn("python3 -m http.server", status)


    def test_a_click_beside_the_canvas_leaves_the_keys_with_the_game(self):
        self.start_at_title()
        self.browser.driver.find_element("id", "status").click()
        self.assertEqual(self.browser.script("return document.activeElement.id;"), "canvas")
        self.browser.press("n")
        self.wait_for_frame(20, lambda f: f.count(title_grey) == 0 and lit_near_centre(f) >= 20,
                            "after 'n', the field without the title and the ship at the centre")

    def test_in_a_frame_of_a_longer_page_keys_play_and_never_scroll_it(self):
        self.server.close()
        text = "<p>" + "A page that holds the game in a frame, with much to read below it. " * 40 + "</p>"
        self.server = page_support.Server(self.folder, {"embedding.html": (
            "<!DOCTYPE html><html><body style='margin: 0'><h1>The game, embedded</h1>"
            "<iframe id='game' src='index.html' width='800' height='600' allow='fullscreen'></iframe>" +
            text * 6 + "</body></html>")})
        self.addCleanup(self.server.close)
        self.browser.open(self.server.url("embedding.html"))
        frame = self.browser.driver.find_element("id", "game")
        self.browser.driver.switch_to.frame(frame)
        cells = title_cells()
        self.wait_for_frame(60, lambda f: shows_title(f, cells), "the title picture in the frame")
        # A click inside the frame, on the page beside the canvas.
        self.browser.driver.find_element("id", "status").click()
        self.browser.driver.switch_to.default_content()
        scrolled = self.browser.script("return window.scrollY;")
        for key in (Keys.SPACE, Keys.ARROW_DOWN, Keys.PAGE_DOWN, Keys.END):
            self.browser.press(key)
        self.assertEqual(self.browser.script("return window.scrollY;"), scrolled, "the page around the frame scrolled")
        self.browser.press("n")
        self.browser.driver.switch_to.frame(frame)
        self.wait_for_frame(20, lambda f: f.count(title_grey) == 0 and lit_near_centre(f) >= 20,
                            "after 'n', the game in the frame playing")

    def test_plays_offline_after_a_first_load(self):
        self.browser.open(self.server.url(""))
        cells = title_cells()
        self.wait_for_frame(60, lambda f: shows_title(f, cells), "the title picture")
        manifest = self.browser.script("return document.querySelector('link[rel=manifest]').href;")
        self.assertTrue(manifest.endswith("index.webmanifest"), manifest)
        # Once its worker is active the page's files are kept (it is installed only after keeping them).
        self.browser.driver.execute_async_script(
            "var done = arguments[arguments.length - 1]; navigator.serviceWorker.ready.then(function () { done(); });")
        self.server.close()
        self.browser.open(self.server.url(""))
        self.wait_for_frame(60, lambda f: shows_title(f, cells), "the title picture with the network gone")
        self.browser.press("n")
        self.wait_for_frame(20, lambda f: f.count(title_grey) == 0 and lit_near_centre(f) >= 20,
                            "after 'n', the game playing offline")


class GamePageOnWebGL1Test(PageTest):
    extra_flags = ("--disable-webgl2",)

    def test_plays_on_webgl_1(self):
        GamePageTest.start_at_title(self)
        self.assertTrue(self.browser.script("return !(window.norvoTestGL instanceof WebGL2RenderingContext);"),
                        "the game draws with WebGL 1 here")
        GamePageTest.start_playing(self)


class GamePageWithoutWebGLTest(PageTest):
    extra_flags = ("--disable-webgl", "--disable-3d-apis")

    def test_says_that_webgl_is_missing(self):
        self.open_page("index.html", needs_webgl=False)
        self.assertFalse(self.browser.has_webgl(), "this browser was started without WebGL")
        state, status = self.browser.state()
        self.assertEqual(state, "no-webgl")
        self.assertIn("needs WebGL", status)
        self.assertEqual(self.browser.script("return typeof Module;"), "undefined", "the program is not loaded")


if __name__ == "__main__":
    sys.exit(page_support.main())
