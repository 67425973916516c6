#!/usr/bin/env bash
# The page around the canvas (canvas_page.mjs) against the browser build served on loopback.
# Exit 77 without build-web/, chromium or node.
set -uo pipefail
site="$1"
[ -f "$site/index.html" ] && [ -f "$site/ringfire.wasm" ] || { echo "no browser build in $site (scripts/build-web): skipped"; exit 77; }
chromium=$(command -v chromium || true)
[ -n "$chromium" ] || { echo "chromium is not installed (scripts/setup --web): skipped"; exit 77; }
command -v node >/dev/null || { echo "node is not installed: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ringfire-canvas.XXXXXX")
python3 -u -m http.server --bind 127.0.0.1 --directory "$site" 0 >"$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log"; echo "FAIL: the page server did not start"; exit 1; }
node --experimental-websocket --no-warnings "$(dirname "$0")/canvas_page.mjs" "http://127.0.0.1:$port" "$chromium"
