#!/usr/bin/env bash
# Builds a release build with the benchmarks and runs every one of them (the graphics ones under a
# virtual X display). Each benchmark prints its figures and its ratio against the peer it names.
# Without arguments every benchmark runs five times and the summaries use the medians; any arguments
# are passed to every benchmark instead.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"
source "$NORVO_ROOT/scripts/platforms/linux.sh"

norvo_linux_install bench
norvo_leave_sudo "$@"
norvo_linux_build bench
dir=$(norvo_preset_dir bench)
norvo_xvfb_start
trap norvo_xvfb_stop EXIT
[ $# -gt 0 ] || set -- --benchmark_repetitions=5
for b in "$dir"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b") ==="
  (cd "$dir" && "$b" "$@")
done
