#!/usr/bin/env bash
# The game in a real window under Xvfb, driven with xdotool like a player: the home screen, the
# tutorial pages, onto the map. A screenshot of the window is checked at each step.
#   window_smoke.sh PATH/TO/rotorstrike
set -euo pipefail
game="$1"
work=$(mktemp -d)
cleanup() {
  [ -n "${gpid:-}" ] && kill "$gpid" 2>/dev/null || true
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=dummy

# The game's window id, once it shows (up to 10 s), or nothing.
await_window() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name Rotorstrike 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}

"$game" --data-dir "$work/data" --size 1280x720 >"$work/game.log" 2>&1 &
gpid=$!
win=$(await_window)
[ -n "$win" ] || { echo "no game window"; cat "$work/game.log"; exit 1; }

# Average colour of a box of the window: "R G B" in 0..255.
colour() {
  import -window "$win" "$work/shot.png"
  convert "$work/shot.png" -crop "$1" +repage -resize '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
expect() {  # name box test-expression-on-r-g-b: waits up to 15 s (a loaded or slow machine)
  local rgb r g b
  for _ in $(seq 30); do
    rgb=$(colour "$2")
    read -r r g b <<<"$rgb"
    if eval "$3"; then
      echo "ok $1 ($rgb)"
      return 0
    fi
    sleep 0.5
  done
  echo "FAIL $1: colour $rgb of $2 does not satisfy $3"
  cp "$work/shot.png" "/tmp/smoke-$1.png"
  exit 1
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.8; }

expect home "400x60+440+150" '[ "$r" -gt 120 ] && [ "$r" -gt "$b" ]'          # the orange logo
click 640 487                                                                  # TAP TO START
expect tutorial "500x60+390+380" '[ "$g" -gt "$b" ] && [ "$r" -lt 150 ]'      # the olive panel
for page in 1 2 3; do                                                         # three pages
  click 640 360
done
click 840 667                                                                  # SKIP on the last page
expect map "300x100+20+300" '[ "$b" -gt "$r" ]'                                # the sea of the map
kill -0 "$gpid" || { echo "the game died"; cat "$work/game.log"; exit 1; }
kill -9 "$gpid"; wait "$gpid" 2>/dev/null || true; gpid=""

# Full screen with no window manager running: the window covers the whole display.
"$game" --data-dir "$work/data2" --size 640x360 --fullscreen >"$work/game.log" 2>&1 &
gpid=$!
win=$(await_window)
[ -n "$win" ] || { echo "no full-screen window"; cat "$work/game.log"; exit 1; }
geometry=$(xdotool getwindowgeometry "$win" | tr -d ' ' | grep Geometry:)
[ "$geometry" = "Geometry:1280x720" ] || { echo "FAIL fullscreen: $geometry"; exit 1; }
expect fullscreen "400x60+440+150" '[ "$r" -gt 120 ] && [ "$r" -gt "$b" ]'    # the logo, where it belongs
echo "window smoke test passed"
