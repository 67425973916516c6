#!/usr/bin/env python3
"""Draws the game's sprite pictures into content/sprites/ (PNG): the fighters, heroes, boxes,
bullets and effects (64x64 or smaller, transparent ground), the arena's floor tiles and walls, and
the pictures of the menus' backgrounds, panels and buttons.

Standard library only. Every picture is built from signed-distance shapes (negative inside),
filled flat with anti-aliased edges: pixels well inside or outside a shape are decided from the
distance at their centre, pixels near an edge are supersampled; the large ground pictures are
mostly whole-pixel rectangles. The output is the same on every run, so the files only change when
this script does (or the hero templates' muzzles do). Where each picture is used, and at what size,
is set in content/templates and content/scenes.

Usage:
  tools/make_sprites.py                 write every picture into content/sprites/
  tools/make_sprites.py --sheet F.png   also write a contact sheet (native size and game sizes)
  tools/make_sprites.py --only NAME...  write only these pictures
  tools/make_sprites.py --check         list sprite names used in content that have no picture
"""

import argparse
from array import array
import glob
import json
import math
import os
import struct
import sys
import zlib

SIZE = 64
EDGE_SAMPLES = 6  # per axis, for pixels that an edge crosses
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")
BUILT_IN_SHAPES = {"", "square", "circle", "triangle", "ring"}

# Hero pictures cover this many world units (the templates' sprite size of the smaller heroes), so a
# barrel is drawn beside the muzzle it stands for; MUZZLE_PULL below 1 would pull the outer barrels
# of a wide fan in towards the middle.
HERO_UNITS = 2.1
MUZZLE_PULL = 1.0


# ---------------------------------------------------------------- colours

def rgb(hex_text):
    h = hex_text.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def lighter(c, t=0.35):
    return mix(c, (255, 255, 255), t)


def darker(c, t=0.3):
    return mix(c, (0, 0, 0), t)


INK = rgb("#181a26")  # outlines: one near-black for every picture keeps them a family
WHITE = (255, 255, 255)
STEEL = rgb("#aeb8c8")  # gun metal light enough to read against the arena's dark ground

# Ammunition lights: the muzzle tips glow in the colour of the bullet they fire.
AMMO_LIGHT = {
    "Amm/Needle": rgb("#a6ff9a"),
    "Amm/Rifle": rgb("#ffe66a"),
    "Amm/Bolt": rgb("#8fe3ff"),
    "Amm/Pellet": rgb("#ffa25a"),
    "Amm/Slug": rgb("#ffffff"),
    "Amm/Shell": rgb("#c9ccd4"),
    "Amm/Flare": rgb("#ffcf3a"),
    "Amm/Star": rgb("#f3c2ff"),
}


# ---------------------------------------------------------------- shapes

class Shape:
    """A region given by a 1-Lipschitz signed distance (pixels, negative inside) and a bounding box
    (x0, y0, x1, y1) that holds every point with distance <= 0. Lipschitz bounds are what let a pixel
    whose centre is more than half a diagonal from the edge be filled without sampling."""

    def __init__(self, sdf, box):
        self.sdf = sdf
        self.box = box

    def grow(self, r):
        f = self.sdf
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: f(x, y) - r, (x0 - r, y0 - r, x1 + r, y1 + r))

    def moved(self, dx, dy):
        f = self.sdf
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: f(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))

    def __or__(self, other):
        f, g = self.sdf, other.sdf
        a, b = self.box, other.box
        return Shape(lambda x, y: min(f(x, y), g(x, y)),
                     (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])))

    def __and__(self, other):
        f, g = self.sdf, other.sdf
        a, b = self.box, other.box
        return Shape(lambda x, y: max(f(x, y), g(x, y)),
                     (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])))

    def __sub__(self, other):
        f, g = self.sdf, other.sdf
        return Shape(lambda x, y: max(f(x, y), -g(x, y)), self.box)


def union(*shapes):
    out = shapes[0]
    for s in shapes[1:]:
        out = out | s
    return out


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ellipse(cx, cy, rx, ry):
    k = min(rx, ry)  # keeps the distance a lower bound
    return Shape(lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * k,
                 (cx - rx, cy - ry, cx + rx, cy + ry))


def box(cx, cy, hw, hh, angle=0.0, radius=0.0):
    """A rectangle of half sizes hw, hh centred on (cx, cy), turned by angle (radians, towards +y),
    with rounded corners."""
    c, s = math.cos(angle), math.sin(angle)
    ex, ey = hw - radius, hh - radius

    def f(x, y):
        px, py = x - cx, y - cy
        u, v = abs(px * c + py * s) - ex, abs(-px * s + py * c) - ey
        outside = math.hypot(max(u, 0.0), max(v, 0.0))
        return outside + min(max(u, v), 0.0) - radius

    if angle == 0.0:
        return Shape(f, (cx - hw, cy - hh, cx + hw, cy + hh))
    reach = math.hypot(hw, hh)
    return Shape(f, (cx - reach, cy - reach, cx + reach, cy + reach))


def rect(x0, y0, x1, y1, radius=0.0):
    return box((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 0.0, radius)


def bar(x0, y0, x1, y1, thickness, radius=0.0):
    """A straight bar from one point to another, square-ended."""
    length = math.hypot(x1 - x0, y1 - y0)
    return box((x0 + x1) / 2, (y0 + y1) / 2, length / 2, thickness / 2, math.atan2(y1 - y0, x1 - x0), radius)


def capsule(x0, y0, x1, y1, r):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9

    def f(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        return math.hypot(x - x0 - dx * t, y - y0 - dy * t) - r

    return Shape(f, (min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r))


def polygon(points):
    """Any simple polygon; exact distance."""
    pts = [(float(x), float(y)) for x, y in points]
    n = len(pts)

    def f(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i - 1]
            bx, by = pts[i]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / ((ex * ex + ey * ey) or 1e-9)))
            qx, qy = wx - ex * t, wy - ey * t
            d = min(d, qx * qx + qy * qy)
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        d = math.sqrt(d)
        return -d if inside else d

    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return Shape(f, (min(xs), min(ys), max(xs), max(ys)))


def regular(cx, cy, r, sides, turn=0.0):
    return polygon([(cx + r * math.cos(turn + 2 * math.pi * i / sides),
                     cy + r * math.sin(turn + 2 * math.pi * i / sides)) for i in range(sides)])


def star(cx, cy, r_out, r_in, points, turn=0.0):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = turn + math.pi * i / points
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


def ring(cx, cy, r_out, r_in):
    return circle(cx, cy, r_out) - circle(cx, cy, r_in)


# ---------------------------------------------------------------- canvas

class Canvas:
    """Premultiplied float RGBA in one flat array, painted back to front with "over"."""

    def __init__(self, w=SIZE, h=SIZE):
        self.w, self.h = w, h
        self.px = array("d", bytes(8 * 4 * w * h))

    def fill(self, shape, color, alpha=1.0):
        if shape is None:
            return
        f = shape.sdf
        x0, y0, x1, y1 = shape.box
        ix0, iy0 = max(0, math.floor(x0) - 1), max(0, math.floor(y0) - 1)
        ix1, iy1 = min(self.w, math.ceil(x1) + 1), min(self.h, math.ceil(y1) + 1)
        # `color` is one colour, or a function of the pixel row giving each row's colour
        row_color = color if callable(color) else None
        if not row_color:
            r, g, b = (v / 255.0 for v in color)
        n = EDGE_SAMPLES
        offsets = [(i + 0.5) / n for i in range(n)]
        for py in range(iy0, iy1):
            row = py * self.w
            if row_color:
                r, g, b = (v / 255.0 for v in row_color(py))
            for x in range(ix0, ix1):
                d = f(x + 0.5, py + 0.5)
                if d >= 0.75:
                    continue
                if d <= -0.75:
                    cover = 1.0
                else:
                    hits = 0
                    for oy in offsets:
                        for ox in offsets:
                            if f(x + ox, py + oy) <= 0:
                                hits += 1
                    if not hits:
                        continue
                    cover = hits / (n * n)
                self._over((row + x) * 4, r, g, b, alpha * cover)

    def _over(self, i, r, g, b, a):
        px = self.px
        k = 1.0 - a
        px[i] = r * a + px[i] * k
        px[i + 1] = g * a + px[i + 1] * k
        px[i + 2] = b * a + px[i + 2] * k
        px[i + 3] = a + px[i + 3] * k

    def rect(self, x0, y0, x1, y1, color, alpha=1.0):
        """Whole pixels [x0, x1) x [y0, y1), clipped; fast for the large tiled pictures."""
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(self.w, x1), min(self.h, y1)
        if x0 >= x1 or y0 >= y1:
            return
        r, g, b = (v / 255.0 for v in color)
        if alpha >= 1.0:
            run = array("d", [r, g, b, 1.0]) * (x1 - x0)
            for y in range(y0, y1):
                i = (y * self.w + x0) * 4
                self.px[i:i + 4 * (x1 - x0)] = run
            return
        for y in range(y0, y1):
            for x in range(x0, x1):
                self._over((y * self.w + x) * 4, r, g, b, alpha)

    def dot(self, x, y, color, alpha=1.0):
        if 0 <= x < self.w and 0 <= y < self.h:
            self._over((y * self.w + x) * 4, *(v / 255.0 for v in color), alpha)

    def rgba8(self):
        out = bytearray()
        px = self.px
        for i in range(0, len(px), 4):
            r, g, b, a = px[i], px[i + 1], px[i + 2], px[i + 3]
            a8 = round(a * 255)
            if a8 <= 0:
                out += b"\0\0\0\0"
                continue
            out += bytes((min(255, round(r / a * 255)), min(255, round(g / a * 255)),
                          min(255, round(b / a * 255)), a8))
        return bytes(out)


