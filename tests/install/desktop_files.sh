#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators, the metainfo names the
# entry and the icon the entry names is installed in every size; the committed icons are what
# tools/make_icons.py draws. Exit 77 when a validator is missing.
set -uo pipefail
source="$1"; metainfo="$2"
for tool in desktop-file-validate appstreamcli python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
desktop="$source/packaging/io.ringfire.Ringfire.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate $metainfo"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $(basename "$desktop")"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 24 32 48 64 128 256 512; do
  png="$source/packaging/icons/${size}x${size}/$icon.png"
  # The PNG header's width and height (bytes 16..23) must be the folder's size.
  dims=$(python3 -c 'import struct, sys; print("%dx%d" % struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]))' "$png" 2>/dev/null)
  [ "$dims" = "${size}x${size}" ] || fail "$png is '$dims', want ${size}x${size}"
done
python3 "$source/tools/make_icons.py" --check || fail "the icons differ from tools/make_icons.py's drawing"
[ "$failures" -eq 0 ] || exit 1
echo "desktop files: valid"
