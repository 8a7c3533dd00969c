#!/usr/bin/python3
# Browser tests of Rock Splitter's page in windows of every shape: phones upright and on their side
# (touch screens), large and short desktop windows, device pixel ratios 1, 1.5, 2 and 3. In each the
# canvas is the largest 4:3 box the window holds beside the status bar and the on-screen keys, whole
# and at whole device pixels, nothing overlaps it and nothing is cut off; scaled up, it is sharp:
# every device pixel shows one of the game's pixels, never a blend of neighbours. The full-screen
# control fills the screen the same way. Usage: game_screen_test.py FOLDER (the game's page).
# Depends on page_support (Selenium, chromium, chromium-driver).
import math
import sys

import page_support
from page_support import PageTest, poll

# (name, width, height, device pixel ratio, touch screen). Desktop windows first: once a touch screen
# has been seen, the page keeps its on-screen keys.
WINDOWS = [
    ("desktop 1920x1080 at ratio 2", 1920, 1080, 2, False),
    ("desktop 1280x800 at ratio 1.5", 1280, 800, 1.5, False),
    ("desktop 1366x768 at ratio 1", 1366, 768, 1, False),
    ("short desktop window 900x277", 900, 277, 1, False),
    ("narrow desktop window 480x700 (scaled down)", 480, 700, 1, False),
    ("phone upright 390x844 at ratio 3", 390, 844, 3, True),
    ("phone on its side 844x390 at ratio 3", 844, 390, 3, True),
    ("tablet 820x1180 at ratio 2", 820, 1180, 2, True),
]

# How much of the window the canvas takes, at least, along the side that limits it: the rest is the
# status bar (and on a phone the keys).
MIN_FILL = 0.85
EPSILON = 1e-3


def whole(value):
    return abs(value - round(value)) < EPSILON


def boxes(browser):
    """The boxes (CSS pixels) of the status bar and the visible on-screen keys."""
    return browser.script(
        "var out = [];"
        "document.querySelectorAll('#bar, #controls:not([hidden]) button').forEach(function (e) {"
        "  var r = e.getBoundingClientRect(); if (r.width && r.height)"
        "    out.push({name: e.id || e.getAttribute('data-key'), x: r.left, y: r.top, w: r.width, h: r.height});"
        "}); return out;")


def overlap(a, b):
    return (min(a["x"] + a["w"], b["x"] + b["w"]) - max(a["x"], b["x"]) > EPSILON and
            min(a["y"] + a["h"], b["y"] + b["h"]) - max(a["y"], b["y"]) > EPSILON)


def fit_problems(box, width, height, ratio, others):
    """What is wrong with the canvas's box in a width by height window, or []."""
    problems = []
    if box["windowW"] != width or box["windowH"] != height or box["ratio"] != ratio:
        problems.append("the window is %rx%r at %r" % (box["windowW"], box["windowH"], box["ratio"]))
    x, y, w, h = box["x"], box["y"], box["w"], box["h"]
    if x < -EPSILON or y < -EPSILON or x + w > width + EPSILON or y + h > height + EPSILON:
        problems.append("cut off: %r" % box)
    if not (whole(w * ratio) and whole(h * ratio) and
            abs(round(w * ratio) * 3 - round(h * ratio) * 4) == 0):
        problems.append("not 4:3 in whole device pixels: %r x %r" % (w * ratio, h * ratio))
    if not (whole(x * ratio) and whole(y * ratio)):
        problems.append("not at a whole device pixel: %r, %r" % (x * ratio, y * ratio))
    if max(w / width, h / height) < MIN_FILL:
        problems.append("takes only %.0f%% of the window" % (100 * max(w / width, h / height)))
    for other in others:
        if other["name"] != "bar" and overlap(box, other):
            problems.append("%s lies over the canvas" % other["name"])
        if (other["x"] < -EPSILON or other["y"] < -EPSILON or other["x"] + other["w"] > width + EPSILON or
                other["y"] + other["h"] > height + EPSILON):
            problems.append("%s is cut off: %r" % (other["name"], other))
    return problems


