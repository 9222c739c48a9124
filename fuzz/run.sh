#!/usr/bin/env bash
# Runs each fuzz target for a time from its seed corpus and prints a table of
# executions per target. Fails when any target ends with a crash, a sanitizer
# report, a leak, a time-out or running out of memory. The targets run side
# by side, as many at once as there are processors (FUZZ_JOBS sets another
# number), each for the whole time.
#
#   fuzz/run.sh SECONDS [TARGET...]     (targets: the *_fuzz programs, without _fuzz)
#
# The corpus each run grows, the targets' scratch files and the logs stay in
# build-fuzz/fuzz-work/; a failing input is kept there as artifacts/TARGET-*.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(engine_fen engine_uci adapter_notation adapter_ini adapter_cecp book frontend_console)
fi

# Longest input tried: room for the over-long lines the line readers refuse.
max_len() {
  case "$1" in
    engine_uci|adapter_cecp|adapter_ini|frontend_console) echo 8192 ;;
    book) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

work=$build/fuzz-work
mkdir -p "$work/artifacts"
for target in "${targets[@]}"; do
  program=$build/fuzz/${target}_fuzz
  if [ ! -x "$program" ]; then
    echo "fuzz: $program missing (make fuzz-build)" >&2
    exit 2
  fi
done

# run_target TARGET: one run, its output in TARGET.log, its exit status in TARGET.status.
run_target() {
  local target=$1
  local corpus=$work/corpus/$target scratch=$work/scratch/$target
  mkdir -p "$corpus" "$scratch"
  # The targets write files (ini, book, logs) into their working directory
  # and under TMPDIR: both are the scratch directory.
  (cd "$scratch" && TMPDIR=$scratch \
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
    LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
      "$corpus" "$root/fuzz/corpus/$target") > "$work/$target.log" 2>&1
  echo $? > "$work/$target.status"
}

jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 1)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
running=0
for target in "${targets[@]}"; do
  rm -f "$work/$target.status"
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
summary=()
for target in "${targets[@]}"; do
  log=$work/$target.log
  rc=$(cat "$work/$target.status" 2>/dev/null || echo "none")
  executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  if [ "$rc" = 0 ]; then
    result=ok
  else
    result="FAILED (status $rc, log $log)"
    status=1
    echo "=== $target failed; the end of its log:" >&2
    grep -v '^#[0-9]' "$log" | tail -60 >&2
  fi
  summary+=("$(printf '%-18s %12s  %s' "$target" "${executions:-?}" "$result")")
done

printf '%-18s %12s  %s\n' target executions result
printf '%s\n' "${summary[@]}"
exit $status
