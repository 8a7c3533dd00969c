#!/usr/bin/env bash
# Builds a release build with the benchmarks and runs every one of them (the graphics ones under a
# virtual X display). Each benchmark prints its figures and its ratio against the peer it names.
# Without arguments every benchmark runs five times and the summaries use the medians; any arguments
# are passed to every benchmark instead.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

# Peers for the benchmarks only; the engine itself needs none of them.
norvo_install $NORVO_BASE_PACKAGES libbenchmark-dev libspdlog-dev libstb-dev libphysfs-dev fonts-wqy-zenhei fonts-wqy-microhei
norvo_leave_sudo "$@"
norvo_build bench
norvo_xvfb_start
trap norvo_xvfb_stop EXIT
[ $# -gt 0 ] || set -- --benchmark_repetitions=5
for b in "$NORVO_ROOT"/build-bench/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b") ==="
  (cd "$NORVO_ROOT/build-bench" && "$b" "$@")
done
