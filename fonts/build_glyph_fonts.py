#!/usr/bin/env python3
"""Builds the GUI's glyph fonts: the menu marks and the logo ("CVGlyphsEx.cvfont") and the
mouse cursors ("CVCursors.cvfont"), as TrueType outlines.

Usage: build_glyph_fonts.py OUTPUT_FOLDER

Glyphs are drawn on a 1000-unit em with the baseline at 0 and the cap line at 700; the
marks sit in the band the menus centre on their rows. Outer contours run clockwise, holes
counter-clockwise, so the fonts fill the same under both fill rules."""

import math
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ASCENT = 800
DESCENT = 200


def polygon(pen, points):
    """A closed polygon; `points` clockwise for a filled shape."""
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def circle(pen, cx, cy, r, clockwise=True):
    """A circle from eight quadratic arcs (off-curve points on the 22.5-degree tangents)."""
    n = 8
    step = 2 * math.pi / n
    sign = -1 if clockwise else 1
    k = r / math.cos(step / 2)
    on = lambda i: (round(cx + r * math.cos(sign * i * step)), round(cy + r * math.sin(sign * i * step)))
    off = lambda i: (
        round(cx + k * math.cos(sign * (i + 0.5) * step)),
        round(cy + k * math.sin(sign * (i + 0.5) * step)),
    )
    pen.moveTo(on(0))
    for i in range(n):
        pen.qCurveTo(off(i), on(i + 1))
    pen.closePath()


def rect(pen, x0, y0, x1, y1, clockwise=True):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    polygon(pen, pts if clockwise else pts[::-1])


def stroke(pen, points, width):
    """A thick polyline with mitred joins, as one clockwise polygon."""
    half = width / 2

    def normal(a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dy)
        return (-dy / length * half, dx / length * half)

    def side(pts):
        out = []
        for i, p in enumerate(pts):
            if i == 0:
                n = normal(pts[0], pts[1])
            elif i == len(pts) - 1:
                n = normal(pts[-2], pts[-1])
            else:
                # mitre: along the bisector, lengthened so both edges keep their width
                n1, n2 = normal(pts[i - 1], p), normal(p, pts[i + 1])
                mx, my = n1[0] + n2[0], n1[1] + n2[1]
                ml = math.hypot(mx, my) or 1.0
                ux, uy = mx / ml, my / ml
                cos = max((ux * n1[0] + uy * n1[1]) / half, 0.25)
                n = (ux * half / cos, uy * half / cos)
            out.append((round(p[0] + n[0]), round(p[1] + n[1])))
        return out

    left = side(points)
    right = side(points[::-1])
    polygon(pen, left + right)


def ring(pen, cx, cy, r_out, r_in):
    circle(pen, cx, cy, r_out, clockwise=True)
    circle(pen, cx, cy, r_in, clockwise=False)


def box(pen, x0, y0, x1, y1, t):
    rect(pen, x0, y0, x1, y1, clockwise=True)
    rect(pen, x0 + t, y0 + t, x1 - t, y1 - t, clockwise=False)


# --- the menu marks and the logo ------------------------------------------------------------
# Marks are centred on x = 500 and y = 350 (half the cap height).

def mark_submenu(pen):  # a: sub-menu arrow
    polygon(pen, [(380, 130), (380, 570), (640, 350)])


def mark_check(pen):  # b: check mark
    stroke(pen, [(240, 360), (420, 170), (760, 560)], 110)


def mark_box(pen):  # c: unchecked box
    box(pen, 250, 100, 750, 600, 60)


def mark_handle(pen):  # d: drag handle, two columns of three dots
    for x in (420, 580):
        for y in (190, 350, 510):
            circle(pen, x, y, 50)


def mark_checked_box(pen):  # e: box with a check
    box(pen, 250, 100, 750, 600, 60)
    stroke(pen, [(340, 360), (460, 230), (660, 470)], 80)


def mark_minus(pen):  # f
    rect(pen, 260, 310, 740, 390)


def mark_plus(pen):  # g
    polygon(pen, [(460, 110), (460, 310), (260, 310), (260, 390), (460, 390), (460, 590),
                  (540, 590), (540, 390), (740, 390), (740, 310), (540, 310), (540, 110)])


def mark_bullet(pen):  # h
    circle(pen, 500, 350, 140)


def mark_cross(pen):  # i
    stroke(pen, [(300, 150), (700, 550)], 90)
    stroke(pen, [(300, 550), (700, 150)], 90)


def mark_radio_ring(pen):  # j: radio ring
    ring(pen, 500, 350, 250, 190)


def mark_down(pen):  # k: arrow down
    polygon(pen, [(280, 480), (720, 480), (500, 220)])


def mark_radio_dot(pen):  # l: radio dot, sits inside the ring
    circle(pen, 500, 350, 120)


def logo(pen):  # U+F50C: a filter response (a resonant low pass) in a square frame
    # centred in the line box (-200..800)
    box(pen, 60, -180, 940, 780, 70)
    pts = [(170, 250), (330, 250), (430, 275), (510, 380), (580, 470), (640, 380), (700, 140),
           (760, -10), (830, -50)]
    stroke(pen, pts, 70)


