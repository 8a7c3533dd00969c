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
#   web:     dist/rocksplitter-<version>-web.zip: the game's page index.html with rocksplitter.js,
#            rocksplitter.wasm, its manifest, service worker and icons in one folder, built with
#            emscripten; any static web server serves it.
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

# norvo_windows_licences DIR: the licence texts of what a Windows zip ships besides the engine (SDL
# 1.2 as SDL.dll; FreeType, libpng and zlib linked into the programs and libraries) into DIR.
norvo_windows_licences() {
  local dir="$1" file name
  mkdir -p "$dir"
  cp /usr/share/common-licenses/LGPL-2.1 "$dir/SDL-1.2-LGPL-2.1.txt"
  for file in "$NORVO_FREETYPE_PREFIX"/share/licenses/*/* "$NORVO_PNG_PREFIX"/share/licenses/*/* \
              "$NORVO_ZLIB_PREFIX"/share/licenses/*/*; do
    name=$(basename "$file")
    cp "$file" "$dir/$(basename "$(dirname "$file")")-${name%.TXT}.txt"
  done
  if [ -f "$NORVO_ROOT/LICENSE" ]; then cp "$NORVO_ROOT/LICENSE" "$(dirname "$dir")/LICENSE.txt"; fi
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
  norvo_windows_licences "$stage/licenses"
  rm -f "$NORVO_ROOT/dist/$name.zip"
  (cd "$build/package" && zip -q -X -r "$NORVO_ROOT/dist/$name.zip" "$name")

  # The SDK: the engine's installed package for Windows (headers, static libraries and those they
  # link, SDL, the CMake package, norvo-pak), the examples' sources with a CMake project, a README.
  local sdk_name="norvo-$version-windows-x86_64-sdk" sdk
  sdk="$build/package/$sdk_name"
  cmake --install "$build" --component dev --prefix "$sdk" >/dev/null
  cmake --install "$build" --component tools --prefix "$sdk" >/dev/null
  # norvo.pc names pkg-config modules that Windows has not: the CMake package stands for it here.
  rm -rf "$sdk/lib/pkgconfig"
  mv "$sdk/share/doc/libnorvo-dev/examples" "$sdk/examples"
  rm -rf "$sdk/share"
  cp "$NORVO_ROOT/packaging/windows/sdk/examples-CMakeLists.txt" "$sdk/examples/CMakeLists.txt"
  x86_64-w64-mingw32-strip "$sdk/bin/norvo-pak.exe"
  x86_64-w64-mingw32-strip --strip-unneeded "$sdk/bin/SDL.dll"
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$NORVO_ROOT/packaging/windows/sdk/README.txt" >"$sdk/README.txt"
  norvo_windows_licences "$sdk/licenses"
  rm -f "$NORVO_ROOT/dist/$sdk_name.zip"
  (cd "$build/package" && zip -q -X -r "$NORVO_ROOT/dist/$sdk_name.zip" "$sdk_name")
  echo "$NORVO_ROOT/dist/$sdk_name.zip"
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
  # Every file the page needs, as its build lists them (index.files).
  while read -r file; do
    cp "$build/game/$file" "$stage/"
  done <"$build/game/index.files"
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
