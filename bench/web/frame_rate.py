#!/usr/bin/python3
# Benchmark of the browser build: Rock Splitter's frame rate over 20 s of play in its page in headless
# Chromium (software WebGL) at device pixel ratios 1 and 2 and in a phone's window (touch, ratio 3),
# beside the native game's rate over 20 s of play on a virtual X display in the same run, as ratios;
# the time from a touch on the page's Fire key to the game reading its key event (median of taps);
# and the sizes of the page's files, as they are and gzipped, of the release zip, and of an engine
# program with TrueType and PNG when the browser engine has them. A benchmark, not a test: it
# reports figures and fails only when it cannot measure them.
# Usage: frame_rate.py WEB_FOLDER NATIVE_GAME SWAP_COUNTER [ZIP [FULL_ENGINE_EXAMPLES]]  (needs DISPLAY
# for the native game)
# Depends on tests/web/page_support.py (Selenium, chromium, chromium-driver), xdotool and the swap
# counter (swap_counter.c), preloaded into the native game.
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import page_support  # noqa: E402

PLAY_SECONDS = 20.0


def native_rate(game, counter):
    """Frames per second of the native game over PLAY_SECONDS after 'n', counted at its buffer swaps."""
    with tempfile.TemporaryDirectory(prefix="norvo-bench-") as folder:
        count_file = os.path.join(folder, "frames")
        env = dict(os.environ, LD_PRELOAD=counter, NORVO_SWAP_COUNT_FILE=count_file)

        def frames():
            try:
                with open(count_file) as f:
                    return int(f.read().strip() or 0)
            except (OSError, ValueError):
                return 0

        process = subprocess.Popen([game], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ok, _ = page_support.poll(30, frames, lambda n: n >= 30, 0.05)
            if not ok:
                raise RuntimeError("the native game showed no frames (DISPLAY=%s)" % os.environ.get("DISPLAY"))
            window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Rock Splitter$"],
                                    stdout=subprocess.PIPE, text=True, check=True).stdout.split()[0]
            subprocess.run(["xdotool", "mousemove", "--window", window, "320", "240", "key", "n"], check=True)
            start, t0 = frames(), time.monotonic()
            time.sleep(PLAY_SECONDS)
            end, t1 = frames(), time.monotonic()
        finally:
            process.terminate()
            process.wait(10)
        return (end - start) / (t1 - t0)


# The page's windows: name, width, height, device pixel ratio, touch screen.
PAGE_WINDOWS = [("page at ratio 1 (900x700)", 900, 700, 1, False),
                ("page at ratio 2 (1920x1080)", 1920, 1080, 2, False),
                ("page on a phone (390x844, ratio 3)", 390, 844, 3, True)]


def open_game(browser, server, width, height, ratio, touch):
    browser.emulate(width, height, ratio, touch)
    browser.open(server.url("index.html"))
    if not browser.has_webgl():
        raise RuntimeError("headless Chromium offers no WebGL")
    ok, state = page_support.poll(60, browser.state, lambda s: s[0] == "running", 0.1)
    if not ok:
        raise RuntimeError("the page did not start: %r" % (state,))
    # Past the slow first frames of software WebGL.
    page_support.poll(60, lambda: browser.script(FRAME), lambda n: n >= 60, 0.1)
    browser.press("n")


FRAME = "return Browser.mainLoop.currentFrameNumber;"


def web_rate(folder, width, height, ratio, touch):
    """Frames per second of the page in that window over PLAY_SECONDS after 'n', from emscripten's
    frame counter."""
    server = page_support.Server(folder)
    browser = page_support.Browser()
    try:
        open_game(browser, server, width, height, ratio, touch)
        start, t0 = browser.script(FRAME), time.monotonic()
        time.sleep(PLAY_SECONDS)
        end, t1 = browser.script(FRAME), time.monotonic()
        return (end - start) / (t1 - t0)
    finally:
        browser.close()
        server.close()


# In the page: the time of every touch that starts, and of every Space key-down the game's SDL
# hands the game (when its frame polls the events).
LATENCY_SCRIPT = """
window.norvoTouches = []; window.norvoKeys = [];
document.addEventListener('touchstart', function (e) { norvoTouches.push(e.timeStamp); }, true);
var handle = SDL.handleEvent;
SDL.handleEvent = function (event) {
  if (event.type === 'keydown' && event.keyCode === 32 && !event.handled) norvoKeys.push(performance.now());
  return handle.apply(this, arguments);
};
"""
TAPS = 40


