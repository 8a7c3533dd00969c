# shellcheck shell=bash
# Set-up for the Windows build: the MinGW-w64 cross compiler and Wine from Debian's packages; SDL 1.2,
# zlib, libpng and FreeType cross-built from Debian's source packages and GoogleTest from Debian's
# sources, each kept under build-windows/deps/ in a folder named by its package version. Sourced
# after common.sh.

# Packages only the Windows build and its tests need (kept apart so run.sh never installs Wine).
NORVO_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 wine64 wine googletest dpkg-dev zip unzip"

NORVO_WINDOWS_DEPS="${NORVO_WINDOWS_DEPS:-$NORVO_ROOT/build-windows/deps}"
NORVO_WINDOWS_TOOLCHAIN="$NORVO_ROOT/cmake/toolchain-mingw-w64-x86_64.cmake"
NORVO_WINE="$NORVO_ROOT/scripts/wine64"  # Wine's 64-bit loader (not on PATH), started reliably
NORVO_WINESERVER="/usr/lib/wine/wineserver"

# Lets apt-get fetch source packages: adds deb-src to the Debian sources, once. Returns 0 when the
# sources changed (an apt-get update is due), 1 when they already allowed it.
norvo_enable_deb_src() {
  local deb822=/etc/apt/sources.list.d/debian.sources
  if [ -f "$deb822" ]; then
    grep -qE '^Types:.*deb-src' "$deb822" && return 1
    norvo_as_root sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$deb822"
    return 0
  fi
  local list=/etc/apt/sources.list.d/norvo-deb-src.list
  [ -f "$list" ] && return 1
  grep -qE '^deb-src ' /etc/apt/sources.list 2>/dev/null && return 1
  sed -n -E 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null | norvo_as_root tee "$list" >/dev/null
  return 0
}

# apt-get update, waiting for another apt run that holds the lists lock.
norvo_apt_update() {
  local _
  for _ in 1 2 3 4 5 6; do
    norvo_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq && return 0
    sleep 20
  done
  return 1
}

