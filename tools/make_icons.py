#!/usr/bin/env python3
"""Draws the game's application icon in the sizes a desktop asks for: PNGs of 16 to 512 pixels
into packaging/icons/NxN/ (installed under share/icons/hicolor/NxN/apps/), and the 64 pixel one
as content/sprites/app_icon.png, which the window shows as its icon.

The icon is the game's avatar from above, standing in a ring of fire with six ring places lit,
on the menus' dark tile. It is drawn with tools/make_sprites.py's shapes and style at every size
(the signed-distance shapes scale exactly, so each size is drawn, not resampled); below 32 pixels
the ring places and the avatar's details would be smaller than a pixel and are left out.

Usage:
  tools/make_icons.py            write every size
  tools/make_icons.py --check    exit 1 when a written icon differs from what this script draws
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sprites as art  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
APP_ID = "io.ringfire.Ringfire"
ROOT = art.ROOT
ICON_FOLDER = os.path.join(ROOT, "packaging", "icons")
WINDOW_ICON = os.path.join(art.CONTENT, "sprites", "app_icon.png")
WINDOW_ICON_SIZE = 64

TILE_TOP, TILE_BOTTOM = art.rgb("#26304a"), art.rgb("#121826")
FIRE, FIRE_CORE = art.rgb("#ff7a1f"), art.rgb("#ffd24a")


def scaled(shape, k, dx=0.0, dy=0.0):
    """The shape drawn k times larger and moved by (dx, dy) pixels: a distance scales with it."""
    f = shape.sdf
    x0, y0, x1, y1 = shape.box
    return art.Shape(lambda x, y: f((x - dx) / k, (y - dy) / k) * k, (x0 * k + dx, y0 * k + dy, x1 * k + dx, y1 * k + dy))


class Placed:
    """A canvas seen through a scale and an offset, so the 64-unit drawings paint at any size."""

    def __init__(self, canvas, k, dx=0.0, dy=0.0):
        self.canvas, self.k, self.dx, self.dy = canvas, k, dx, dy

    def fill(self, shape, color, alpha=1.0):
        if shape is None:
            return
        row_color = color
        if callable(color):
            row_color = lambda py: color((py - self.dy) / self.k)  # noqa: E731
        self.canvas.fill(scaled(shape, self.k, self.dx, self.dy), row_color, alpha)


def draw_icon(side):
    """RGBA bytes of the icon at `side` pixels square."""
    cv = art.Canvas(side, side)
    unit = Placed(cv, side / art.SIZE)  # the icon's own 64-unit space
    detailed = side >= 32
    tile = art.rect(2, 2, 62, 62, 13)
    unit.fill(tile.grow(1.5), art.INK)
    unit.fill(tile, lambda y: art.mix(TILE_TOP, TILE_BOTTOM, min(max((y - 2) / 60, 0), 1)))
    fire = art.ring(32, 32, 26, 20.5)
    art.glow(unit, 32, 32, 29, FIRE, strength=0.35)
    art.part(unit, fire, FIRE, outline=1.5 if detailed else 1.0, light=1.5, shade=1.5)
    if detailed:
        for i in range(6):
            a = math.pi / 6 + i * math.pi / 3
            art.part(unit, art.circle(32 + 23.25 * math.cos(a), 32 + 23.25 * math.sin(a), 3.6), FIRE_CORE,
                     outline=1.2, light=1.0, shade=1.0)
    # The avatar, facing right as in the arena, fitted into the ring.
    k = 0.56
    avatar = Placed(cv, unit.k * k, unit.k * (32 - 32 * k + 2), unit.k * (32 - 32 * k))
    art.draw_player(avatar)
    return cv.rgba8()


def icon_path(side):
    return os.path.join(ICON_FOLDER, f"{side}x{side}", APP_ID + ".png")


def targets():
    """(file, side) of every picture this script writes."""
    return [(icon_path(side), side) for side in SIZES] + [(WINDOW_ICON, WINDOW_ICON_SIZE)]


def main(argv):
    ap = argparse.ArgumentParser(description="Draws the application icon.")
    ap.add_argument("--check", action="store_true", help="only compare the written icons with fresh drawings")
    args = ap.parse_args(argv)
    drawn = {}
    stale = []
    for path, side in targets():
        if side not in drawn:
            drawn[side] = art.encode_png(draw_icon(side), side, side)
        png = drawn[side]
        if args.check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == png
            except OSError:
                same = False
            if not same:
                stale.append(os.path.relpath(path, ROOT))
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".tmp", "wb") as f:
            f.write(png)
        os.replace(path + ".tmp", path)
        print(f"{os.path.relpath(path, ROOT)}  {side}x{side}  {len(png)} bytes")
    for path in stale:
        print(f"make_icons: {path} differs from the drawing; run tools/make_icons.py", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
