# shellcheck shell=bash
# Linux, the native platform: its Debian packages, its builds, the test stages that run natively, the
# Debian packages of the game and the engine, and the game itself. Sourced after common.sh (and, for
# the test verb, stages.sh); depends on Debian's packages and CMake.
#
# The same verbs as every platform's script:
#   norvo_linux_install [PURPOSE]  the packages PURPOSE needs: run (the default), test, package, bench
#                                  or fuzz (as root, through sudo; before norvo_leave_sudo)
#   norvo_linux_setup              what a build needs besides the packages: nothing here
#   norvo_linux_build [PRESET] [cmake options...]   a preset's build (release by default)
#   norvo_linux_test STAGE         one stage of test.sh: docs, asan, tsan, fuzz, packages or main
#   norvo_linux_package            the three Debian packages in dist/
#   norvo_linux_run                the game: in a window, or its title screen saved without a display
# Its presets in CMakePresets.json: release, game, asan, tsan, fuzz, bench, package. What the Debian
# packages hold: cmake/NorvoPackaging.cmake, cmake/NorvoCPack*.cmake and packaging/debian.

# What each purpose installs besides NORVO_BASE_PACKAGES. The benchmarks' peers are for the
# benchmarks only: the engine itself needs none of them. What the text tests and benchmarks check
# against: Unicode's data and test files, HarfBuzz's hb-shape, the fonts of the world's scripts, and
# words in them (the locales' month and day names); the text fuzz target shapes with DejaVu Sans.
NORVO_LINUX_TEXT_PACKAGES="unicode-data libharfbuzz-bin fonts-dejavu-core fonts-noto-core fonts-noto-cjk locales"
declare -gA NORVO_LINUX_PACKAGES=(
  [run]=""
  [test]="clang libclang-rt-14-dev doxygen dpkg-dev file lintian debootstrap appstream librsvg2-bin
    fonts-cantarell fonts-wine fonts-wqy-microhei $NORVO_LINUX_TEXT_PACKAGES"
  [package]="dpkg-dev file"
  [bench]="libbenchmark-dev libspdlog-dev libstb-dev libphysfs-dev fonts-wqy-zenhei fonts-wqy-microhei $NORVO_LINUX_TEXT_PACKAGES"
  [fuzz]="clang libclang-rt-14-dev fonts-dejavu-core"
)

norvo_linux_install() {
  local purpose="${1:-run}"
  if [ -z "${NORVO_LINUX_PACKAGES[$purpose]+set}" ]; then
    echo "norvo_linux_install: no purpose '$purpose' (${!NORVO_LINUX_PACKAGES[*]})" >&2
    return 2
  fi
  norvo_install $NORVO_BASE_PACKAGES ${NORVO_LINUX_PACKAGES[$purpose]}
}

norvo_linux_setup() {
  return 0
}

norvo_linux_build() {
  norvo_linux_setup && norvo_build "${@:-release}"
}

# Only the game and the engine under it: tests, tools, examples, benchmarks and fuzz targets are built
# by the commands that run them (the release preset turns them back on in this same folder).
norvo_linux_run() {
  norvo_linux_build game || return 1
  local dir game
  dir=$(norvo_preset_dir game)
  game="$dir/game/rocksplitter"
  if [ -n "${DISPLAY:-}" ]; then
    exec "$game"
  fi
  echo "No display: running the title screen under a virtual X display."
  "$NORVO_ROOT/scripts/screenshot.sh" "$game" "$dir/screenshots/title.png" 3
}