def blurred_pixels(browser, box, frame):
    """Device pixels of the scaled canvas whose colour is none of the game's pixels under and around
    them, and how many device pixels were compared, in rows spread over the whole canvas."""
    ratio = box["ratio"]
    scale = round(box["w"] * ratio) / page_support.WIDTH
    top = round(box["y"] * ratio)
    bad = compared = 0
    for strip in range(16):
        y_css = box["y"] + (strip + 0.5) * box["h"] / 16
        width, height, pixels = browser.screenshot(box["x"], y_css, box["w"], 2)
        first_row = round(y_css * ratio)
        for j in range(height):
            cy = math.floor((first_row + j - top + 0.5) / scale)
            for i in range(0, width, 2):
                cx = math.floor((i + 0.5) / scale)
                shown = pixels[(j * width + i) * 4:(j * width + i) * 4 + 3]
                near = [frame.at(cx + dx, cy + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
                compared += 1
                if not any(all(abs(a - b) <= 2 for a, b in zip(shown, p)) for p in near):
                    bad += 1
    return bad, compared


class GameScreenTest(PageTest):
    def test_every_window_holds_the_whole_canvas_at_4_3_and_sharp(self):
        self.open_page("index.html")
        self.wait_for_state("running", 60)
        # Past the first frames of software WebGL: the title picture is up.
        self.wait_for_frame(60, lambda f: f.count(lambda r, g, b: r == g == b and 56 <= r <= 136) > 5000,
                            "the title picture")
        for name, width, height, ratio, touch in WINDOWS:
            with self.subTest(window=name):
                self.browser.emulate(width, height, ratio, touch)
                # The page lays itself out again as the window's size and ratio change: a box that
                # fits and stays.
                looks = []

                def settled(b):
                    looks.append(b)
                    return len(looks) >= 3 and looks[-3] == looks[-2] == b and not fit_problems(
                        b, width, height, ratio, boxes(self.browser))

                ok, box = poll(10, self.browser.canvas_box, settled, 0.05)
                self.assertTrue(ok, "%s: %s" % (name, "; ".join(fit_problems(box, width, height, ratio,
                                                                               boxes(self.browser)))))
                self.assertEqual(self.browser.script("return !document.getElementById('controls').hidden;"), touch,
                                 "the on-screen keys show where touch is the input, and only there")
                if box["w"] * ratio < page_support.WIDTH:
                    continue  # scaled down: smoothing keeps one-pixel lines visible
                # The same picture in the canvas and on the screen: the game's loop waits meanwhile,
                # until the screen shows the last frame drawn.
                self.browser.script("Module.pauseMainLoop();")
                try:
                    # Two of the browser's animation frames: the last picture drawn is on the screen.
                    self.browser.driver.execute_async_script(
                        "var done = arguments[arguments.length - 1];"
                        "requestAnimationFrame(function () { requestAnimationFrame(function () { done(); }); });")
                    frame = self.browser.frame()
                    ok, (bad, compared) = poll(10, lambda: blurred_pixels(self.browser, box, frame),
                                               lambda r: r[0] == 0, 0.1)
                finally:
                    self.browser.script("Module.resumeMainLoop();")
                self.assertGreater(compared, 1000)
                self.assertEqual(bad, 0, "%s: %d of %d device pixels are blends, not the game's pixels" %
                                 (name, bad, compared))

    def test_full_screen_control_fills_the_screen_and_gives_the_keys_back(self):
        self.open_page("index.html")
        self.wait_for_state("running", 60)
        self.browser.driver.find_element("id", "fullscreen").click()
        ok, _ = poll(10, lambda: self.browser.script("return !!document.fullscreenElement;"), bool, 0.05)
        self.assertTrue(ok, "the page did not go full screen")
        self.assertEqual(self.browser.script("return document.activeElement.id;"), "canvas",
                         "the keys go to the game after the control")
        # The window is the screen now; headless Chromium's screen is its own.
        ok, box = poll(10, self.browser.canvas_box,
                       lambda b: not fit_problems(b, b["windowW"], b["windowH"], b["ratio"], boxes(self.browser)),
                       0.05)
        self.assertTrue(ok, "full screen: %s" % "; ".join(
            fit_problems(box, box["windowW"], box["windowH"], box["ratio"], boxes(self.browser))))
        self.assertEqual(self.browser.driver.find_element("id", "fullscreen").text, "Leave full screen")


if __name__ == "__main__":
    sys.exit(page_support.main())
