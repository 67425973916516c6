#!/usr/bin/env bash
# The browser build plays a seeded offline autopilot match in headless Chromium: the page is served
# on loopback, its query is the command line, and the report it prints to the console as one
# "ringfire-report {...}" line is checked like the desktop's --report. Exit 77 without build-web/
# or chromium.
set -uo pipefail
site="$1"
query="${2:-offline&scene=room_game&autopilot&seed=7&seconds=30&report}"
[ -f "$site/index.html" ] && [ -f "$site/ringfire.wasm" ] || { echo "no browser build in $site (scripts/build-web): skipped"; exit 77; }
chromium=$(command -v chromium || true)
[ -n "$chromium" ] || { echo "chromium is not installed (scripts/setup --web): skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ringfire-web.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

# A static server on a free loopback port; it says which once it listens.
python3 -u -m http.server --bind 127.0.0.1 --directory "$site" 0 >"$work/server.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log"; echo "FAIL: the page server did not start"; exit 1; }

started=$(date +%s%N)
"$chromium" --headless=new --no-sandbox --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader \
  --no-first-run --no-default-browser-check --disable-extensions --user-data-dir="$work/profile" \
  --enable-logging=stderr --v=0 "http://127.0.0.1:$port/index.html?$query" >"$work/chromium.out" 2>"$work/chromium.err" &
pids+=($!)
# The match itself takes a few seconds of the browser's time; the bound is for a stuck page.
for _ in $(seq 1200); do
  grep -q 'ringfire-exit\|CONSOLE.*Uncaught' "$work/chromium.err" && break
  kill -0 "${pids[1]}" 2>/dev/null || break
  sleep 0.1
done
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
grep -q 'ringfire-exit' "$work/chromium.err" ||
  { grep 'CONSOLE' "$work/chromium.err" | tail -30; echo "FAIL: the page did not finish the run"; exit 1; }
echo "page finished in ${elapsed_ms} ms after chromium started"
grep -o 'ringfire-exit [^"]*' "$work/chromium.err"
python3 - "$work/chromium.err" <<'PY'
import json, sys
line = next((l for l in open(sys.argv[1], errors="replace") if '"ringfire-report ' in l), None)
if line is None:
    sys.exit("FAIL: no ringfire-report line on the console")
text = line.split('"ringfire-report ', 1)[1].rsplit('", source:', 1)[0]
r = json.loads(text)
problems = []
if r.get("seed") != 7: problems.append(f"seed {r.get('seed')}")
if r.get("frames") != 1800: problems.append(f"frames {r.get('frames')}")
if r.get("scene") != "room_game": problems.append(f"scene {r.get('scene')}")
local = r.get("local") or {}
if not local.get("score", 0) > 0: problems.append(f"local score {local.get('score')}")
print("report:", "scene", r.get("scene"), "frames", r.get("frames"), "score", local.get("score"), "boxes", r.get("boxes"))
if problems:
    sys.exit("FAIL: report problems: " + ", ".join(problems))
PY
