#!/usr/bin/env bash
# test.sh [STAGE...]: builds and runs the tests, stage by stage (the table below): the API reference
# (no undocumented public declaration), the unit, GL, example and end-to-end tests under a virtual X
# display with AddressSanitizer and UndefinedBehaviorSanitizer (in a build without FreeType and
# libpng, so that build is tested too), the threaded tests with ThreadSanitizer, a short run of every
# fuzz target, the Debian packages (lintian; unpacked, and installed into minimal Debian systems), all
# the tests again in the normal build, the Windows build's tests under Wine with its release zip, and
# the browser build's pages played in headless Chromium with its release zip. Each stage is a test
# verb of a platform's script (scripts/platforms/). Named STAGEs run alone, in the table's order.
# Ends with each stage's time and the totals; exits non-zero when anything fails.
set -uo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"
source "$NORVO_ROOT/scripts/stages.sh"
source "$NORVO_ROOT/scripts/platforms/linux.sh"
source "$NORVO_ROOT/scripts/platforms/windows.sh"
source "$NORVO_ROOT/scripts/platforms/web.sh"

# The stages, in the order they run: the name that picks it on the command line (and that its
# platform's test verb is given), its platform, and the name it is shown by.
NORVO_STAGES=(
  "docs      linux    API reference"
  "asan      linux    ASan+UBSan"
  "tsan      linux    TSan"
  "fuzz      linux    fuzz"
  "packages  linux    packages"
  "main      linux    main"
  "windows   windows  Windows"
  "web       web      web"
)

stages=() known=() platforms=" "
for row in "${NORVO_STAGES[@]}"; do
  read -r key platform shown <<<"$row"
  known+=("$key")
  if [ $# -eq 0 ] || [[ " $* " == *" $key "* ]]; then
    stages+=("$row")
    platforms+="$platform "
  fi
done
for key in "$@"; do
  if [[ " ${known[*]} " != *" $key "* ]]; then
    echo "usage: test.sh [STAGE...]   (stages: ${known[*]})" >&2
    exit 2
  fi
done

# Every stage runs programs of the native build, so the native tests' packages come first.
set -e
norvo_linux_install test
if [[ "$platforms" == *" windows "* ]]; then norvo_windows_install; fi
if [[ "$platforms" == *" web "* ]]; then norvo_web_install test; fi
norvo_leave_sudo "$@"
set +e

export NORVO_XVFB_SCREEN=1024x768x24
norvo_sanitizer_options

stage_times=("set-up ${SECONDS}s")
for row in "${stages[@]}"; do
  read -r key platform shown <<<"$row"
  start=$SECONDS
  "norvo_${platform}_test" "$key"
  stage_times+=("$shown $((SECONDS - start))s")
done

echo
echo "Stage times: ${stage_times[*]} (total ${SECONDS}s)"
if [ ${#NORVO_FAILURES[@]} -gt 0 ]; then
  echo "Failed stages: ${NORVO_FAILURES[*]}"
fi
echo "$NORVO_PASSED passed, $NORVO_FAILED failed"
[ ${#NORVO_FAILURES[@]} -eq 0 ] && [ "$NORVO_FAILED" -eq 0 ]
