#!/usr/bin/env bash
# Whole sessions of the AddressSanitizer build (make check-sanitize builds it
# in build-sanitize/) in all three modes, each ended the way the program ends
# ("quit", end of input), with LeakSanitizer run at that end by
# exit_leak_check.c. Fails when any session leaks or does not run the check.
#
#   fuzz/leak_sessions.sh [PROGRAM]      (default build-sanitize/quarnchess)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build-sanitize/quarnchess}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -shared -fPIC -o "$work/exit_leak_check.so" "$root/fuzz/exit_leak_check.c" -ldl || exit 2
cp "$root/data/viduruveda.ini" "$work/"
cd "$work"
# The data directory (the books) the program's own build tree made.
export DIDEVIDADI_RIRERADIDO=$(dirname "$program")/data

status=0
# session NAME SECONDS_TO_KEEP_INPUT_OPEN ARGS... < input
session() {
  local name=$1 hold=$2
  shift 2
  (cat; sleep "$hold") | env LD_PRELOAD="$work/exit_leak_check.so" \
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 "$program" "$@" > /dev/null 2> "$work/err.txt"
  local rc=$?
  if [ $rc -ne 0 ] || ! grep -q "exit leak check: no leaks" "$work/err.txt"; then
    echo "leak check: $name: FAILED (status $rc)"; cat "$work/err.txt"; status=1
  else
    echo "leak check: $name: no leaks"
  fi
}

printf 'uci\nisready\nposition startpos moves e2e4\ngo depth 6\nsetoption name Hash value 8\nsetoption name BookFile value book_small.bin\nisready\nposition fen 8/8/8/8/8/3k4/8/3K3R w - - 0 1\ngo wtime 500 btime 500\nquit\n' \
  | session "uci, quit" 3 -u
printf 'uci\nisready\nposition startpos\ngo depth 5\n' | session "uci, end of input" 3 -u
printf 'xboard\nprotover 2\nnew\nlevel 0 1 0\npost\nusermove e2e4\nping 1\nnew\nforce\nusermove d2d4\nusermove d7d5\ngo\nsetboard 8/8/8/8/8/3k4/8/3K3R w - - 0 1\ngo\nundo\nremove\nresult 1-0 {x}\nquit\n' \
  | session "engine mode, quit" 4 -x
printf 'new\ne4\nd4\nundo\nsetboard 8/8/8/8/8/3k4/8/3K3R w - - 0 1\nRh2\nshow board\nforce\nnew\nquit\n' | session "console, quit" 6
printf 'e4\n' | session "console, end of input" 5
exit $status
