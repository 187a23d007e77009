#!/usr/bin/env bash
# The man page formats without a warning and documents exactly the options the game takes.
#   man_page.sh PATH/TO/rotorstrike PATH/TO/rotorstrike.6
set -euo pipefail
game="$1"
page="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

groff -man -Tutf8 -ww -z "$page" 2>"$work/warnings"
if [ -s "$work/warnings" ]; then
  echo "groff warns about $page:"
  cat "$work/warnings"
  exit 1
fi

options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
"$game" --help | options >"$work/help"
groff -man -Tascii -P-cbou "$page" 2>/dev/null | options >"$work/man"
[ -s "$work/help" ] || { echo "no options in --help"; exit 1; }
if ! diff -u "$work/help" "$work/man" >"$work/diff"; then
  echo "options in --help (-) and in the man page (+) differ:"
  cat "$work/diff"
  exit 1
fi
echo "man page: $(wc -l <"$work/help") options, all documented"
