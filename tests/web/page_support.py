# Browser test support: the built pages served on localhost and driven in headless Chromium through
# Selenium and chromedriver, with real key events, the canvas read back and the page's status line.
# Depends on Python 3's standard library, python3-selenium, chromium and chromium-driver (Debian's).
import base64
import functools
import http.server
import os
import shutil
import socketserver
import struct
import sys
import tempfile
import threading
import time
import traceback
import unittest
import zlib

WIDTH = 640
HEIGHT = 480

CHROMIUM = os.environ.get("NORVO_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("NORVO_CHROMEDRIVER", "/usr/bin/chromedriver")

# Headless Chromium with software WebGL and nothing that reaches the network on its own.
CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--enable-unsafe-swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
    "--disable-default-apps", "--window-size=900,700"]

# Runs in every page before its own scripts: WebGL contexts keep their drawing buffer, so the canvas
# can be read between frames, and the page's canvas context is kept for the tests.
KEEP_CANVAS_SCRIPT = """
(function () {
  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (String(type).indexOf('webgl') === 0)
      attributes = Object.assign({}, attributes || {}, {preserveDrawingBuffer: true});
    var context = getContext.call(this, type, attributes);
    if (context && this.id === 'canvas' && String(type).indexOf('webgl') === 0) window.norvoTestGL = context;
    return context;
  };
})();
"""

# Rows y0 to y1 (exclusive, from the top) of the canvas as RGBA bytes, base64, bottom row first.
READ_ROWS_SCRIPT = """
var gl = window.norvoTestGL, y0 = arguments[0], y1 = arguments[1];
if (!gl) return null;
var w = gl.drawingBufferWidth, h = gl.drawingBufferHeight, rows = y1 - y0;
var buf = new Uint8Array(w * rows * 4);
gl.readPixels(0, h - y1, w, rows, gl.RGBA, gl.UNSIGNED_BYTE, buf);
var s = '';
for (var i = 0; i < buf.length; i += 0x8000) s += String.fromCharCode.apply(null, buf.subarray(i, i + 0x8000));
return btoa(s);
"""


class StartFailure(Exception):
    """The browser, its driver or WebGL could not be had: the whole run fails with one line."""