def touch_latency(folder):
    """Milliseconds from a touch on the Fire key to the game reading its key-down: median, lowest,
    highest over TAPS taps."""
    server = page_support.Server(folder)
    browser = page_support.Browser()
    try:
        open_game(browser, server, 390, 844, 3, True)
        browser.script(LATENCY_SCRIPT)
        fire = browser.centre_of('#controls button[data-key="Space"]')
        for i in range(TAPS):
            browser.touch("touchStart", {1: fire})
            page_support.poll(5, lambda: browser.script("return norvoKeys.length;"), lambda n: n > i, 0.005)
            browser.touch("touchEnd", {})
            # Past the page's two frames between changes of a key.
            time.sleep(0.2)
        touches, keys = browser.script("return [norvoTouches, norvoKeys];")
        if len(touches) != TAPS or len(keys) != TAPS:
            raise RuntimeError("%d touches, %d key events reached the game" % (len(touches), len(keys)))
        delays = sorted(k - t for t, k in zip(touches, keys))
        return statistics.median(delays), delays[0], delays[-1]
    finally:
        browser.close()
        server.close()


def sizes(path):
    with open(path, "rb") as f:
        data = f.read()
    return len(data), len(gzip.compress(data, 9))


def main():
    if len(sys.argv) < 4:
        print("usage: frame_rate.py WEB_FOLDER NATIVE_GAME SWAP_COUNTER [ZIP [FULL_ENGINE_EXAMPLES]]", file=sys.stderr)
        return 2
    folder, game, counter = (os.path.abspath(a) for a in sys.argv[1:4])
    try:
        native = native_rate(game, counter)
        pages = [(name, web_rate(folder, w, h, r, t)) for name, w, h, r, t in PAGE_WINDOWS]
        latency = touch_latency(folder)
    except (RuntimeError, page_support.StartFailure, subprocess.SubprocessError) as e:
        print("web frame rate: cannot measure: %s" % e)
        return 1
    print("Frame rate over %.0f s of play each, in one run (load average %.1f):" % (PLAY_SECONDS, os.getloadavg()[0]))
    print("  %-38s %6.2f frames/s" % ("native game", native))
    for name, rate in pages:
        print("  %-38s %6.2f frames/s   ratio to native %5.3f (target at least 0.95)" % (name, rate, rate / native))
    print("Touch on the Fire key to the game reading its key-down (%d taps, phone window):" % TAPS)
    print("  median %.1f ms, lowest %.1f ms, highest %.1f ms" % latency)
    print("Sizes (bytes, as they are and gzipped at level 9):")
    with open(os.path.join(folder, "index.files")) as f:
        files = f.read().split()
    first, everything = 0, 0
    for name in files:
        raw, packed = sizes(os.path.join(folder, name))
        print("  %-30s %8d  %8d" % (name, raw, packed))
        everything += packed
        # What a first visit loads before the game plays; the rest is for offline play and icons.
        if name in ("index.html", "rocksplitter.js", "rocksplitter.wasm"):
            first += packed
    print("  %-30s           %8d   (target at most 200 KB: %s)" % ("the page, gzipped", first,
                                                                   "met" if first <= 200 * 1024 else "NOT MET"))
    print("  %-30s           %8d" % ("with its offline files", everything))
    if len(sys.argv) > 4:
        size = os.path.getsize(sys.argv[4])
        print("  %-30s %8d            (target under 1 MB: %s)" % (os.path.basename(sys.argv[4]), size,
                                                                 "met" if size < 1 << 20 else "NOT MET"))
    examples = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else ""
    if examples and os.path.exists(os.path.join(examples, "truetype_text.wasm")):
        print("An engine program with TrueType and PNG (truetype_text, the whole engine: FreeType, libpng, zlib")
        print("and, where shaping is built, HarfBuzz and FriBidi; its font in the .data file):")
        code = 0
        for name in ("truetype_text.wasm", "truetype_text.js", "truetype_text.data"):
            raw, packed = sizes(os.path.join(examples, name))
            print("  %-30s %8d  %8d" % (name, raw, packed))
            if name != "truetype_text.data":
                code += packed
        print("  %-30s           %8d" % ("its code, gzipped", code))
    else:
        print("An engine program with TrueType and PNG: not built (no truetype_text in %s)" % (examples or "any folder"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
