#!/usr/bin/python3
# Benchmark of the browser build: Rock Splitter's frame rate over 20 s of play in its page in headless
# Chromium (software WebGL), beside the native game's rate over 20 s of play on a virtual X display
# in the same run, as a ratio; and the sizes of the page's .wasm and .js, as they are and gzipped, and
# of the release zip. A benchmark, not a test: it reports figures and fails only when it cannot
# measure them.
# Usage: frame_rate.py WEB_FOLDER NATIVE_GAME SWAP_COUNTER [ZIP]  (needs DISPLAY for the native game)
# Depends on tests/web/page_support.py (Selenium, chromium, chromium-driver), xdotool and the swap
# counter (swap_counter.c), preloaded into the native game.
import gzip
import os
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


def web_rate(folder):
    """Frames per second of the page over PLAY_SECONDS after 'n', from emscripten's frame counter."""
    server = page_support.Server(folder)
    browser = page_support.Browser()
    try:
        browser.open(server.url("index.html"))
        if not browser.has_webgl():
            raise RuntimeError("headless Chromium offers no WebGL")
        ok, state = page_support.poll(60, browser.state, lambda s: s[0] == "running", 0.1)
        if not ok:
            raise RuntimeError("the page did not start: %r" % (state,))
        frame = "return Browser.mainLoop.currentFrameNumber;"
        # Past the slow first frames of software WebGL.
        page_support.poll(60, lambda: browser.script(frame), lambda n: n >= 60, 0.1)
        browser.click_canvas()
        browser.press("n")
        start, t0 = browser.script(frame), time.monotonic()
        time.sleep(PLAY_SECONDS)
        end, t1 = browser.script(frame), time.monotonic()
        return (end - start) / (t1 - t0)
    finally:
        browser.close()
        server.close()


def sizes(path):
    with open(path, "rb") as f:
        data = f.read()
    return len(data), len(gzip.compress(data, 9))


def main():
    if len(sys.argv) < 4:
        print("usage: frame_rate.py WEB_FOLDER NATIVE_GAME SWAP_COUNTER [ZIP]", file=sys.stderr)
        return 2
    folder, game, counter = (os.path.abspath(a) for a in sys.argv[1:4])
    try:
        native = native_rate(game, counter)
        web = web_rate(folder)
    except (RuntimeError, page_support.StartFailure, subprocess.SubprocessError) as e:
        print("web frame rate: cannot measure: %s" % e)
        return 1
    print("Frame rate over %.0f s of play (load average %.1f):" % (PLAY_SECONDS, os.getloadavg()[0]))
    print("  native game                    %6.2f frames/s" % native)
    print("  page in headless Chromium      %6.2f frames/s" % web)
    print("  ratio page / native            %6.3f   (target at least 0.9 on an idle machine)" % (web / native))
    print("Sizes (bytes, as they are and gzipped at level 9):")
    for name in ("rocksplitter.wasm", "rocksplitter.js", "index.html"):
        raw, packed = sizes(os.path.join(folder, name))
        print("  %-30s %8d  %8d" % (name, raw, packed))
    if len(sys.argv) > 4:
        size = os.path.getsize(sys.argv[4])
        print("  %-30s %8d            (target under 1 MB: %s)" % (os.path.basename(sys.argv[4]), size,
                                                                 "met" if size < 1 << 20 else "NOT MET"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
