#!/usr/bin/env bash
# Builds and starts Rock Splitter. With no display, plays the title screen under a virtual X display
# for about three seconds, saves build/screenshots/title.png and quits with Escape.
# run.sh web: builds the game for the browser (emscripten) and serves its page on localhost, printing
# the address to open; Ctrl+C stops the server.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

platform=linux
[ "${1:-}" = web ] && platform=web
source "$NORVO_ROOT/scripts/platforms/$platform.sh"
"norvo_${platform}_install" run
norvo_leave_sudo "$@"
"norvo_${platform}_run"
