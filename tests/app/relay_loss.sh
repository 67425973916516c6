#!/usr/bin/env bash
# When the relay dies under a connected client, the client says so on stderr, with the cause.
set -uo pipefail
bin="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work"
"$bin/ringfire-relay" --port 0 2>"$work/relay.log" &
relay=$!
client=""
trap 'kill -9 $relay 2>/dev/null; [ -n "$client" ] && kill $client 2>/dev/null; wait 2>/dev/null' EXIT
port=""
for _ in $(seq 100); do
  port=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$work/relay.log" | grep -oE '[0-9]+$' || true)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "relay did not start"; exit 1; }
timeout 60 "$bin/ringfire" --headless --scene room_game --relay "127.0.0.1:$port" --profile "$work/profile" \
  --seconds 40 2>"$work/client.log" &
client=$!
for _ in $(seq 200); do grep -q 'joined room' "$work/relay.log" && break; sleep 0.05; done
sleep 1
kill -9 $relay
for _ in $(seq 120); do
  if grep -q "^ringfire: lost the room service: " "$work/client.log"; then
    grep "lost the room service" "$work/client.log"
    exit 0
  fi
  sleep 0.25
done
echo "no message about the lost room service:"; cat "$work/client.log"
exit 1
