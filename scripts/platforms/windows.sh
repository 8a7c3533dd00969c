# shellcheck shell=bash
# Windows, cross-built with MinGW-w64 and tested under Wine: the cross compiler and Wine from Debian's
# packages, the libraries built from Debian's source packages, the Windows test stage, and the game's
# and the SDK's zips. Sourced after common.sh (and, for the test verb, stages.sh); depends on
# apt-sources.sh, debian-source.sh and wine.sh, which it sources.
#
# The same verbs as every platform's script:
#   norvo_windows_install          the packages (as root, through sudo; before norvo_leave_sudo) and the
#                                  archive's source entries when apt knows none of the sources below
#   norvo_windows_setup [ROW...]   the packages, then the libraries below (and any ROW given, of the
#                                  same form) built once each; exports the variables the presets read
#   norvo_windows_build [PRESET] [cmake options...]   set-up, then a preset's build (windows by default)
#   norvo_windows_test windows     test.sh's Windows stage
#   norvo_windows_package          the game's zip and the SDK zip in dist/
# Its presets in CMakePresets.json: windows, windows-package, windows-bench. Its CMake:
# cmake/toolchain-mingw-w64-x86_64.cmake, cmake/NorvoWindows.cmake, cmake/NorvoConfigWindows.cmake,
# cmake/utf8-code-page.manifest. What its zips hold besides the build: packaging/windows.

source "$NORVO_ROOT/scripts/apt-sources.sh"
source "$NORVO_ROOT/scripts/debian-source.sh"
source "$NORVO_ROOT/scripts/wine.sh"

# Packages only the Windows build and its tests need (kept apart so run.sh never installs Wine).
NORVO_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 wine64 wine dpkg-dev zip unzip"

NORVO_WINDOWS_TOOLCHAIN="$NORVO_ROOT/cmake/toolchain-mingw-w64-x86_64.cmake"

# The libraries built for Windows, in this order (libpng needs zlib, FreeType both, HarfBuzz
# FreeType), as rows of norvo_source_deps (scripts/debian-source.sh): the variable the windows presets
# read, the folder's name, Debian's source package, a file there once built, the build. FreeType,
# libpng, zlib, HarfBuzz and FriBidi are linked statically; SDL 1.2 (classic SDL 1.2) is SDL.dll.
NORVO_WINDOWS_LIBRARIES=(
  "NORVO_SDL_PREFIX      sdl12      libsdl1.2  bin/SDL.dll                       norvo_windows_build_sdl"
  "NORVO_GTEST_PREFIX    googletest googletest lib/cmake/GTest/GTestConfig.cmake norvo_build_googletest"
  "NORVO_ZLIB_PREFIX     zlib       zlib       lib/libz.a                        norvo_windows_build_zlib"
  "NORVO_PNG_PREFIX      libpng     libpng1.6  lib/libpng16.a                    norvo_build_libpng"
  "NORVO_FREETYPE_PREFIX freetype   freetype   lib/libfreetype.a                 norvo_build_freetype"
  "NORVO_HARFBUZZ_PREFIX harfbuzz   harfbuzz   lib/libharfbuzz.a                 norvo_build_harfbuzz"
  "NORVO_FRIBIDI_PREFIX  fribidi    fribidi    lib/libfribidi.a                  norvo_windows_build_fribidi"
)

# SDL 1.2: bin/SDL.dll, lib/libSDL.dll.a, lib/libSDLmain.a, include/SDL. Standard output and error
# stay the console's, not files.
norvo_windows_build_sdl() {
  (cd "$1" &&
    ./configure --host=x86_64-w64-mingw32 --prefix="$2" --disable-stdio-redirect >"$3/configure.log" 2>&1 &&
    make -j "$NORVO_JOBS" >"$3/make.log" 2>&1 &&
    make install >"$3/install.log" 2>&1)
}

# zlib (norvo_build_zlib) with the cross compiler.
norvo_windows_build_zlib() {
  norvo_build_zlib "$@" env CHOST=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    RANLIB=x86_64-w64-mingw32-ranlib
}

