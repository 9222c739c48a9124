#!/usr/bin/env bash
# Checks the manual page PAGE (the one the build makes from doc/quarnchess.6.in)
# against the source tree SOURCE_DIR.
#
#   man_page_check.sh render SOURCE_DIR PAGE   it formats without a single warning
#   man_page_check.sh covers SOURCE_DIR PAGE   it names every long option of the
#                                              program, every console command and,
#                                              in ENGINE OPTIONS, every engine option
#
# Exit status 0 when the check holds, 1 when it fails, 77 (skipped) for
# "render" when groff is not installed.
set -u
mode=${1:-}
source_dir=${2:-}
page=${3:-}
[ -r "$page" ] || { echo "cannot read $page" >&2; exit 1; }

case $mode in
  render)
    if ! command -v groff >/dev/null 2>&1; then
      echo "groff is not installed (Debian package groff-base): the manual page was not rendered"
      exit 77
    fi
    status=0
    warnings=$(groff -man -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
      printf 'groff -man -ww -z:\n%s\n' "$warnings"
      status=1
    fi
    # man also runs the page through its preprocessors at a set width.
    if command -v man >/dev/null 2>&1; then
      warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
      if [ -n "$warnings" ]; then
        printf 'man --warnings -l:\n%s\n' "$warnings"
        status=1
      fi
    fi
    exit $status
    ;;
  covers)
    status=0
    # Long options, from the option table of the program's entry.
    options=$(grep -oE '^\s*\{"[a-z]+", (no|required)_argument' "$source_dir/main/entry.cpp" |
              sed -E 's/^\s*\{"([a-z]+)".*/\1/')
    [ -n "$options" ] || { echo "no long options found in main/entry.cpp"; exit 1; }
    for option in $options; do
      grep -qF -- "\\-\\-$option" "$page" || { echo "option --$option is not described"; status=1; }
    done
    # Command words, from the front end's command table; each must appear
    # as a bold word of some macro line.
    words=$(sed -n '/COMMAND_TABLE\[\] = {/,/^};/p' "$source_dir/frontend/commands.cpp" |
            grep -oE '^\s*\{"[^"]+",' | sed -E 's/^\s*\{"([^"]+)",/\1/')
    [ -n "$words" ] || { echo "no commands found in frontend/commands.cpp"; exit 1; }
    for word in $words; do
      pattern=$(printf '%s' "$word" | sed 's/[][\.*^$?+(){}|/]/\\&/g')
      grep -qE "^\.(B|BR|BI|RB|IB)( |.* |.*\")$pattern([ \"]|$)" "$page" ||
        { echo "command $word is not described"; status=1; }
    done
    # Engine options, from the rows of the engine's option table; each must
    # appear as a bold word of a macro line of the section ENGINE OPTIONS.
    section=$(sed -n '/^\.SH "\{0,1\}ENGINE OPTIONS"\{0,1\}$/,/^\.SH /p' "$page")
    [ -n "$section" ] || { echo "the page has no section ENGINE OPTIONS"; exit 1; }
    names=$(grep -oE '\(OPTION_[A-Z0-9_]+, "[^"]+"' "$source_dir/engine/option_rows.cpp" |
            sed -E 's/^\(OPTION_[A-Z0-9_]+, "([^"]+)"/\1/')
    [ -n "$names" ] || { echo "no option rows found in engine/option_rows.cpp"; exit 1; }
    while IFS= read -r name; do
      pattern=$(printf '%s' "$name" | sed 's/[][\.*^$?+(){}|/]/\\&/g')
      grep -qE "^\.(B|BR|BI|RB|IB)( |.* |.*\")$pattern([ \"]|$)" <<<"$section" ||
        { echo "engine option $name is not described in ENGINE OPTIONS"; status=1; }
    done <<<"$names"
    exit $status
    ;;
  *)
    echo "usage: $0 render|covers SOURCE_DIR PAGE" >&2
    exit 2
    ;;
esac
