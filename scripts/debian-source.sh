# shellcheck shell=bash
# Libraries for another platform (the Windows and browser builds) built from Debian's source packages:
# each fetched with apt-get source, which applies Debian's patches, and built once into a folder named
# by its version, which later runs reuse. Sourced after common.sh and apt-sources.sh; depends on apt,
# dpkg-dev (dpkg-source) and CMake.
#
# A platform lists its libraries as rows, in build order, and hands them to norvo_source_deps:
#   "VARIABLE NAME PACKAGE FILE BUILD"
# VARIABLE is exported with the library's prefix (the presets read it); NAME names its folder,
# NAME-<version>; PACKAGE is the Debian source package; FILE, relative to the prefix, is there once the
# build is complete; BUILD is the function that builds it, called as "BUILD TREE PREFIX LOGS VERSION"
# (the unpacked source, the prefix to install into, a folder for its logs, the package's version),
# with NORVO_DEP_TOOLCHAIN naming the platform's CMake toolchain file and NORVO_DEP_PREFIXES the
# prefixes of the rows before it (";"-separated), where it finds the libraries it builds on.

# norvo_source_dep LABEL FOR DEPS NAME PACKAGE FILE BUILD: makes sure NAME is built into
# DEPS/NAME-<version> (without the version's epoch) and prints that prefix. The versions apt knows are
# tried newest first: a mirror may not hold the newest one's source yet. Fails with one line, starting
# with LABEL ("Windows build"), when no source can be had or the build fails; FOR ("for Windows") says
# what the progress line builds for.
norvo_source_dep() {
  local label="$1" for="$2" deps="$3" name="$4" package="$5" file="$6" build="$7"
  local versions
  versions=$(norvo_source_versions "$package")
  if [ -z "$versions" ]; then
    norvo_enable_deb_src || true
    norvo_apt_update >&2 || true
    versions=$(norvo_source_versions "$package")
  fi
  if [ -z "$versions" ]; then
    local cached
    cached=$(ls -d "$deps/$name"-*/"$file" 2>/dev/null | tail -n 1 || true)
    if [ -n "$cached" ]; then echo "${cached%/"$file"}"; return 0; fi
    echo "$label: cannot get the source of $name (apt-get source $package: apt knows no such source package)" >&2
    return 1
  fi
  local version prefix src reason=""
  for version in $versions; do
    prefix="$deps/$name-${version#*:}"
    if [ -f "$prefix/$file" ]; then
      echo "$prefix"
      return 0
    fi
    src="$deps/src/$name-${version#*:}"
    rm -rf "$src" && mkdir -p "$src"
    if ! (cd "$src" && apt-get source -qq "$package=$version" >/dev/null 2>"$src/apt-source.log"); then
      reason=$(grep -E '^E: ' "$src/apt-source.log" 2>/dev/null | head -n 1 || true)
      rm -rf "$src"
      continue
    fi
    local tree
    tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    if [ -z "$tree" ]; then
      echo "$label: the source package $package=$version unpacked to nothing in $src" >&2
      return 1
    fi
    echo "Building $name ($version) $for in $src" >&2
    rm -rf "$prefix"
    if ! "$build" "$tree" "$prefix" "$src" "$version" || [ ! -f "$prefix/$file" ]; then
      echo "$label: building $name failed; see the logs in $src" >&2
      rm -rf "$prefix"
      return 1
    fi
    rm -rf "$src"
    echo "$prefix"
    return 0
  done
  echo "$label: cannot get the source of $name (apt-get source $package failed: ${reason:-no reason given})" >&2
  return 1
}

# norvo_source_deps LABEL FOR DEPS TOOLCHAIN ROW...: builds each row's library as norvo_source_dep
# does, in the rows' order, with the CMake toolchain file TOOLCHAIN, and exports each row's variable.
norvo_source_deps() {
  local label="$1" for="$2" deps="$3" row var name package file build prefix
  export NORVO_DEP_TOOLCHAIN="$4"
  shift 4
  NORVO_DEP_PREFIXES=""
  mkdir -p "$deps" || return 1
  for row in "$@"; do
    read -r var name package file build <<<"$row"
    prefix=$(norvo_source_dep "$label" "$for" "$deps" "$name" "$package" "$file" "$build") || return 1
    export "$var=$prefix"
    NORVO_DEP_PREFIXES="${NORVO_DEP_PREFIXES:+$NORVO_DEP_PREFIXES;}$prefix"
  done
}

# norvo_source_packages ROW...: the source packages of the rows, one a line.
norvo_source_packages() {
  local row fields
  for row in "$@"; do
    read -r -a fields <<<"$row"
    echo "${fields[2]}"
  done
}

# The builds any platform can use, each called as BUILD is above.