# The package preset's release build of what the packages hold, laid out for /usr (libraries in the
# architecture's folder), with the compiler and linker flags Debian builds its packages with
# (hardening included: stack protector, fortified calls, read-only relocations bound at start).
norvo_linux_package() {
  local dir flags
  dir=$(norvo_preset_dir package)
  flags=$(cd "$NORVO_ROOT" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh) || return 1
  eval "$flags"
  norvo_linux_build package \
    -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" ||
    return 1
  local debs="rocksplitter_*.deb libnorvo-dev_*.deb libnorvo-dev-bin_*.deb"
  (cd "$dir" && rm -f $debs)
  # dist/ is made below on a fresh clone; packages of an earlier run are replaced.
  if [ -d "$NORVO_ROOT/dist" ]; then (cd "$NORVO_ROOT/dist" && rm -f $debs); fi
  (cd "$dir" && cpack -G DEB >cpack.log) || { cat "$dir/cpack.log" >&2; return 1; }
  mkdir -p "$NORVO_ROOT/dist"
  (cd "$dir" && mv $debs "$NORVO_ROOT/dist/") || return 1
  echo "Packages:"
  (cd "$NORVO_ROOT/dist" && ls -l $debs)
}

norvo_linux_test() {
  case "$1" in
    docs)
      echo "=== API reference ==="
      norvo_check "API reference (undocumented public declarations)" "$NORVO_ROOT/docs.sh"
      ;;
    asan)
      norvo_stage_build "ASan+UBSan" asan && norvo_ctest "ASan+UBSan" asan
      ;;
    tsan)
      # Only the tests that start threads of their own (labelled "threads" in tests/CMakeLists.txt).
      norvo_stage_build "TSan" tsan && norvo_ctest "TSan" tsan
      ;;
    fuzz) norvo_linux_fuzz_stage ;;
    packages) norvo_linux_packages_stage ;;
    main)
      # Everything: run.sh may have left this folder configured for the game alone.
      norvo_stage_build "main" release && norvo_ctest "main" release -LE package
      ;;
    *)
      echo "norvo_linux_test: no stage '$1' (docs, asan, tsan, fuzz, packages, main)" >&2
      return 2
      ;;
  esac
}

# A short run of every fuzz target (NORVO_FUZZ_SECONDS each, 10 by default), none merged into the
# corpus kept in the tree.
norvo_linux_fuzz_stage() {
  norvo_stage_build "fuzz" fuzz || return
  local seconds="${NORVO_FUZZ_SECONDS:-10}" dir target name log
  dir=$(norvo_preset_dir fuzz)
  for target in "$dir"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    log="$dir/$name.log"
    echo "=== fuzz: $name for ${seconds}s ==="
    if "$NORVO_ROOT/fuzz.sh" --no-build --no-merge "$name" "$seconds" >"$log" 2>&1; then
      norvo_pass
      grep -E "^Done [0-9]+ runs" "$log" || tail -n 1 "$log"
    else
      tail -n 40 "$log"
      norvo_fail "fuzz $name"
    fi
  done
}

# The Debian packages built, then checked by lintian (an error or a warning fails the stage; its notes
# are shown); the package tests unpack them and install them into minimal Debian systems made from
# the image prepared here (root only: debootstrap and chroot).
norvo_linux_packages_stage() {
  echo "=== packages ==="
  if ! "$NORVO_ROOT/package.sh" linux; then
    norvo_fail "packages (build)"; return
  fi
  export NORVO_DIST_DIR="$NORVO_ROOT/dist"
  echo "=== packages: lintian ==="
  local log status=0
  log="$(norvo_preset_dir package)/lintian.log"
  lintian --fail-on error,warning --display-info "$NORVO_DIST_DIR"/{rocksplitter,libnorvo-dev,libnorvo-dev-bin}_*.deb \
    >"$log" 2>&1 || status=$?
  grep -v "running with root privileges" "$log"
  if [ "$status" -eq 0 ]; then
    echo "lintian: no error or warning"; norvo_pass
  else
    norvo_fail "packages (lintian)"
  fi
  echo "=== packages: minimal Debian system ==="
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not made: installing into a Debian system of its own needs root; its tests are skipped"
  elif ! "$NORVO_ROOT/scripts/debian-system.sh" image; then
    echo "Not made (see above): the tests that install the packages are skipped"
  fi
  # A test that installs a compiler into a fresh system may take long on a loaded machine.
  NORVO_BUILD_TARGETS=package_package_test norvo_stage_build "packages" release || return
  norvo_ctest "packages" release -L package --no-tests=error --timeout 1800
}
