#!/usr/bin/env bash
# package.sh TARGET: builds a release package of Rock Splitter into dist/.
#   windows   dist/rocksplitter-<version>-windows-x86_64.zip: rocksplitter.exe, SDL.dll and
#             README.txt in one folder, cross-built with MinGW-w64 (installs what is missing).
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

usage() {
  echo "usage: package.sh windows" >&2
  exit 2
}

# The version the CMake project declares, read from a configured build folder.
project_version() {
  sed -n -E 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

[ $# -eq 1 ] || usage
mkdir -p "$NORVO_ROOT/dist"
case "$1" in
  windows)
    source "$NORVO_ROOT/scripts/windows.sh"
    norvo_windows_setup
    build="$NORVO_ROOT/build-windows/release"
    NORVO_BUILD_TARGETS=rocksplitter norvo_build "$build" "${NORVO_WINDOWS_CMAKE_ARGS[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DNORVO_BUILD_TESTS=OFF -DNORVO_BUILD_TOOLS=OFF
    version=$(project_version "$build")
    name="rocksplitter-$version-windows-x86_64"
    stage="$build/package/$name"
    rm -rf "$build/package" && mkdir -p "$stage"
    x86_64-w64-mingw32-strip -o "$stage/rocksplitter.exe" "$build/game/rocksplitter.exe"
    x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/SDL.dll" "$NORVO_SDL_PREFIX/bin/SDL.dll"
    # Windows line ends, so that every editor shows the text as written.
    sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$NORVO_ROOT/packaging/windows/README.txt" >"$stage/README.txt"
    rm -f "$NORVO_ROOT/dist/$name.zip"
    (cd "$build/package" && zip -q -X -r "$NORVO_ROOT/dist/$name.zip" "$name")
    echo "$NORVO_ROOT/dist/$name.zip"
    ;;
  *)
    usage
    ;;
esac
