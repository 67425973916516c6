#!/usr/bin/env bash
# The executable's scene flow around the room service, headless:
#   - nobody answers at the relay's address: the lobby says why and offers offline play, and the run
#     loads no more scenes than the one lobby (it used to bounce through the start screen);
#   - a region file without the region the lobby connects to: an error, no loop;
#   - Back and a region change against a live relay: nothing is printed about a lost room service.
# The three runs are apart (own profile, own relay) and each waits on the wall clock: they run at once.
set -uo pipefail
bin="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work"
fail() { echo "$1"; [ -f "$2" ] && tail -20 "$2"; exit 1; }
scenes() { python3 -c 'import json,sys; print(" ".join(json.load(open(sys.argv[1]))["scenes"]))' "$1"; }

relay_down() {
# The lobby gives up waiting after its connect wait and offers offline play: the run ends then.
printf 'await Connecting/BtnOffline 30\nquit\n' >"$work/down.script"
timeout 60 "$bin/ringfire" --headless --scene room_name --relay 127.0.0.1:1 --script "$work/down.script" --seconds 40 \
  --verbose --profile "$work/p1" --report "$work/down.json" 2>"$work/down.log" || fail "relay down: ringfire failed" "$work/down.log"
grep -q "script line" "$work/down.log" && fail "relay down: the offline offer did not show" "$work/down.log"
[ "$(scenes "$work/down.json")" = "room_name" ] || fail "relay down: scenes $(scenes "$work/down.json")" "$work/down.log"
grep -q "room service not reached" "$work/down.log" || fail "relay down: no reason given" "$work/down.log"
grep -q "room service: retry" "$work/down.log" || fail "relay down: no retry in the background" "$work/down.log"
echo "relay down: ok"
}

no_region() {
printf 'eu = 127.0.0.1:7770\n' >"$work/regions.txt"
timeout 60 "$bin/ringfire" --headless --scene room_name --regions "$work/regions.txt" --seconds 6 \
  --profile "$work/p2" --report "$work/noasia.json" 2>"$work/noasia.log" || fail "no asia: ringfire failed" "$work/noasia.log"
[ "$(scenes "$work/noasia.json")" = "room_name" ] || fail "no asia: scenes $(scenes "$work/noasia.json")" "$work/noasia.log"
echo "no region: ok"
}

deliberate_leaves() {
"$bin/ringfire-relay" --port 0 2>"$work/relay.log" & relay=$!
trap 'kill $relay 2>/dev/null; wait 2>/dev/null' EXIT
port=""
for _ in $(seq 100); do
  port=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$work/relay.log" | grep -oE '[0-9]+$' || true)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "relay did not start" "$work/relay.log"
cat >"$work/leave.script" <<'SCRIPT'
wait 1
click Screen/BtnOnline
await Lobby/Name 5
wait 2
click Lobby/BtnBack
await Screen/BtnOnline 5
click Screen/BtnOnline
await Lobby/Name 5
wait 2
open Lobby/Region
select Lobby/Region 3
wait 3
quit
SCRIPT
timeout 60 "$bin/ringfire" --headless --relay "127.0.0.1:$port" --script "$work/leave.script" --seconds 30 \
  --profile "$work/p3" --report "$work/leave.json" 2>"$work/leave.log" || fail "leave: ringfire failed" "$work/leave.log"
[ "$(scenes "$work/leave.json")" = "room_start room_name room_start room_name room_name" ] ||
  fail "leave: scenes $(scenes "$work/leave.json")" "$work/leave.log"
if grep -q "lost the room service" "$work/leave.log"; then fail "a deliberate leave was reported as a loss" "$work/leave.log"; fi
echo "deliberate leaves: ok"
}

( relay_down ) & down=$!
( no_region ) & region=$!
( deliberate_leaves ) & leaves=$!
rc=0
for p in $down $region $leaves; do wait "$p" || rc=1; done
exit $rc
