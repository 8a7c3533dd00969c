#!/usr/bin/env bash
# platform-figures.sh [benchmark options]: builds bench/platform/platform_bench.cpp and decode_bench.cpp
# natively (the bench preset) and for Windows (the windows-bench preset, with Google Benchmark
# cross-built once from Debian's source package) and runs each, one after the other, on the same
# machine: the native build, then the Windows build under Wine. platform_bench's folder of files is
# in memory for both (/dev/shm, which Wine sees as Z:\dev\shm); decode_bench reads DejaVu Sans
# (fonts-dejavu-core). Not part of the tests.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
source "$NORVO_ROOT/scripts/windows.sh"

norvo_install $NORVO_BASE_PACKAGES libbenchmark-dev fonts-dejavu-core
norvo_windows_setup

# Google Benchmark for Windows, from Debian's source package of the installed version.
version=$(dpkg-query -W -f='${Version}' libbenchmark-dev)
bench_prefix="$NORVO_WINDOWS_DEPS/benchmark-$version"
if [ ! -f "$bench_prefix/lib/libbenchmark.a" ]; then
  src="$NORVO_WINDOWS_DEPS/src/benchmark-$version"
  rm -rf "$src" && mkdir -p "$src"
  (cd "$src" && apt-get source -qq "benchmark=$version" >/dev/null)
  tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  upstream="${version%%-*}"
  cmake -S "$tree" -B "$src/build" -DCMAKE_TOOLCHAIN_FILE="$NORVO_WINDOWS_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DGIT_VERSION="$upstream" -DHAVE_STD_REGEX=1 -DHAVE_STEADY_CLOCK=1 \
    -DCMAKE_INSTALL_PREFIX="$bench_prefix" >/dev/null
  cmake --build "$src/build" -j "$NORVO_JOBS" >/dev/null
  cmake --install "$src/build" >/dev/null
  rm -rf "$src"
fi

# The programs in the release build with the benchmarks and in its Windows twin (bench/CMakeLists.txt).
export NORVO_BENCHMARK_PREFIX="$bench_prefix"
NORVO_BUILD_TARGETS="platform_bench decode_bench" norvo_build bench
norvo_build windows-bench
native="$(norvo_preset_dir bench)/bench/platform"
windows="$(norvo_preset_dir windows-bench)/bench/platform"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

work=$(mktemp -d /dev/shm/norvo-platform-figures-XXXXXX)
trap 'rm -rf "$work"; norvo_wine_stop' EXIT
echo "=== native ($(uname -sm)) ==="
"$native/platform_bench" "$work" "$@"
rm -f "$work"/*
"$native/decode_bench" "$font" "$@"
echo "=== Windows build under Wine ($("$NORVO_WINE" --version)) ==="
norvo_wine_start "$NORVO_ROOT/build-windows/wine"
"$NORVO_WINE" "$windows/platform_bench.exe" "Z:${work//\//\\}" "$@"
"$NORVO_WINE" "$windows/decode_bench.exe" "Z:${font//\//\\}" "$@"
