#!/bin/sh
# Render every SVG in assets/art to PNG (via svg2png) and build a labelled
# contact sheet.  Usage: scripts/svg2png/sheet.sh OUT.png [pattern] [tile]
# Needs /tmp/svg2png (see svg2png.c) and ImageMagick's montage.
set -e
out=${1:-/tmp/sheet.png}; pat=${2:-*}; tile=${3:-220}
dir=$(mktemp -d)
for f in assets/art/$pat.svg; do
  n=$(basename "$f" .svg)
  /tmp/svg2png "$f" "$dir/$n.png"
done
montage -label '%t' "$dir"/*.png -background '#6d7a80' -fill white -pointsize 13 \
  -geometry "${tile}x${tile}+6+6" -tile 6x "$out"
rm -rf "$dir"
echo "$out"