# norvo_cmake_dep TREE PREFIX LOGS [options...]: a static release build of a CMake project with the
# platform's toolchain, finding what it builds on among the earlier rows' prefixes, installed into PREFIX.
norvo_cmake_dep() {
  local tree="$1" prefix="$2" logs="$3"; shift 3
  cmake -S "$tree" -B "$logs/build" -DCMAKE_TOOLCHAIN_FILE="$NORVO_DEP_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_FIND_ROOT_PATH="${NORVO_DEP_PREFIXES:-}" "$@" \
    >"$logs/configure.log" 2>&1 &&
    cmake --build "$logs/build" -j "$NORVO_JOBS" >"$logs/make.log" 2>&1 &&
    cmake --install "$logs/build" >"$logs/install.log" 2>&1
}

# norvo_keep_licence TREE PREFIX NAME FILES...: copies the licence texts FILES of the source tree to
# PREFIX/share/licenses/NAME/, for the packages that ship the library.
norvo_keep_licence() {
  local tree="$1" prefix="$2" name="$3" f; shift 3
  mkdir -p "$prefix/share/licenses/$name" || return 1
  for f in "$@"; do cp "$tree/$f" "$prefix/share/licenses/$name/" || return 1; done
}

# GoogleTest and GoogleMock, for the test programs (lib/cmake/GTest).
norvo_build_googletest() {
  norvo_cmake_dep "$1" "$2" "$3"
}

# zlib: the static library alone (lib/libz.a, include/zlib.h), through its own configure script, which
# the platform runs under CONFIGURE... (a command that sets its compiler and tools: "env CC=... AR=...",
# or emconfigure): Debian's source has no win32/ folder, which its CMake build needs.
norvo_build_zlib() {
  local tree="$1" prefix="$2" logs="$3"; shift 4
  (cd "$tree" &&
    "$@" ./configure --static --prefix="$prefix" >"$logs/configure.log" 2>&1 &&
    make -j "$NORVO_JOBS" libz.a >"$logs/make.log" 2>&1 &&
    make install >"$logs/install.log" 2>&1) &&
    norvo_keep_licence "$tree" "$prefix" zlib LICENSE
}

# libpng: the static library (lib/libpng16.a, include/png.h), on a zlib of an earlier row.
norvo_build_libpng() {
  norvo_cmake_dep "$1" "$2" "$3" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF &&
    norvo_keep_licence "$1" "$2" libpng LICENSE
}

# FreeType: the static library (lib/libfreetype.a, include/freetype2) reading compressed fonts with
# zlib and colour bitmaps with libpng (of earlier rows), as Debian's does; without HarfBuzz and bzip2
# (as Debian's) and without Brotli (WOFF2 fonts only), which keeps the build short.
norvo_build_freetype() {
  norvo_cmake_dep "$1" "$2" "$3" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON &&
    norvo_keep_licence "$1" "$2" freetype LICENSE.TXT docs/FTL.TXT
}

# HarfBuzz: the static library (lib/libharfbuzz.a, include/harfbuzz) with its FreeType part, hb-ft,
# through which the engine's shaper reads a face's tables, on the FreeType of an earlier row; with its
# own Unicode tables (no glib, ICU, cairo or graphite), without the subsetter and the tools, and
# without a thread package (its locks are the platform's own or the C++ library's). FreeType's
# variation calls, which hb-ft uses when they are there, are looked for with the libraries a static
# FreeType needs after it, as Debian's build finds them.
norvo_build_harfbuzz() {
  norvo_cmake_dep "$1" "$2" "$3" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF \
    -DHB_HAVE_GRAPHITE2=OFF -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_SUBSET=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON \
    "-DCMAKE_REQUIRED_LIBRARIES=$NORVO_FREETYPE_PREFIX/lib/libfreetype.a;$NORVO_PNG_PREFIX/lib/libpng16.a;$NORVO_ZLIB_PREFIX/lib/libz.a" &&
    norvo_keep_licence "$1" "$2" harfbuzz COPYING debian/copyright
}

# FriBidi: the static library alone (lib/libfribidi.a, include/fribidi), through its configure script
# run under CONFIGURE... as for zlib (a command that gives the script the platform's compiler and
# host). Its Unicode tables come generated with the source, so only lib/ is built: not the table
# generators, its program, its documents or its tests.
norvo_build_fribidi() {
  local tree="$1" prefix="$2" logs="$3"; shift 4
  (cd "$tree" &&
    "$@" ./configure --prefix="$prefix" --enable-static --disable-shared --disable-dependency-tracking \
      >"$logs/configure.log" 2>&1 &&
    make -C lib -j "$NORVO_JOBS" >"$logs/make.log" 2>&1 &&
    make -C lib install >"$logs/install.log" 2>&1) &&
    norvo_keep_licence "$tree" "$prefix" fribidi COPYING debian/copyright
}
