#!/usr/bin/python3
# Test of the installed browser build of the engine: installs the build folder into a temporary
# prefix, builds the hello_text and archive_text examples against it as the README tells (emcmake,
# find_package(Norvo), norvo_web_page, norvo_web_data, the installed norvo-pak; tests/install/
# web_consumer) in an environment without NODE_PATH and without a build type, and plays the pages
# that come out in headless Chromium as hello_text_page_test and archive_text_page_test do; when the
# build has TrueType fonts, truetype_text too (the libraries the package brings found from the
# installed prefix alone), and the licence of every library the prefix carries beside it.
# Usage: installed_engine_test.py BUILD_FOLDER (the browser build).
# Depends on page_support, hello_text_page_test, archive_text_page_test, truetype_text_page_test, cmake
# and emscripten's emcmake.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import archive_text_page_test
import hello_text_page_test
import page_support
import truetype_text_page_test

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def run(argv, cwd=None):
    env = {k: v for k, v in os.environ.items() if k not in ("NODE_PATH", "CMAKE_BUILD_TYPE")}
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, cwd=cwd)
    if done.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(argv), done.stdout[-4000:]))
    return done.stdout


class InstalledEngine:
    """Installs the engine and builds the consumer once, for every test case below."""
    build_folder = None
    root = None
    folder = None
    failure = None

    @classmethod
    def with_truetype(cls):
        return os.path.isfile(os.path.join(cls.build_folder, "examples", "truetype_text.wasm"))

    @classmethod
    def consumer(cls):
        if cls.root is None:
            cls.root = tempfile.mkdtemp(prefix="norvo-web-install-")
            cls.prefix = os.path.join(cls.root, "prefix")
            folder = os.path.join(cls.root, "build")
            try:
                run(["cmake", "--install", cls.build_folder, "--prefix", cls.prefix])
                # emcmake re-roots package searches in emscripten's system root: name the package's folder.
                run(["emcmake", "cmake", "-S", os.path.join(SOURCE_DIR, "tests", "install", "web_consumer"),
                     "-B", folder, "-DNorvo_DIR=" + os.path.join(cls.prefix, "lib", "cmake", "Norvo"),
                     "-DNORVO_EXAMPLES=" + os.path.join(SOURCE_DIR, "examples")])
                run(["cmake", "--build", folder])
                cls.folder = folder
            except AssertionError as e:
                cls.failure = e
        if cls.failure:
            raise cls.failure
        return cls.folder


class InstalledHelloTextTest(hello_text_page_test.HelloTextPageTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = InstalledEngine.consumer()


class InstalledArchiveTextTest(archive_text_page_test.ArchiveTextPageTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = InstalledEngine.consumer()


class InstalledTrueTypeTextTest(truetype_text_page_test.TrueTypeTextPageTest):
    @classmethod
    def setUpClass(cls):
        if not InstalledEngine.with_truetype():
            raise unittest.SkipTest("the browser build has no TrueType fonts (NORVO_WITH_FREETYPE is off)")
        cls.folder = InstalledEngine.consumer()


# The static libraries the installed engine carries besides its own, each with the licence texts
# that a program shipping it must carry too.
LIBRARIES = {"libz.a": "zlib", "libpng16.a": "libpng", "libfreetype.a": "freetype", "libharfbuzz.a": "harfbuzz",
             "libfribidi.a": "fribidi"}


class InstalledPackageTest(unittest.TestCase):
    def test_every_library_it_carries_has_its_licence(self):
        InstalledEngine.consumer()
        lib = os.path.join(InstalledEngine.prefix, "lib")
        carried = [name for archive, name in LIBRARIES.items() if os.path.exists(os.path.join(lib, archive))]
        if InstalledEngine.with_truetype():
            self.assertIn("freetype", carried)
        for name in carried:
            folder = os.path.join(InstalledEngine.prefix, "share", "licenses", name)
            texts = os.listdir(folder) if os.path.isdir(folder) else []
            self.assertTrue(texts, "no licence text for %s in %s" % (name, folder))
            for text in texts:
                self.assertGreater(os.path.getsize(os.path.join(folder, text)), 0, text)


    def test_builds_release_by_default_and_norvo_pak_runs_here(self):
        folder = InstalledEngine.consumer()
        with open(os.path.join(folder, "CMakeCache.txt")) as f:
            self.assertIn("CMAKE_BUILD_TYPE:STRING=Release\n", f.read())
        pak = os.path.join(InstalledEngine.prefix, "bin", "norvo-pak")
        self.assertEqual(run([pak, "list", os.path.join(folder, "assets.pak")]), "assets/greeting.txt\t%d\n" %
                         os.path.getsize(os.path.join(SOURCE_DIR, "examples", "assets", "greeting.txt")))
        with open(os.path.join(SOURCE_DIR, "examples", "assets", "greeting.txt"), "rb") as f:
            expected = f.read()
        out = subprocess.run([pak, "cat", os.path.join(folder, "assets.pak"), "assets/greeting.txt"],
                             stdout=subprocess.PIPE, check=True).stdout
        self.assertEqual(out, expected)


def tearDownModule():
    if InstalledEngine.root:
        shutil.rmtree(InstalledEngine.root, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) >= 2:
        InstalledEngine.build_folder = os.path.abspath(sys.argv[1])
    sys.exit(page_support.main())
