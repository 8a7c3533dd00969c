# shellcheck shell=bash
# What the stages of test.sh share: one tally of passed and failed tests with the names of what failed,
# a build step, and a CTest run under a virtual display. The platforms' test verbs report through it.
# Sourced after common.sh; depends on CMake's ctest and Xvfb.

NORVO_PASSED=0
NORVO_FAILED=0
NORVO_FAILURES=()

# norvo_pass [COUNT]: counts COUNT passed tests (one by default).
norvo_pass() {
  NORVO_PASSED=$((NORVO_PASSED + ${1:-1}))
}

# norvo_fail WHAT [COUNT]: names WHAT among the failures and counts COUNT failed tests (one by
# default; 0 where the tests that failed are counted already).
norvo_fail() {
  NORVO_FAILURES+=("$1")
  NORVO_FAILED=$((NORVO_FAILED + ${2:-1}))
}

# norvo_check WHAT CMD...: runs CMD and counts it as one test, failed as WHAT; CMD's status.
norvo_check() {
  local what="$1"; shift
  if "$@"; then norvo_pass; else norvo_fail "$what"; return 1; fi
}

# norvo_stage_build NAME PRESET [cmake options...]: builds as norvo_build does, counted as a failure
# of NAME when the build fails.
norvo_stage_build() {
  local name="$1"; shift
  echo "=== $name: build ==="
  norvo_build "$@" || { norvo_fail "$name (build)"; return 1; }
}

# norvo_ctest NAME PRESET [ctest options...]: runs the test preset PRESET under a virtual display and
# tallies it. The commands in CTEST_SETUP and CTEST_TEARDOWN, when set, run once the display is up
# and before it goes.
norvo_ctest() {
  local name="$1" preset="$2"; shift 2
  local log
  log="$(norvo_preset_dir "$preset")/ctest-summary.log"
  echo "=== $name: tests ==="
  norvo_xvfb_start || { norvo_fail "$name (no display)"; return; }
  if [ -n "${CTEST_SETUP:-}" ] && ! $CTEST_SETUP; then
    norvo_xvfb_stop; norvo_fail "$name (set-up)"; return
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
    grep -q "No tests were found" "$log" || { norvo_fail "$name"; return; }
  fi
  norvo_pass $((total - bad))
  [ "$status" -eq 0 ] && [ "$bad" -eq 0 ] || norvo_fail "$name" "$bad"
}
