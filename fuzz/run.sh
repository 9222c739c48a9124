#!/usr/bin/env bash
# Runs each fuzz target for a time from its seed corpus and prints a table of
# executions per target. Fails when any target ends with a crash, a sanitizer
# report, a leak, a time-out or running out of memory.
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
status=0
summary=()
for target in "${targets[@]}"; do
  program=$build/fuzz/${target}_fuzz
  if [ ! -x "$program" ]; then
    echo "fuzz: $program missing (make fuzz-build)" >&2
    exit 2
  fi
  corpus=$work/corpus/$target
  scratch=$work/scratch/$target
  log=$work/$target.log
  mkdir -p "$corpus" "$scratch"
  # The targets write files (ini, book, logs) into their working directory
  # and under TMPDIR: both are the scratch directory.
  (cd "$scratch" && TMPDIR=$scratch \
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
    LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
      "$corpus" "$root/fuzz/corpus/$target") > "$log" 2>&1
  rc=$?
  executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  if [ $rc -eq 0 ]; then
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
