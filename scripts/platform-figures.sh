#!/usr/bin/env bash
# platform-figures.sh [benchmark options]: builds bench/platform/platform_bench.cpp and decode_bench.cpp
# natively (the bench preset) and for Windows (the windows-bench preset, with Google Benchmark
# cross-built once from Debian's source package, as the Windows libraries are) and runs each, one
# after the other, on the same machine: the native build, then the Windows build under Wine.
# platform_bench's folder of files is in memory for both (/dev/shm, which Wine sees as Z:\dev\shm);
# decode_bench reads DejaVu Sans (fonts-dejavu-core). Not part of the tests.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
source "$NORVO_ROOT/scripts/platforms/windows.sh"

# Google Benchmark for Windows (lib/libbenchmark.a), one more row of the Windows libraries for this
# script alone.
norvo_windows_build_benchmark() {
  norvo_cmake_dep "$1" "$2" "$3" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DGIT_VERSION="${4%%-*}" -DHAVE_STD_REGEX=1 -DHAVE_STEADY_CLOCK=1
}

norvo_install $NORVO_BASE_PACKAGES libbenchmark-dev fonts-dejavu-core
norvo_windows_setup "NORVO_BENCHMARK_PREFIX benchmark benchmark lib/libbenchmark.a norvo_windows_build_benchmark"

# The programs in the release build with the benchmarks and in its Windows twin (bench/CMakeLists.txt).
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
norvo_wine_start "$(norvo_windows_dir)/wine"
"$NORVO_WINE" "$windows/platform_bench.exe" "Z:${work//\//\\}" "$@"
"$NORVO_WINE" "$windows/decode_bench.exe" "Z:${font//\//\\}" "$@"
