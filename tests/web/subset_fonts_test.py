#!/usr/bin/python3
"""tools/subset_fonts.py on a small tree of its own: every character of the content's strings (keys
included) and of the game code's string literals reaches the font the renderer takes it from (Thai
from the Thai font, the rest from the CJK font, a character the first lacks from the other), comments
and tests do not count, characters in neither font are listed and do not fail the cut, and the cut
fonts keep the metrics text is laid out with. Exit 77 without fontTools or the system fonts."""

import os
import subprocess
import sys
import tempfile

try:
    from fontTools.ttLib import TTFont
except ImportError:
    print("fontTools is not installed (python3-fonttools, scripts/setup --web): skipped")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "subset_fonts.py")
CJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
THAI = "/usr/share/fonts/truetype/tlwg/Loma.ttf"
if not (os.path.isfile(CJK) and os.path.isfile(THAI)):
    print("the game's fonts are not installed: skipped")
    sys.exit(77)


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def cmap(path, number=0):
    return set(TTFont(path, fontNumber=number).getBestCmap())


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        # 骰 only in a value, 鑫 only in a key, ทอย only in a literal; 龘 only in a comment and 齉 only in
        # a test, which never show; U+E000 (private use) is in no font.
        write(root, "content/text/t.json", '{"a.key": {"zh": "骰子\\u3000", "en": "Dice"}, "鑫": 1}')
        write(root, "content/scenes/s.json", '{"objects": [{"text": "\ue000"}]}')
        write(root, "dice/caption.h", '// 龘\nconst char* kRoll = "ทอยเต๋า";\n')
        write(root, "tests/t.cpp", 'const char* x = "齉";\n')
        out = os.path.join(root, "fonts")
        run = subprocess.run([sys.executable, SCRIPT, "--root", root, "--out", out, "--no-names"],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"FAIL: the cut failed: {run.stdout}{run.stderr}")
        cjk, thai = cmap(os.path.join(out, "cjk.ttf")), cmap(os.path.join(out, "thai.ttf"))
        cases = [  # (character, where it must be, where it must not be)
            ("骰", cjk, thai), ("鑫", cjk, thai), ("\u3000", cjk, thai), ("A", cjk, thai), ("~", cjk, thai),
            ("ท", thai, cjk), ("๋", thai, cjk), ("…", cjk, thai),
        ]
        for ch, yes, no in cases:
            if ord(ch) not in yes or ord(ch) in no:
                failures.append(f"U+{ord(ch):04X} is not only in its own font")
        for ch in "龘齉":
            if ord(ch) in cjk:
                failures.append(f"U+{ord(ch):04X} (a comment's or a test's) was kept")
        if "U+E000" not in run.stdout:
            failures.append("the character in no font was not listed: " + run.stdout)
        # Names add the common characters; without them a rare one stays out.
        if ord("的") in cjk:
            failures.append("--no-names kept a name character")
        full, cut = TTFont(CJK, fontNumber=0), TTFont(os.path.join(out, "cjk.ttf"))
        for table, field in (("hhea", "ascent"), ("hhea", "descent"), ("hhea", "lineGap"), ("head", "unitsPerEm")):
            if getattr(full[table], field) != getattr(cut[table], field):
                failures.append(f"{table}.{field} changed")
        advance = full["hmtx"][full.getBestCmap()[ord("骰")]][0]
        if cut["hmtx"][cut.getBestCmap()[ord("骰")]][0] != advance:
            failures.append("the advance of 骰 changed")
        # A second run with nothing changed leaves the fonts' files as they were.
        before = os.stat(os.path.join(out, "cjk.ttf")).st_mtime_ns
        subprocess.run([sys.executable, SCRIPT, "--root", root, "--out", out, "--no-names"], check=True,
                       capture_output=True)
        if os.stat(os.path.join(out, "cjk.ttf")).st_mtime_ns != before:
            failures.append("an unchanged cut rewrote cjk.ttf")
        run = subprocess.run([sys.executable, SCRIPT, "--root", root, "--out", out], capture_output=True, text=True)
        if run.returncode != 0 or ord("的") not in cmap(os.path.join(out, "cjk.ttf")):
            failures.append("the name characters are missing from the default cut")
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("every shown character reached its font; comments, tests and missing characters did not")


if __name__ == "__main__":
    main()
