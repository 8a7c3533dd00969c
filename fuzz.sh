#!/usr/bin/env bash
# fuzz.sh [--no-build] [--no-merge] TARGET SECONDS   runs one libFuzzer target (for example utf8_fuzz)
# fuzz.sh [--no-build] [--no-merge] --all SECONDS    runs every target, one after the other, SECONDS each
#
# Builds the fuzz targets (clang, ASan+UBSan) unless --no-build, and runs each from its corpus in
# fuzz/corpus/<name> (name = target without _fuzz) and from the known-bad inputs the decoder tests
# keep for it (tests/data/bad_<name>/ or tests/data/<name>/bad/). New inputs go to
# build-fuzz/corpus/<name>; findings are written to build-fuzz/findings/. Afterwards, unless --no-merge, the inputs that add
# coverage are merged into fuzz/corpus/<name> (libFuzzer -merge=1: the inputs there stay, only new
# coverage is added), so that the corpus kept in the repository grows with every run. Each target
# ends with one summary line: runs, corpus size, findings. Exits non-zero when any target failed.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"
source "$NORVO_ROOT/scripts/platforms/linux.sh"

usage() {
  echo "usage: fuzz.sh [--no-build] [--no-merge] TARGET SECONDS   (targets: fuzz/*_fuzz.cpp)" >&2
  echo "       fuzz.sh [--no-build] [--no-merge] --all SECONDS    (every target, SECONDS each)" >&2
  exit 2
}

build=1
merge=1
arguments=("$@")  # as given, for a start again without sudo
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0; shift ;;
    --no-merge) merge=0; shift ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
[[ "$2" =~ ^[0-9]+$ ]] || usage
seconds="$2"

if [ $build -eq 1 ]; then
  norvo_linux_install fuzz
  norvo_leave_sudo "${arguments[@]}"
  norvo_linux_build fuzz
fi
dir=$(norvo_preset_dir fuzz)

targets=()
if [ "$1" = "--all" ]; then
  for t in "$dir"/fuzz/*_fuzz; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
  [ ${#targets[@]} -gt 0 ] || { echo "No fuzz targets built in $dir/fuzz" >&2; exit 2; }
else
  targets=("${1%_fuzz}_fuzz")
  [ -x "$dir/fuzz/${targets[0]}" ] || { echo "No fuzz target ${targets[0]}" >&2; exit 2; }
fi

norvo_sanitizer_options
mkdir -p "$dir/findings"

# bad_inputs NAME: prints a folder holding copies of the known-bad inputs kept for NAME under
# tests/data (their generators left out), or nothing when there are none.
bad_inputs() {
  local name="$1" seeds="$dir/seeds/$1" from f
  rm -rf "$seeds"
  for from in "$NORVO_ROOT/tests/data/bad_$name" "$NORVO_ROOT/tests/data/$name/bad"; do
    [ -d "$from" ] || continue
    mkdir -p "$seeds"
    for f in "$from"/*; do
      case "$(basename "$f")" in generate.*) ;; *) [ -f "$f" ] && cp "$f" "$seeds/" ;; esac
    done
  done
  [ -d "$seeds" ] && echo "$seeds"
  return 0
}

# run_target TARGET: one run, the merge, and the summary line; the run's status.
run_target() {
  local target="$1" name="${1%_fuzz}" status=0
  local kept="$NORVO_ROOT/fuzz/corpus/$name" found="$dir/corpus/$name" log="$dir/$name.last.log"
  mkdir -p "$found" "$kept"
  local seeds
  seeds=$(bad_inputs "$name")
  touch "$dir/$name.started"
  "$dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$dir/findings/$name-" -print_final_stats=1 "$found" "$kept" ${seeds:+"$seeds"} 2>&1 | tee "$log" ||
    status=$?
  if [ $merge -eq 1 ]; then
    "$dir/fuzz/$target" -merge=1 -rss_limit_mb=2048 -timeout=10 "$kept" "$found" >"$dir/$name.merge.log" 2>&1 ||
      { echo "fuzz.sh: merging into $kept failed (see $dir/$name.merge.log)" >&2; status=1; }
  fi
  local runs findings
  runs=$(sed -nE 's/^Done ([0-9]+) runs.*/\1/p' "$log" | tail -n 1)
  findings=$(find "$dir/findings" -maxdepth 1 -name "$name-*" -newer "$dir/$name.started" | wc -l)
  echo "$name: ${runs:-?} runs in ${seconds}s, corpus $(find "$kept" -type f | wc -l) files in" \
    "fuzz/corpus/$name, $findings findings in build-fuzz/findings, status $status"
  return $status
}

failed=0
for target in "${targets[@]}"; do
  [ ${#targets[@]} -gt 1 ] && echo "=== $target for ${seconds}s ==="
  run_target "$target" || failed=1
done
exit $failed
