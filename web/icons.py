#!/usr/bin/python3
"""Draws the installed game's icons from its own art: the helicopter of assets/art on the sky
of the loading screen, composed as one SVG and rasterised by the same nanosvg the game uses
(scripts/svg2png), at every size the browsers ask for. Nothing of it is committed.

    web/icons.py ART_DIR SVG2PNG OUT_DIR
"""
import os
import re
import subprocess
import sys

# The helicopter as the hangar dresses it first, in its draw order (see assets/art/MANIFEST.md).
LAYERS = ["heli_body", "heli_frame1", "gun_side_normal", "gun_main", "heli_rotor"]
ART_W, ART_H = 260, 120

# name, pixel size, shape. "rounded": a tile of its own with round corners (favicon, the
# launcher's plain icon); "full": edge to edge, the system cuts its own shape (maskable icons
# keep the art inside the middle 80% circle; Apple rounds its touch icon itself).
ICONS = [
    ("favicon-32", 32, "rounded"),
    ("icon-192", 192, "rounded"),
    ("icon-512", 512, "rounded"),
    ("maskable-192", 192, "full"),
    ("maskable-512", 512, "full"),
    ("apple-touch-icon", 180, "full"),
]


def layer(art_dir, name):
    """The inside of one art file, its ids made its own so that layers cannot clash."""
    with open(os.path.join(art_dir, name + ".svg"), encoding="utf-8") as f:
        text = f.read()
    body = re.sub(r"^.*?<svg[^>]*>", "", text, count=1, flags=re.S)
    body = re.sub(r"</svg>\s*$", "", body)
    prefix = name + "-"
    body = re.sub(r'\bid="([^"]+)"', lambda m: 'id="%s%s"' % (prefix, m.group(1)), body)
    body = re.sub(r"url\(#([^)]+)\)", lambda m: "url(#%s%s)" % (prefix, m.group(1)), body)
    return body


def compose(art_dir, shape):
    size = 512.0
    # The art's share of the tile's width: maskable icons lose their corners to the system's mask.
    share = 0.84 if shape == "rounded" else 0.70
    scale = size * share / ART_W
    x = (size - ART_W * scale) / 2
    y = (size - ART_H * scale) / 2 + size * 0.03
    radius = size * 0.22 if shape == "rounded" else 0
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">',
        '<defs><linearGradient id="icon-sky" x1="0%" y1="0%" x2="0%" y2="100%">'
        '<stop offset="0" stop-color="#3f8fc0"/><stop offset="0.62" stop-color="#1d5478"/>'
        '<stop offset="1" stop-color="#0b1e2b"/></linearGradient></defs>',
        '<rect x="0" y="0" width="512" height="512" rx="%g" ry="%g" fill="url(#icon-sky)"/>' % (radius, radius),
        # A low sun behind the helicopter, as on the home screen.
        '<circle cx="%g" cy="%g" r="%g" fill="#f5c542" opacity="0.9"/>' % (size * 0.70, size * 0.34, size * 0.13),
        '<g transform="translate(%g %g) scale(%g)">' % (x, y, scale),
    ]
    parts += [layer(art_dir, n) for n in LAYERS]
    parts += ["</g>", "</svg>"]
    return "\n".join(parts)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    art_dir, svg2png, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    for name, px, shape in ICONS:
        svg = os.path.join(out, name + ".svg")
        with open(svg, "w", encoding="utf-8") as f:
            f.write(compose(art_dir, shape))
        subprocess.run([svg2png, svg, os.path.join(out, name + ".png"), str(px), str(px)], check=True)
        os.remove(svg)


if __name__ == "__main__":
    main()
