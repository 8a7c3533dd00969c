#!/usr/bin/env bash
# package.sh linux|windows: builds the installable packages into dist/.
#   linux: dist/rocksplitter_<version>_amd64.deb, the game (in /usr/games, with a desktop entry and an
#          icon), and dist/libnorvo-dev_<version>_amd64.deb, the engine for programmers (headers, static
#          libraries, the CMake package, norvo.pc, norvo-pak and the examples' sources).
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

package_linux() {
  norvo_install $NORVO_BASE_PACKAGES dpkg-dev file
  norvo_leave_sudo linux
  local dir="$NORVO_ROOT/build-package"
  # A release build of what the packages hold, laid out for /usr; libraries in /usr/lib, so that
  # pkg-config's --define-prefix finds the prefix from norvo.pc's place too.
  NORVO_BUILD_TARGETS="rocksplitter rocksplitter_icon norvo-pak norvo_utils norvo_graphics" \
    norvo_build "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
    -DNORVO_BUILD_GAME=ON -DNORVO_BUILD_TOOLS=ON -DNORVO_BUILD_TESTS=OFF -DNORVO_BUILD_EXAMPLES=OFF \
    -DNORVO_BUILD_BENCH=OFF -DNORVO_BUILD_FUZZ=OFF
  rm -f "$dir"/*.deb "$NORVO_ROOT"/dist/rocksplitter_*.deb "$NORVO_ROOT"/dist/libnorvo-dev_*.deb
  (cd "$dir" && cpack -G DEB >cpack.log) || { cat "$dir/cpack.log" >&2; return 1; }
  mkdir -p "$NORVO_ROOT/dist"
  mv "$dir"/rocksplitter_*.deb "$dir"/libnorvo-dev_*.deb "$NORVO_ROOT/dist/"
  echo "Packages:"
  ls -l "$NORVO_ROOT"/dist/rocksplitter_*.deb "$NORVO_ROOT"/dist/libnorvo-dev_*.deb
}

case "${1:-}" in
  linux) package_linux ;;
  windows) echo "windows: not available yet" >&2; exit 2 ;;
  *) echo "usage: package.sh linux|windows" >&2; exit 2 ;;
esac
