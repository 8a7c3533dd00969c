# shellcheck shell=bash
# What every script shares, whatever the platform (run.sh, test.sh, bench.sh, fuzz.sh, package.sh and
# those in scripts/): install what is missing from Debian's packages, leave sudo, build a preset of
# CMakePresets.json, a virtual X display. Each platform's own set-up, builds, tests and packages are in
# scripts/platforms/. Sourced, not run; depends on apt, dpkg, CMake and Xvfb.

NORVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NORVO_JOBS="${NORVO_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Packages every build needs: compiler, CMake, SDL 1.2, OpenGL and GLU, FreeType and libpng, HarfBuzz
# and FriBidi, GoogleTest, a virtual X display, key presses and screenshots.
NORVO_BASE_PACKAGES="cmake g++ make pkg-config libgl-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev
  libfreetype-dev libpng-dev libharfbuzz-dev libfribidi-dev libgtest-dev libgmock-dev xvfb xauth xdotool
  imagemagick"

norvo_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the named Debian packages that are not installed yet (apt-get update first, once).
norvo_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # SDL 1.2: the maintained compatibility package, unless the classic one is already there.
  if ! pkg-config --exists sdl 2>/dev/null; then missing+=(libsdl1.2-compat-dev); fi
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  norvo_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  norvo_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# norvo_leave_sudo ARGS...: under sudo, once the packages are in, starts the calling script again as
# the user who ran sudo, so that what it builds belongs to them and a later run without sudo can
# write there; stops with one line when that user cannot write to the tree or to a build folder left
# by root. Does nothing otherwise.
norvo_leave_sudo() {
  [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] || return 0
  local script d
  script="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)/$(basename "${BASH_SOURCE[1]}")"
  for d in "$NORVO_ROOT" "$NORVO_ROOT"/build "$NORVO_ROOT"/build-*; do
    [ -e "$d" ] || continue
    runuser -u "$SUDO_USER" -- test -w "$d" && continue
    if [ "$d" = "$NORVO_ROOT" ]; then
      echo "$(basename "$script"): stopping: $SUDO_USER, who ran sudo, cannot write to $d; run it in a copy of your own" >&2
    else
      echo "$(basename "$script"): stopping: $d was left by a run as root; remove it with sudo rm -rf $d" >&2
    fi
    exit 1
  done
  exec runuser -u "$SUDO_USER" -- "$script" "$@"
}

# norvo_build PRESET [cmake options...]: configures (the options go on top of the preset's) and builds
# the build PRESET of CMakePresets.json, in the preset's folder: its default targets, or only those
# named in NORVO_BUILD_TARGETS.
norvo_build() {
  local preset="$1" dir; shift
  dir=$(norvo_preset_dir "$preset") || return 1
  if [ -e "$dir" ] && ! [ -w "$dir" ]; then
    echo "$dir is not writable by $(id -un) (left by a run as root?): remove it with sudo rm -rf $dir" >&2
    return 1
  fi
  (cd "$NORVO_ROOT" && cmake --preset "$preset" "$@" >/dev/null) || return 1
  local targets=()
  [ -n "${NORVO_BUILD_TARGETS:-}" ] && targets=(--target $NORVO_BUILD_TARGETS)
  (cd "$NORVO_ROOT" && cmake --build --preset "$preset" -j "$NORVO_JOBS" "${targets[@]}") || return 1
}

# norvo_preset_dir PRESET: the build folder of a configure or test preset.
norvo_preset_dir() {
  cmake -DPRESET="$1" -P "$NORVO_ROOT/cmake/preset-dir.cmake"
}

# The project's version, as CMakeLists.txt declares it.
norvo_version() {
  sed -n -E 's/^project\(Norvo VERSION ([0-9.]+).*/\1/p' "$NORVO_ROOT/CMakeLists.txt"
}

# norvo_sanitizer_options: exports the options every run of a sanitized program uses (the tests, the
# fuzz targets): stop at the first report, leaks reported, the suppressions of tests/sanitizer.
norvo_sanitizer_options() {
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$NORVO_ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export TSAN_OPTIONS="suppressions=$NORVO_ROOT/tests/sanitizer/tsan.supp:halt_on_error=1"
}

# norvo_xvfb_start: starts a private virtual X display (640 by 480 unless NORVO_XVFB_SCREEN says
# otherwise) and exports DISPLAY; norvo_xvfb_stop ends it. Scripts started together can start servers
# on one number at once: the loser exits, but until it does the number's socket may be the winner's,
# so the display is taken only once its lock file names our own server (as the C++ tests' helper in
# tests/support/x_display_numbers.h does).
norvo_xvfb_start() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${NORVO_XVFB_SCREEN:-640x480x24}" -nolisten tcp >/dev/null 2>&1 &
    NORVO_XVFB_PID=$!
    for _ in $(seq 50); do
      if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(norvo_display_holder "$n")" = "$NORVO_XVFB_PID" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$NORVO_XVFB_PID" 2>/dev/null || break  # lost the race for this number: try the next
      sleep 0.1
    done
    norvo_xvfb_stop || true
  done
  echo "Could not start a virtual X display (Xvfb)" >&2
  return 1
}

# norvo_display_holder N: the process id the X server holding display N wrote into its lock file.
norvo_display_holder() {
  tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null
}

norvo_xvfb_stop() {
  [ -n "${NORVO_XVFB_PID:-}" ] && kill "$NORVO_XVFB_PID" 2>/dev/null && wait "$NORVO_XVFB_PID" 2>/dev/null
  NORVO_XVFB_PID=
}