# ---------------------------------------------------------------- PNG

def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(raw, w, h, bpp, kind):
    stride = w * bpp
    out = bytearray()
    prev = bytes(stride)
    for y in range(h):
        line = raw[y * stride:(y + 1) * stride]
        f = kind
        out.append(f)
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            if f == 0:
                v = line[i]
            elif f == 1:
                v = line[i] - left
            elif f == 2:
                v = line[i] - up
            elif f == 3:
                v = line[i] - ((left + up) >> 1)
            else:
                v = line[i] - _paeth(left, up, prev[i - bpp] if i >= bpp else 0)
            out.append(v & 0xFF)
        prev = line
    return bytes(out)


def _smallest_idat(raw, w, h, bpp):
    best = None
    for kind in range(5):
        data = zlib.compress(_filter_rows(raw, w, h, bpp, kind), 9)
        if best is None or len(data) < len(best):
            best = data
    return best


def encode_png(rgba, w, h):
    """The smaller of an indexed encoding (when there are at most 256 colours) and plain RGBA."""
    sig = b"\x89PNG\r\n\x1a\n"
    ihdr = lambda colour_type, depth: _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 0))
    candidates = [sig + ihdr(6, 8) + _chunk(b"IDAT", _smallest_idat(rgba, w, h, 4)) + _chunk(b"IEND", b"")]
    colours = sorted({rgba[i:i + 4] for i in range(0, len(rgba), 4)}, key=lambda c: (c[3], c))
    if len(colours) <= 256:
        index = {c: i for i, c in enumerate(colours)}
        indices = bytes(index[rgba[i:i + 4]] for i in range(0, len(rgba), 4))
        plte = b"".join(c[:3] for c in colours)
        trns = bytes(c[3] for c in colours).rstrip(b"\xff")
        png = sig + ihdr(3, 8) + _chunk(b"PLTE", plte)
        if trns:
            png += _chunk(b"tRNS", trns)
        png += _chunk(b"IDAT", _smallest_idat(indices, w, h, 1)) + _chunk(b"IEND", b"")
        candidates.append(png)
    return min(candidates, key=len)


# ---------------------------------------------------------------- drawing style

def part(cv, shape, color, outline=3.0, light=3.0, shade=3.5, ink=INK):
    """One solid piece: an ink outline, a flat fill, a lit rim towards the top left and a shaded rim
    towards the bottom right (light comes from the top left in every picture)."""
    if outline:
        cv.fill(shape.grow(outline), ink)
    cv.fill(shape, color)
    if shade:
        cv.fill(shape - shape.moved(-shade, -shade), darker(color, 0.28))
    if light:
        cv.fill(shape - shape.moved(light, light), lighter(color, 0.38))


def glow(cv, cx, cy, r, color, strength=0.45, steps=4):
    """A soft halo: rings of falling opacity (a few flat steps compress far better than a ramp)."""
    for i in range(steps):
        rr = r * (1 - i / steps)
        cv.fill(circle(cx, cy, rr), color, strength / steps)


def muzzle_rows(hero):
    """Picture rows of the hero's muzzles, top to bottom (world +y is up, rows count down)."""
    ppu = SIZE / HERO_UNITS
    return sorted(SIZE / 2 - y * ppu * MUZZLE_PULL for _, y in hero["muzzles"])


def barrel(cv, x0, y0, x1, y1, thick, color, tip, outline=3.0, brake=0.0, brake_len=0.0):
    """A gun barrel from (x0, y0) to its muzzle (x1, y1), the last few pixels lit in the ammo's
    colour; `brake` widens the muzzle end by that many pixels."""
    if outline:
        cv.fill(bar(x0, y0, x1, y1, thick).grow(outline), INK)
    if brake:
        length = math.hypot(x1 - x0, y1 - y0)
        t = 1 - brake_len / length
        bx, by = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
        if outline:
            cv.fill(bar(bx, by, x1, y1, thick + brake).grow(outline), INK)
    body = bar(x0, y0, x1, y1, thick)
    cv.fill(body, color)
    cv.fill(body - body.moved(0, -max(1.5, thick * 0.3)), darker(color, 0.3))
    cv.fill(body - body.moved(0, max(1.2, thick * 0.25)), lighter(color, 0.35))
    if brake:
        cv.fill(bar(bx, by, x1, y1, thick + brake), darker(color, 0.15))
    length = math.hypot(x1 - x0, y1 - y0)
    t = 1 - min(5.0, length * 0.25) / length
    cv.fill(bar(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, x1, y1, max(2.5, thick - 2.5)), tip)


# ---------------------------------------------------------------- avatar, bot, box

def draw_player(cv, hero=None):
    """The avatar from above: broad shoulders, a round helmet with its visor and gun to the right."""
    blue, deep = rgb("#3a8ef0"), rgb("#2456a8")
    part(cv, ellipse(24, 32, 12, 25), deep, light=3, shade=3.5)
    barrel(cv, 34, 32, 61, 32, 8, STEEL, rgb("#aef0ff"))
    part(cv, circle(29, 32, 18), blue, light=3.5, shade=4)
    cv.fill(circle(30.5, 32, 14.5) - circle(24, 32, 15), rgb("#d4f7ff"))
    # the gun again over the helmet's rim, so it reads as held, not floating
    barrel(cv, 43, 32, 61, 32, 8, STEEL, rgb("#aef0ff"), outline=0)
    part(cv, circle(22, 32, 5.5), deep, outline=0, light=2, shade=2)


def draw_bot(cv, hero=None):
    red, deep = rgb("#e0442c"), rgb("#8e1f1a")
    part(cv, polygon([(30, 18), (4, 4), (16, 26)]), deep)
    part(cv, polygon([(30, 46), (4, 60), (16, 38)]), deep)
    barrel(cv, 34, 32, 61, 32, 8, STEEL, rgb("#ffb23a"))
    part(cv, regular(28, 32, 20, 8, math.pi / 8), red, light=3.5, shade=4)
    cv.fill(polygon([(33, 21), (46, 32), (33, 43), (38, 32)]), rgb("#ffc23a"))
    barrel(cv, 45, 32, 61, 32, 8, STEEL, rgb("#ffb23a"), outline=0)
    part(cv, regular(21, 32, 6, 6), deep, outline=0, light=2, shade=2)


def draw_box(cv, hero=None):
    frame, board, groove, ink = rgb("#8f5c2c"), rgb("#c48c48"), rgb("#6e4420"), rgb("#2e1c0e")
    outer = rect(5, 5, 59, 59, 3)
    cv.fill(outer.grow(3), ink)
    cv.fill(outer, frame)
    inner = rect(13, 13, 51, 51)
    cv.fill(inner.grow(1.5), groove)
    cv.fill(inner, board)
    for y in (25.7, 38.3):
        cv.fill(rect(13, y - 1, 51, y + 1), groove)
    cv.fill(inner - inner.moved(3, 3), lighter(board, 0.18))
    brace = bar(15, 49, 49, 15, 9) & inner.grow(0.5)
    cv.fill(brace.grow(1.8), groove)
    cv.fill(brace, frame)
    cv.fill(brace - brace.moved(1.5, 1.5), lighter(frame, 0.25))
    cv.fill(outer - outer.moved(-3, -3), darker(frame, 0.25))
    cv.fill(outer - outer.moved(2.5, 2.5), lighter(frame, 0.3))
    for x, y in ((9, 9), (55, 9), (9, 55), (55, 55)):
        cv.fill(circle(x, y, 1.8), ink)


