#!/usr/bin/env bash
# The page around the canvas (canvas_page.mjs) against the browser build served on loopback, and a
# browser without WebGL: the run ends at once with exit 1 and says why, rather than holding the
# page's only thread in a headless run. Exit 77 without build-web/, chromium or node.
set -uo pipefail
site="$1"
[ -f "$site/index.html" ] && [ -f "$site/ringfire.wasm" ] || { echo "no browser build in $site (scripts/build-web): skipped"; exit 77; }
command -v node >/dev/null || { echo "node is not installed: skipped"; exit 77; }
page_lib_name=ringfire-canvas
source "$(dirname "$0")/page_lib.sh"
serve_folder "$site"
"$chromium" --headless=new --no-sandbox --disable-webgl --no-first-run --no-default-browser-check --disable-extensions \
  --user-data-dir="$work/profile" --enable-logging=stderr --v=0 \
  "http://127.0.0.1:$port/index.html?offline&scene=room_game&seed=3" >/dev/null 2>"$work/nogl.err" &
browser=$!
pids+=("$browser")
for _ in $(seq 300); do
  grep -q 'ringfire-exit' "$work/nogl.err" && break
  kill -0 "$browser" 2>/dev/null || break
  sleep 0.1
done
kill "$browser" 2>/dev/null
grep -q 'ringfire-exit 1 ' "$work/nogl.err" && grep -q 'this browser cannot draw the game' "$work/nogl.err" ||
  { grep CONSOLE "$work/nogl.err" | cut -c1-300; echo "FAIL: without WebGL the page did not end the run saying why"; exit 1; }
echo "ok: without WebGL the run ends at once, saying why"
node --experimental-websocket --no-warnings "$(dirname "$0")/canvas_page.mjs" "http://127.0.0.1:$port" "$chromium"
