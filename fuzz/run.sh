#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each from its corpus, JOBS targets at a time, and
# fails when any of them has a finding. The repository's corpus is read only: what the runs find new
# goes to a working folder. Each target's executions are reported.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [JOBS]
set -uo pipefail
build=$1
seconds=$2
jobs=${3:-$(nproc)}
here="$(cd "$(dirname "$0")" && pwd)"
work="$build/fuzz-work"
mkdir -p "$work"
targets=(numbers pm_centres gains disabled area angular phs phi_theta user_defaults windows_data field_commit
  cutoff_gain filters events lrf_files parameter_file round_trip)

run_one() {
  local t=$1
  local corpora=("$work/$t")
  mkdir -p "$work/$t" "$work/$t-artifacts"
  for d in "$here/corpus/$t" "$here/regressions/$t"; do
    [ -d "$d" ] && corpora+=("$d")
  done
  local dict=()
  case $t in parameter_file|round_trip) dict=(-dict="$here/parameter_keys.dict") ;; esac
  "$build/fuzz/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/$t-artifacts/" "${corpora[@]}" \
    >"$work/$t.log" 2>&1
  local rc=$?
  local execs
  execs=$(grep -m1 'stat::number_of_executed_units' "$work/$t.log" | awk '{print $2}')
  if [ $rc -eq 0 ]; then
    echo "fuzz_$t: ${execs:-?} executions, no finding"
  else
    echo "fuzz_$t: FINDING after ${execs:-?} executions (log $work/$t.log, input in $work/$t-artifacts/)"
    tail -40 "$work/$t.log"
  fi
  return $rc
}
export -f run_one
export build seconds here work

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
