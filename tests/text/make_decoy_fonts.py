#!/usr/bin/env python3
"""Builds the decoy faces of the font lookup's tests: faces that a machine's other fonts could
bring along and that must not change which file stands in for a Windows face.

Usage: make_decoy_fonts.py OUTPUT_FOLDER

Every decoy's letters are plain boxes, so that text drawn with one by mistake is easy to tell
apart. The faces are built as the glyph fonts are (fonts/build_glyph_fonts.py)."""

import sys
from pathlib import Path

# The source tree stays as it is: no byte code written beside the imported script.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "fonts"))
from build_glyph_fonts import build, rect  # noqa: E402

# (file name, family): faces named like the Windows faces the GUI asks for, and a file named
# like a stand-in that holds another face.
DECOYS = [
    ("LucidaConsoleDecoy.ttf", "Lucida Console"),
    ("SegoeUIDecoy.ttf", "Segoe UI"),
    ("ArialDecoy.ttf", "Arial"),
    ("DejaVuSansMono.ttf", "Decoy Mono"),
]


def box(pen):
    rect(pen, 60, 0, 540, 700)
    rect(pen, 120, 60, 480, 640, clockwise=False)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    letters = [(code, "g%02X" % code, box) for code in range(0x21, 0x7F)]
    for name, family in DECOYS:
        build(out / name, family, letters)


if __name__ == "__main__":
    main()