# norvo_source_versions PACKAGE: the versions of Debian's source package PACKAGE that apt knows,
# newest first, one a line; nothing when apt knows none.
norvo_source_versions() {
  local versions=() v i j t
  mapfile -t versions < <(apt-cache showsrc "$1" 2>/dev/null | sed -n -E 's/^Version: *//p' | sort -u)
  for ((i = 1; i < ${#versions[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${versions[j - 1]}" lt "${versions[j]}" || break
      t=${versions[j]}; versions[j]=${versions[j - 1]}; versions[j - 1]=$t
    done
  done
  for v in "${versions[@]}"; do echo "$v"; done
}

# norvo_windows_dep NAME PACKAGE FILE BUILD: makes sure the dependency NAME, cross-built from Debian's
# source package PACKAGE, is in $NORVO_WINDOWS_DEPS/NAME-<version> (without the version's epoch;
# FILE, relative to it, is there once the build is complete) and prints that prefix. The build runs
# when that folder is missing: the source is fetched with apt-get source (which applies Debian's
# patches) and "BUILD TREE PREFIX LOGS" builds and installs it, writing its logs under LOGS. The
# versions apt knows are tried newest first: a mirror may not hold the newest one's source yet.
# Fails with one line when no source can be had.
norvo_windows_dep() {
  local name="$1" package="$2" file="$3" build="$4"
  local versions
  versions=$(norvo_source_versions "$package")
  if [ -z "$versions" ]; then
    norvo_enable_deb_src || true
    norvo_apt_update >&2 || true
    versions=$(norvo_source_versions "$package")
  fi
  if [ -z "$versions" ]; then
    local cached
    cached=$(ls -d "$NORVO_WINDOWS_DEPS/$name"-*/"$file" 2>/dev/null | tail -n 1 || true)
    if [ -n "$cached" ]; then echo "${cached%/"$file"}"; return 0; fi
    echo "Windows build: cannot get the source of $name (apt-get source $package: apt knows no such source package)" >&2
    return 1
  fi
  local version prefix src reason=""
  for version in $versions; do
    prefix="$NORVO_WINDOWS_DEPS/$name-${version#*:}"
    if [ -f "$prefix/$file" ]; then
      echo "$prefix"
      return 0
    fi
    src="$NORVO_WINDOWS_DEPS/src/$name-${version#*:}"
    rm -rf "$src" && mkdir -p "$src"
    if ! (cd "$src" && apt-get source -qq "$package=$version" >/dev/null 2>"$src/apt-source.log"); then
      reason=$(grep -E '^E: ' "$src/apt-source.log" 2>/dev/null | head -n 1 || true)
      rm -rf "$src"
      continue
    fi
    local tree
    tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    if [ -z "$tree" ]; then
      echo "Windows build: the source package $package=$version unpacked to nothing in $src" >&2
      return 1
    fi
    echo "Building $name ($version) for Windows in $src" >&2
    rm -rf "$prefix"
    if ! "$build" "$tree" "$prefix" "$src" || [ ! -f "$prefix/$file" ]; then
      echo "Windows build: building $name failed; see the logs in $src" >&2
      rm -rf "$prefix"
      return 1
    fi
    rm -rf "$src"
    echo "$prefix"
    return 0
  done
  echo "Windows build: cannot get the source of $name (apt-get source $package failed: ${reason:-no reason given})" >&2
  return 1
}

# The builds behind norvo_windows_dep, each called with the source tree, the prefix to install into
# and the folder for its logs.

# SDL 1.2: bin/SDL.dll, lib/libSDL.dll.a, lib/libSDLmain.a, include/SDL. Standard output and error
# stay the console's, not files.
norvo_build_sdl() {
  (cd "$1" &&
    ./configure --host=x86_64-w64-mingw32 --prefix="$2" --disable-stdio-redirect >"$3/configure.log" 2>&1 &&
    make -j "$NORVO_JOBS" >"$3/make.log" 2>&1 &&
    make install >"$3/install.log" 2>&1)
}

# norvo_keep_licence TREE PREFIX NAME FILES...: copies the licence texts FILES of the source tree to
# PREFIX/share/licenses/NAME/, for the packages that ship the library.
norvo_keep_licence() {
  local tree="$1" prefix="$2" name="$3" f; shift 3
  mkdir -p "$prefix/share/licenses/$name" || return 1
  for f in "$@"; do cp "$tree/$f" "$prefix/share/licenses/$name/" || return 1; done
}

# zlib: the static library alone (lib/libz.a, include/zlib.h).
norvo_build_zlib() {
  (cd "$1" &&
    CHOST=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
      RANLIB=x86_64-w64-mingw32-ranlib ./configure --static --prefix="$2" >"$3/configure.log" 2>&1 &&
    make -j "$NORVO_JOBS" libz.a >"$3/make.log" 2>&1 &&
    make install >"$3/install.log" 2>&1) &&
    norvo_keep_licence "$1" "$2" zlib LICENSE
}

# norvo_cmake_dep TREE PREFIX LOGS [options...]: a static release build of a CMake project with the
# Windows toolchain, installed into PREFIX.
norvo_cmake_dep() {
  local tree="$1" prefix="$2" logs="$3"; shift 3
  cmake -S "$tree" -B "$logs/build" -DCMAKE_TOOLCHAIN_FILE="$NORVO_WINDOWS_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$logs/configure.log" 2>&1 &&
    cmake --build "$logs/build" -j "$NORVO_JOBS" >"$logs/make.log" 2>&1 &&
    cmake --install "$logs/build" >"$logs/install.log" 2>&1
}

# libpng: the static library (lib/libpng16.a, include/png.h) on the zlib in NORVO_ZLIB_PREFIX.
norvo_build_libpng() {
  norvo_cmake_dep "$1" "$2" "$3" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DCMAKE_FIND_ROOT_PATH="$NORVO_ZLIB_PREFIX" &&
    norvo_keep_licence "$1" "$2" libpng LICENSE
}

# FreeType: the static library (lib/libfreetype.a, include/freetype2) reading compressed fonts with
# zlib and colour bitmaps with libpng, as Debian's does; without HarfBuzz and bzip2 (as Debian's)
# and without Brotli (WOFF2 fonts only), which keeps the build short.
norvo_build_freetype() {
  norvo_cmake_dep "$1" "$2" "$3" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DCMAKE_FIND_ROOT_PATH="$NORVO_ZLIB_PREFIX;$NORVO_PNG_PREFIX" &&
    norvo_keep_licence "$1" "$2" freetype LICENSE.TXT docs/FTL.TXT
}

# norvo_windows_sdl: makes sure SDL 1.2 for Windows is built and prints its prefix.
norvo_windows_sdl() {
  norvo_windows_dep sdl12 libsdl1.2 bin/SDL.dll norvo_build_sdl
}

# norvo_windows_gtest: cross-builds GoogleTest from Debian's sources once and prints its prefix.
norvo_windows_gtest() {
  local version
  version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null)
  [ -n "$version" ] || { echo "Windows build: the googletest sources are not installed" >&2; return 1; }
  local prefix="$NORVO_WINDOWS_DEPS/googletest-$version"
  if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "$prefix"
    return 0
  fi
  local build="$NORVO_WINDOWS_DEPS/src/googletest-$version"
  echo "Building GoogleTest ($version) for Windows in $build" >&2
  if ! { cmake -S /usr/src/googletest -B "$build" -DCMAKE_TOOLCHAIN_FILE="$NORVO_WINDOWS_TOOLCHAIN" \
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >"$build.log" 2>&1 &&
         cmake --build "$build" -j "$NORVO_JOBS" >>"$build.log" 2>&1 &&
         cmake --install "$build" >>"$build.log" 2>&1; }; then
    echo "Windows build: building GoogleTest failed; see $build.log" >&2
    rm -rf "$prefix"
    return 1
  fi
  rm -rf "$build" "$build.log"
  echo "$prefix"
}

# norvo_windows_root_setup: what needs root, done before a run under sudo goes on as its user: the
# packages, and source entries for apt when SDL's source package is not known yet. A failure to
# get a source is left for norvo_windows_dep to report.
norvo_windows_root_setup() {
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WINDOWS_PACKAGES || return 1
  if [ -z "$(norvo_source_versions libsdl1.2)" ]; then
    norvo_enable_deb_src || true
    norvo_apt_update >&2 || true
  fi
}

# norvo_windows_setup: installs the packages and builds the dependencies: SDL 1.2, GoogleTest, and
# zlib, libpng and FreeType, which the engine links statically. Exports NORVO_SDL_PREFIX,
# NORVO_GTEST_PREFIX, NORVO_ZLIB_PREFIX, NORVO_PNG_PREFIX and NORVO_FREETYPE_PREFIX, which the windows
# presets of CMakePresets.json read.
norvo_windows_setup() {
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WINDOWS_PACKAGES || return 1
  mkdir -p "$NORVO_WINDOWS_DEPS"
  NORVO_SDL_PREFIX=$(norvo_windows_sdl) || return 1
  NORVO_GTEST_PREFIX=$(norvo_windows_gtest) || return 1
  NORVO_ZLIB_PREFIX=$(norvo_windows_dep zlib zlib lib/libz.a norvo_build_zlib) || return 1
  NORVO_PNG_PREFIX=$(norvo_windows_dep libpng libpng1.6 lib/libpng16.a norvo_build_libpng) || return 1
  NORVO_FREETYPE_PREFIX=$(norvo_windows_dep freetype freetype lib/libfreetype.a norvo_build_freetype) || return 1
  export NORVO_SDL_PREFIX NORVO_GTEST_PREFIX NORVO_ZLIB_PREFIX NORVO_PNG_PREFIX NORVO_FREETYPE_PREFIX
}

# norvo_wine_prefix DIR: makes DIR a ready Wine prefix (once) and exports WINEPREFIX and the settings
# every run under Wine needs: errors shown (a missing DLL shows only as status 53 otherwise), no
# Mono or Gecko prompts, a crash ending the process with a failing status (with Wine's debugger
# hook on, a crashed program exits with status 0), and windows that need no window manager (with
# one, SDL_Quit stalls two seconds).
norvo_wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG="${NORVO_WINEDEBUG:-fixme-all}" WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/.norvo-ready" ]; then
    mkdir -p "$WINEPREFIX"
    "$NORVO_WINE" wineboot --init >/dev/null 2>&1 &&
      "$NORVO_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
      "$NORVO_WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d false /f \
        >/dev/null 2>&1 || { echo "Could not set up the Wine prefix $WINEPREFIX" >&2; return 1; }
    "$NORVO_WINESERVER" -w
    touch "$WINEPREFIX/.norvo-ready"
  fi
}

# norvo_wine_start DIR: the prefix above with its server and system processes kept running until
# norvo_wine_stop. Started here, with their output nowhere: started by a test, they would inherit
# its output pipes and hold them open long after the test ended.
norvo_wine_start() {
  norvo_wine_prefix "$1" || return 1
  norvo_wine_stop  # a server left behind by an interrupted run
  "$NORVO_WINESERVER" -p || return 1
  "$NORVO_WINE" cmd /c exit >/dev/null 2>&1 </dev/null
}

norvo_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  "$NORVO_WINESERVER" -k 2>/dev/null || true  # fails when no server runs
  "$NORVO_WINESERVER" -w 2>/dev/null || true
}
