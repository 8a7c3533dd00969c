#!/usr/bin/env bash
# Builds and runs every test: the API reference (no undocumented public declaration), the unit, GL,
# example and end-to-end tests under a virtual X display, all of them again with AddressSanitizer
# and UndefinedBehaviorSanitizer (in a build without FreeType and libpng, so that build is tested
# too), the threaded tests with ThreadSanitizer, a short run of every fuzz target, the Debian
# packages (lintian; unpacked, and installed into minimal Debian systems), the Windows build's
# tests under Wine with its release zip, and the browser build's pages played in headless Chromium
# with its release zip.
# Exits non-zero when anything fails.
set -uo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"
set -e
norvo_install $NORVO_BASE_PACKAGES $NORVO_TEXT_TEST_PACKAGES clang libclang-rt-14-dev doxygen dpkg-dev file \
  lintian debootstrap appstream librsvg2-bin fonts-cantarell fonts-wine fonts-wqy-microhei
source "$NORVO_ROOT/scripts/windows.sh"
norvo_windows_root_setup
source "$NORVO_ROOT/scripts/web.sh"
norvo_install $NORVO_WEB_PACKAGES $NORVO_WEB_TEST_PACKAGES zip unzip
norvo_leave_sudo "$@"
set +e

FUZZ_SECONDS="${NORVO_FUZZ_SECONDS:-10}"
export NORVO_XVFB_SCREEN=1024x768x24
norvo_sanitizer_options

passed=0
failed=0
failures=()

# next_stage NAME: ends the timing of the stage before and starts that of NAME.
stage_times=()
stage_name="set-up"
stage_start=0
next_stage() {
  stage_times+=("$stage_name $((SECONDS - stage_start))s")
  stage_name="$1"
  stage_start=$SECONDS
}

# run_ctest NAME PRESET [ctest options...]: runs the test preset PRESET under a virtual display and
# tallies it. The commands in CTEST_SETUP and CTEST_TEARDOWN, when set, run once the display is up
# and before it goes.
run_ctest() {
  local name="$1" preset="$2"; shift 2
  local log
  log="$(norvo_preset_dir "$preset")/ctest-summary.log"
  echo "=== $name: tests ==="
  norvo_xvfb_start || { failures+=("$name (no display)"); failed=$((failed + 1)); return; }
  if [ -n "${CTEST_SETUP:-}" ] && ! $CTEST_SETUP; then
    norvo_xvfb_stop; failures+=("$name (set-up)"); failed=$((failed + 1)); return
  fi
  (cd "$NORVO_ROOT" && ctest --preset "$preset" "$@") | tee "$log"
  local status=${PIPESTATUS[0]}
  if [ -n "${CTEST_TEARDOWN:-}" ]; then $CTEST_TEARDOWN; fi
  norvo_xvfb_stop
  local line total bad
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -n 1)
  total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
  bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
  if [ -z "$line" ]; then
    total=0; bad=0
    grep -q "No tests were found" "$log" || { failures+=("$name"); failed=$((failed + 1)); return; }
  fi
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ "$status" -eq 0 ] || failures+=("$name")
}

build_stage() {
  local name="$1"; shift
  echo "=== $name: build ==="
  if ! norvo_build "$@"; then
    failures+=("$name (build)")
    failed=$((failed + 1))
    return 1
  fi
}

next_stage "API reference"
echo "=== API reference ==="
if "$NORVO_ROOT/docs.sh"; then
  passed=$((passed + 1))
else
  failures+=("API reference (undocumented public declarations)")
  failed=$((failed + 1))
fi

next_stage "ASan+UBSan"
if build_stage "ASan+UBSan" asan; then
  run_ctest "ASan+UBSan" asan
fi

next_stage "TSan"
# Only the tests that start threads of their own (labelled "threads" in tests/CMakeLists.txt).
if build_stage "TSan" tsan; then
  run_ctest "TSan" tsan
fi

