#!/usr/bin/env bash
# The whole loop against real servers, as scripts/play runs it: a relay and an account service on
# 127.0.0.1, the game from its start screen on the autopilot, which registers through the account
# panel and plays online. Afterwards the gold the exit awarded is on the account as well as in the
# profile.
#   full_loop.sh BIN WORK SETTINGS [soak]
# Quick (the default): a UI script leaves the first match through the exit button after a few seconds
# and quits once the lobby is back. Soak: the autopilot alone for ten minutes, matches played to their
# end and (every second one) left early through the exit button.
set -uo pipefail
bin="$1"; work="$2"; settings="$3"; mode="${4:-quick}"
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

if [ "$mode" = soak ]; then
  run=(--seconds 600); limit=700
else
  # --seconds only bounds a run whose script got stuck; the script quits long before.
  run=(--script "$(dirname "$0")/full_loop_exit.script" --seconds 90); limit=150
fi
timeout "$limit" "$bin/ringfire" --headless --scene room_start --autopilot --autopilot-login looper:password1 \
  --relay "127.0.0.1:$relay_port" --accounts "http://127.0.0.1:$accounts_port" --seed 6 "${run[@]}" \
  --profile "$work/profile" --report "$work/report.json" 2>"$work/game.log"
rc=$?
[ "$rc" -eq 0 ] || { echo "ringfire exited with $rc"; tail -20 "$work/game.log"; exit 1; }
if grep -q "script line" "$work/game.log"; then
  echo "the script did not run through:"; grep "script line" "$work/game.log"; exit 1
fi

python3 - "$work/report.json" "$accounts_port" "$settings" "$mode" <<'PY'
import json, sys, urllib.request
report = json.load(open(sys.argv[1]))
quick = sys.argv[4] != "soak"
scenes = report["scenes"]
print("scenes:", scenes)
assert scenes[:3] == ["room_start", "room_name", "room_game"], "did not reach the game through the lobby"
# A match left through the exit button goes straight back to the lobby; one played to its end goes
# through the loading screen.
left = any(a == "room_game" and b == "room_name" for a, b in zip(scenes, scenes[1:]))
assert left, "no match was left through the exit button"
if quick:
    assert scenes == ["room_start", "room_name", "room_game", "room_name"], "the run went on past the lobby"
assert report["account"]["user_name"] == "looper" and report["account"]["presence"] == "Playing", report["account"]
gold = report["prefs"]["gold"]
if quick:
    # The exit paid for the match's score: what is left plus what the lobby bought is more than the
    # gold a fresh profile starts with.
    heroes = json.load(open(sys.argv[3]))["hero_data"]
    bought = [i for i in range(6, len(heroes)) if report["prefs"].get(f"hero{i}") == 1]
    worth = gold + sum(heroes[i]["gold"] for i in bought)
    assert worth > 700, f"the exit paid nothing: gold {gold}, heroes bought {bought}"
body = json.dumps({"username": "looper", "password": "password1"}).encode()
request = urllib.request.Request(f"http://127.0.0.1:{sys.argv[2]}/v1/login", data=body,
                                 headers={"Content-Type": "application/json"})
account = json.load(urllib.request.urlopen(request, timeout=10))
print("profile gold", gold, "account data", account["data"])
assert account["data"].get("gold") == gold, "the account does not hold the profile's gold"
PY
