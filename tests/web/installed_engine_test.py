#!/usr/bin/python3
# Test of the installed browser build of the engine: installs the build folder into a temporary
# prefix, builds the hello_text example against it as the README tells (emcmake, find_package(Norvo),
# norvo_web_page; tests/install/web_consumer), and plays the page that comes out in headless Chromium
# as hello_text_page_test does. Usage: installed_engine_test.py BUILD_FOLDER (the browser build).
# Depends on page_support, hello_text_page_test, cmake and emscripten's emcmake.
import os
import shutil
import subprocess
import sys
import tempfile

import hello_text_page_test
import page_support

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def run(argv):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(argv), done.stdout[-4000:]))


class InstalledEngineTest(hello_text_page_test.HelloTextPageTest):
    build_folder = None

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="norvo-web-install-")
        prefix = os.path.join(cls.root, "prefix")
        consumer = os.path.join(cls.root, "build")
        run(["cmake", "--install", cls.build_folder, "--prefix", prefix])
        # emcmake re-roots package searches in emscripten's system root: name the package's folder.
        run(["emcmake", "cmake", "-S", os.path.join(SOURCE_DIR, "tests", "install", "web_consumer"), "-B", consumer,
             "-DNorvo_DIR=" + os.path.join(prefix, "lib", "cmake", "Norvo"),
             "-DNORVO_EXAMPLE=" + os.path.join(SOURCE_DIR, "examples", "hello_text.cpp")])
        run(["cmake", "--build", consumer])
        cls.folder = consumer

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) >= 2:
        InstalledEngineTest.build_folder = os.path.abspath(sys.argv[1])
    sys.exit(page_support.main())
