#!/usr/bin/env bash
# screenshot.sh GAME OUT.png SECONDS [KEY...]: runs GAME under a private 640x480 virtual display,
# presses each KEY (xdotool key names; "hold:KEY:N" holds KEY down for N seconds, since the game reads
# arrows and Space as held at update time; "wait:N" sleeps N seconds), waits SECONDS, saves the screen
# to OUT.png, presses Escape and checks that the game exits with status 0.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

game="$1"; png="$2"; seconds="$3"; shift 3
mkdir -p "$(dirname "$png")"
norvo_xvfb_start
trap norvo_xvfb_stop EXIT

"$game" >"$(dirname "$png")/$(basename "$png" .png).log" 2>&1 &
pid=$!
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; echo "The game ended before its window opened" >&2; exit 1; }
  sleep 0.1
done
[ -n "$win" ] || { echo "The game's window did not appear" >&2; kill "$pid"; exit 1; }

# Key presses go through XTEST to the window under the pointer, as a person's would.
xdotool mousemove 320 240
sleep 0.5  # let the game reach its frame loop before the first key
for key in "$@"; do
  case "$key" in
    wait:*) sleep "${key#wait:}" ;;
    hold:*)
      held="${key#hold:}"
      xdotool keydown "${held%%:*}"; sleep "${held#*:}"; xdotool keyup "${held%%:*}"; sleep 0.1 ;;
    *) xdotool key "$key"; sleep 0.1 ;;
  esac
done
sleep "$seconds"
import -window root "$png"
xdotool key Escape
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "The game exited with status $status" >&2
  exit 1
fi
echo "Screenshot saved to $png"