class Frame:
    """Rows y0 to y1 of the canvas, read at one moment; at(x, y) gives (r, g, b) with y from the top."""

    def __init__(self, y0, y1, raw):
        self.y0, self.y1 = y0, y1
        self.raw = raw

    def at(self, x, y):
        if not (0 <= x < WIDTH and self.y0 <= y < self.y1):
            return (0, 0, 0)
        i = ((self.y1 - 1 - y) * WIDTH + x) * 4
        return self.raw[i], self.raw[i + 1], self.raw[i + 2]

    def count(self, predicate, left=0, top=None, right=WIDTH, bottom=None):
        """How many pixels of the box (right and bottom exclusive) predicate(r, g, b) holds for."""
        top = self.y0 if top is None else max(top, self.y0)
        bottom = self.y1 if bottom is None else min(bottom, self.y1)
        n = 0
        for y in range(top, bottom):
            row = (self.y1 - 1 - y) * WIDTH * 4
            a, b = row + left * 4, row + right * 4
            n += sum(1 for p in zip(self.raw[a:b:4], self.raw[a + 1:b:4], self.raw[a + 2:b:4]) if predicate(*p))
        return n

    def lit(self, left, top, right, bottom):
        return self.count(lambda r, g, b: r or g or b, left, top, right, bottom)

    def lit_mask(self, y):
        """Row y as a number whose bit x is set where pixel x is lit."""
        if not (self.y0 <= y < self.y1):
            return 0
        row = (self.y1 - 1 - y) * WIDTH * 4
        raw = self.raw
        mask = 0
        for x in range(WIDTH):
            i = row + x * 4
            if raw[i] or raw[i + 1] or raw[i + 2]:
                mask |= 1 << x
        return mask


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    # Pages a test adds beside the folder's files: name -> HTML text.
    extra = {}

    def log_message(self, *args):
        pass

    def do_GET(self):
        page = self.extra.get(self.path.lstrip("/"))
        if page is None:
            return super().do_GET()
        body = page.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server:
    """A static file server for one folder on 127.0.0.1, on a port the system picks, with the extra
    pages given (name -> HTML text) beside the folder's files."""

    def __init__(self, folder, extra=None):
        handler_class = type("Handler", (QuietHandler,), {"extra": dict(extra or {})})
        handler = functools.partial(handler_class, directory=folder)
        socketserver.ThreadingTCPServer.allow_reuse_address = True
        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.httpd.server_address[1], name)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium with a fresh profile, driven by chromedriver."""

    def __init__(self, extra_flags=()):
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError as e:
            raise StartFailure("Selenium is missing for %s (python3-selenium): %s" % (sys.executable, e))
        for program in (CHROMIUM, CHROMEDRIVER):
            if not os.access(program, os.X_OK):
                raise StartFailure("%s is missing (chromium, chromium-driver)" % program)
        self.profile = tempfile.mkdtemp(prefix="norvo-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile] + list(extra_flags):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # Headless Chromium draws WebGL in software with no display; handed one that is gone (a test
        # display stopped earlier), it gives no WebGL at all, so it is never handed one.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER, env=env), options=options)
        except Exception as e:  # whatever Selenium raises, it is one reason
            shutil.rmtree(self.profile, ignore_errors=True)
            raise StartFailure("headless Chromium did not start: %s" % str(e).strip().splitlines()[0])
        self.driver.set_script_timeout(30)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": KEEP_CANVAS_SCRIPT})
        self.console = []

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url):
        self.driver.get(url)

    def script(self, text, *args):
        return self.driver.execute_script(text, *args)

    def has_webgl(self):
        return self.script("var c = document.createElement('canvas');"
                           "return !!(c.getContext('webgl2') || c.getContext('webgl'));")

    def state(self):
        """The page's data-state and its status line."""
        return tuple(self.script("return [document.body.getAttribute('data-state'),"
                                 " document.getElementById('status').textContent];"))

    def frame(self, y0=0, y1=HEIGHT):
        data = self.script(READ_ROWS_SCRIPT, y0, y1)
        return Frame(y0, y1, base64.b64decode(data)) if data else None

    def console_lines(self):
        """Every console message since the last call is added to self.console, which is returned."""
        for entry in self.driver.get_log("browser"):
            self.console.append(entry["message"])
        return self.console

    def click_canvas(self):
        self.driver.find_element("id", "canvas").click()

    def actions(self):
        from selenium.webdriver.common.action_chains import ActionChains
        return ActionChains(self.driver)

    def press(self, key):
        self.actions().send_keys(key).perform()

    def key_down(self, key):
        self.actions().key_down(key).perform()

    def key_up(self, key):
        self.actions().key_up(key).perform()

    def emulate(self, width, height, ratio, touch=False):
        """The window as a device of that size in CSS pixels and that device pixel ratio; with touch,
        a phone: a touch screen as its pointer, up to five fingers."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch})
        if touch:
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def touch(self, kind, points):
        """Touch events through the browser's input pipeline, as a touch screen makes them: kind is
        touchStart, touchMove or touchEnd; points the fingers down after it, {id: (x, y)}. A finger
        left out of a touchStart or touchMove is lifted; touchEnd (with no points) lifts them all."""
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in points.items()]})

    def centre_of(self, selector):
        """The centre of the element's box in CSS pixels of the window."""
        return tuple(self.script("var r = document.querySelector(arguments[0]).getBoundingClientRect();"
                                 "return [r.left + r.width / 2, r.top + r.height / 2];", selector))

    def canvas_box(self):
        """The canvas's box in CSS pixels, with the window's size and device pixel ratio."""
        return self.script("var r = document.getElementById('canvas').getBoundingClientRect();"
                           "return {x: r.left, y: r.top, w: r.width, h: r.height, windowW: innerWidth,"
                           " windowH: innerHeight, ratio: devicePixelRatio};")

    def screenshot(self, x, y, width, height):
        """A box of the window (CSS pixels) as its device pixels show it: (width, height, RGBA bytes,
        top row first) in device pixels."""
        data = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {"x": x, "y": y, "width": width, "height": height, "scale": 1}})["data"]
        return decode_png(base64.b64decode(data))

    def record_key_states(self, codes):
        """From now on, after every frame of the program's main loop, the states of the keys with
        those SDL key codes as the program read them are recorded (see recorded_key_states)."""
        self.script("var codes = arguments[0]; window.norvoKeyFrames = [];"
                    "Module.postMainLoop = function () {"
                    "  norvoKeyFrames.push(codes.map(function (c) { return HEAPU8[SDL.keyboardState + c]; }));"
                    "};", codes)

    def recorded_key_states(self):
        """One list of key states per frame since record_key_states."""
        return self.script("return window.norvoKeyFrames;")


