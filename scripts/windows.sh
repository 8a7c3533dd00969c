# shellcheck shell=bash
# Set-up for the Windows build: the MinGW-w64 cross compiler and Wine from Debian's packages, SDL 1.2
# cross-built from Debian's source package and GoogleTest cross-built from Debian's sources, both kept
# under build-windows/deps/ in folders named by their package versions. Sourced after common.sh.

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

# The version of Debian's SDL 1.2 source package, or nothing when apt cannot tell.
norvo_sdl_source_version() {
  apt-cache showsrc libsdl1.2 2>/dev/null | sed -n -E 's/^Version: *//p' | head -n 1
}

# norvo_windows_sdl: makes sure SDL 1.2 for Windows is built and prints its prefix (bin/SDL.dll,
# lib/libSDL.dll.a, lib/libSDLmain.a, include/SDL). Fails with one line when the source is missing.
norvo_windows_sdl() {
  local version
  version=$(norvo_sdl_source_version)
  if [ -z "$version" ]; then
    norvo_enable_deb_src || true
    norvo_apt_update >&2 || true
    version=$(norvo_sdl_source_version)
  fi
  if [ -z "$version" ]; then
    local cached
    cached=$(ls -d "$NORVO_WINDOWS_DEPS"/sdl12-*/bin/SDL.dll 2>/dev/null | tail -n 1)
    if [ -n "$cached" ]; then dirname "$(dirname "$cached")"; return 0; fi
    echo "Windows build: cannot get the source of SDL 1.2 (apt-get source libsdl1.2 found no source package)" >&2
    return 1
  fi
  local prefix="$NORVO_WINDOWS_DEPS/sdl12-$version"
  if [ -f "$prefix/bin/SDL.dll" ] && [ -f "$prefix/lib/libSDLmain.a" ]; then
    echo "$prefix"
    return 0
  fi
  local src="$NORVO_WINDOWS_DEPS/src/sdl12-$version"
  rm -rf "$src" && mkdir -p "$src"
  echo "Building SDL 1.2 ($version) for Windows in $src" >&2
  if ! (cd "$src" && apt-get source -qq "libsdl1.2=$version" >/dev/null 2>"$src/apt-source.log"); then
    echo "Windows build: cannot get the source of SDL 1.2 (apt-get source libsdl1.2 failed: $(tail -n 1 "$src/apt-source.log"))" >&2
    return 1
  fi
  local tree
  tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$tree" ] && [ -x "$tree/configure" ] || {
    echo "Windows build: the SDL 1.2 source package has no configure script in $src" >&2
    return 1
  }
  # Debian's patches are applied by apt-get source; the cross build needs no others.
  if ! (cd "$tree" &&
        ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-stdio-redirect >"$src/configure.log" 2>&1 &&
        make -j "$NORVO_JOBS" >"$src/make.log" 2>&1 &&
        make install >"$src/install.log" 2>&1); then
    echo "Windows build: building SDL 1.2 failed; see the logs in $src" >&2
    rm -rf "$prefix"
    return 1
  fi
  rm -rf "$src"
  echo "$prefix"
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
# get the source is left for norvo_windows_sdl to report.
norvo_windows_root_setup() {
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WINDOWS_PACKAGES || return 1
  if [ -z "$(norvo_sdl_source_version)" ]; then
    norvo_enable_deb_src || true
    norvo_apt_update >&2 || true
  fi
}

# norvo_windows_setup: installs the packages and builds the dependencies; exports NORVO_SDL_PREFIX
# and NORVO_GTEST_PREFIX, which the windows presets of CMakePresets.json read. (TrueType and PNG fonts
# are off there: Debian has no MinGW builds of their libraries.)
norvo_windows_setup() {
  norvo_install $NORVO_BASE_PACKAGES $NORVO_WINDOWS_PACKAGES || return 1
  mkdir -p "$NORVO_WINDOWS_DEPS"
  NORVO_SDL_PREFIX=$(norvo_windows_sdl) || return 1
  NORVO_GTEST_PREFIX=$(norvo_windows_gtest) || return 1
  export NORVO_SDL_PREFIX NORVO_GTEST_PREFIX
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
