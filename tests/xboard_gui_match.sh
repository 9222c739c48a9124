#!/usr/bin/env bash
# Plays a match in the xboard graphical interface, on a virtual X display,
# between quarnchess in engine mode (first engine) and fairymax (second).
#
#   xboard_gui_match.sh QUARNCHESS WORKDIR [GAMES [TIME_CONTROL [INCREMENT [XBOARD_OPTION...]]]]
#
# Defaults: 2 games, 0:10 per game, 0.1 s increment; further xboard options
# (e.g. -mps 20 for a repeating control, -st 1 for a fixed time a move) come
# after the others and take precedence. Meant for short controls: xboard is
# ended when the match takes over three minutes a game. Everything is written in
# WORKDIR: games.pgn (xboard's record of the match), xboard.debug (the whole
# conversation with both engines), xboard.out (xboard's own messages, which
# end with the final score). The exit status is xboard's, or 127 when a tool
# is missing, with the package that provides it named on standard error.
set -u

if [ "${1:-}" = "--peer" ]; then
  # fairymax 5.0b may crash on any command it does not know: xboard tells
  # its engines "computer" when both players are programs, and fairymax
  # knows "result" only in some states. Neither carries anything fairymax
  # needs (xboard sends "force" after "result"), so both are dropped.
  # fairymax itself takes the place of this script, so that xboard sees its
  # end at once should it still crash; the filter keeps none of xboard's
  # output pipe open.
  shift
  exec "$@" < <(while IFS= read -r line; do
                  case $line in
                    computer | result | "result "*) ;;
                    *) printf '%s\n' "$line" ;;
                  esac
                done 2>/dev/null)
fi

if [ $# -lt 2 ]; then
  echo "usage: $0 QUARNCHESS WORKDIR [GAMES [TIME_CONTROL [INCREMENT [XBOARD_OPTION...]]]]" >&2
  exit 2
fi
quarnchess=$1
workdir=$2
games=${3:-2}
time_control=${4:-0:10}
increment=${5:-0.1}
extra=("${@:6}")

# Debian puts games in /usr/games, which is not always on PATH.
PATH=$PATH:/usr/games

missing=0
need() { # program package
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "xboard_gui_match: '$1' not found: install the Debian package '$2'" \
         "(apt-get install --no-install-recommends xboard xvfb xauth fairymax)" >&2
    missing=1
  fi
}
need xboard xboard
need xvfb-run xvfb
need Xvfb xvfb
need xauth xauth
need fairymax fairymax
[ $missing -eq 0 ] || exit 127
if [ ! -x "$quarnchess" ]; then
  echo "xboard_gui_match: no program at $quarnchess" >&2
  exit 2
fi

mkdir -p "$workdir" || exit 2
workdir=$(cd "$workdir" && pwd)
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
fairymax=$(command -v fairymax)

# The program's defaults, found in its working directory; its diagnostics on
# standard error reach xboard as engine output, and xboard takes a line
# containing "No such file" for a failed engine start.
printf '[Engine]\n' > "$workdir/viduruveda.ini"
export DIDEVIDADI_RIRERADIDO=$workdir
# xboard reads and may write settings under HOME; keep the user's out of it.
export HOME=$workdir

# A game may take the whole clock of both sides plus the increments of a
# long game; past that xboard is taken to hang and is ended, so that the X
# server started for it is always stopped by xvfb-run.
limit=$((games * 180 + 60))

cd "$workdir" || exit 2
xvfb-run -a timeout -k 10 "$limit" xboard \
  -fcp "$quarnchess -x" -fd "$workdir" \
  -scp "$BASH $self --peer $fairymax" -sd "$workdir" \
  -matchGames "$games" -matchPause 1000 \
  -timeControl "$time_control" -timeIncrement "$increment" \
  -xponder -autoCallFlag true -testClaims true \
  -saveGameFile "$workdir/games.pgn" -autoSaveGames false \
  -popupExitMessage false -popupMoveErrors false \
  -saveSettingsOnExit false -soundProgram "" -animateMoving false \
  -debugMode true -nameOfDebugFile "$workdir/xboard.debug" "${extra[@]}" \
  > "$workdir/xboard.out" 2>&1
status=$?
cat "$workdir/xboard.out"
exit $status