def decode_png(data):
    """(width, height, RGBA bytes) of an 8-bit RGB or RGBA PNG without interlacing, as browsers'
    screenshots are."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("PNG of depth %d, colour type %d, interlace %d" % (depth, colour, interlace))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    pixels = b"".join(rows)
    if channels == 3:
        pixels = b"".join(pixels[i:i + 3] + b"\xff" for i in range(0, len(pixels), 3))
    return width, height, pixels


def poll(timeout, probe, done, interval=0.01):
    """Calls probe() every `interval` seconds until done(value) holds or timeout seconds have passed;
    gives (ok, last value)."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if done(value):
            return True, value
        if time.monotonic() > deadline:
            return False, value
        time.sleep(interval)


class PageTest(unittest.TestCase):
    """Serves the folder of the page under test (set `folder`) and starts one browser per test."""

    folder = None
    extra_flags = ()

    def setUp(self):
        self.server = Server(self.folder)
        self.addCleanup(self.server.close)
        self.browser = Browser(self.extra_flags)
        self.addCleanup(self.browser.close)

    def open_page(self, name, needs_webgl=True):
        self.browser.open(self.server.url(name))
        if needs_webgl and not self.browser.has_webgl():
            raise StartFailure("headless Chromium offers no WebGL (software WebGL needs "
                               "--enable-unsafe-swiftshader)")

    def wait_for_state(self, state, timeout):
        ok, last = poll(timeout, self.browser.state, lambda s: s[0] == state)
        self.assertTrue(ok, "the page did not reach '%s'; it shows %r" % (state, last))
        return last[1]

    def wait_for_frame(self, timeout, check, what, y0=0, y1=HEIGHT, interval=0.01):
        """Reads the canvas until check(frame) holds; fails naming `what` and the page's state. Long
        waits read it less often (interval), which leaves the page more of the machine."""
        ok, frame = poll(timeout, lambda: self.browser.frame(y0, y1), lambda f: f is not None and check(f), interval)
        self.assertTrue(ok, "%s did not show within %ds (page: %r)" % (what, timeout, self.browser.state()))
        return frame


def main():
    """Runs the test cases of the calling module on the folder given as the first argument (further
    arguments name test cases). Fails with one line when the browser or WebGL cannot be had, and
    when no test ran or one was skipped."""
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        print("usage: %s FOLDER [TESTCASE...]" % sys.argv[0], file=sys.stderr)
        return 2
    PageTest.folder = os.path.abspath(sys.argv[1])
    module = sys.modules["__main__"]
    loader = unittest.defaultTestLoader
    suite = loader.loadTestsFromNames(sys.argv[2:], module) if len(sys.argv) > 2 else loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    for _, text in result.errors:
        last = text.strip().splitlines()[-1]
        if last.startswith("page_support.StartFailure: "):
            print("browser stage: " + last[len("page_support.StartFailure: "):])
            return 1
    if result.testsRun == 0 or result.skipped:
        print("browser stage: %d tests ran, %d skipped: none may pass empty" % (result.testsRun, len(result.skipped)))
        return 1
    return 0 if result.wasSuccessful() else 1