next_stage "fuzz"
if build_stage "fuzz" fuzz; then
  for target in "$NORVO_ROOT"/build-fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    echo "=== fuzz: $name for ${FUZZ_SECONDS}s ==="
    if "$NORVO_ROOT/fuzz.sh" --no-build --no-merge "$name" "$FUZZ_SECONDS" >"$NORVO_ROOT/build-fuzz/$name.log" 2>&1; then
      passed=$((passed + 1))
      grep -E "^Done [0-9]+ runs" "$NORVO_ROOT/build-fuzz/$name.log" || tail -n 1 "$NORVO_ROOT/build-fuzz/$name.log"
    else
      tail -n 40 "$NORVO_ROOT/build-fuzz/$name.log"
      failures+=("fuzz $name")
      failed=$((failed + 1))
    fi
  done
fi

next_stage "packages"
echo "=== packages ==="
# Built, then checked by lintian (an error or a warning fails the stage; its notes are shown); the
# package tests unpack them and install them into minimal Debian systems made from the image
# prepared here (root only: debootstrap and chroot).
packages_stage() {
  if ! "$NORVO_ROOT/package.sh" linux; then
    failures+=("packages (build)"); failed=$((failed + 1)); return
  fi
  export NORVO_DIST_DIR="$NORVO_ROOT/dist"
  echo "=== packages: lintian ==="
  local log="$NORVO_ROOT/build-package/lintian.log" status=0
  lintian --fail-on error,warning --display-info "$NORVO_DIST_DIR"/{rocksplitter,libnorvo-dev,libnorvo-dev-bin}_*.deb \
    >"$log" 2>&1 || status=$?
  grep -v "running with root privileges" "$log"
  if [ "$status" -eq 0 ]; then
    echo "lintian: no error or warning"; passed=$((passed + 1))
  else
    failures+=("packages (lintian)"); failed=$((failed + 1))
  fi
  echo "=== packages: minimal Debian system ==="
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not made: installing into a Debian system of its own needs root; its tests are skipped"
  elif ! "$NORVO_ROOT/scripts/debian-system.sh" image; then
    echo "Not made (see above): the tests that install the packages are skipped"
  fi
  # A test that installs a compiler into a fresh system may take long on a loaded machine.
  NORVO_BUILD_TARGETS=package_package_test build_stage "packages" release || return
  run_ctest "packages" release -L package --no-tests=error --timeout 1800
}
packages_stage

next_stage "main"
# Everything: run.sh may have left this folder configured for the game alone.
if build_stage "main" release; then
  run_ctest "main" release -LE package
fi

