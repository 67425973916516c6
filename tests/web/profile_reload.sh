#!/usr/bin/env bash
# The browser keeps the player's profile: run 1 plays an offline autopilot loop from the start
# screen (the lobby's first-run gold, a purchase, matches and their exit awards), run 2 opens the
# lobby in the SAME Chromium profile folder (a new browser process: a closed tab, not only a
# reload) and must report the profile run 1 ended with. A browser whose IndexedDB is refused or
# full plays on and says so once. Exit 77 without build-web/ or chromium.
#   profile_reload.sh SITE
set -uo pipefail
site=$(cd "$1" 2>/dev/null && pwd) || { echo "no browser build in $1 (scripts/build-web): skipped"; exit 77; }
[ -f "$site/index.html" ] && [ -f "$site/ringfire.wasm" ] || { echo "no browser build in $site (scripts/build-web): skipped"; exit 77; }
page_lib_name=ringfire-web-profile
source "$(dirname "$0")/page_lib.sh"

# The site as built, and beside it the same page with a script first that takes IndexedDB away
# ("refused"), makes every write to it fail as a full disk does ("full") or aborts it ("aborted").
mkdir -p "$work/site"
for f in "$site"/*; do ln -s "$f" "$work/site/"; done
inject() {  # inject NAME SCRIPT: site/NAME.html is index.html with SCRIPT run before anything else
  python3 - "$site/index.html" "$work/site/$1.html" "$2" <<'PY'
import sys
page = open(sys.argv[1], encoding="utf-8").read()
at = page.index("<script")
open(sys.argv[2], "w", encoding="utf-8").write(page[:at] + "<script>" + sys.argv[3] + "</script>\n" + page[at:])
PY
}
inject refused "Object.defineProperty(window, 'indexedDB', { value: undefined });"
inject full "IDBObjectStore.prototype.put = function () { throw new DOMException('the quota is used up', 'QuotaExceededError'); };"
# A write transaction that the browser aborts: IDBFS never calls back on it, the page must notice.
inject aborted "const put = IDBObjectStore.prototype.put;
IDBObjectStore.prototype.put = function (...a) { const r = put.apply(this, a); this.transaction.abort(); return r; };"

serve_folder "$work/site"

# load PAGE QUERY LOG PROFILE [UNTIL [ANYWHERE]]: loads the page in headless Chromium with its
# profile folder PROFILE until the run ends and, with UNTIL, until a console line after the run's
# end (anywhere, with ANYWHERE) matches it: the page copies the profile to IndexedDB a moment after
# the run's last write. The console is in $work/LOG.err. "headless" in the query keeps the run off
# the canvas, as fast as it goes.
load() {
  local page="$1" query="$2" log="$work/$3.err" profile="$work/$4" until="${5:-}" from='/ringfire-exit/'
  [ -n "${6:-}" ] && from=1
  "$chromium" --headless=new --no-sandbox --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader \
    --no-first-run --no-default-browser-check --disable-extensions --user-data-dir="$profile" \
    --enable-logging=stderr --v=0 "http://127.0.0.1:$port/$page?$query" >/dev/null 2>"$log" &
  local browser=$!
  pids+=("$browser")
  for _ in $(seq 1200); do
    if grep -q 'ringfire-exit\|CONSOLE.*Uncaught' "$log"; then
      [ -z "$until" ] && break
      sed -n "$from,\$p" "$log" | grep -q "$until" && break
    fi
    kill -0 "$browser" 2>/dev/null || break
    sleep 0.1
  done
  kill "$browser" 2>/dev/null
  wait "$browser" 2>/dev/null
  grep -q 'ringfire-exit' "$log" || { grep 'CONSOLE' "$log" | tail -30 | cut -c1-400; echo "FAIL: the page did not finish ($3)"; exit 1; }
  [ -z "$until" ] || sed -n "$from,\$p" "$log" | grep -q "$until" ||
    { grep 'CONSOLE' "$log" | tail -30 | cut -c1-400; echo "FAIL: no \"$until\" after the run ($3)"; exit 1; }
}

# The report's profile ("prefs") from a console log.
prefs_of() {
  python3 - "$work/$1.err" <<'PY'
import json, sys
line = next((l for l in open(sys.argv[1], errors="replace") if '"ringfire-report ' in l), None)
if line is None:
    sys.exit("FAIL: no ringfire-report line on the console")
text = line.split('"ringfire-report ', 1)[1].rsplit('", source:', 1)[0]
print(json.dumps(json.loads(text).get("prefs"), sort_keys=True))
PY
}

# Run 1: the whole offline loop on the autopilot; the page's copy after the last write ends it.
load index.html "headless&scene=room_start&autopilot&seed=7&seconds=75&lang=en&report" first kept 'ringfire-profile stored'
first=$(prefs_of first) || { echo "$first"; exit 1; }
# Run 2, a new browser on the same folder: the lobby alone, nothing played.
load index.html "headless&scene=room_name&seconds=1&lang=en&report" second kept
second=$(prefs_of second) || { echo "$second"; exit 1; }
# Run 3, a fresh folder: what run 2 would say had nothing been kept.
load index.html "headless&scene=room_name&seconds=1&lang=en&report" fresh fresh-profile
fresh=$(prefs_of fresh) || { echo "$fresh"; exit 1; }
python3 - "$first" "$second" "$fresh" <<'PY'
import json, sys
first, second, fresh = (json.loads(a) for a in sys.argv[1:4])
print("run 1 ended with gold", first.get("gold"), "and", sum(1 for k, v in first.items() if k.startswith("hero") and v == 1), "heroes")
print("run 2 started with gold", second.get("gold"), "; a fresh profile starts with", fresh.get("gold"))
problems = []
if first.get("ver") != 1: problems.append("run 1 never set its profile up")
if first.get("gold") == fresh.get("gold"): problems.append("run 1 ended with the gold a fresh profile has: nothing to tell kept from new")
# "test" is reset by every lobby start and "name" is kept: the whole profile must be run 1's.
if second != first:
    differ = sorted(k for k in set(first) | set(second) if first.get(k) != second.get(k))
    problems.append("run 2's profile differs from run 1's in " + ", ".join(f"{k} ({first.get(k)} -> {second.get(k)})" for k in differ))
if problems:
    sys.exit("FAIL: " + "; ".join(problems))
print("a new browser on the same folder has run 1's profile")
PY
[ $? -eq 0 ] || exit 1

# Storage refused or full: the lobby plays on (its first-run gold is in memory), the player is told
# once, and the page never stops on it. A refusal is known before the game starts; a full or
# aborted storage shows at the first copy, which comes after the run's last write.
for trouble in refused full aborted; do
  case $trouble in
    refused|aborted) words="This browser does not let the game keep its progress" ;;
    full) words="The browser's storage is full" ;;
  esac
  load "$trouble.html" "headless&scene=room_name&seconds=3&lang=en&report" "$trouble" "$trouble-profile" "ringfire: $words" anywhere
  log="$work/$trouble.err"
  grep -q 'ringfire-exit 0 ' "$log" || { grep CONSOLE "$log" | tail -20 | cut -c1-300; echo "FAIL: storage $trouble: the run did not end well"; exit 1; }
  told=$(grep -c "ringfire: $words" "$log")
  [ "$told" -eq 1 ] || { grep CONSOLE "$log" | tail -20 | cut -c1-300; echo "FAIL: storage $trouble: told the player $told times, not once"; exit 1; }
  gold=$(prefs_of "$trouble" | python3 -c 'import json,sys; print(json.load(sys.stdin).get("gold"))')
  [ "$gold" = 700 ] || { echo "FAIL: storage $trouble: the lobby played with gold $gold, not the first run's 700"; exit 1; }
  echo "storage $trouble: played on and said so once"
done
