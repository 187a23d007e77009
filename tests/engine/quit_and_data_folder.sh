#!/usr/bin/env bash
# The game ended as a player or a desktop ends it: SIGTERM or SIGINT (in a window SDL turns both
# into the quit event the close button sends) end the game at the next tick, saving first, with
# exit status 0. The window's temp file is never followed. With no HOME, the data folder comes
# from the user database, never from the folder the game is started in.
#   quit_and_data_folder.sh PATH/TO/rotorstrike
set -euo pipefail
set -m  # job control: the game is started in the background, where SIGINT is otherwise ignored
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work=$(mktemp -d)
cleanup() {
  [ -n "${gpid:-}" ] && kill -KILL "$gpid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy
fail() {
  echo "FAIL: $*"
  [ -f "$work/game.log" ] && cat "$work/game.log"
  exit 1
}
waitfor() {  # file, seconds
  for _ in $(seq $(($2 * 10))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
# Sends the signal while the game still runs, then expects it gone within 20 s with status 0.
stop() {  # pid signal what
  kill -0 "$1" 2>/dev/null || fail "$3: the game ended before SIG$2 was sent"
  kill -"$2" "$1"
  local rc=0
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "$3: still running 20 s after SIG$2"
  wait "$1" || rc=$?
  gpid=""
  [ "$rc" = 0 ] || fail "$3: exit status $rc after SIG$2"
}

# ---- headless: a day of game time would take many seconds; the signal ends it at once.
for sig in TERM INT; do
  d="$work/headless-$sig"
  "$game" --headless --data-dir "$d" --max-seconds 86400 --record "$d.rec" >"$work/game.log" 2>&1 &
  gpid=$!
  waitfor "$d/prefs.txt" 30 || fail "headless: no saved progress after 30 s"
  stop "$gpid" "$sig" "headless"
  [ -s "$d.rec" ] || fail "headless SIG$sig: the recording, written on the way out, is missing"
  grep -q '^i unlockedLvl1 1$' "$d/prefs.txt" || fail "headless SIG$sig: progress not saved"
  echo "ok headless SIG$sig"
done

# ---- in a window, under our own X server
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
for sig in TERM INT; do
  d="$work/window-$sig"
  mkdir -p "$d"
  echo "victim" >"$work/victim"
  # A link where the window's temp file goes must not be written through; a folder there must
  # not stop the window from being remembered.
  if [ "$sig" = TERM ]; then
    ln -s "$work/victim" "$d/window.txt.tmp"
  else
    mkdir "$d/window.txt.tmp" && echo kept >"$d/window.txt.tmp/inside"
  fi
  "$game" --data-dir "$d" --size 1280x720 --record "$d.rec" >"$work/game.log" 2>&1 &
  gpid=$!
  waitfor "$d/prefs.txt" 60 || fail "window: no saved progress after 60 s"
  sleep 1  # into the main loop
  stop "$gpid" "$sig" "window"
  [ -s "$d.rec" ] || fail "window SIG$sig: the recording, written on the way out, is missing"
  grep -q '^width 1280$' "$d/window.txt" || fail "window SIG$sig: window.txt not written"
  [ -L "$d/window.txt" ] && fail "window SIG$sig: window.txt is a link"
  [ "$(cat "$work/victim")" = victim ] || fail "window SIG$sig: written through the temp file's link"
  [ -e "$d/window.txt.tmp" ] && fail "window SIG$sig: the temp file is left"
  if [ "$sig" = INT ]; then
    grep -qx kept "$d"/window.corrupt-*/inside || fail "window SIG$sig: the folder in the way was not kept aside"
  fi
  echo "ok window SIG$sig"
done

# ---- the default data folder, as --help names it
entry=$(getent passwd "$(id -u)" | cut -d: -f6 || true)
mkdir -p "$work/cwd"
cd "$work/cwd"
check_default() {  # want, then the environment
  local want="$1"
  shift
  local help
  help=$(env "$@" "$game" --help)
  grep -qF "(default: $want)" <<<"$help" || fail "data folder with $*: want $want, help says: $(grep -F -- --data-dir <<<"$help")"
}
check_default "/x/data/rotorstrike" XDG_DATA_HOME=/x/data HOME=/home/a
check_default "/home/a/.local/share/rotorstrike" XDG_DATA_HOME=relative HOME=/home/a
if [ -n "$entry" ] && [ "${entry#/}" != "$entry" ]; then
  check_default "$entry/.local/share/rotorstrike" -u HOME -u XDG_DATA_HOME
  check_default "$entry/.local/share/rotorstrike" HOME=relative XDG_DATA_HOME=also/relative
fi
echo "ok data folder"
echo "quit and data folder test passed"