# FriBidi (norvo_build_fribidi) with the cross compiler.
norvo_windows_build_fribidi() {
  norvo_build_fribidi "$@" norvo_windows_configure
}

# norvo_windows_configure CONFIGURE [ARGS...]: an autoconf configure script run for Windows.
norvo_windows_configure() {
  "$@" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix
}

# The Windows build's folders: build-windows/ holds the presets' folders, the libraries (deps/, or
# NORVO_WINDOWS_DEPS) and the tests' Wine prefix (wine/).
norvo_windows_dir() {
  dirname "$(norvo_preset_dir windows)"
}

norvo_windows_install() {
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WINDOWS_PACKAGES &&
    norvo_source_entries $(norvo_source_packages "${NORVO_WINDOWS_LIBRARIES[@]}")
}

norvo_windows_setup() {
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WINDOWS_PACKAGES || return 1
  NORVO_WINDOWS_DEPS="${NORVO_WINDOWS_DEPS:-$(norvo_windows_dir)/deps}"
  norvo_source_deps "Windows build" "for Windows" "$NORVO_WINDOWS_DEPS" "$NORVO_WINDOWS_TOOLCHAIN" \
    "${NORVO_WINDOWS_LIBRARIES[@]}" "$@"
}

norvo_windows_build() {
  norvo_windows_setup && norvo_build "${@:-windows}"
}

# The cross build's unit and GL tests under Wine, the Windows game and examples driven by the native
# end-to-end and examples' harnesses of the main build, the SDK zip built against, and the release zip
# played from a fresh Wine prefix.
norvo_windows_test() {
  norvo_windows_setup || { norvo_fail "Windows (set-up)"; return; }
  norvo_stage_build "Windows" windows || return
  NORVO_BUILD_TARGETS="e2e_game_e2e_test examples_examples_test package_windows_sdk_test" \
    norvo_stage_build "Windows e2e harness" release || return
  local root main
  root=$(norvo_windows_dir)
  main=$(norvo_preset_dir windows)
  # Wine's session takes the display of the program that starts it: it runs with the tests' display.
  norvo_wine_prefix "$root/wine" || { norvo_fail "Windows (Wine)"; return; }
  CTEST_SETUP="norvo_wine_start $WINEPREFIX" CTEST_TEARDOWN=norvo_wine_stop WINEPATH="Z:$NORVO_SDL_PREFIX/bin" \
    norvo_ctest "Windows" windows
  # The end-to-end tests start each game on a display of their own, with no session kept from before.
  CTEST_SETUP=norvo_wine_stop CTEST_TEARDOWN=norvo_wine_stop NORVO_E2E_LAUNCHER="$NORVO_WINE" \
    NORVO_E2E_GAME="$main/game/rocksplitter.exe" \
    norvo_ctest "Windows e2e" release -L e2e --no-tests=error
  # The examples' tests drive the Windows build's examples the same way, windows read back.
  CTEST_SETUP=norvo_wine_stop CTEST_TEARDOWN=norvo_wine_stop NORVO_EXAMPLES_LAUNCHER="$NORVO_WINE" \
    NORVO_EXAMPLES_DIR="$main/examples" WINEPATH="Z:$NORVO_SDL_PREFIX/bin" \
    norvo_ctest "Windows examples" release -L examples --no-tests=error

  echo "=== Windows zip: package ==="
  local log="$root/package.log" zip
  if ! "$NORVO_ROOT/package.sh" windows >"$log" 2>&1; then
    tail -n 30 "$log"; norvo_fail "Windows zip (package)"; return
  fi
  zip=$(grep -E -- '-windows-x86_64\.zip$' "$log" | tail -n 1)
  # The SDK: a program built against it with the cross compiler, run in the tests' Wine prefix.
  CTEST_SETUP="norvo_wine_start $root/wine" CTEST_TEARDOWN=norvo_wine_stop \
    NORVO_WINDOWS_SDK_ZIP=$(grep -E -- '-sdk\.zip$' "$log" | tail -n 1) \
    norvo_ctest "Windows SDK" release -R '^package\.WindowsSdk\.' --no-tests=error
  local fresh="$root/zip-test"
  rm -rf "$fresh" && mkdir -p "$fresh"
  norvo_wine_prefix "$fresh/prefix" && unzip -q "$zip" -d "$fresh/prefix/drive_c/Games" || {
    norvo_fail "Windows zip (unpack)"; return; }
  local exe
  exe=$(find "$fresh/prefix/drive_c/Games" -name rocksplitter.exe | head -n 1)
  CTEST_TEARDOWN=norvo_wine_stop NORVO_E2E_LAUNCHER="$NORVO_WINE" NORVO_E2E_GAME="$exe" \
    norvo_ctest "Windows zip" release -R '^e2e\.GameE2ETest\.TitleThenShipThenShotThenEscape$' --no-tests=error
  rm -rf "$fresh"  # a prefix takes about 700 MB
}

