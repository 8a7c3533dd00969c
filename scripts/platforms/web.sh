# shellcheck shell=bash
# The browser, built with Debian's emscripten (offline: its libraries and its SDL 1.2 come prebuilt)
# and tested in headless Chromium driven by Selenium and under node: the packages, the libraries built
# from Debian's source packages, the web test stage, the release zip and the game served on localhost.
# Sourced after common.sh (and, for the test verb, stages.sh); depends on apt-sources.sh and
# debian-source.sh, which it sources.
#
# The same verbs as every platform's script:
#   norvo_web_install [PURPOSE]    the packages PURPOSE needs: run (the default), package or test (as
#                                  root, through sudo; before norvo_leave_sudo)
#   norvo_web_setup [test]         the libraries below built once each (with test, those of the
#                                  tests too); exports the variables the web preset reads (the node
#                                  modules emcc needs are the engine's CMake's to find)
#   norvo_web_build [PRESET] [cmake options...]   set-up, then a preset's build (web by default)
#   norvo_web_test web             test.sh's web stage
#   norvo_web_package              the release zip in dist/
#   norvo_web_run                  the game built and served on localhost until interrupted
# Its preset in CMakePresets.json: web. Its CMake: cmake/NorvoEmscripten.cmake, cmake/NorvoWebPage.cmake
# and cmake/norvo-web-page.html.in; its tests: tests/web.

source "$NORVO_ROOT/scripts/apt-sources.sh"
source "$NORVO_ROOT/scripts/debian-source.sh"

# Packages the browser build needs (run.sh web, package.sh web): DejaVu Sans goes into truetype_text's
# page; dpkg-dev comes with the libraries below.
NORVO_WEB_PACKAGES="cmake make python3 emscripten fonts-dejavu-core"
# And what its tests need besides (test.sh): Chromium, its driver and Debian's Selenium, and zip and
# unzip for the release zip.
NORVO_WEB_TEST_PACKAGES="chromium chromium-driver python3-selenium zip unzip"

NORVO_WEB_TOOLCHAIN=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

# The libraries built with emscripten, in this order (libpng needs zlib, FreeType both, HarfBuzz
# FreeType), as rows of norvo_source_deps (scripts/debian-source.sh): the variable the web preset
# reads, the folder's name, Debian's source package, a file there once built, the build. Those the
# engine links (emscripten's own SDL and GL serve the rest; the game links none of them), and those
# only the unit tests under node need.
NORVO_WEB_LIBRARIES=(
  "NORVO_ZLIB_PREFIX     zlib     zlib      lib/libz.a        norvo_web_build_zlib"
  "NORVO_PNG_PREFIX      libpng   libpng1.6 lib/libpng16.a    norvo_build_libpng"
  "NORVO_FREETYPE_PREFIX freetype freetype  lib/libfreetype.a norvo_build_freetype"
  "NORVO_HARFBUZZ_PREFIX harfbuzz harfbuzz  lib/libharfbuzz.a norvo_build_harfbuzz"
  "NORVO_FRIBIDI_PREFIX  fribidi  fribidi   lib/libfribidi.a  norvo_web_build_fribidi"
)
NORVO_WEB_TEST_LIBRARIES=(
  "NORVO_WEB_GTEST_PREFIX googletest googletest lib/cmake/GTest/GTestConfig.cmake norvo_build_googletest"
)

# zlib (norvo_build_zlib) with emcc, which emconfigure names to its configure script.
norvo_web_build_zlib() {
  norvo_build_zlib "$@" emconfigure
}

# FriBidi (norvo_build_fribidi) with emcc, for a host its configure script knows (wasm32-unknown-none),
# so that it does not try to run what it compiles.
norvo_web_build_fribidi() {
  norvo_build_fribidi "$@" norvo_web_configure
}

# norvo_web_configure CONFIGURE [ARGS...]: an autoconf configure script run for the browser.
norvo_web_configure() {
  emconfigure "$@" --host=wasm32
}

