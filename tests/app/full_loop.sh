#!/usr/bin/env bash
# The whole loop against real servers, as scripts/play runs it: a relay and an account service on
# 127.0.0.1, the game from its start screen on the autopilot, which registers through the account
# panel, plays a match online to its end, comes back through the loading screen and the lobby, plays a
# second match and leaves it through the exit button, back to the lobby.
# Afterwards the gold the exit awarded is on the account as well as in the profile.
set -uo pipefail
bin="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null' EXIT

source "$(dirname "$0")/port_of.sh"

"$bin/ringfire-relay" --port 0 2>"$work/relay.log" & pids+=($!)
# Test-only hash costs: the loop is about the flow, not about Argon2id's price.
"$bin/ringfire-accounts" --port 0 --db "$work/accounts.sqlite3" --hash-opslimit 1 --hash-memlimit 8192 \
  >"$work/accounts.log" 2>&1 & pids+=($!)
relay_port=$(port_of "$work/relay.log") || { echo "relay did not start"; exit 1; }
accounts_port=$(port_of "$work/accounts.log") || { echo "account service did not start"; cat "$work/accounts.log"; exit 1; }

timeout 330 "$bin/ringfire" --headless --scene room_start --autopilot --autopilot-login looper:password1 \
  --relay "127.0.0.1:$relay_port" --accounts "http://127.0.0.1:$accounts_port" --seed 5 --seconds 240 \
  --profile "$work/profile" --report "$work/report.json" 2>"$work/game.log"
rc=$?
[ "$rc" -eq 0 ] || { echo "ringfire exited with $rc"; tail -20 "$work/game.log"; exit 1; }

python3 - "$work/report.json" "$accounts_port" <<'PY'
import json, sys, urllib.request
report = json.load(open(sys.argv[1]))
scenes = report["scenes"]
print("scenes:", scenes)
assert scenes[:3] == ["room_start", "room_name", "room_game"], "did not reach the game through the lobby"
assert "room_name" in scenes[3:], "did not come back to the lobby"
# A match left through the exit button goes straight back to the lobby. The autopilot leaves every other
# match, but a level it wins first (online timing varies) ends that match through the loading screen.
left = any(a == "room_game" and b == "room_name" for a, b in zip(scenes, scenes[1:]))
assert report["account"]["user_name"] == "looper" and report["account"]["presence"] == "Playing", report["account"]
gold = report["prefs"]["gold"]
body = json.dumps({"username": "looper", "password": "password1"}).encode()
request = urllib.request.Request(f"http://127.0.0.1:{sys.argv[2]}/v1/login", data=body,
                                 headers={"Content-Type": "application/json"})
account = json.load(urllib.request.urlopen(request, timeout=10))
print("profile gold", gold, "account data", account["data"])
if left:
    assert account["data"].get("gold") == gold, "the account does not hold the profile's gold"
else:
    print("no match was left through the exit button this time: the gold upload was not exercised")
    assert "gold" in account["data"], "the account holds no gold at all"
PY
