#!/usr/bin/env python3
"""Builds the decoy faces of the font lookup's tests: faces that a machine's other fonts could
bring along and that must not change which file stands in for a Windows face.

Usage: make_decoy_fonts.py OUTPUT_FOLDER

Every decoy is a monospaced face whose letters are plain boxes, so that text drawn with one
by mistake is easy to tell apart."""

import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ADVANCE = 600

# (file name, family): a face named like the Windows faces the GUI asks for, and a file named
# like a stand-in that holds another face.
DECOYS = [
    ("LucidaConsoleDecoy.ttf", "Lucida Console"),
    ("SegoeUIDecoy.ttf", "Segoe UI"),
    ("ArialDecoy.ttf", "Arial"),
    ("DejaVuSansMono.ttf", "Decoy Mono"),
]


def box_glyph():
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1, clockwise in ((60, 0, 540, 700, True), (120, 60, 480, 640, False)):
        pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
        pts = pts if clockwise else pts[::-1]
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build(path, family):
    codes = list(range(0x21, 0x7F))
    names = [".notdef", "space"] + ["g%02X" % c for c in codes]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {0x20: "space"}
    cmap.update({c: "g%02X" % c for c in codes})
    fb.setupCharacterMap(cmap)
    outlines = {name: box_glyph() for name in names}
    outlines["space"] = TTGlyphPen(None).glyph()
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics({name: (ADVANCE, 0 if name == "space" else 60) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    # PANOSE proportion 9 and the fixed-pitch flag: fontconfig counts the face as monospaced.
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800,
                usWinDescent=200, sxHeight=500, sCapHeight=700, achVendID="TNDM")
    fb.font["OS/2"].panose["bFamilyType"] = 2
    fb.font["OS/2"].panose["bProportion"] = 9
    fb.setupPost(isFixedPitch=1)
    fb.save(str(path))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, family in DECOYS:
        build(out / name, family)


if __name__ == "__main__":
    main()
