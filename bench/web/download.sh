#!/usr/bin/env bash
# The browser build's download: each file the page loads, raw and as served compressed (the .br
# and .gz beside it), with the totals; then the time from starting headless Chromium to the
# match's report, the page served by scripts/serve-web (compressed, loopback), over RUNS runs.
# Usage: bench/web/download.sh [RUNS] [plain]   (after scripts/build-web; default 3 runs; "plain":
# Python's static server instead, every file uncompressed, for comparison)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
site="$root/build-web"
runs="${1:-3}"
[ -f "$site/ringfire.wasm.br" ] || { echo "download: no compressed build in $site: run scripts/build-web" >&2; exit 1; }

printf '%-16s %12s %12s %12s\n' file raw gzip brotli
total_raw=0 total_gz=0 total_br=0
for f in index.html ringfire.js ringfire.wasm ringfire.data; do
  raw=$(stat -c %s "$site/$f") gz=$(stat -c %s "$site/$f.gz") br=$(stat -c %s "$site/$f.br")
  total_raw=$((total_raw + raw)) total_gz=$((total_gz + gz)) total_br=$((total_br + br))
  printf '%-16s %12d %12d %12d\n' "$f" "$raw" "$gz" "$br"
done
printf '%-16s %12d %12d %12d\n' total "$total_raw" "$total_gz" "$total_br"
[ -f "$site/fonts/cjk.ttf" ] &&
  printf 'fonts in ringfire.data: cjk.ttf %d bytes, thai.ttf %d bytes\n' \
    "$(stat -c %s "$site/fonts/cjk.ttf")" "$(stat -c %s "$site/fonts/thai.ttf")"

[ "$runs" -gt 0 ] || exit 0
chromium=$(command -v chromium) || { echo "download: chromium missing" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ringfire-download.XXXXXX")
server=""
trap '[ -n "$server" ] && kill $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if [ "${2:-}" = plain ]; then
  python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >"$work/server.log" 2>&1 &
else
  bash "$root/scripts/serve-web" "$port" >"$work/server.log" 2>&1 &
fi
server=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/index.html" && break; sleep 0.1; done
query="offline&scene=room_game&autopilot&seed=7&seconds=30&report"
for run in $(seq "$runs"); do
  log="$work/run$run.err"
  started=$(date +%s%N)
  "$chromium" --headless=new --no-sandbox --use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader \
    --no-first-run --no-default-browser-check --disable-extensions --user-data-dir="$work/profile$run" \
    --enable-logging=stderr --v=0 "http://127.0.0.1:$port/index.html?$query" >/dev/null 2>"$log" &
  browser=$!
  reported=""
  for _ in $(seq 3000); do
    if grep -q 'ringfire-report' "$log"; then reported=$(date +%s%N); break; fi
    kill -0 "$browser" 2>/dev/null || break
    sleep 0.01
  done
  kill "$browser" 2>/dev/null; wait "$browser" 2>/dev/null
  [ -n "$reported" ] || { echo "run $run: no report"; continue; }
  echo "run $run: report $(( (reported - started) / 1000000 )) ms after chromium started;" \
    "the run itself $(grep -o 'ringfire-exit [0-9]* after [0-9]* ms' "$log" | head -1 | sed 's/.*after //')"
done
