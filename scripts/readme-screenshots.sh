#!/usr/bin/env bash
# readme-screenshots.sh GAME: regenerates the README's pictures in docs/screenshots/ from the real
# game under a virtual display: the title screen, a game in play, and the lost screen. The rock
# fields are the same on every run, so the same key presses give the same pictures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$1"
out="$here/../docs/screenshots"
mkdir -p "$out"
"$here/screenshot.sh" "$game" "$out/title.png" 2
# Turn and fire a few shots: rocks split, the last shots still on their way.
"$here/screenshot.sh" "$game" "$out/playing.png" 0 n wait:0.5 hold:Right:0.5 hold:space:0.1 wait:0.3 hold:space:0.1 wait:0.3 hold:space:0.1 wait:0.3 hold:Left:0.3 hold:space:0.1
# Fly straight into the field until a rock breaks the ship, then let the debris expire.
"$here/screenshot.sh" "$game" "$out/lost.png" 1 n wait:0.3 hold:Up:3 wait:3
rm -f "$out"/*.log
