#!/usr/bin/env bash
# The page draws its texts with the fonts packed in ringfire.data: each scene, in each language,
# is drawn at the end of a short run (--screenshot), and the renderer reports no problem: no font
# file missing, no character drawn as a box. (tools/subset_fonts.py checks at build time that the
# fonts hold every character of the content and of the game's string literals; this shows the
# page finds and reads them.) Exit 77 without build-web/ or chromium.
set -uo pipefail
site="$1"
content="$2"
[ -f "$site/index.html" ] && [ -f "$site/ringfire.wasm" ] || { echo "no browser build in $site (scripts/build-web): skipped"; exit 77; }
page_lib_name=ringfire-fonts
source "$(dirname "$0")/page_lib.sh"

# The site, and beside it a control page that deletes the CJK font before the run: that one must
# report boxes, or this check would pass a page that never looks.
mkdir -p "$work/site"
for f in "$site"/ringfire.js "$site"/ringfire.wasm "$site"/ringfire.data "$site"/index.html; do ln -s "$f" "$work/site/"; done
grep -q '<script src="ringfire.js">' "$site/index.html" || { echo "FAIL: index.html does not load ringfire.js as expected"; exit 1; }
sed 's|<script src="ringfire.js">|<script>{ const run = Module.onRuntimeInitialized; Module.onRuntimeInitialized = () => { Module.FS.unlink("/fonts/cjk.ttf"); run(); }; }</script>&|' \
  "$site/index.html" >"$work/site/nofont.html"
serve_folder "$work/site"

# Loads the page with a query until the run ends; its console goes to $work/NAME.err.
load_page() {
  local query="$1" log="$work/$2.err" page="${3:-index.html}"
  "$chromium" --headless=new --no-sandbox --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader \
    --no-first-run --no-default-browser-check --disable-extensions --user-data-dir="$work/$2-profile" \
    --enable-logging=stderr --v=0 "http://127.0.0.1:$port/$page?$query" >/dev/null 2>"$log" &
  local browser=$!
  pids+=("$browser")
  for _ in $(seq 600); do
    grep -q 'ringfire-exit\|CONSOLE.*Uncaught' "$log" && break
    kill -0 "$browser" 2>/dev/null || break
    sleep 0.1
  done
  kill "$browser" 2>/dev/null
  wait "$browser" 2>/dev/null
}

load_page "offline&scene=room_start&seconds=2&lang=zh&verbose&screenshot=/shot.png" control nofont.html
grep -q 'ringfire-exit 0 ' "$work/control.err" && grep -q 'render: .*cjk.ttf.*drawn as boxes' "$work/control.err" ||
  { grep CONSOLE "$work/control.err" | tail -20; echo "FAIL: a page without its CJK font did not report boxes"; exit 1; }

fail=0
runs=0
for scene_file in "$content"/scenes/*.json; do
  scene=$(basename "$scene_file" .json)
  for lang in zh en; do
    # --verbose echoes the engine's log, where the renderer reports what it could not draw.
    load_page "offline&scene=$scene&seconds=2&lang=$lang&verbose&screenshot=/shot.png" "$scene-$lang"
    log="$work/$scene-$lang.err"
    runs=$((runs + 1))
    if ! grep -q 'ringfire-exit 0 ' "$log"; then
      grep CONSOLE "$log" | tail -20
      echo "FAIL: scene $scene ($lang) did not run to its end"; fail=1; continue
    fi
    if grep -q 'render: \|drawn as a box\|drawn as boxes' "$log"; then
      grep -o 'render: [^"]*' "$log" | sort -u | head -20
      echo "FAIL: scene $scene ($lang): the renderer reported problems"; fail=1
    fi
  done
done
[ "$runs" -gt 0 ] || { echo "FAIL: no scenes in $content/scenes"; exit 1; }
[ $fail -eq 0 ] || exit 1
echo "$runs scene runs (zh, en) drew every text from the packed fonts"
