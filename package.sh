#!/usr/bin/env bash
# package.sh linux|windows|web: builds the installable packages into dist/.
#   linux:   dist/rocksplitter_<version>_amd64.deb, the game (in /usr/games, with a desktop entry,
#            icons and a manual page), dist/libnorvo-dev_<version>_amd64.deb, the engine for
#            programmers (headers, static libraries, the CMake package, norvo.pc and the examples'
#            sources), and dist/libnorvo-dev-bin_<version>_amd64.deb, its archive tool norvo-pak.
#   windows: dist/rocksplitter-<version>-windows-x86_64.zip: rocksplitter.exe, SDL.dll and README.txt
#            in one folder, cross-built with MinGW-w64 (installs what is missing).
#   web:     dist/rocksplitter-<version>-web.zip: the game's page index.html with rocksplitter.js and
#            rocksplitter.wasm in one folder, built with emscripten; any static web server serves it.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

package_linux() {
  norvo_install $NORVO_BASE_PACKAGES dpkg-dev file
  norvo_leave_sudo linux
  local dir
  dir=$(norvo_preset_dir package)
  # The package preset's release build of what the packages hold, laid out for /usr (libraries in
  # the architecture's folder), with the compiler and linker flags Debian builds its packages with
  # (hardening included: stack protector, fortified calls, read-only relocations bound at start).
  local flags
  flags=$(cd "$NORVO_ROOT" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh) || return 1
  eval "$flags"
  norvo_build package \
    -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"
  local debs="rocksplitter_*.deb libnorvo-dev_*.deb libnorvo-dev-bin_*.deb"
  (cd "$dir" && rm -f $debs)
  # dist/ is made below on a fresh clone; packages of an earlier run are replaced.
  if [ -d "$NORVO_ROOT/dist" ]; then (cd "$NORVO_ROOT/dist" && rm -f $debs); fi
  (cd "$dir" && cpack -G DEB >cpack.log) || { cat "$dir/cpack.log" >&2; return 1; }
  mkdir -p "$NORVO_ROOT/dist"
  (cd "$dir" && mv $debs "$NORVO_ROOT/dist/")
  echo "Packages:"
  (cd "$NORVO_ROOT/dist" && ls -l $debs)
}

package_windows() {
  source "$NORVO_ROOT/scripts/windows.sh"
  norvo_windows_root_setup
  norvo_leave_sudo windows
  norvo_windows_setup
  local build
  build=$(norvo_preset_dir windows-package)
  norvo_build windows-package
  local version name stage
  version=$(norvo_version)
  name="rocksplitter-$version-windows-x86_64"
  stage="$build/package/$name"
  rm -rf "$build/package" && mkdir -p "$stage" "$NORVO_ROOT/dist"
  x86_64-w64-mingw32-strip -o "$stage/rocksplitter.exe" "$build/game/rocksplitter.exe"
  x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/SDL.dll" "$NORVO_SDL_PREFIX/bin/SDL.dll"
  # Windows line ends, so that every editor shows the text as written.
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$NORVO_ROOT/packaging/windows/README.txt" >"$stage/README.txt"
  rm -f "$NORVO_ROOT/dist/$name.zip"
  (cd "$build/package" && zip -q -X -r "$NORVO_ROOT/dist/$name.zip" "$name")
  echo "$NORVO_ROOT/dist/$name.zip"
}

package_web() {
  source "$NORVO_ROOT/scripts/web.sh"
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WEB_PACKAGES zip
  norvo_leave_sudo web
  norvo_web_setup
  NORVO_BUILD_TARGETS=rocksplitter norvo_build web
  local build version name stage file
  build=$(norvo_preset_dir web)
  version=$(norvo_version)
  name="rocksplitter-$version-web"
  stage="$build/package/$name"
  rm -rf "$build/package" && mkdir -p "$stage" "$NORVO_ROOT/dist"
  for file in index.html rocksplitter.js rocksplitter.wasm; do
    cp "$build/game/$file" "$stage/"
  done
  rm -f "$NORVO_ROOT/dist/$name.zip"
  (cd "$build/package" && zip -q -X -r "$NORVO_ROOT/dist/$name.zip" "$name")
  echo "$NORVO_ROOT/dist/$name.zip"
}

case "${1:-}" in
  linux) package_linux ;;
  windows) package_windows ;;
  web) package_web ;;
  *) echo "usage: package.sh linux|windows|web" >&2; exit 2 ;;
esac
