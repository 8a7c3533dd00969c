#!/usr/bin/python3
# Browser test of the archive_text example: its archive comes with the page (norvo_web_data), the
# program mounts it and shows the text file it holds, line by line with the built-in font, and says in
# the browser's console that the file came from the archive; Escape ends it. Usage:
# archive_text_page_test.py FOLDER, the folder holding archive_text.html, .js, .wasm and .data.
# Depends on page_support (Selenium, chromium, chromium-driver) and examples/assets/greeting.txt.
import os
import sys

from selenium.webdriver.common.keys import Keys

import page_support
from page_support import PageTest

TEXT_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "assets", "greeting.txt")
LEFT, TOP, GLYPH_W, GLYPH_H = 16, 16, 8, 16


def lines():
    with open(TEXT_FILE, encoding="utf-8") as f:
        return f.read().split("\n")


def check_text(frame, text):
    """'' when each line's ink runs from its first character's cell to its last one's and nothing is
    drawn anywhere else; otherwise what is wrong."""
    for y in range(frame.y0, frame.y1):
        row = (y - TOP) // GLYPH_H
        ink = [x for x in range(page_support.WIDTH) if any(frame.at(x, y))]
        if not ink:
            continue
        if y < TOP or row >= len(text) or not text[row].strip():
            return "ink at row %d, outside every line" % y
        line = text[row]
        first = LEFT + GLYPH_W * (len(line) - len(line.lstrip()))
        if ink[0] < first or ink[-1] >= LEFT + GLYPH_W * len(line.rstrip()):
            return "line %r has ink from x %d to %d" % (line, ink[0], ink[-1])
    for row, line in enumerate(text):
        top = TOP + GLYPH_H * row
        if line.strip() and frame.lit(LEFT, top, LEFT + GLYPH_W, top + GLYPH_H) == 0:
            return "line %r shows nothing in its first cell" % line
    return ""


class ArchiveTextPageTest(PageTest):
    def test_shows_the_file_from_the_archive_and_ends_on_escape(self):
        self.open_page("archive_text.html")
        text = lines()
        last = max(i for i, line in enumerate(text) if line.strip())
        frame = self.wait_for_frame(60, lambda f: f.lit(LEFT, TOP + GLYPH_H * last, LEFT + GLYPH_W,
                                                        TOP + GLYPH_H * (last + 1)) > 0, "the text's last line")
        self.assertEqual(check_text(frame, text), "")
        size = os.path.getsize(TEXT_FILE)
        self.assertIn("assets/greeting.txt: %d bytes, read from the archive" % size,
                      " ".join(self.browser.console_lines()))
        self.browser.press(Keys.ESCAPE)
        self.assertEqual(self.wait_for_state("ended", 20), "The example has ended. Reload the page to run it again.")


if __name__ == "__main__":
    sys.exit(page_support.main())
