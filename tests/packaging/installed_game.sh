#!/usr/bin/env bash
# The game as a player gets it: installed with `cmake --install` into a staging root (DESTDIR),
# the whole tree then moved elsewhere, and run from a folder outside the source tree. It must
# find its own art, sound recipes and fonts, and a game without its data must say so.
#   installed_game.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build="$1"
version="$2"
appid="$3"
src="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
fail() {
  echo "FAIL: $*"
  exit 1
}

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/install.log"
usr="$work/stage/usr"

# ---- what the install holds
for f in games/rotorstrike share/applications/rotorstrike.desktop "share/metainfo/$appid.metainfo.xml" \
  share/icons/hicolor/scalable/apps/rotorstrike.svg share/man/man6/rotorstrike.6.gz; do
  [ -f "$usr/$f" ] || fail "not installed: $f"
done
for s in 16 22 24 32 48 64 128 256 512; do
  png="$usr/share/icons/hicolor/${s}x${s}/apps/rotorstrike.png"
  [ -f "$png" ] || fail "no ${s} px icon"
  [ "$(identify -format '%wx%h' "$png")" = "${s}x${s}" ] || fail "the ${s} px icon is $(identify -format '%wx%h' "$png")"
done
# Every picture and recipe the game may load, and none of the notes beside them.
for d in art sound; do
  diff <(cd "$src/assets/$d" && ls -- *.svg *.txt 2>/dev/null | sort) \
    <(cd "$usr/share/rotorstrike/$d" && ls | sort) >"$work/diff" || {
    cat "$work/diff"
    fail "share/rotorstrike/$d differs from assets/$d"
  }
done
# The menu entry starts the installed game by its name and shows the installed icon, and the
# AppStream file names the entry that is there.
desktop="$usr/share/applications/rotorstrike.desktop"
desktop-file-validate "$desktop" || fail "the installed menu entry is not valid"
grep -qx 'Exec=rotorstrike' "$desktop" || fail "Exec is not the installed game: $(grep ^Exec "$desktop")"
grep -qx 'Icon=rotorstrike' "$desktop" || fail "Icon is not the installed icon: $(grep ^Icon "$desktop")"
grep -q '<launchable type="desktop-id">rotorstrike.desktop</launchable>' "$usr/share/metainfo/$appid.metainfo.xml" ||
  fail "the AppStream file does not name rotorstrike.desktop"
zcat "$usr/share/man/man6/rotorstrike.6.gz" | grep -q "Rotorstrike $version" || fail "the man page is not of $version"

# ---- moved: a relocated install keeps working, from any folder
mkdir -p "$work/elsewhere" "$work/run"
mv "$usr" "$work/elsewhere/prefix"
prefix="$work/elsewhere/prefix"
game="$prefix/games/rotorstrike"
cd "$work/run"

[ "$("$game" --version)" = "rotorstrike $version" ] || fail "--version says '$("$game" --version)'"

"$game" --headless --autoplay --mission 1 --data-dir "$work/data" --report "$work/report.json" 2>"$work/err" ||
  fail "the installed game failed the mission: $(cat "$work/err")"
grep -q '"mission":1,"result":"\(victory\|failed\)"' "$work/report.json" || fail "no mission report: $(cat "$work/report.json")"
[ -f "$work/data/prefs.txt" ] || fail "no saved progress in --data-dir"

# The sound recipes, through the synthesiser.
mkdir "$work/wav"
"$game" --dump-sounds "$work/wav" >"$work/sounds" 2>"$work/err" || fail "no sounds: $(cat "$work/err")"
[ "$(find "$work/wav" -name '*.wav' -size +1k | wc -l)" -eq "$(wc -l <"$work/sounds")" ] || fail "some sounds are empty"

# The art and the fonts, drawn offscreen: the home screen in many colours, with no word from the game of a
# missing picture or face (the game draws on without them, and says so).
"$game" --screenshot "$work/home.png" --at 1 --size 960x540 --data-dir "$work/data-shot" 2>"$work/err" ||
  fail "no screenshot: $(cat "$work/err")"
if grep -E "^(rotorstrike|error):" "$work/err"; then fail "the installed game lacks some of its art or faces"; fi
[ "$(identify -format '%k' "$work/home.png")" -gt 2000 ] || fail "the home screen is nearly blank"

# ---- without its data the game says where it looked; --assets still names another folder
mkdir "$work/lonely"
cp "$game" "$work/lonely/rotorstrike"
if "$work/lonely/rotorstrike" --headless --mission 1 --max-seconds 1 --data-dir "$work/data-lonely" 2>"$work/err"; then
  fail "a game without its data ran"
fi
grep -q -- "--assets" "$work/err" || fail "no word on --assets: $(cat "$work/err")"
"$work/lonely/rotorstrike" --assets "$prefix/share/rotorstrike" --headless --mission 1 --max-seconds 5 \
  --data-dir "$work/data-lonely" 2>"$work/err" || fail "--assets did not help: $(cat "$work/err")"

echo "installed game: found its data from $prefix, flew mission 1, rendered $(wc -l <"$work/sounds") sounds"
