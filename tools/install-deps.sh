#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing:
# the compiler and test framework, GNU Readline (line editing at a terminal),
# stockfish (game tests and their referee), xboard with a virtual display and
# fairymax (the engine-mode game test), groff and man (the manual page check),
# pgn-extract (a second reader of the PGN games the console saves), clang
# with its fuzzer runtime (the fuzz targets), clang-format (the format check)
# and python3 (the include-cycle check). It names the missing packages and
# says it is about to install them before it does.
#
#   tools/install-deps.sh [PACKAGE...]    (default: all of the list below)
set -euo pipefail

# Only Debian-like systems are handled; elsewhere the tests name what they miss.
command -v dpkg >/dev/null 2>&1 || exit 0

packages=(cmake make g++ python3 libgtest-dev libreadline-dev stockfish xboard xvfb xauth fairymax groff-base man-db pgn-extract clang libclang-rt-dev clang-format)
if [ $# -gt 0 ]; then packages=("$@"); fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd="sudo"
fi
echo "tools/install-deps.sh: missing Debian packages: ${missing[*]}" >&2
echo "tools/install-deps.sh: about to install them with ${sudo_cmd:+sudo }apt-get (apt-get update first)" >&2
$sudo_cmd apt-get update
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
