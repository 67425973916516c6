#!/usr/bin/python3
"""Cuts the game's two fonts down to the characters it can show, for the browser build.

The desktop reads the system's fonts (several MB for the CJK face); a page has to download what it
draws with. The characters kept are:
  - every character of every string in the content (scenes, templates, the text table, the
    catalogue, settings), keys included;
  - every character inside a string literal of the game's sources (texts the code formats or
    shows without the table, such as the dice board's Thai captions or the "…" of a cut name);
  - printable ASCII and the punctuation numbers and names are formatted with;
  - for players' names, which can be in any script: the 3,755 commonest Chinese characters (the
    first level of GB 2312), the Latin-1 letters and the whole Thai block; rarer characters in a
    name draw as boxes in the browser.
Thai code points come from the Thai font, everything else from the CJK font, as the renderer picks
them; a character one font lacks is looked for in the other. The fonts keep their outlines and
metrics (hinting goes: the software rasteriser ignores it), so text lays out as on the desktop.

A character that the subset lacks though the original fonts have it is a fault of this script and
fails it; one that neither original has is drawn as a box on the desktop too, and is listed.

Usage:
  tools/subset_fonts.py --out DIR [--root REPO] [--cjk FONT] [--thai FONT] [--no-names]
writes DIR/cjk.ttf, DIR/thai.ttf and DIR/characters.txt (what was kept, for review).
Needs fontTools (Debian's python3-fonttools; scripts/setup --web).
"""

import argparse
import glob
import json
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
THAI_FONT = "/usr/share/fonts/truetype/tlwg/Loma.ttf"
# The folders whose code may hold shown text; servers, tools and tests show nothing in the game.
SOURCE_DIRS = ["app", "arena", "lobby", "dice", "ads", "data", "platform"]
THAI = range(0x0E00, 0x0E80)
# What numbers, times, names and cut texts are formatted with, beside ASCII: full-width
# punctuation of Chinese sentences, quotes, the ellipsis and the separators of scores and times.
EXTRA = "，。、；：？！“”‘’（）《》【】「」—–…·×÷±°％＋－／　"
LATIN1_LETTERS = range(0xC0, 0x100)
STRING_LITERAL = re.compile(r'(?:u8)?"((?:[^"\\\n]|\\.)*)"')


def is_thai(cp):
    return cp in THAI


def json_strings(value):
    """Every string of a parsed JSON value, object keys included."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for k, v in value.items():
            yield k
            yield from json_strings(v)
    elif isinstance(value, list):
        for v in value:
            yield from json_strings(v)


def content_characters(content_dir):
    chars = set()
    for path in sorted(glob.glob(os.path.join(content_dir, "**", "*.json"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            try:
                doc = json.load(f)
            except json.JSONDecodeError as e:
                sys.exit(f"subset_fonts: {path}: not JSON ({e})")
        for s in json_strings(doc):
            chars.update(s)
    return chars


def source_characters(root):
    chars = set()
    for d in SOURCE_DIRS:
        for path in glob.glob(os.path.join(root, d, "**", "*.[ch]pp"), recursive=True) + glob.glob(
                os.path.join(root, d, "**", "*.h"), recursive=True):
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.lstrip().startswith("//"):
                        continue
                    for m in STRING_LITERAL.finditer(line):
                        chars.update(c for c in m.group(1) if ord(c) > 0x7E)
    return chars


def common_hanzi():
    """The first level of GB 2312: rows 16 to 55 of its table."""
    out = set()
    for row in range(0xB0, 0xD8):
        for cell in range(0xA1, 0xFF):
            try:
                out.add(ord(bytes([row, cell]).decode("gb2312")))
            except UnicodeDecodeError:
                pass  # the last row ends early
    return out


def wanted_code_points(root, names=True):
    chars = content_characters(os.path.join(root, "content")) | source_characters(root) | set(EXTRA)
    cps = {ord(c) for c in chars if ord(c) >= 0x20 and not 0x7F <= ord(c) < 0xA0}
    cps.update(range(0x20, 0x7F))
    if names:
        cps.update(THAI)
        cps.update(common_hanzi())
        cps.update(LATIN1_LETTERS)
    cps.add(0xFFFD)  # what invalid UTF-8 in a name is drawn as
    return cps


def cmap_of(path):
    font = TTFont(path, fontNumber=0, lazy=True)
    cmap = set(font.getBestCmap() or {})
    font.close()
    return cmap


def split_by_font(cps, cjk_cmap, thai_cmap):
    """(for the CJK font, for the Thai font, in neither): the renderer's choice, first font then other."""
    cjk, thai, none = set(), set(), set()
    for cp in cps:
        first, second = ((thai_cmap, thai), (cjk_cmap, cjk)) if is_thai(cp) else ((cjk_cmap, cjk), (thai_cmap, thai))
        if cp in first[0]:
            first[1].add(cp)
        elif cp in second[0]:
            second[1].add(cp)
        elif not is_thai(cp):  # unassigned Thai code points are in the block but in no font
            none.add(cp)
    return cjk, thai, none