GLYPH_MARKS = [mark_submenu, mark_check, mark_box, mark_handle, mark_checked_box, mark_minus,
               mark_plus, mark_bullet, mark_cross, mark_radio_ring, mark_down, mark_radio_dot]


# --- the cursors ----------------------------------------------------------------------------
# Cursors are drawn at a height of half the cursor size, so a 32-pixel cursor has a 16-pixel
# em: the outlines are laid out on that pixel grid, x to the right and y down from the top of
# the line box, and reach beyond the em where a cursor needs the room.

PX = EM / 16


def grid(points):
    return [(round(x * PX), round(ASCENT - y * PX)) for x, y in points]


def grid_rect(pen, x0, y0, x1, y1):
    polygon(pen, grid([(x0, y0), (x1, y0), (x1, y1), (x0, y1)]))


def cursor_arrow(pen):  # a: arrow, hotspot at the tip (1, 1)
    polygon(pen, grid([(1, 1), (12, 12), (7.5, 12), (10.5, 18), (8.5, 19), (5.5, 13), (1, 17)]))


def cursor_hand(pen):  # b: pointing hand, hotspot at the finger tip (7, 1)
    grid_rect(pen, 6, 1, 8, 10)
    grid_rect(pen, 8, 6, 10, 10)
    grid_rect(pen, 10, 7, 12, 10)
    grid_rect(pen, 12, 8, 14, 11)
    polygon(pen, grid([(4, 9), (6, 9), (6, 10), (14, 10), (14, 15), (12, 19), (6, 19), (3, 12)]))


def cursor_cross(pen):  # c: crosshair, hotspot at the centre (10, 10)
    grid_rect(pen, 9.5, 1, 10.5, 8)
    grid_rect(pen, 9.5, 12, 10.5, 19)
    grid_rect(pen, 1, 9.5, 8, 10.5)
    grid_rect(pen, 12, 9.5, 19, 10.5)


def cursor_move(pen):  # d: four-way move, hotspot (10, 10)
    grid_rect(pen, 9.5, 3, 10.5, 17)
    grid_rect(pen, 3, 9.5, 17, 10.5)
    polygon(pen, grid([(10, 0.5), (13, 4), (7, 4)]))
    polygon(pen, grid([(10, 19.5), (7, 16), (13, 16)]))
    polygon(pen, grid([(0.5, 10), (4, 7), (4, 13)]))
    polygon(pen, grid([(19.5, 10), (16, 13), (16, 7)]))


def cursor_size_we(pen):  # e: horizontal resize, hotspot (10, 10)
    grid_rect(pen, 3, 9.5, 17, 10.5)
    polygon(pen, grid([(0.5, 10), (4, 6.5), (4, 13.5)]))
    polygon(pen, grid([(19.5, 10), (16, 13.5), (16, 6.5)]))


def cursor_size_ns(pen):  # f: vertical resize, hotspot (10, 10)
    grid_rect(pen, 9.5, 3, 10.5, 17)
    polygon(pen, grid([(10, 0.5), (13.5, 4), (6.5, 4)]))
    polygon(pen, grid([(10, 19.5), (6.5, 16), (13.5, 16)]))


CURSORS = [cursor_arrow, cursor_hand, cursor_cross, cursor_move, cursor_size_we, cursor_size_ns]


def build(path, family, glyphs):
    """glyphs: list of (code point, name, draw function)."""
    names = [".notdef", "space"] + [name for _, name, _ in glyphs]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {0x20: "space"}
    cmap.update({code: name for code, name, _ in glyphs})
    fb.setupCharacterMap(cmap)
    outlines = {}
    pen = TTGlyphPen(None)
    rect(pen, 100, 0, 500, 700)
    rect(pen, 160, 60, 440, 640, clockwise=False)
    outlines[".notdef"] = pen.glyph()
    outlines["space"] = TTGlyphPen(None).glyph()
    for _, name, draw in glyphs:
        pen = TTGlyphPen(None)
        draw(pen)
        outlines[name] = pen.glyph()
    fb.setupGlyf(outlines)
    metrics = {}
    for name in names:
        g = outlines[name]
        g.recalcBounds(fb.font["glyf"])
        metrics[name] = (600 if name == ".notdef" else 300 if name == "space" else EM,
                         getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, sxHeight=500, sCapHeight=700,
                achVendID="TNDM")
    fb.setupPost()
    fb.save(str(path))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    marks = [(0x61 + i, "mark%02d" % i, draw) for i, draw in enumerate(GLYPH_MARKS)]
    marks.append((0xF50C, "logo", logo))
    build(out / "CVGlyphsEx.cvfont", "CV Glyphs Ex", marks)
    cursors = [(0x61 + i, "cursor%02d" % i, draw) for i, draw in enumerate(CURSORS)]
    build(out / "CVCursors.cvfont", "CV Cursors", cursors)


if __name__ == "__main__":
    main()
