#!/usr/bin/env bash
# package.sh linux|windows|web: builds the installable packages into dist/.
#   linux:   dist/rocksplitter_<version>_amd64.deb, the game (in /usr/games, with a desktop entry,
#            icons and a manual page), dist/libnorvo-dev_<version>_amd64.deb, the engine for
#            programmers (headers, static libraries, the CMake package, norvo.pc and the examples'
#            sources), and dist/libnorvo-dev-bin_<version>_amd64.deb, its archive tool norvo-pak.
#   windows: dist/rocksplitter-<version>-windows-x86_64.zip: rocksplitter.exe, SDL.dll, README.txt and
#            the licences in one folder, and dist/norvo-<version>-windows-x86_64-sdk.zip, the engine
#            for programmers on Windows (see packaging/windows/sdk/README.txt); cross-built with
#            MinGW-w64 (installs what is missing).
#   web:     dist/rocksplitter-<version>-web.zip: the game's page index.html with rocksplitter.js and
#            rocksplitter.wasm in one folder, built with emscripten; any static web server serves it.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

case "${1:-}" in
  linux | windows | web) platform="$1" ;;
  *) echo "usage: package.sh linux|windows|web" >&2; exit 2 ;;
esac
source "$NORVO_ROOT/scripts/platforms/$platform.sh"
"norvo_${platform}_install" package
norvo_leave_sudo "$platform"
"norvo_${platform}_package"