# ---------------------------------------------------------------- gun heroes

def draw_rifleman(cv, hero):
    """A helmeted soldier with one rifle."""
    body, tip = rgb("#f0c830"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        barrel(cv, 30, row, 61, row, 7, STEEL, tip, brake=4, brake_len=8)
    part(cv, circle(26, 32, 18), body)
    cv.fill(rect(13, 29, 39, 35) & circle(26, 32, 18), darker(body, 0.25))
    part(cv, circle(26, 32, 7), lighter(body, 0.2), outline=2, light=2, shade=2)


def draw_gunner(cv, hero):
    """A squat twin-rifle turret on a square base."""
    body, tip = rgb("#a8b43c"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        barrel(cv, 30, row, 61, row, 7, STEEL, tip, brake=4, brake_len=8)
    part(cv, box(26, 32, 18, 18, 0, 6), body)
    part(cv, circle(26, 32, 9), darker(body, 0.12), outline=2.5, light=2, shade=2.5)


def draw_scout(cv, hero):
    """A light dart with one long needle."""
    body, tip = rgb("#84dc4c"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        barrel(cv, 30, row, 62, row, 5, STEEL, tip)
    part(cv, polygon([(8, 12), (44, 32), (8, 52), (18, 32)]), body, light=2.5, shade=3)
    part(cv, circle(26, 32, 5), lighter(body, 0.3), outline=2, light=0, shade=1.5)


def draw_viper(cv, hero):
    """A snake head with twin needle fangs."""
    body, tip = rgb("#1fba84"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        barrel(cv, 34, row, 62, row, 5, STEEL, tip)
    head = polygon([(6, 22), (22, 12), (42, 16), (50, 32), (42, 48), (22, 52), (6, 42)])
    part(cv, head, body)
    for y in (24, 40):
        cv.fill(polygon([(34, y - 4), (42, y), (34, y + 4), (30, y)]).grow(1.5), INK)
        cv.fill(polygon([(34, y - 4), (42, y), (34, y + 4), (30, y)]), rgb("#fff06a"))
    cv.fill(capsule(12, 32, 24, 32, 2.5), darker(body, 0.35))


def draw_striker(cv, hero):
    """A hexagonal turret with a forked bolt caster and a lightning mark."""
    body, spark = rgb("#3a88f2"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        for dy in (-6, 6):
            barrel(cv, 32, row + dy * 0.6, 57, row + dy, 5, STEEL, STEEL)
        glow(cv, 58, row, 8, spark, 0.8)
        cv.fill(circle(58, row, 4), WHITE)
    part(cv, regular(26, 32, 20, 6), body)
    bolt = polygon([(29, 16), (19, 34), (26, 34), (22, 48), (34, 28), (27, 28), (31, 16)])
    cv.fill(bolt.grow(1.5), INK)
    cv.fill(bolt, rgb("#fff27a"))


def draw_tempest(cv, hero):
    """A round storm turret with a fan of short pellet guns."""
    body, tip = rgb("#48d2ea"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        y0 = 32 + (row - 32) * 0.35
        barrel(cv, 28, y0, 58, row, 6, STEEL, tip, brake=4, brake_len=6)
    part(cv, circle(26, 32, 17), body)
    swirl = union(*(circle(26 + 8 * math.cos(a), 32 + 8 * math.sin(a), 5.5) - circle(26 + 10 * math.cos(a + 0.5), 32 + 10 * math.sin(a + 0.5), 5.5)
                    for a in (0.3, 0.3 + 2 * math.pi / 3, 0.3 + 4 * math.pi / 3)))
    cv.fill(swirl, darker(body, 0.35))
    part(cv, circle(26, 32, 4.5), WHITE, outline=2, light=0, shade=1.5)


def draw_blaster(cv, hero):
    """A boxy scatter gun: three short flared barrels."""
    body, tip = rgb("#f0683c"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        y0 = 32 + (row - 32) * 0.4
        barrel(cv, 30, y0, 56, row, 8, STEEL, tip, brake=6, brake_len=7)
    part(cv, polygon([(8, 14), (40, 18), (40, 46), (8, 50)]), body)
    cv.fill(rect(12, 30, 36, 34), darker(body, 0.3))


def draw_marksman(cv, hero):
    """A small white sniper post: one very long barrel and a scope."""
    body, tip = rgb("#e6eaf0"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        barrel(cv, 26, row, 63, row, 6, rgb("#8a94a8"), tip, brake=4, brake_len=6)
    part(cv, circle(22, 32, 15), body)
    scope = rect(18, 22, 40, 28, 2)
    part(cv, scope, rgb("#2a3040"), outline=2, light=1.2, shade=1.2)
    cv.fill(circle(39, 25, 2.6), rgb("#ff4a4a"))


def draw_titan(cv, hero):
    """A heavy armoured hull with two thick slug cannons."""
    body, tip = rgb("#8390ae"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        barrel(cv, 30, row, 62, row, 9, STEEL, tip, brake=4, brake_len=7)
        cv.fill(rect(44, row - 6, 47, row + 6), INK)
    part(cv, regular(26, 32, 24, 6, math.pi / 6), body, light=3.5, shade=4)
    part(cv, regular(26, 32, 11, 6, math.pi / 6), darker(body, 0.2), outline=2.5, light=2, shade=2)
    for a in range(6):
        ang = math.pi / 6 + a * math.pi / 3
        cv.fill(circle(26 + 17 * math.cos(ang), 32 + 17 * math.sin(ang), 2), INK)


def draw_cannoneer(cv, hero):
    """A dark round emplacement with one huge shell cannon banded in brass."""
    body, brass, tube_col = rgb("#6a7184"), rgb("#d8a844"), rgb("#8c94a4")
    for row in muzzle_rows(hero):
        tube = polygon([(24, row - 9), (52, row - 7), (52, row + 7), (24, row + 9)])
        swell = rect(48, row - 11, 61, row + 11, 4)
        cv.fill(tube.grow(3), INK)
        cv.fill(swell.grow(3), INK)
        cv.fill(tube, tube_col)
        cv.fill(tube - tube.moved(0, -3), darker(tube_col, 0.3))
        cv.fill(tube - tube.moved(0, 3), lighter(tube_col, 0.3))
        cv.fill(rect(37, row - 8.5, 41, row + 8.5) & tube, brass)
        part(cv, swell, brass, outline=0, light=2.5, shade=3)
        cv.fill(rect(57, row - 6, 61, row + 6, 1.5), AMMO_LIGHT[hero["ammo"]])
    part(cv, circle(21, 32, 17), body, light=3.5, shade=4)
    cv.fill(ring(21, 32, 11, 7), brass)
    cv.fill(circle(21, 32, 3.5), darker(body, 0.4))


def draw_dragon(cv, hero):
    """A horned red beast with three shell cannons."""
    body, gold, tip = rgb("#d42a3a"), rgb("#f2c040"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        y0 = 32 + (row - 32) * 0.45
        barrel(cv, 30, y0, 58, row, 9, gold, tip, brake=5, brake_len=7)
    part(cv, polygon([(20, 20), (2, 4), (10, 26)]), gold, light=1.5, shade=2)
    part(cv, polygon([(20, 44), (2, 60), (10, 38)]), gold, light=1.5, shade=2)
    part(cv, polygon([(6, 32), (16, 16), (34, 14), (44, 32), (34, 50), (16, 48)]), body)
    cv.fill(polygon([(14, 32), (22, 24), (30, 24), (34, 32), (30, 40), (22, 40)]), darker(body, 0.3))
    for y in (24, 40):
        cv.fill(circle(33, y, 3.5).grow(1.2), INK)
        cv.fill(circle(33, y, 3.5), gold)


def draw_phoenix(cv, hero):
    """A fire bird: swept wings, a flame tail and a flare beak."""
    flame, gold, core = rgb("#ff7a1c"), rgb("#ffc83a"), rgb("#fff2b0")
    tip = AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        barrel(cv, 40, row, 60, row, 7, rgb("#8a2a10"), tip)
        glow(cv, 60, row, 6, gold, 0.6)
    wing = [(38, 28), (4, 2), (16, 22), (6, 26), (22, 32)]
    part(cv, polygon(wing), flame, light=2, shade=2.5)
    part(cv, polygon([(x, 64 - y) for x, y in wing]), flame, light=2, shade=2.5)
    part(cv, polygon([(2, 32), (12, 26), (14, 32), (12, 38)]), rgb("#e0401a"), light=1.5, shade=1.5)
    body = union(circle(28, 32, 10), polygon([(18, 27), (46, 32), (18, 37)]))
    part(cv, body, gold, light=2.5, shade=3)
    cv.fill(circle(28, 32, 4), core)


def draw_nova(cv, hero):
    """A violet star core with a fan of star emitters."""
    body, tip = rgb("#a45cf2"), AMMO_LIGHT[hero["ammo"]]
    for row in muzzle_rows(hero):
        y0 = 32 + (row - 32) * 0.25
        barrel(cv, 28, y0, 56, row, 5.5, rgb("#c6b0ec"), tip)
        cv.fill(star(58, row, 5.5, 2.4, 4).grow(1.5), INK)
        cv.fill(star(58, row, 5.5, 2.4, 4), tip)
    part(cv, star(26, 32, 21, 11, 5, -math.pi / 2), body)
    part(cv, circle(26, 33, 6), rgb("#ffe0ff"), outline=2, light=0, shade=2)


# ---------------------------------------------------------------- block heroes

def draw_shieldbearer(cv, hero):
    """A heater shield with a pale cross."""
    field, rim = rgb("#6f8ecc"), rgb("#d7dde8")
    outline = polygon([(8, 6), (56, 6), (56, 30), (50, 44), (32, 60), (14, 44), (8, 30)])
    part(cv, outline, rim, light=2.5, shade=3)
    inner = polygon([(14, 12), (50, 12), (50, 30), (45, 41), (32, 53), (19, 41), (14, 30)])
    cv.fill(inner, field)
    cv.fill(inner - inner.moved(-3, -3), darker(field, 0.25))
    cross = rect(28.5, 12, 35.5, 53) | rect(14, 23, 50, 30)
    cv.fill(cross & inner, rim)


def draw_rampart(cv, hero):
    """A crenellated stone wall."""
    stone, mortar = rgb("#b08c62"), rgb("#5e4630")
    wall = union(rect(5, 20, 59, 58), rect(5, 8, 17, 22), rect(26, 8, 38, 22), rect(47, 8, 59, 22))
    cv.fill(wall.grow(3), INK)
    cv.fill(wall, stone)
    for y in (31, 44):
        cv.fill(rect(5, y - 1.2, 59, y + 1.2), mortar)
    for y0, y1, xs in ((20, 31, (23, 41)), (31, 44, (14, 32, 50)), (44, 58, (23, 41))):
        for x in xs:
            cv.fill(rect(x - 1.2, y0, x + 1.2, y1), mortar)
    cv.fill(wall - wall.moved(-3.5, -3.5), darker(stone, 0.28))
    cv.fill(wall - wall.moved(2.5, 2.5), lighter(stone, 0.3))


def draw_bastion(cv, hero):
    """A fort seen from above: a square keep with four round corner towers."""
    stone = rgb("#6868c8")
    keep = rect(12, 12, 52, 52, 2)
    part(cv, keep, stone)
    part(cv, rect(22, 22, 42, 42, 1), darker(stone, 0.3), outline=2, light=2, shade=2)
    for x, y in ((12, 12), (52, 12), (12, 52), (52, 52)):
        part(cv, circle(x, y, 9), lighter(stone, 0.12), light=2.5, shade=3)
        cv.fill(circle(x, y, 3.5), darker(stone, 0.45))


def draw_guardian(cv, hero):
    """A round blue buckler with a gold rim and boss."""
    blue, gold = rgb("#3466e0"), rgb("#f2c440")
    part(cv, circle(32, 32, 27), gold, light=3, shade=3.5)
    disc = circle(32, 32, 21)
    cv.fill(disc.grow(1.5), INK)
    cv.fill(disc, blue)
    cv.fill(disc - disc.moved(-3, -3), darker(blue, 0.3))
    cv.fill(star(32, 32, 19, 6, 4, -math.pi / 2) & disc, lighter(blue, 0.3))
    part(cv, circle(32, 32, 7), gold, outline=2, light=2, shade=2)


def draw_aegis(cv, hero):
    """A glowing hexagonal barrier with a gold frame: the strongest wall."""
    pale, gold, light = rgb("#d8d8ff"), rgb("#f0c850"), rgb("#a0e8ff")
    glow(cv, 32, 32, 32, light, 0.6)
    hexagon = regular(32, 32, 27, 6, math.pi / 6)
    part(cv, hexagon, gold, light=3, shade=3.5)
    inner = regular(32, 32, 20, 6, math.pi / 6)
    cv.fill(inner.grow(1.5), INK)
    cv.fill(inner, pale)
    for i in range(6):
        a = math.pi / 6 + i * math.pi / 3
        cv.fill(bar(32, 32, 32 + 20 * math.cos(a), 32 + 20 * math.sin(a), 2.2) & inner, rgb("#9fa6e8"))
    cv.fill(regular(32, 32, 9, 6, math.pi / 6).grow(1.5), INK)
    cv.fill(regular(32, 32, 9, 6, math.pi / 6), WHITE)


# ---------------------------------------------------------------- arena ground and walls
#
# The ground pictures are drawn at 8 pixels a world unit (the arena camera shows 12), from whole-pixel
# rectangles, so they stay crisp and cheap to make. Tiles and wall segments repeat side by side: every
# pattern on them repeats a whole number of times across one picture so the seams do not show.

GROUND_PPU = 8
FLOOR_UNITS = 100  # one floor tile; 16 of them cover the arena from -200 to 200
CELL_UNITS = 10    # floor plates; every fifth seam (50 units) is a major line
WALL_UNITS = (102, 10)  # a border segment: 8 units of wall and 2 of shadow towards the arena
POST_UNITS = (4, 40)    # the inner walls (pillars; ledges are the same turned)

FLOOR = rgb("#2c3344")
GROUT = rgb("#1e2330")
MAJOR = rgb("#45536e")
MARK = rgb("#5fa8c8")
WALL_STEEL = rgb("#4e5a70")
HAZARD = rgb("#e8b838")
HAZARD_DARK = rgb("#262730")
EDGE_LIGHT = rgb("#7fd8f0")


def cell_shade(i, j):
    """A small fixed lightness step per plate (-2..2), so a plain floor does not look printed."""
    return ((i * 7 + j * 13) ^ (i * j * 5)) % 5 - 2


def draw_floor(cv, hero=None):
    """One floor tile: plates with dark grout, a bevel on each plate, major lines every 50 units
    with small marks where they cross (a tile edge counts half on each tile)."""
    cell = CELL_UNITS * GROUND_PPU
    n = cv.w // cell
    for j in range(n):
        for i in range(n):
            x0, y0 = i * cell, j * cell
            d = cell_shade(i, j) * 2
            plate = tuple(c + d for c in FLOOR)
            cv.rect(x0, y0, x0 + cell, y0 + cell, plate)
            cv.rect(x0 + 2, y0 + 2, x0 + cell - 2, y0 + 3, lighter(plate, 0.07))
            cv.rect(x0 + 2, y0 + 3, x0 + 3, y0 + cell - 2, lighter(plate, 0.07))
            cv.rect(x0 + 2, y0 + cell - 3, x0 + cell - 2, y0 + cell - 2, darker(plate, 0.12))
            cv.rect(x0 + cell - 3, y0 + 3, x0 + cell - 2, y0 + cell - 3, darker(plate, 0.12))
            for rx, ry in ((7, 7), (cell - 9, 7), (7, cell - 9), (cell - 9, cell - 9)):
                cv.rect(x0 + rx, y0 + ry, x0 + rx + 2, y0 + ry + 2, darker(plate, 0.25))
    # grout: one pixel each side of every plate seam
    for k in range(n + 1):
        p = k * cell
        cv.rect(p - 1, 0, p + 1, cv.h, GROUT)
        cv.rect(0, p - 1, cv.w, p + 1, GROUT)
    # major lines every 50 units, two pixels each side, and a cross where two meet
    major = 5 * cell
    for k in range(cv.w // major + 1):
        p = k * major
        cv.rect(p - 2, 0, p + 2, cv.h, MAJOR)
        cv.rect(0, p - 2, cv.w, p + 2, MAJOR)
    for kx in range(cv.w // major + 1):
        for ky in range(cv.h // major + 1):
            x, y = kx * major, ky * major
            cv.rect(x - 10, y - 2, x + 10, y + 2, MARK)
            cv.rect(x - 2, y - 10, x + 2, y + 10, MARK)


def stripes(cv, x0, y0, x1, y1, period, light, dark):
    """Diagonal hazard stripes in a band, anti-aliased by 4x4 samples; the phase follows the
    picture's own x and y, so a band that spans whole periods repeats without a seam."""
    half = period / 2
    for y in range(y0, y1):
        for x in range(x0, x1):
            hits = 0
            for sy in (0.125, 0.375, 0.625, 0.875):
                for sx in (0.125, 0.375, 0.625, 0.875):
                    if ((x + sx + y + sy) % period) < half:
                        hits += 1
            cv.dot(x, y, dark)
            if hits:
                cv.dot(x, y, light, hits / 16)


def bolt(cv, x, y, base):
    cv.rect(x - 2, y - 2, x + 3, y + 3, darker(base, 0.45))
    cv.rect(x - 1, y - 1, x + 2, y + 2, lighter(base, 0.3))
    cv.dot(x - 1, y - 1, lighter(base, 0.6))


def steel_body(cv, x0, y0, x1, y1, plate_px):
    """Steel plates in a band: seams every plate_px, a lit top row, a shaded bottom row, bolts."""
    cv.rect(x0, y0, x1, y1, WALL_STEEL)
    cv.rect(x0, y0, x1, y0 + 2, lighter(WALL_STEEL, 0.25))
    cv.rect(x0, y1 - 2, x1, y1, darker(WALL_STEEL, 0.3))
    for x in range(x0, x1 + 1, plate_px):
        cv.rect(x - 1, y0 + 2, x + 1, y1 - 2, darker(WALL_STEEL, 0.35))
        cv.rect(x + 1, y0 + 2, x + 2, y1 - 2, lighter(WALL_STEEL, 0.12))
        for by in (y0 + 6, y1 - 7):
            for bx in (x - 6, x + 7):
                if x0 + 3 <= bx < x1 - 3:
                    bolt(cv, bx, by, WALL_STEEL)


def draw_wall(cv, hero=None):
    """A border wall segment from above, its outer side at the top: steel plates, a hazard band
    along the inner face, a light strip on the face, and below it a kerb of floor up to the
    floor tiles, darkened by the wall's shadow."""
    w = cv.w
    wall_px = 8 * GROUND_PPU
    cv.rect(0, 0, w, 2, INK)
    steel_body(cv, 0, 2, w, 42, w // 6)
    cv.rect(0, 42, w, 44, INK)
    stripes(cv, 0, 44, w, 58, 16, HAZARD, HAZARD_DARK)
    cv.rect(0, 58, w, 60, INK)
    cv.rect(0, 60, w, wall_px - 1, EDGE_LIGHT)
    cv.rect(0, wall_px - 1, w, wall_px, lighter(EDGE_LIGHT, 0.5))
    kerb = cv.h - wall_px
    for k in range(kerb):
        y = wall_px + k
        cv.rect(0, y, w, y + 1, mix(darker(FLOOR, 0.55), FLOOR, (k / (kerb - 1)) ** 0.7))


def draw_wall_corner(cv, hero=None):
    """The block where two border walls meet, the arena's corner at the bottom left. Each pixel
    takes the wall segment's row for whichever wall it lies deeper in (a mitred joint), so the
    bands and the light strip turn the corner."""
    seg = Canvas(WALL_UNITS[0] * GROUND_PPU, cv.h)
    draw_wall(seg)
    s = cv.w
    offset = seg.w // 12  # halfway along a steel plate, away from its seams and bolts
    for y in range(s):
        for x in range(s):
            outer_right = s - 1 - x
            if y <= outer_right:
                row, col = y, x + offset
            else:
                row, col = outer_right, s - 1 - y + offset
            i, j = (y * s + x) * 4, (row * seg.w + col) * 4
            cv.px[i:i + 4] = seg.px[j:j + 4]


def draw_post(cv, hero=None):
    """An inner wall from above, long side vertical: an ink rim, hazard bands along both long
    sides and a steel spine with bolts."""
    w, h = cv.w, cv.h
    cv.rect(0, 0, w, h, INK)
    stripes(cv, 2, 2, w - 2, h - 2, 12, HAZARD, HAZARD_DARK)
    spine = rect(8, 8, w - 8, h - 8, 2)
    cv.fill(spine.grow(1.5), INK)
    cv.fill(spine, WALL_STEEL)
    cv.fill(spine - spine.moved(2, 2), lighter(WALL_STEEL, 0.3))
    cv.fill(spine - spine.moved(-2, -2), darker(WALL_STEEL, 0.3))
    for y in range(20, h - 12, 40):
        bolt(cv, w // 2, y, WALL_STEEL)


def draw_ledge(cv, hero=None):
    post = Canvas(cv.h, cv.w)
    draw_post(post)
    # the same picture mirrored on its diagonal, so the light still comes from the top left
    for y in range(cv.h):
        for x in range(cv.w):
            i, j = (y * cv.w + x) * 4, (x * post.w + y) * 4
            cv.px[i:i + 4] = post.px[j:j + 4]


def draw_emblem(cv, hero=None):
    """The mark at the arena's centre: two thin rings and four pointers, faint on the floor."""
    c = cv.w / 2
    cv.fill(ring(c, c, c - 4, c - 10), MARK, 0.55)
    cv.fill(ring(c, c, c * 0.55, c * 0.55 - 4), MARK, 0.45)
    for a in range(4):
        ang = a * math.pi / 2
        tip = (c + (c - 14) * math.cos(ang), c + (c - 14) * math.sin(ang))
        base = c * 0.62
        side = ang + math.pi / 2
        pts = [tip, (c + base * math.cos(ang) + 14 * math.cos(side), c + base * math.sin(ang) + 14 * math.sin(side)),
               (c + base * math.cos(ang) - 14 * math.cos(side), c + base * math.sin(ang) - 14 * math.sin(side))]
        cv.fill(polygon(pts), MARK, 0.5)
    cv.fill(circle(c, c, 10), MARK, 0.6)


# ---------------------------------------------------------------- bullets, effects, markers
#
# Bullets fly along their picture's +x (right), the bright head first. Their pictures are about
# twice the pixels they are drawn at, and carry their own colours (the templates tint them white).

def halo(cv, cx, cy, rx, ry, color, strength=0.5, steps=4):
    """A soft elliptical glow: nested ellipses of falling size, their opacity adding up inwards."""
    for i in range(steps):
        k = 1 - i / steps
        cv.fill(ellipse(cx, cy, max(rx * k, 0.6), max(ry * k, 0.6)), color, strength / steps)


def tracer(cv, color, core=WHITE, head=0.82, thick=0.42, glow_alpha=0.35):
    """A glowing streak that narrows to its tail on the left, a white-hot head on the right."""
    w, h = cv.w, cv.h
    cy = h / 2
    halo(cv, w / 2, cy, w / 2 - 0.5, h / 2 - 0.5, color, glow_alpha * 1.6)
    r = h * thick / 2
    body = union(polygon([(1.5, cy), (w * head, cy - r), (w * head, cy + r)]), circle(w * head, cy, r))
    cv.fill(body, color)
    cv.fill(circle(w * head, cy, r * 0.6), core)


def draw_amm_needle(cv, hero=None):
    tracer(cv, rgb("#8dff7a"), thick=0.5)


def draw_amm_rifle(cv, hero=None):
    tracer(cv, rgb("#ffd84a"))


def draw_amm_slug(cv, hero=None):
    w, h = cv.w, cv.h
    halo(cv, w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, rgb("#e8f0ff"), 0.3 * 1.6)
    slug = capsule(w * 0.35, h / 2, w * 0.78, h / 2, h * 0.24)
    cv.fill(slug.grow(1.2), INK)
    cv.fill(slug, rgb("#e8eef8"))
    cv.fill(slug - slug.moved(0, -1.5), rgb("#9aa6bc"))
    cv.fill(circle(w * 0.78, h / 2, h * 0.14), WHITE)


def draw_amm_bolt(cv, hero=None):
    w, h = cv.w, cv.h
    c = rgb("#6fdcff")
    halo(cv, w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, c, 0.35 * 1.6)
    pts = [(1, h * 0.5), (w * 0.3, h * 0.2), (w * 0.5, h * 0.62), (w * 0.72, h * 0.22), (w - 1.5, h * 0.5)]
    zig = union(*(capsule(x0, y0, x1, y1, 1.6) for (x0, y0), (x1, y1) in zip(pts, pts[1:])))
    cv.fill(zig.grow(1.2), c)
    cv.fill(zig, WHITE)


def draw_amm_pellet(cv, hero=None):
    c = cv.w / 2
    halo(cv, c, c, c - 0.5, c - 0.5, rgb("#ff9a3c"), 0.55)
    cv.fill(circle(c, c, c * 0.62), rgb("#ff9a3c"))
    cv.fill(circle(c - 1, c - 1, c * 0.3), rgb("#fff0c0"))


def draw_amm_shell(cv, hero=None):
    """A heavy shell: steel body with a pointed nose, its base glowing."""
    w, h = cv.w, cv.h
    cy = h / 2
    halo(cv, w * 0.3, cy, w * 0.3, h * 0.4, rgb("#ff8a2a"), 0.7)
    body = union(rect(w * 0.22, cy - h * 0.3, w * 0.62, cy + h * 0.3, 2),
                 polygon([(w * 0.6, cy - h * 0.3), (w - 2, cy), (w * 0.6, cy + h * 0.3)]))
    cv.fill(body.grow(1.5), INK)
    cv.fill(body, rgb("#b8c0cc"))
    cv.fill(body - body.moved(0, -2.5), rgb("#7c8698"))
    cv.fill(body - body.moved(0, 2), rgb("#e4e8f0"))
    cv.fill(rect(w * 0.3, cy - h * 0.3, w * 0.36, cy + h * 0.3), rgb("#d8a844"))
    cv.fill(rect(w * 0.22, cy - h * 0.24, w * 0.26, cy + h * 0.24), rgb("#ffd070"))


def draw_amm_flare(cv, hero=None):
    """A fireball: a yellow core with a flame tail."""
    w, h = cv.w, cv.h
    cy = h / 2
    halo(cv, w / 2, cy, w / 2 - 0.5, h / 2 - 0.5, rgb("#ff6a1c"), 0.3 * 1.6)
    flame = union(polygon([(1, cy), (w * 0.62, cy - h * 0.38), (w * 0.62, cy + h * 0.38)]), circle(w * 0.68, cy, h * 0.36))
    cv.fill(flame, rgb("#ff6a1c"))
    inner = union(polygon([(w * 0.22, cy), (w * 0.66, cy - h * 0.24), (w * 0.66, cy + h * 0.24)]), circle(w * 0.7, cy, h * 0.24))
    cv.fill(inner, rgb("#ffc83a"))
    cv.fill(circle(w * 0.72, cy, h * 0.13), rgb("#fff6d0"))


def draw_amm_star(cv, hero=None):
    c = cv.w / 2
    halo(cv, c, c, c - 0.5, c - 0.5, rgb("#d08cff"), 0.5)
    cv.fill(star(c, c, c - 1, c * 0.32, 4), rgb("#e2a8ff"))
    cv.fill(star(c, c, c * 0.55, c * 0.18, 4, math.pi / 4), WHITE)


def draw_fx_hit(cv, hero=None):
    """A blast where a bullet struck a fighter or a hero: a ragged fire star with a white core and
    a few sparks, see-through at its edge."""
    c = cv.w / 2
    halo(cv, c, c, c - 1, c - 1, rgb("#ff5a2a"), 0.5)
    cv.fill(star(c, c, c - 3, c * 0.5, 9, 0.2), rgb("#ff5a2a"), 0.85)
    cv.fill(star(c, c, c * 0.68, c * 0.36, 7, 0.6), rgb("#ffb23a"))
    cv.fill(circle(c, c, c * 0.26), rgb("#fff4c8"))
    for k in range(6):
        a = 0.5 + k * math.pi / 3
        cv.fill(circle(c + c * 0.8 * math.cos(a), c + c * 0.8 * math.sin(a), 2.2), rgb("#ffe07a"))


def draw_fx_burst(cv, hero=None):
    """A bullet's end: a small eight-point spark."""
    c = cv.w / 2
    halo(cv, c, c, c - 1, c - 1, rgb("#ffd24a"), 0.5)
    cv.fill(star(c, c, c - 1.5, c * 0.28, 4), rgb("#ffe07a"))
    cv.fill(star(c, c, c * 0.62, c * 0.2, 4, math.pi / 4), rgb("#fff6d0"))
    cv.fill(circle(c, c, c * 0.18), WHITE)


def draw_marker_me(cv, hero=None):
    """Under the local player's avatar: a bright ring with a pointer on the side it aims (+x)."""
    c = cv.w / 2
    col = rgb("#5cf08a")
    band = ring(c, c, c - 8, c - 13)
    cv.fill(band.grow(1.5), INK, 0.6)
    cv.fill(band, col)
    pointer = polygon([(cv.w - 1.5, c), (cv.w - 12, c - 8), (cv.w - 9, c), (cv.w - 12, c + 8)])
    cv.fill(pointer.grow(1.5), INK, 0.6)
    cv.fill(pointer, col)
    for a in (math.pi / 2, math.pi, 3 * math.pi / 2):
        cv.fill(box(c + (c - 10.5) * math.cos(a), c + (c - 10.5) * math.sin(a), 1.6, 5, a), lighter(col, 0.5))


def draw_marker_scan(cv, hero=None):
    """The scan's mark on the nearest opponent: a red reticle with four ticks and corner brackets."""
    c = cv.w / 2
    red = rgb("#ff4a3a")
    cv.fill(ring(c, c, c * 0.62, c * 0.62 - 3), red)
    for a in range(4):
        ang = a * math.pi / 2
        cv.fill(bar(c + c * 0.36 * math.cos(ang), c + c * 0.36 * math.sin(ang),
                    c + c * 0.78 * math.cos(ang), c + c * 0.78 * math.sin(ang), 3), red)
    for sx in (-1, 1):
        for sy in (-1, 1):
            x, y = c + sx * (c - 3), c + sy * (c - 3)
            cv.fill(bar(x, y, x - sx * 12, y, 3) | bar(x, y, x, y - sy * 12, 3), lighter(red, 0.2))


# ---------------------------------------------------------------- menus and HUD
#
# UI pictures are drawn at the pixel size their control shows them (UI sprites are laid out in
# screen pixels), so borders and corners are never stretched. Their colours are baked in: the
# scenes give such sprites a white tint.

UI_INK = rgb("#0c0e16")
UI_FRAME = rgb("#46546e")
UI_GOLD = rgb("#ffd866")
UI_CYAN = rgb("#99f2ff")
PANEL_TOP, PANEL_BOTTOM = rgb("#1a2030"), rgb("#10141e")

BUTTON_COLOURS = {  # top and bottom of the body's gradient
    "blue": (rgb("#4a82c8"), rgb("#2a5290")),
    "green": (rgb("#4cae62"), rgb("#2a7840")),
    "grey": (rgb("#6a7084"), rgb("#434858")),
    "red": (rgb("#b45050"), rgb("#7a2c30")),
    "violet": (rgb("#8c66b0"), rgb("#5a3c7c")),
}


def gradient_fill(cv, shape, top, bottom, alpha=1.0):
    """Fills a shape with a vertical gradient from its top row to its bottom row."""
    y0, y1 = shape.box[1], shape.box[3]
    cv.fill(shape, lambda y: mix(top, bottom, min(1.0, max(0.0, (y + 0.5 - y0) / max(1.0, y1 - y0)))), alpha)


def ui_button(cv, colour):
    top, bottom = BUTTON_COLOURS[colour]
    w, h = cv.w, cv.h
    radius = min(10, h / 4)
    cv.fill(rect(0.5, 2.5, w - 0.5, h - 0.5, radius), UI_INK, 0.55)  # drop shadow
    outer = rect(0.5, 0.5, w - 0.5, h - 2.5, radius)
    cv.fill(outer, darker(bottom, 0.45))
    inner = rect(2.5, 2.5, w - 2.5, h - 4.5, radius - 2)
    gradient_fill(cv, inner, top, bottom)
    cv.fill(inner - inner.moved(0, 2), lighter(top, 0.35), 0.9)
    cv.fill(inner - inner.moved(0, -2), darker(bottom, 0.2), 0.8)


def ui_panel(cv, accent=UI_GOLD, alpha=0.94, top=PANEL_TOP, bottom=PANEL_BOTTOM):
    """A dark panel: a gradient body, a frame line, and accent brackets at the corners."""
    w, h = cv.w, cv.h
    outer = rect(0.5, 0.5, w - 0.5, h - 0.5, 8)
    cv.fill(outer, UI_INK, alpha)
    inner = rect(2.5, 2.5, w - 2.5, h - 2.5, 6)
    cv.fill(inner, UI_FRAME, alpha)
    body = rect(4, 4, w - 4, h - 4, 5)
    gradient_fill(cv, body, top, bottom, alpha)
    cv.fill(body - body.moved(0, 1.5), lighter(top, 0.12), alpha)
    arm = min(26, w / 5, h / 4)
    for sx in (0, 1):
        for sy in (0, 1):
            x = 3 if sx == 0 else w - 3
            y = 3 if sy == 0 else h - 3
            dx, dy = (1, 1) if (sx, sy) == (0, 0) else (-1 if sx else 1, -1 if sy else 1)
            cv.fill(rect(min(x, x + dx * arm), min(y, y + dy * 3), max(x, x + dx * arm), max(y, y + dy * 3)), accent)
            cv.fill(rect(min(x, x + dx * 3), min(y, y + dy * arm), max(x, x + dx * 3), max(y, y + dy * arm)), accent)


def ui_card(cv):
    """A hero card for the shop and the roster: a lighter frame round a dark face."""
    w, h = cv.w, cv.h
    cv.fill(rect(0.5, 0.5, w - 0.5, h - 0.5, 6), UI_INK, 0.95)
    cv.fill(rect(1.5, 1.5, w - 1.5, h - 1.5, 5), UI_FRAME)
    face = rect(3, 3, w - 3, h - 3, 4)
    gradient_fill(cv, face, rgb("#283046"), rgb("#161a26"))
    cv.fill(face - face.moved(0, 1.5), rgb("#3c4862"))
    glow(cv, w / 2, h * 0.47, w * 0.42, rgb("#5a7aa8"), 0.35)


def draw_menu_backdrop(cv, hero=None):
    """The start screen's and the lobby's background (drawn at twice its size): a dark gradient, a
    faint floor grid and the rings of the game's mark, glowing behind the title."""
    w, h = cv.w, cv.h
    top, bottom = rgb("#141a28"), rgb("#1e2436")
    for y in range(h):
        cv.rect(0, y, w, y + 1, mix(top, bottom, y / (h - 1)))
    for x in range(20, w, 40):
        cv.rect(x, 0, x + 1, h, rgb("#262e42"))
    for y in range(20, h, 40):
        cv.rect(0, y, w, y + 1, rgb("#262e42"))
    cx, cy = w / 2, h * 0.26
    glow(cv, cx, cy, h * 0.5, rgb("#3a6ea8"), 0.4, steps=16)
    for r, width, a in ((h * 0.36, 2.5, 0.5), (h * 0.28, 1.5, 0.35), (h * 0.44, 1.0, 0.25)):
        cv.fill(ring(cx, cy, r, r - width), rgb("#ffb450"), a)
    # a hazard band along the bottom edge, as on the arena's walls
    stripes(cv, 0, h - 10, w, h - 4, 16, HAZARD, HAZARD_DARK)
    cv.rect(0, h - 4, w, h - 3, EDGE_LIGHT)
    cv.rect(0, h - 11, w, h - 10, INK)
    cv.rect(0, h - 3, w, h, INK)


# ---------------------------------------------------------------- catalogue

# Sheet order: avatar, bot, box, then the heroes in catalogue order.
PICTURES = [
    ("player", draw_player, None),
    ("bot", draw_bot, None),
    ("box", draw_box, None),
    ("hero_rifleman", draw_rifleman, "Rifleman"),
    ("hero_shieldbearer", draw_shieldbearer, "Shieldbearer"),
    ("hero_scout", draw_scout, "Scout"),
    ("hero_rampart", draw_rampart, "Rampart"),
    ("hero_gunner", draw_gunner, "Gunner"),
    ("hero_marksman", draw_marksman, "Marksman"),
    ("hero_blaster", draw_blaster, "Blaster"),
    ("hero_bastion", draw_bastion, "Bastion"),
    ("hero_striker", draw_striker, "Striker"),
    ("hero_cannoneer", draw_cannoneer, "Cannoneer"),
    ("hero_guardian", draw_guardian, "Guardian"),
    ("hero_viper", draw_viper, "Viper"),
    ("hero_titan", draw_titan, "Titan"),
    ("hero_tempest", draw_tempest, "Tempest"),
    ("hero_phoenix", draw_phoenix, "Phoenix"),
    ("hero_dragon", draw_dragon, "Dragon"),
    ("hero_aegis", draw_aegis, "Aegis"),
    ("hero_nova", draw_nova, "Nova"),
]

# Pictures of other sizes (pixels), drawn after the square ones; the contact sheet leaves them out.
# The arena's ground pictures are sized from their world units at GROUND_PPU.
ground = lambda units: tuple(u * GROUND_PPU for u in units)
SIZED_PICTURES = [
    ("floor", draw_floor, ground((FLOOR_UNITS, FLOOR_UNITS))),
    ("floor_emblem", draw_emblem, ground((40, 40))),
    ("wall", draw_wall, ground(WALL_UNITS)),
    ("wall_corner", draw_wall_corner, ground((WALL_UNITS[1], WALL_UNITS[1]))),
    ("wall_post", draw_post, ground(POST_UNITS)),
    ("wall_ledge", draw_ledge, ground(POST_UNITS[::-1])),
    ("amm_needle", draw_amm_needle, (24, 8)),
    ("amm_rifle", draw_amm_rifle, (32, 12)),
    ("amm_bolt", draw_amm_bolt, (28, 16)),
    ("amm_pellet", draw_amm_pellet, (16, 16)),
    ("amm_slug", draw_amm_slug, (28, 14)),
    ("amm_shell", draw_amm_shell, (36, 26)),
    ("amm_flare", draw_amm_flare, (36, 22)),
    ("amm_star", draw_amm_star, (24, 24)),
    ("fx_hit", draw_fx_hit, (64, 64)),
    ("fx_burst", draw_fx_burst, (32, 32)),
    ("marker_me", draw_marker_me, (64, 64)),
    ("marker_scan", draw_marker_scan, (64, 64)),
    ("menu_backdrop", draw_menu_backdrop, (640, 360)),
]

# Menu and HUD pictures: name -> (drawing, width, height). A button's name carries its colour.
UI_PICTURES = {
    "ui_button_blue_220x52": (220, 52), "ui_button_grey_220x52": (220, 52),
    "ui_button_green_220x64": (220, 64), "ui_button_grey_180x48": (180, 48), "ui_button_violet_140x48": (140, 48),
    "ui_button_blue_140x40": (140, 40), "ui_button_grey_200x36": (200, 36),
    "ui_button_blue_150x44": (150, 44), "ui_button_green_150x44": (150, 44), "ui_button_red_150x44": (150, 44),
    "ui_button_grey_120x36": (120, 36), "ui_button_grey_160x40": (160, 40), "ui_button_green_160x40": (160, 40),
    "ui_panel_520x160": (520, 160), "ui_panel_320x300": (320, 300), "ui_panel_1200x640": (1200, 640),
    "ui_panel_320x230": (320, 230), "ui_panel_600x390": (600, 390),
    "ui_panel_280x120": (280, 120), "ui_panel_640x260": (640, 260), "ui_panel_560x320": (560, 320),
    "ui_card_70x96": (70, 96), "ui_card_64x88": (64, 88), "ui_card_58x58": (58, 58),
}


def ui_drawing(name):
    kind = name.split("_")[1]
    if kind == "button":
        colour = name.split("_")[2]
        return lambda cv, hero=None: ui_button(cv, colour)
    if kind == "card":
        return lambda cv, hero=None: ui_card(cv)
    return lambda cv, hero=None: ui_panel(cv)


SIZED_PICTURES += [(name, ui_drawing(name), size) for name, size in UI_PICTURES.items()]


BLOCK_ART = {draw_shieldbearer, draw_rampart, draw_bastion, draw_guardian, draw_aegis}


def read_hero(template):
    """Kind, ammunition and muzzle offsets (world units) of one hero template."""
    path = os.path.join(CONTENT, "templates", "Hero", template + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            tree = json.load(f)
    except (OSError, ValueError) as e:
        raise SystemExit(f"make_sprites: cannot read hero template {path}: {e}")
    control = next((c for c in tree.get("components", []) if c.get("type") == "Hero_Control"), None)
    if control is None:
        raise SystemExit(f"make_sprites: {path} has no Hero_Control component")
    muzzles = []
    for ref in control.get("MakeGun", []):
        node = tree
        for step in ref.lstrip("@").split("/"):
            node = next((c for c in node.get("children", []) if c.get("name") == step), None)
            if node is None:
                raise SystemExit(f"make_sprites: {path}: muzzle {ref} not found")
        pos = node.get("position", [0, 0])
        if not (isinstance(pos, list) and len(pos) >= 2 and all(isinstance(v, (int, float)) for v in pos[:2])):
            raise SystemExit(f"make_sprites: {path}: muzzle {ref} has no usable position")
        muzzles.append((float(pos[0]), float(pos[1])))
    ammo = control.get("objAmm", "")
    if muzzles and ammo not in AMMO_LIGHT:
        raise SystemExit(f"make_sprites: {path}: no muzzle light for ammunition {ammo!r}")
    return {"kind": control.get("hero_type"), "ammo": ammo, "muzzles": muzzles}


def all_names():
    return [p[0] for p in PICTURES] + [p[0] for p in SIZED_PICTURES]


def draw(name):
    """The picture's RGBA bytes, width and height."""
    sized = next((p for p in SIZED_PICTURES if p[0] == name), None)
    if sized:
        _, fn, (w, h) = sized
        cv = Canvas(w, h)
        fn(cv)
        return cv.rgba8(), w, h
    entry = next((p for p in PICTURES if p[0] == name), None)
    if entry is None:
        raise SystemExit(f"make_sprites: no picture named {name!r}")
    _, fn, template = entry
    hero = read_hero(template) if template else None
    if hero:
        # The picture's kind must match the template's, or a wall would be drawn with guns.
        want = "block" if fn in BLOCK_ART else "gun"
        if hero["kind"] != want or (want == "gun") != bool(hero["muzzles"]):
            raise SystemExit(f"make_sprites: {name} is drawn as a {want} hero, but template {template} is "
                             f"{hero['kind']!r} with {len(hero['muzzles'])} muzzles")
    cv = Canvas()
    fn(cv, hero)
    return cv.rgba8(), SIZE, SIZE


# ---------------------------------------------------------------- contact sheet

def sample_like_game(rgba, side, out_side):
    """Scales a picture the way the game's software renderer does (one alpha-weighted bilinear
    sample per pixel, no pre-filtering), so the sheet shows the shimmer the game would."""
    out = []
    scale = side / out_side
    for y in range(out_side):
        for x in range(out_side):
            s, t = (x + 0.5) * scale - 0.5, (y + 0.5) * scale - 0.5
            s, t = min(max(s, 0), side - 1), min(max(t, 0), side - 1)
            x0, y0 = int(s), int(t)
            x1, y1 = min(x0 + 1, side - 1), min(y0 + 1, side - 1)
            wx, wy = s - x0, t - y0
            acc = [0.0, 0.0, 0.0, 0.0]
            for xx, yy, w in ((x0, y0, (1 - wx) * (1 - wy)), (x1, y0, wx * (1 - wy)),
                              (x0, y1, (1 - wx) * wy), (x1, y1, wx * wy)):
                i = (yy * side + xx) * 4
                wa = w * rgba[i + 3]
                acc[0] += rgba[i] * wa
                acc[1] += rgba[i + 1] * wa
                acc[2] += rgba[i + 2] * wa
                acc[3] += wa
            a = acc[3]
            out.append((acc[0] / a, acc[1] / a, acc[2] / a, a) if a > 0 else (0, 0, 0, 0))
    return out


def write_sheet(path, pictures):
    """Each picture at 2x, native, and at the sizes the arena draws them (40, 24 and 19 pixels), on
    the arena's background colour."""
    sizes = [128, 64, 40, 24, 19]
    pad = 6
    cell_w = sum(sizes) + pad * (len(sizes) + 1)
    cell_h = sizes[0] + 2 * pad
    cols = 3
    rows = (len(pictures) + cols - 1) // cols
    w, h = cell_w * cols, cell_h * rows
    ground = (28, 32, 44)
    img = bytearray(bytes(ground) * (w * h))
    for n, (_, rgba) in enumerate(pictures):
        cx, cy = (n % cols) * cell_w, (n // cols) * cell_h
        # a slightly lighter cell behind every second picture keeps the rows apart
        if (n // cols + n % cols) % 2:
            for y in range(cy, cy + cell_h):
                for x in range(cx, cx + cell_w):
                    img[(y * w + x) * 3:(y * w + x) * 3 + 3] = bytes((34, 39, 53))
        x = cx + pad
        for side in sizes:
            px = sample_like_game(rgba, SIZE, side)
            top = cy + pad + (sizes[0] - side) // 2
            for yy in range(side):
                for xx in range(side):
                    r, g, b, a = px[yy * side + xx]
                    k = a / 255
                    i = ((top + yy) * w + x + xx) * 3
                    img[i:i + 3] = bytes(round(c * k + img[i + j] * (1 - k)) for j, c in enumerate((r, g, b)))
            x += side + pad
    raw = b"".join(b"\0" + bytes(img[y * w * 3:(y + 1) * w * 3]) for y in range(h))
    png = (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
           _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- content check

def used_sprite_names():
    names = {}

    def walk(node, where):
        if isinstance(node, dict):
            if node.get("type") in ("Sprite", "Image") and isinstance(node.get("sprite"), str):
                names.setdefault(node["sprite"], where)
            for v in node.values():
                walk(v, where)
        elif isinstance(node, list):
            for v in node:
                walk(v, where)

    for path in sorted(glob.glob(os.path.join(CONTENT, "**", "*.json"), recursive=True)):
        try:
            with open(path, encoding="utf-8") as f:
                walk(json.load(f), os.path.relpath(path, ROOT))
        except (OSError, ValueError) as e:
            print(f"make_sprites: cannot read {path}: {e}", file=sys.stderr)
    return names


def check(folder):
    missing = [(n, w) for n, w in sorted(used_sprite_names().items())
               if n not in BUILT_IN_SHAPES and not os.path.isfile(os.path.join(folder, n + ".png"))]
    for n, w in missing:
        print(f"no picture for sprite {n!r} (used in {w})")
    return not missing


# ---------------------------------------------------------------- main

def main(argv):
    ap = argparse.ArgumentParser(description="Draws the arena's sprite pictures.")
    ap.add_argument("--out", default=os.path.join(CONTENT, "sprites"), help="folder to write (default content/sprites)")
    ap.add_argument("--only", nargs="+", metavar="NAME", help="write only these pictures")
    ap.add_argument("--sheet", metavar="FILE", help="also write a contact sheet PNG")
    ap.add_argument("--check", action="store_true", help="only list sprite names in content without a picture")
    args = ap.parse_args(argv)
    if args.check:
        return 0 if check(args.out) else 1
    names = args.only or all_names()
    os.makedirs(args.out, exist_ok=True)
    drawn = []
    for name in names:
        rgba, w, h = draw(name)
        png = encode_png(rgba, w, h)
        target = os.path.join(args.out, name + ".png")
        with open(target + ".tmp", "wb") as f:
            f.write(png)
        os.replace(target + ".tmp", target)
        if (w, h) == (SIZE, SIZE):
            drawn.append((name, rgba))
        print(f"{os.path.relpath(target, ROOT)}  {w}x{h}  {len(png)} bytes")
    if args.sheet:
        write_sheet(args.sheet, drawn)
        print(f"sheet {args.sheet}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
