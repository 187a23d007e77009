#!/usr/bin/python3
"""Cuts the two faces the game draws with down to the characters it can show: printable ASCII
(every number, name and label the game composes) and whatever else its sources spell in their
strings. Two whole DejaVu faces are 1.4 MB; these are a few dozen KB.

    web/fonts.py SRC_DIR OUT.ttf IN.ttf
Needs Debian's python3-fonttools.
"""
import os
import re
import sys

from fontTools import subset


def characters(src_dir):
    chars = set(range(0x20, 0x7F))
    literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
    for root, _, files in os.walk(src_dir):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(root, name), encoding="utf-8") as f:
                for line in f:
                    for m in literal.finditer(line):
                        chars.update(ord(c) for c in m.group(1) if ord(c) > 0x7E)
    return sorted(chars)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    src_dir, out, face = sys.argv[1:]
    options = subset.Options()
    # No shaping engine in the browser build (SDL_ttf without HarfBuzz): the layout tables go,
    # the old-style kerning table it does read stays. Its FreeType has no hinting interpreter
    # (scripts/web-deps), so the hints go as well.
    options.layout_features = []
    options.legacy_kern = True
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "MATH", "FFTM"]
    options.notdef_outline = True
    options.hinting = False
    font = subset.load_font(face, options)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=characters(src_dir))
    sub.subset(font)
    subset.save_font(font, out, options)


if __name__ == "__main__":
    main()
