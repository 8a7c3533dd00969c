#!/usr/bin/env bash
# fuzz.sh [--no-build] TARGET SECONDS: builds the fuzz targets (clang, ASan+UBSan) and runs TARGET
# (for example utf8_fuzz) for SECONDS, starting from fuzz/corpus/<name>. New inputs go to
# build-fuzz/corpus/<name>; findings are written to build-fuzz/findings/.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

build=1
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
if [ $# -ne 2 ]; then
  echo "usage: fuzz.sh [--no-build] TARGET SECONDS   (targets: fuzz/*_fuzz.cpp)" >&2
  exit 2
fi
target="${1%_fuzz}_fuzz"; seconds="$2"; name="${target%_fuzz}"
dir="$NORVO_ROOT/build-fuzz"
if [ $build -eq 1 ]; then
  norvo_install $NORVO_BASE_PACKAGES clang libclang-rt-14-dev
  norvo_leave_sudo "$@"
  norvo_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DNORVO_SANITIZE="address;undefined" -DNORVO_BUILD_FUZZ=ON -DNORVO_BUILD_TESTS=OFF \
    -DNORVO_BUILD_GAME=OFF -DNORVO_BUILD_TOOLS=OFF -DNORVO_BUILD_EXAMPLES=OFF
fi
[ -x "$dir/fuzz/$target" ] || { echo "No fuzz target $target" >&2; exit 2; }
mkdir -p "$dir/corpus/$name" "$dir/findings"
seeds=()
[ -d "$NORVO_ROOT/fuzz/corpus/$name" ] && seeds+=("$NORVO_ROOT/fuzz/corpus/$name")
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$dir/findings/$name-" -print_final_stats=1 "$dir/corpus/$name" "${seeds[@]}"
