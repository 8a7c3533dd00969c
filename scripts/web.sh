# shellcheck shell=bash
# Set-up for the browser build: Debian's emscripten (offline: its libraries and its SDL 1.2 come
# prebuilt), and for the browser tests headless Chromium driven by Selenium. Sourced after common.sh.

# Packages the browser build needs (run.sh web, package.sh web).
NORVO_WEB_PACKAGES="cmake make python3 emscripten"
# And what its tests need besides (test.sh): Chromium, its driver and Debian's Selenium.
NORVO_WEB_TEST_PACKAGES="chromium chromium-driver python3-selenium"

# norvo_web_setup: the environment emcc needs. emcc runs under whichever node comes first on the PATH,
# which finds Debian's JavaScript modules (acorn, for the optimiser) only when told where they are.
norvo_web_setup() {
  if [ -d /usr/share/nodejs ]; then
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  fi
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

# norvo_web_gtest: builds GoogleTest with emscripten from Debian's sources once (into
# build-web/deps/googletest-<version>) and prints its prefix.
norvo_web_gtest() {
  local version
  version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null)
  [ -n "$version" ] || { echo "Browser build: the googletest sources are not installed" >&2; return 1; }
  local prefix="$NORVO_ROOT/build-web/deps/googletest-$version"
  if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "$prefix"
    return 0
  fi
  local build="$NORVO_ROOT/build-web/deps/src/googletest-$version"
  mkdir -p "$(dirname "$build")"
  echo "Building GoogleTest ($version) with emscripten in $build" >&2
  if ! { cmake -S /usr/src/googletest -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
           -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake >"$build.log" 2>&1 &&
         cmake --build "$build" -j "$NORVO_JOBS" >>"$build.log" 2>&1 &&
         cmake --install "$build" >>"$build.log" 2>&1; }; then
    echo "Browser build: building GoogleTest failed; see $build.log" >&2
    rm -rf "$prefix"
    return 1
  fi
  rm -rf "$build" "$build.log"
  echo "$prefix"
}

# norvo_web_test_setup: norvo_web_setup, and GoogleTest for the unit tests that run under node,
# exported as NORVO_WEB_GTEST_PREFIX, which the web preset reads.
norvo_web_test_setup() {
  norvo_web_setup
  NORVO_WEB_GTEST_PREFIX=$(norvo_web_gtest) || return 1
  export NORVO_WEB_GTEST_PREFIX
}
