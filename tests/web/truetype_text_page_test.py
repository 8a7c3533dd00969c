#!/usr/bin/python3
# Browser test of the truetype_text example, in a browser build of the engine with FreeType: DejaVu
# Sans comes with the page (norvo_web_data), and the page shows three lines drawn from it (grey
# coverage of white) and one with the built-in font (cyan), each starting at the left margin and
# reaching past its label; Escape ends it. Usage: truetype_text_page_test.py FOLDER, the folder
# holding truetype_text.html and its files. Depends on page_support (Selenium, chromium, chromium-driver).
import sys

from selenium.webdriver.common.keys import Keys

import page_support
from page_support import PageTest

# The top row of each 16-pixel band, where its ink must reach at least, and whether the built-in font
# draws it; a glyph may reach a pixel above or below its band.
BANDS = [(16, 200, False), (48, 150, False), (80, 150, False), (112, 200, True)]
CYAN = (77, 230, 255)


def check_text(frame):
    first = [page_support.WIDTH] * len(BANDS)
    last = [-1] * len(BANDS)
    for y in range(frame.y0, frame.y1):
        for x in range(page_support.WIDTH):
            p = frame.at(x, y)
            if not any(p):
                continue
            band = next((i for i, (top, _, _) in enumerate(BANDS) if top - 2 <= y < top + 18), None)
            if band is None:
                return "ink outside every line at %d,%d" % (x, y)
            built_in = BANDS[band][2]
            if built_in and any(abs(a - b) > 3 for a, b in zip(p, CYAN)) or not built_in and not p[0] == p[1] == p[2]:
                return "colour %r at %d,%d" % (p, x, y)
            first[band] = min(first[band], x)
            last[band] = max(last[band], x)
    for i, (top, reach, _) in enumerate(BANDS):
        if not (14 <= first[i] <= 24 and last[i] >= reach):
            return "line %d has ink from x %d to %d" % (i, first[i], last[i])
    return ""


class TrueTypeTextPageTest(PageTest):
    def test_shows_truetype_and_built_in_lines_and_ends_on_escape(self):
        self.open_page("truetype_text.html")
        frame = self.wait_for_frame(60, lambda f: f.lit(16, 112, 300, 128) > 0, "the last line")
        self.assertEqual(check_text(frame), "")
        self.browser.press(Keys.ESCAPE)
        self.assertEqual(self.wait_for_state("ended", 20), "The example has ended. Reload the page to run it again.")


if __name__ == "__main__":
    sys.exit(page_support.main())
