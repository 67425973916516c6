#!/usr/bin/env bash
# Two headless clients against one ringfire-relay end in the same room, and each report lists both avatars.
# The fifth and sixth arguments say how the first and the second client reach the relay: enet
# (the default) or ws (the relay's WebSocket listener), so that the two transports meet in one room.
set -euo pipefail
bin="$1"; work="$2"; cmake_bin="$3"; check="$4"; first_by="${5:-enet}"; second_by="${6:-enet}"
rm -rf "$work"; mkdir -p "$work"
"$bin/ringfire-relay" --port 0 --ws-port 0 2>"$work/relay.log" &
relay=$!
trap 'kill $relay 2>/dev/null || true; wait $relay 2>/dev/null || true' EXIT
port=""; ws_port=""
for _ in $(seq 100); do
  port=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$work/relay.log" | grep -oE '[0-9]+$' || true)
  ws_port=$(grep -oE 'WebSocket clients on 127\.0\.0\.1:[0-9]+' "$work/relay.log" | grep -oE '[0-9]+$' || true)
  [ -n "$port" ] && [ -n "$ws_port" ] && break
  sleep 0.05
done
[ -n "$port" ] && [ -n "$ws_port" ] || { echo "relay did not start on both transports"; cat "$work/relay.log"; exit 1; }
relay_for() { if [ "$1" = ws ]; then echo "ws://127.0.0.1:$ws_port"; else echo "127.0.0.1:$port"; fi; }
common=(--headless --scene room_game --autopilot --linger 3)
# The second client starts once the relay has the first in its room, and both end at about the same time.
timeout 60 "$bin/ringfire" "${common[@]}" --relay "$(relay_for "$first_by")" --seed 1 --seconds 6 \
  --report "$work/one.json" --profile "$work/p1" &
first=$!
for _ in $(seq 200); do grep -q 'joined room' "$work/relay.log" && break; sleep 0.05; done
grep -q 'joined room' "$work/relay.log" || { echo "the first client never joined a room"; cat "$work/relay.log"; exit 1; }
timeout 60 "$bin/ringfire" "${common[@]}" --relay "$(relay_for "$second_by")" --seed 2 --seconds 4 \
  --report "$work/two.json" --profile "$work/p2"
wait $first
"$cmake_bin" -DREPORTS="$work/one.json;$work/two.json" -P "$check"
