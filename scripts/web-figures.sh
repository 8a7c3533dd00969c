#!/usr/bin/env bash
# web-figures.sh: the browser build's figures, side by side with the native game in the same run:
# frames per second over 20 s of play, the page in headless Chromium (software WebGL) and the native
# game on a virtual X display, as a ratio; and the sizes of the page's files, as they are and gzipped,
# and of the release zip (bench/web/frame_rate.py). Builds the native game (the game preset) and the
# zip (package.sh web) first. Not part of the tests.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
source "$NORVO_ROOT/scripts/platforms/linux.sh"
source "$NORVO_ROOT/scripts/platforms/web.sh"

norvo_web_install test
norvo_leave_sudo "$@"
norvo_web_setup
norvo_linux_build game
zip=$("$NORVO_ROOT/package.sh" web | tail -n 1)
web=$(norvo_preset_dir web)
# Counts the native game's frames at its buffer swaps.
cc -O2 -shared -fPIC -o "$web/swap_counter.so" "$NORVO_ROOT/bench/web/swap_counter.c" -ldl
norvo_xvfb_start
trap norvo_xvfb_stop EXIT
/usr/bin/python3 "$NORVO_ROOT/bench/web/frame_rate.py" "$web/game" "$(norvo_preset_dir game)/game/rocksplitter" \
  "$web/swap_counter.so" "$zip"
