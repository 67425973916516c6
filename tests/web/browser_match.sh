#!/usr/bin/env bash
# The browser build plays a seeded offline autopilot match in headless Chromium: the page is served
# on loopback, its query is the command line, and the report it prints to the console as one
# "ringfire-report {...}" line is checked like the desktop's --report. Exit 77 without build-web/
# or chromium. Given the desktop executable, the page's report must be its --report of the same
# seed, timings aside: the same code plays the same match.
set -uo pipefail
site="$1"
desktop="${2:-}"
query="headless&offline&scene=room_game&autopilot&seed=7&seconds=30&report"
[ -f "$site/index.html" ] && [ -f "$site/ringfire.wasm" ] || { echo "no browser build in $site (scripts/build-web): skipped"; exit 77; }
page_lib_name=ringfire-web
source "$(dirname "$0")/page_lib.sh"

serve_folder "$site"

# Loads the page with a query in a fresh headless Chromium until the run ends (or a script error);
# its console is in $work/$2.err.
load_page() {
  local query="$1" log="$work/$2.err"
  "$chromium" --headless=new --no-sandbox --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader \
    --no-first-run --no-default-browser-check --disable-extensions --user-data-dir="$work/$2-profile" \
    --enable-logging=stderr --v=0 "http://127.0.0.1:$port/index.html?$query" >/dev/null 2>"$log" &
  local browser=$!
  pids+=("$browser")
  # The match itself takes a second or two of the browser's time; the bound is for a stuck page.
  for _ in $(seq 1200); do
    grep -q 'ringfire-exit\|CONSOLE.*Uncaught' "$log" && break
    kill -0 "$browser" 2>/dev/null || break
    sleep 0.1
  done
  kill "$browser" 2>/dev/null
  grep -q 'ringfire-exit' "$log" || { grep 'CONSOLE' "$log" | tail -30; echo "FAIL: the page did not finish the run ($query)"; exit 1; }
}

# Without "offline" the page cannot reach a relay: it says so and plays offline instead of waiting.
load_page "headless&scene=room_game&autopilot&seed=7&seconds=2&report" online
grep -q 'online play is not available in the browser yet' "$work/online.err" ||
  { grep CONSOLE "$work/online.err"; echo "FAIL: the page did not say that online play is not available"; exit 1; }
grep -q 'ringfire-exit 0 ' "$work/online.err" && grep -q 'ringfire-report {.*"offline":true' "$work/online.err" ||
  { grep CONSOLE "$work/online.err" | cut -c1-400; echo "FAIL: a page asked to play online did not play offline"; exit 1; }

started=$(date +%s%N)
load_page "$query" match
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
echo "page finished in ${elapsed_ms} ms after chromium started"
grep -o 'ringfire-exit [^"]*' "$work/match.err"
python3 - "$work/match.err" "$work/web.json" <<'PY'
import json, sys
line = next((l for l in open(sys.argv[1], errors="replace") if '"ringfire-report ' in l), None)
if line is None:
    sys.exit("FAIL: no ringfire-report line on the console")
text = line.split('"ringfire-report ', 1)[1].rsplit('", source:', 1)[0]
r = json.loads(text)
json.dump(r, open(sys.argv[2], "w"))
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
[ $? -eq 0 ] || exit 1
[ -n "$desktop" ] || exit 0
"$desktop" --headless --offline --autopilot --scene room_game --seed 7 --seconds 30 --profile "$work/desktop-profile" \
  --report "$work/desktop.json" 2>"$work/desktop.err" || { cat "$work/desktop.err"; echo "FAIL: the desktop run"; exit 1; }
python3 - "$work/web.json" "$work/desktop.json" <<'PY'
import json, sys
web, desktop = (json.load(open(f)) for f in sys.argv[1:3])
# Wall-clock figures differ by nature.
for r in (web, desktop):
    r.pop("frame_ms", None)
# Another compiler rounds floating point a little differently, and the page's JSON has no 300.0
# beside 300: the desktop's floating-point figures agree within a hundredth, everything else
# (counts, scores, names) exactly.
def same(a, b):
    if isinstance(b, float) and isinstance(a, (int, float)) and not isinstance(a, bool):
        return abs(a - b) <= 0.01 * max(1.0, abs(b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b
differ = sorted(k for k in set(web) | set(desktop) if not same(web.get(k), desktop.get(k)))
if differ:
    for k in differ[:10]:
        print(f"{k}: page {json.dumps(web.get(k))[:200]} / desktop {json.dumps(desktop.get(k))[:200]}")
    sys.exit("FAIL: the page's report differs from the desktop's in " + ", ".join(differ))
print("the page's report is the desktop's, timings aside")
PY
