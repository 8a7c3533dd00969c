#!/usr/bin/env bash
# Builds and runs every test: the API reference (no undocumented public declaration), the unit, GL,
# example and end-to-end tests under a virtual X display, all of them again with AddressSanitizer
# and UndefinedBehaviorSanitizer (in a build without FreeType and libpng, so that build is tested
# too), the threaded tests with ThreadSanitizer, a short run of every fuzz target, and the Debian
# packages, unpacked and tested. Exits non-zero when anything fails.
set -uo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"
set -e
norvo_install $NORVO_BASE_PACKAGES clang libclang-rt-14-dev doxygen dpkg-dev file fonts-dejavu-core
norvo_leave_sudo "$@"
set +e

FUZZ_SECONDS="${NORVO_FUZZ_SECONDS:-10}"
export NORVO_XVFB_SCREEN=1024x768x24
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$NORVO_ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$NORVO_ROOT/tests/sanitizer/tsan.supp:halt_on_error=1"

passed=0
failed=0
failures=()

# run_ctest NAME BUILD_DIR [ctest options...]: runs CTest under a virtual display and tallies it.
run_ctest() {
  local name="$1" dir="$2"; shift 2
  local log="$dir/ctest-summary.log"
  echo "=== $name: tests ==="
  norvo_xvfb_start || { failures+=("$name (no display)"); failed=$((failed + 1)); return; }
  (cd "$dir" && ctest --output-on-failure --timeout 600 "$@") | tee "$log"
  local status=${PIPESTATUS[0]}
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

echo "=== API reference ==="
if "$NORVO_ROOT/docs.sh"; then
  passed=$((passed + 1))
else
  failures+=("API reference (undocumented public declarations)")
  failed=$((failed + 1))
fi

if build_stage "ASan+UBSan" "$NORVO_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug \
     -DNORVO_SANITIZE="address;undefined" -DNORVO_BUILD_TOOLS=ON -DNORVO_WITH_FREETYPE=OFF -DNORVO_WITH_PNG=OFF; then
  run_ctest "ASan+UBSan" "$NORVO_ROOT/build-asan"
fi

# Only the tests that start threads of their own (labelled "threads" in tests/CMakeLists.txt).
if NORVO_BUILD_TARGETS="utils_thread_test utils_console_test utils_filesystem_threads_test" \
   build_stage "TSan" "$NORVO_ROOT/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DNORVO_SANITIZE=thread \
     -DNORVO_BUILD_GAME=OFF -DNORVO_BUILD_TOOLS=OFF; then
  run_ctest "TSan" "$NORVO_ROOT/build-tsan" -L threads
fi

if build_stage "fuzz" "$NORVO_ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=Debug \
     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNORVO_SANITIZE="address;undefined" \
     -DNORVO_BUILD_FUZZ=ON -DNORVO_BUILD_TESTS=OFF -DNORVO_BUILD_GAME=OFF -DNORVO_BUILD_TOOLS=OFF \
     -DNORVO_BUILD_EXAMPLES=OFF; then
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

echo "=== packages ==="
if "$NORVO_ROOT/package.sh" linux; then
  export NORVO_DIST_DIR="$NORVO_ROOT/dist"  # the main stage's package tests unpack them
else
  failures+=("packages (build)")
  failed=$((failed + 1))
fi

# Everything: run.sh may have left this folder configured for the game alone.
if build_stage "main" "$NORVO_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVO_BUILD_TESTS=ON \
     -DNORVO_BUILD_TOOLS=ON -DNORVO_BUILD_EXAMPLES=ON; then
  run_ctest "main" "$NORVO_ROOT/build"
fi

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "Failed stages: ${failures[*]}"
fi
echo "$passed passed, $failed failed"
[ ${#failures[@]} -eq 0 ] && [ "$failed" -eq 0 ]
