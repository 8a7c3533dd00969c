#!/usr/bin/python3
# Browser test of the hello_text example built for the browser: its page served on localhost in
# headless Chromium, the canvas read back line by line, Escape and the page's ended message. Usage:
# hello_text_page_test.py FOLDER, the folder holding hello_text.html, .js and .wasm.
# Depends on page_support (Selenium, chromium, chromium-driver).
import sys

from selenium.webdriver.common.keys import Keys

import page_support
from page_support import PageTest

YELLOW = (255, 204, 51)  # the tint (1, 0.8, 0.2)
GREEN = (76, 255, 128)   # the layout colour (0.15, 0.5, 0.25), drawn doubled

# The greeting, then the paragraph wrapped at 256 pixels with a line feed before its last line: the
# top-left pixel of each line, its characters and its colour.
HELLO_LINES = [
    (16, 16, "Hello, text!", YELLOW),
    (16, 48, "The layout measures the text,", GREEN),
    (16, 64, "wraps words at the width it is", GREEN),
    (16, 80, "given and builds one quad per", GREEN),
    (16, 96, "glyph.", GREEN),
    (16, 112, "A line feed starts a new line.", GREEN),
]


def near(p, q):
    return all(abs(a - b) <= 3 for a, b in zip(p, q))


def check_text(frame):
    """'' when every lit pixel lies in one of the lines and has its colour, and each line's ink
    starts in the cell of its first character and ends in the cell of its last; else what is wrong."""
    first = [640] * len(HELLO_LINES)
    last = [-1] * len(HELLO_LINES)
    for y in range(frame.y0, frame.y1):
        for x in range(640):
            p = frame.at(x, y)
            if not any(p):
                continue
            for i, (lx, ly, text, colour) in enumerate(HELLO_LINES):
                if lx <= x < lx + 8 * len(text) and ly <= y < ly + 16:
                    break
            else:
                return "ink outside every line at %d,%d" % (x, y)
            if not near(p, colour):
                return "colour %r at %d,%d" % (p, x, y)
            first[i] = min(first[i], x)
            last[i] = max(last[i], x)
    for i, (lx, _, text, _) in enumerate(HELLO_LINES):
        n = len(text)
        if not (lx <= first[i] < lx + 8 and lx + 8 * (n - 1) <= last[i] < lx + 8 * n):
            return "line %r has ink from x %d to %d" % (text, first[i], last[i])
    return ""


class HelloTextPageTest(PageTest):
    def test_shows_wrapped_lines_in_two_colours_and_ends_on_escape(self):
        self.open_page("hello_text.html")
        last_line = HELLO_LINES[-1]
        frame = self.wait_for_frame(60, lambda f: f.lit(16, last_line[1], 16 + 8 * len(last_line[2]),
                                                        last_line[1] + 16) > 0, "the last line")
        self.assertEqual(check_text(frame), "")
        self.browser.click_canvas()
        self.browser.press(Keys.ESCAPE)
        status = self.wait_for_state("ended", 20)
        self.assertEqual(status, "The example has ended. Reload the page to run it again.")


if __name__ == "__main__":
    sys.exit(page_support.main())