def write_subset(src, dst, cps):
    options = subset.Options()
    options.font_number = 0
    options.hinting = False
    options.desubroutinize = True
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]  # a font editor's timestamps
    options.name_IDs = ["*"]  # the copyright and licence names travel with the font
    font = subset.load_font(src, options)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=sorted(cps))
    sub.subset(font)
    fresh = dst + ".new"
    subset.save_font(font, fresh, options)
    font.close()
    missing = cps - cmap_of(fresh)
    if missing:
        sys.exit(f"subset_fonts: {dst} lost {len(missing)} characters: " + " ".join(f"U+{c:04X}" for c in sorted(missing)))
    # An unchanged font keeps its time, so the build does not pack the page again for nothing.
    if os.path.isfile(dst) and open(dst, "rb").read() == open(fresh, "rb").read():
        os.remove(fresh)
    else:
        os.replace(fresh, dst)


def main():
    p = argparse.ArgumentParser(description="subset the game's fonts to the characters it shows")
    p.add_argument("--out", required=True, help="folder for cjk.ttf, thai.ttf and characters.txt")
    p.add_argument("--root", default=ROOT, help="the source tree (content/ and the game's code)")
    p.add_argument("--cjk", default=CJK_FONT)
    p.add_argument("--thai", default=THAI_FONT)
    p.add_argument("--no-names", dest="names", action="store_false",
                   help="only what the game's own texts use, not the characters kept for names")
    args = p.parse_args()
    for font in (args.cjk, args.thai):
        if not os.path.isfile(font):
            sys.exit(f"subset_fonts: {font} missing (scripts/setup installs the game's fonts)")
    cps = wanted_code_points(args.root, args.names)
    cjk, thai, none = split_by_font(cps, cmap_of(args.cjk), cmap_of(args.thai))
    os.makedirs(args.out, exist_ok=True)
    write_subset(args.cjk, os.path.join(args.out, "cjk.ttf"), cjk)
    write_subset(args.thai, os.path.join(args.out, "thai.ttf"), thai)
    with open(os.path.join(args.out, "characters.txt"), "w", encoding="utf-8") as f:
        for name, group in (("cjk", cjk), ("thai", thai), ("none", none)):
            f.write(f"{name} {len(group)}: " + "".join(chr(c) for c in sorted(group)) + "\n")
    for name, src, group in (("cjk", args.cjk, cjk), ("thai", args.thai, thai)):
        out = os.path.join(args.out, name + ".ttf")
        print(f"subset_fonts: {name}.ttf {len(group)} characters, {os.path.getsize(src)} -> {os.path.getsize(out)} bytes")
    if none:
        print("subset_fonts: in no font (drawn as boxes, as on the desktop): " +
              " ".join(f"U+{c:04X}" for c in sorted(none)))


if __name__ == "__main__":
    main()