# norvo_windows_licences DIR [PREFIX...]: the licence texts of what a Windows zip ships besides the
# engine into DIR: SDL 1.2's (SDL.dll, in both zips) and those each PREFIX kept (the static libraries
# a zip holds or links into its programs), and the engine's own beside DIR.
norvo_windows_licences() {
  local dir="$1" prefix file name
  shift
  mkdir -p "$dir"
  cp /usr/share/common-licenses/LGPL-2.1 "$dir/SDL-1.2-LGPL-2.1.txt"
  for prefix in "$@"; do
    for file in "$prefix"/share/licenses/*/*; do
      name=$(basename "$file")
      cp "$file" "$dir/$(basename "$(dirname "$file")")-${name%.TXT}.txt"
    done
  done
  if [ -f "$NORVO_ROOT/LICENSE" ]; then cp "$NORVO_ROOT/LICENSE" "$(dirname "$dir")/LICENSE.txt"; fi
}

# Prints the two zips' paths, the SDK's first. Run under set -e (package.sh): a failed step stops it.
norvo_windows_package() {
  norvo_windows_build windows-package
  local build version name stage
  build=$(norvo_preset_dir windows-package)
  version=$(norvo_version)
  name="rocksplitter-$version-windows-x86_64"
  stage="$build/package/$name"
  rm -rf "$build/package" && mkdir -p "$stage" "$NORVO_ROOT/dist"
  x86_64-w64-mingw32-strip -o "$stage/rocksplitter.exe" "$build/game/rocksplitter.exe"
  x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/SDL.dll" "$NORVO_SDL_PREFIX/bin/SDL.dll"
  # Windows line ends, so that every editor shows the text as written.
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$NORVO_ROOT/packaging/windows/README.txt" >"$stage/README.txt"
  # The game links the engine without FreeType, libpng and shaping (game/CMakeLists.txt), so its zip
  # carries SDL's licence alone: a game that pulled in any of those libraries would need theirs too.
  if x86_64-w64-mingw32-nm "$build/game/rocksplitter.exe" |
    grep -qE ' T (FT_Init_FreeType|png_create_read_struct|inflate|hb_shape|fribidi_get_bidi_type)$'; then
    echo "Windows zip: rocksplitter.exe links FreeType, libpng, zlib, HarfBuzz or FriBidi, whose licences its zip lacks" >&2
    return 1
  fi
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
  norvo_windows_licences "$sdk/licenses" "$NORVO_FREETYPE_PREFIX" "$NORVO_PNG_PREFIX" "$NORVO_ZLIB_PREFIX" \
    "$NORVO_HARFBUZZ_PREFIX" "$NORVO_FRIBIDI_PREFIX"
  rm -f "$NORVO_ROOT/dist/$sdk_name.zip"
  (cd "$build/package" && zip -q -X -r "$NORVO_ROOT/dist/$sdk_name.zip" "$sdk_name")
  echo "$NORVO_ROOT/dist/$sdk_name.zip"
  echo "$NORVO_ROOT/dist/$name.zip"
}
