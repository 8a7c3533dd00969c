#!/usr/bin/env bash
# web-figures.sh: the browser build's figures, side by side with the native game in the same run:
# frames per second over 20 s of play, the page in headless Chromium (software WebGL) at device pixel
# ratios 1 and 2 and in a phone's window, and the native game on a virtual X display, as ratios; the
# time from a touch on the page's Fire key to the game reading it; and the sizes of the page's files,
# as they are and gzipped, of the release zip and of truetype_text, an engine program with TrueType
# and PNG (the web build's, or that of the examples' folder NORVO_WEB_FULL_EXAMPLES names)
# (bench/web/frame_rate.py). Builds the native game (the game preset), the zip (package.sh web) and
# truetype_text first. Not part of the tests.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
source "$NORVO_ROOT/scripts/platforms/linux.sh"
source "$NORVO_ROOT/scripts/platforms/web.sh"

norvo_web_install test
norvo_leave_sudo "$@"
norvo_web_setup
norvo_linux_build game
zip=$("$NORVO_ROOT/package.sh" web | tail -n 1)
NORVO_BUILD_TARGETS=truetype_text norvo_build web >/dev/null
web=$(norvo_preset_dir web)
# Counts the native game's frames at its buffer swaps.
cc -O2 -shared -fPIC -o "$web/swap_counter.so" "$NORVO_ROOT/bench/web/swap_counter.c" -ldl
norvo_xvfb_start
trap norvo_xvfb_stop EXIT
/usr/bin/python3 "$NORVO_ROOT/bench/web/frame_rate.py" "$web/game" "$(norvo_preset_dir game)/game/rocksplitter" \
  "$web/swap_counter.so" "$zip" "${NORVO_WEB_FULL_EXAMPLES:-$web/examples}"
