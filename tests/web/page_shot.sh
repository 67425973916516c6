#!/usr/bin/env bash
# The browser build draws on its canvas: a seeded offline autopilot match of 10 s in headless
# Chromium (software WebGL 2, a page of 640×360 CSS pixels at device pixel ratio 2, so a canvas of
# 1280×720 pixels if the canvas follows the ratio) ends with a screenshot read back
# from the canvas's frame, which the page prints as "ringfire-file /shot.png BASE64". It must show
# the HUD, the buttons and the world where they belong, and match the desktop's headless renderer's
# picture of the same seed and step within the window screenshot test's tolerance: no 16×16 block
# more than 12 levels off on average (the GL renderer and the software one smooth edges and sample
# pictures a little differently, and swiftshader rounds as llvmpipe does not; a missing sprite, a
# wrong colour or a shifted layout is far beyond that). The page must also say when its first frame
# was drawn. Exit 77 without build-web/ or chromium.
set -uo pipefail
site="$1" desktop="$2" check="$3"
[ -f "$site/index.html" ] && [ -f "$site/ringfire.wasm" ] || { echo "no browser build in $site (scripts/build-web): skipped"; exit 77; }
page_lib_name=ringfire-shot
source "$(dirname "$0")/page_lib.sh"

serve_folder "$site"

game="offline&scene=room_game&autopilot&seconds=10&seed=11&lang=zh"
# Headless Chromium's window keeps 143 CSS px of browser frame above the page: 503 leaves 360.
"$chromium" --headless=new --no-sandbox --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader \
  --no-first-run --no-default-browser-check --disable-extensions --user-data-dir="$work/profile" \
  --window-size=640,503 --force-device-scale-factor=2 --enable-logging=stderr --v=0 \
  "http://127.0.0.1:$port/index.html?$game&screenshot=/shot.png&report" >/dev/null 2>"$work/page.err" &
browser=$!
pids+=("$browser")
# Ten seconds of game time on the browser's frames; the bound is for a stuck page.
for _ in $(seq 1800); do
  grep -q 'ringfire-exit\|CONSOLE.*Uncaught' "$work/page.err" && break
  kill -0 "$browser" 2>/dev/null || break
  sleep 0.1
done
kill "$browser" 2>/dev/null
grep -q 'ringfire-exit 0 ' "$work/page.err" ||
  { grep 'CONSOLE' "$work/page.err" | cut -c1-300 | tail -30; echo "FAIL: the page did not finish the run"; exit 1; }
grep -o 'ringfire-first-frame [0-9]*' "$work/page.err" || { echo "FAIL: no ringfire-first-frame line"; exit 1; }
python3 - "$work/page.err" "$work" <<'PY'
import base64, json, sys
text = open(sys.argv[1], errors="replace").read()
def console_line(tag):
    line = next((l for l in text.splitlines() if '"' + tag + ' ' in l), None)
    return None if line is None else line.split('"' + tag + ' ', 1)[1].rsplit('", source:', 1)[0]
shot = console_line("ringfire-file")
if shot is None or not shot.startswith("/shot.png "):
    sys.exit("FAIL: no ringfire-file /shot.png line on the console")
open(sys.argv[2] + "/shot.png", "wb").write(base64.b64decode(shot.split(" ", 1)[1]))
report = json.loads(console_line("ringfire-report") or "{}")
render = report.get("render") or {}
print("page: frames", report.get("frames"), "render", json.dumps({k: render.get(k) for k in
      ("backend", "window", "frames_drawn", "engine_steps", "page_first_frame_ms", "frame_work_ms")}))
if render.get("backend") != "webgl" or render.get("window") != [1280, 720] or render.get("pixel_ratio") != 2:
    sys.exit("FAIL: the run did not draw on a WebGL canvas of 1280x720 pixels at pixel ratio 2")
if report.get("frames") != 600:
    sys.exit(f"FAIL: {report.get('frames')} engine steps, not 600")
PY
[ $? -eq 0 ] || exit 1
"$desktop" --headless --offline --scene room_game --autopilot --seconds 10 --seed 11 --lang zh --profile "$work/desktop-profile" \
  --screenshot "$work/headless.png" 2>"$work/desktop.err" || { cat "$work/desktop.err"; echo "FAIL: the desktop run"; exit 1; }
# The places and colours the window screenshot test checks (tests/app/window_screenshot.sh).
"$check" "$work/shot.png" --size 1280 720 \
  --colour stats_panel 250 62 24 30 44 10 \
  --colour scan_button 1125 458 67 120 188 12 \
  --colour hp_button 1130 510 74 167 95 12 \
  --colour remove_button 1130 565 169 73 74 12 \
  --colour exit_button 572 14 102 108 126 12 \
  --colour floor 900 280 41 47 66 12 \
  --like "$work/headless.png" 12 || { [ -n "${RINGFIRE_KEEP_SHOT:-}" ] && cp "$work"/*.png "$RINGFIRE_KEEP_SHOT"/; exit 1; }
[ -n "${RINGFIRE_KEEP_SHOT:-}" ] && cp "$work"/*.png "$RINGFIRE_KEEP_SHOT"/
echo "the page's picture is the headless renderer's"
