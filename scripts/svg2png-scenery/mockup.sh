#!/bin/sh
# Rasterise one look and compose a 1920x1080 preview plus seam checks in /tmp.
# usage: mockup.sh look [artdir] [svg2png]
L=$1; A=${2:-assets/art}; R=${3:-/tmp/svg2png2}; T=/tmp/scenery_$L
mkdir -p $T
$R $A/sky_$L.svg $T/sky.png 1920 1080 &&
$R $A/far_$L.svg $T/far.png 1600 700 &&
$R $A/near_$L.svg $T/near.png 1600 600 &&
$R $A/ground_$L.svg $T/ground.png 1024 256 &&
$R $A/fore_$L.svg $T/fore.png 1024 220 || exit 1
convert $T/sky.png \
  $T/far.png -geometry -700+20 -composite $T/far.png -geometry +900+20 -composite \
  $T/near.png -geometry -500+300 -composite $T/near.png -geometry +1100+300 -composite \
  $T/ground.png -geometry -300+824 -composite $T/ground.png -geometry +724+824 -composite $T/ground.png -geometry +1748+824 -composite \
  $T/fore.png -geometry -200+860 -composite $T/fore.png -geometry +824+860 -composite $T/fore.png -geometry +1848+860 -composite \
  /tmp/mockup_$L.png
# seam checks: two copies side by side on a grey checker
for p in far near ground fore; do
  convert $T/$p.png $T/$p.png +append -background '#808080' -flatten $T/seam_$p.png
done
echo /tmp/mockup_$L.png