norvo_web_install() {
  local purpose="${1:-run}" packages rows=("${NORVO_WEB_LIBRARIES[@]}")
  case "$purpose" in
    run) packages="" ;;
    package) packages="zip" ;;
    test) packages="$NORVO_WEB_TEST_PACKAGES"; rows+=("${NORVO_WEB_TEST_LIBRARIES[@]}") ;;
    *) echo "norvo_web_install: no purpose '$purpose' (run, package, test)" >&2; return 2 ;;
  esac
  # dpkg-source unpacks what apt-get source fetches.
  [ ${#rows[@]} -eq 0 ] || packages+=" dpkg-dev"
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WEB_PACKAGES $packages &&
    norvo_source_entries $(norvo_source_packages "${rows[@]}")
}

norvo_web_setup() {
  local rows=("${NORVO_WEB_LIBRARIES[@]}")
  [ "${1:-}" = test ] && rows+=("${NORVO_WEB_TEST_LIBRARIES[@]}")
  [ ${#rows[@]} -gt 0 ] || return 0
  norvo_source_deps "Browser build" "with emscripten" "$(dirname "$(norvo_preset_dir web)")/deps" \
    "$NORVO_WEB_TOOLCHAIN" "${rows[@]}"
}

norvo_web_build() {
  norvo_web_setup && norvo_build "${@:-web}"
}

# norvo_web_serve FOLDER: serves FOLDER on localhost, on a free port, and prints the URL of its page;
# runs until interrupted.
norvo_web_serve() {
  python3 - "$1" <<'EOF'
import functools, http.server, sys



class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile a .wasm file while it downloads only when it is served as such.
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})


folder = sys.argv[1]
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder)) as server:
    print("Rock Splitter in a browser: open http://127.0.0.1:%d/ (serving %s; Ctrl+C stops)"
          % (server.server_address[1], folder), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
EOF
}

norvo_web_run() {
  NORVO_BUILD_TARGETS=rocksplitter norvo_web_build || return 1
  norvo_web_serve "$(norvo_preset_dir web)/game"
}

# Prints the zip's path. Run under set -e (package.sh): a failed step stops it.
norvo_web_package() {
  NORVO_BUILD_TARGETS=rocksplitter norvo_web_build
  local build version name stage file
  build=$(norvo_preset_dir web)
  version=$(norvo_version)
  name="rocksplitter-$version-web"
  stage="$build/package/$name"
  rm -rf "$build/package" && mkdir -p "$stage" "$NORVO_ROOT/dist"
  # Every file the page needs, as its build lists them (index.files).
  while read -r file; do
    cp "$build/game/$file" "$stage/"
  done <"$build/game/index.files"
  # The game links none of the libraries built above (norvo_graphics_lean): its own licence is all.
  cp "$NORVO_ROOT/LICENSE" "$stage/LICENSE.txt"
  rm -f "$NORVO_ROOT/dist/$name.zip"
  (cd "$build/package" && zip -q -X -r "$NORVO_ROOT/dist/$name.zip" "$name")
  echo "$NORVO_ROOT/dist/$name.zip"
}

# The engine's unit tests that need no window, thread or GL context, run under node; the emscripten
# build's pages (the game's and hello_text's, also built against the installed engine) served on
# localhost and played in headless Chromium; then the release zip's page served from its unpacked
# folder.
norvo_web_test() {
  norvo_web_setup test || { norvo_fail "web (GoogleTest for node)"; return; }
  norvo_stage_build "web" web || return
  norvo_ctest "web" web --no-tests=error
  echo "=== web zip: package ==="
  local root log zip
  root=$(dirname "$(norvo_preset_dir web)")
  log="$root/package.log"
  if ! "$NORVO_ROOT/package.sh" web >"$log" 2>&1; then
    tail -n 30 "$log"; norvo_fail "web zip (package)"; return
  fi
  zip=$(tail -n 1 "$log")
  local fresh="$root/zip-test"
  rm -rf "$fresh" && mkdir -p "$fresh" && unzip -q "$zip" -d "$fresh" || {
    norvo_fail "web zip (unpack)"; return; }
  echo "=== web zip: the page played from its unpacked folder ==="
  norvo_check "web zip" /usr/bin/python3 "$NORVO_ROOT/tests/web/game_page_test.py" \
    "$(dirname "$(find "$fresh" -name index.html | head -n 1)")" GamePageTest.test_keys_reach_the_game_and_not_the_page
  rm -rf "$fresh"
}