# Windows: the cross build's unit and GL tests under Wine, the Windows game and examples driven by
# the native end-to-end and examples' harnesses of the main build, the SDK zip built against, and the
# release zip played from a fresh Wine prefix.
next_stage "Windows"
windows_stage() {
  norvo_windows_setup || { failures+=("Windows (set-up)"); failed=$((failed + 1)); return; }
  build_stage "Windows" windows || return
  NORVO_BUILD_TARGETS="e2e_game_e2e_test examples_examples_test package_windows_sdk_test" \
    build_stage "Windows e2e harness" release || return
  # Wine's session takes the display of the program that starts it: it runs with the tests' display.
  norvo_wine_prefix "$NORVO_ROOT/build-windows/wine" || { failures+=("Windows (Wine)"); failed=$((failed + 1)); return; }
  CTEST_SETUP="norvo_wine_start $WINEPREFIX" CTEST_TEARDOWN=norvo_wine_stop WINEPATH="Z:$NORVO_SDL_PREFIX/bin" \
    run_ctest "Windows" windows
  # The end-to-end tests start each game on a display of their own, with no session kept from before.
  CTEST_SETUP=norvo_wine_stop CTEST_TEARDOWN=norvo_wine_stop NORVO_E2E_LAUNCHER="$NORVO_WINE" \
    NORVO_E2E_GAME="$NORVO_ROOT/build-windows/main/game/rocksplitter.exe" \
    run_ctest "Windows e2e" release -L e2e --no-tests=error
  # The examples' tests drive the Windows build's examples the same way, windows read back.
  CTEST_SETUP=norvo_wine_stop CTEST_TEARDOWN=norvo_wine_stop NORVO_EXAMPLES_LAUNCHER="$NORVO_WINE" \
    NORVO_EXAMPLES_DIR="$NORVO_ROOT/build-windows/main/examples" WINEPATH="Z:$NORVO_SDL_PREFIX/bin" \
    run_ctest "Windows examples" release -L examples --no-tests=error

  echo "=== Windows zip: package ==="
  local log="$NORVO_ROOT/build-windows/package.log" zip
  if ! "$NORVO_ROOT/package.sh" windows >"$log" 2>&1; then
    tail -n 30 "$log"; failures+=("Windows zip (package)"); failed=$((failed + 1)); return
  fi
  zip=$(grep -E -- '-windows-x86_64\.zip$' "$log" | tail -n 1)
  # The SDK: a program built against it with the cross compiler, run in the tests' Wine prefix.
  CTEST_SETUP="norvo_wine_start $NORVO_ROOT/build-windows/wine" CTEST_TEARDOWN=norvo_wine_stop \
    NORVO_WINDOWS_SDK_ZIP=$(grep -E -- '-sdk\.zip$' "$log" | tail -n 1) \
    run_ctest "Windows SDK" release -R '^package\.WindowsSdk\.' --no-tests=error
  local fresh="$NORVO_ROOT/build-windows/zip-test"
  rm -rf "$fresh" && mkdir -p "$fresh"
  norvo_wine_prefix "$fresh/prefix" && unzip -q "$zip" -d "$fresh/prefix/drive_c/Games" || {
    failures+=("Windows zip (unpack)"); failed=$((failed + 1)); return; }
  local exe
  exe=$(find "$fresh/prefix/drive_c/Games" -name rocksplitter.exe | head -n 1)
  CTEST_TEARDOWN=norvo_wine_stop NORVO_E2E_LAUNCHER="$NORVO_WINE" NORVO_E2E_GAME="$exe" \
    run_ctest "Windows zip" release -R '^e2e\.GameE2ETest\.TitleThenShipThenShotThenEscape$' --no-tests=error
  rm -rf "$fresh"  # a prefix takes about 700 MB
}
windows_stage

# The browser: the engine's unit tests that need no window, thread or GL context, run under node; the
# emscripten build's pages (the game's and hello_text's, also built against the installed engine)
# served on localhost and played in headless Chromium; then the release zip's page served from its
# unpacked folder.
next_stage "web"
web_stage() {
  if ! norvo_web_test_setup; then
    failures+=("web (GoogleTest for node)"); failed=$((failed + 1)); return
  fi
  build_stage "web" web || return
  run_ctest "web" web --no-tests=error
  echo "=== web zip: package ==="
  local log="$NORVO_ROOT/build-web/package.log" zip
  if ! "$NORVO_ROOT/package.sh" web >"$log" 2>&1; then
    tail -n 30 "$log"; failures+=("web zip (package)"); failed=$((failed + 1)); return
  fi
  zip=$(tail -n 1 "$log")
  local fresh="$NORVO_ROOT/build-web/zip-test"
  rm -rf "$fresh" && mkdir -p "$fresh" && unzip -q "$zip" -d "$fresh" || {
    failures+=("web zip (unpack)"); failed=$((failed + 1)); return; }
  echo "=== web zip: the page played from its unpacked folder ==="
  if /usr/bin/python3 "$NORVO_ROOT/tests/web/game_page_test.py" "$(dirname "$(find "$fresh" -name index.html | head -n 1)")" \
       GamePageTest.test_keys_reach_the_game_and_not_the_page; then
    passed=$((passed + 1))
  else
    failures+=("web zip"); failed=$((failed + 1))
  fi
  rm -rf "$fresh"
}
web_stage
next_stage "end"

echo
echo "Stage times: ${stage_times[*]} (total ${SECONDS}s)"
if [ ${#failures[@]} -gt 0 ]; then
  echo "Failed stages: ${failures[*]}"
fi
echo "$passed passed, $failed failed"
[ ${#failures[@]} -eq 0 ] && [ "$failed" -eq 0 ]
