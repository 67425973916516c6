#!/usr/bin/env bash
# Two headless clients against one ringfire-relay end in the same room, and each report lists both avatars.
set -euo pipefail
bin="$1"; work="$2"; cmake_bin="$3"; check="$4"
rm -rf "$work"; mkdir -p "$work"
"$bin/ringfire-relay" --port 0 2>"$work/relay.log" &
relay=$!
trap 'kill $relay 2>/dev/null || true; wait $relay 2>/dev/null || true' EXIT
port=""
for _ in $(seq 100); do
  port=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$work/relay.log" | grep -oE '[0-9]+$' || true)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "relay did not start"; cat "$work/relay.log"; exit 1; }
common=(--headless --scene room_game --relay "127.0.0.1:$port" --autopilot --linger 3)
# The second client starts once the relay has the first in its room, and both end at about the same time.
timeout 60 "$bin/ringfire" "${common[@]}" --seed 1 --seconds 6 --report "$work/one.json" --profile "$work/p1" &
first=$!
for _ in $(seq 200); do grep -q 'joined room' "$work/relay.log" && break; sleep 0.05; done
grep -q 'joined room' "$work/relay.log" || { echo "the first client never joined a room"; cat "$work/relay.log"; exit 1; }
timeout 60 "$bin/ringfire" "${common[@]}" --seed 2 --seconds 4 --report "$work/two.json" --profile "$work/p2"
wait $first
"$cmake_bin" -DREPORTS="$work/one.json;$work/two.json" -P "$check"
