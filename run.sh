#!/usr/bin/env bash
# Builds and starts Rock Splitter. With no display, plays the title screen under a virtual X display
# for about three seconds, saves build/screenshots/title.png and quits with Escape.
# run.sh web: builds the game for the browser (emscripten) and serves its page on localhost, printing
# the address to open; Ctrl+C stops the server.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

if [ "${1:-}" = web ]; then
  source "$NORVO_ROOT/scripts/web.sh"
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WEB_PACKAGES
  norvo_leave_sudo "$@"
  norvo_web_setup
  NORVO_BUILD_TARGETS=rocksplitter norvo_build web
  norvo_web_serve "$(norvo_preset_dir web)/game"
  exit 0
fi

norvo_install $NORVO_BASE_PACKAGES
norvo_leave_sudo "$@"
# Only the game and the engine under it: tests, tools, examples, benchmarks and fuzz targets are built
# by the commands that run them (test.sh's release preset turns them back on in this same folder).
norvo_build game
GAME="$NORVO_ROOT/build/game/rocksplitter"

if [ -n "${DISPLAY:-}" ]; then
  exec "$GAME"
fi

echo "No display: running the title screen under a virtual X display."
"$NORVO_ROOT/scripts/screenshot.sh" "$GAME" "$NORVO_ROOT/build/screenshots/title.png" 3
