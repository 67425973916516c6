#!/usr/bin/env bash
# Two runs of the game on one profile folder against a real account service on 127.0.0.1:
# run 1 registers and logs in through the account panel (the autopilot types the fields; on the
# wall clock, so that the service's answers come within the panel's wait); run 2
# starts without any login, is logged in from the session kept in the profile, earns gold offline
# and exits. The account then holds run 2's gold. The kept token is the owner's alone and appears
# in no report and no log.
set -uo pipefail
bin="$1"; work="$2"  # $3: the settings asset, for the shop's prices
rm -rf "$work"; mkdir -p "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null' EXIT

source "$(dirname "$0")/port_of.sh"

"$bin/ringfire-accounts" --port 0 --db "$work/accounts.sqlite3" --hash-opslimit 1 --hash-memlimit 8192 \
  >"$work/accounts.log" 2>&1 & pids+=($!)
port=$(port_of "$work/accounts.log") || { echo "account service did not start"; cat "$work/accounts.log"; exit 1; }
url="http://127.0.0.1:$port"
profile="$work/profile"

timeout 120 "$bin/ringfire" --headless --offline --scene room_start --autopilot --autopilot-login runner:password1 \
  --accounts "$url" --seed 3 --seconds 8 --realtime --verbose --profile "$profile" --report "$work/run1.json" 2>"$work/run1.log"
rc=$?; [ "$rc" -eq 0 ] || { echo "run 1 exited with $rc"; tail -20 "$work/run1.log"; exit 1; }

timeout 240 "$bin/ringfire" --headless --offline --scene room_start --autopilot \
  --accounts "$url" --seed 3 --seconds 150 --verbose --profile "$profile" --report "$work/run2.json" 2>"$work/run2.log"
rc=$?; [ "$rc" -eq 0 ] || { echo "run 2 exited with $rc"; tail -20 "$work/run2.log"; exit 1; }

python3 - "$work" "$port" "$3" <<'PY'
import json, os, stat, sys, urllib.request
work, port = sys.argv[1], sys.argv[2]
run1 = json.load(open(f"{work}/run1.json"))
run2 = json.load(open(f"{work}/run2.json"))
for name, r in (("run 1", run1), ("run 2", run2)):
    print(name, "account", r["account"], "gold", r["prefs"].get("gold"), "scenes", r["scenes"][:6])
    assert r["account"]["presence"] == "Playing" and r["account"]["user_name"] == "runner", (name, r["account"])
log2 = open(f"{work}/run2.log", encoding="utf-8", errors="replace").read()
assert "Session resumed" in log2, "run 2 did not take up the kept session"
token_file = f"{work}/profile/account_session"
mode = stat.S_IMODE(os.lstat(token_file).st_mode)
assert stat.S_ISREG(os.lstat(token_file).st_mode) and mode == 0o600, oct(mode)
token = open(token_file).read().strip()
assert len(token) >= 32, "no token kept"
for f in ("run1.json", "run2.json", "run1.log", "run2.log"):
    assert token not in open(f"{work}/{f}", encoding="utf-8", errors="replace").read(), f"the token is in {f}"
gold = run2["prefs"]["gold"]
first = run1["prefs"]["gold"]
# The autopilot may spend in the shop: what is left plus what it bought shows what run 2 earned.
heroes = json.load(open(sys.argv[3]))["hero_data"]
bought = [i for i in range(6, len(heroes)) if run2["prefs"].get(f"hero{i}") == 1 and run1["prefs"].get(f"hero{i}") != 1]
worth = gold + sum(heroes[i]["gold"] for i in bought)
assert worth > first, f"run 2 earned nothing: {first} -> {gold} with heroes {bought}"
body = json.dumps({"username": "runner", "password": "password1"}).encode()
login = json.load(urllib.request.urlopen(urllib.request.Request(
    f"http://127.0.0.1:{port}/v1/login", data=body, headers={"Content-Type": "application/json"}), timeout=10))
me = json.load(urllib.request.urlopen(urllib.request.Request(
    f"http://127.0.0.1:{port}/v1/me", headers={"Authorization": "Bearer " + login["token"]}), timeout=10))
print("profile gold", gold, "account data", me["data"])
assert me["data"].get("gold") == gold, "the account does not hold run 2's gold"
assert run2["prefs"].get("acct_dirty", 0) == 0, "the profile still owes the account an upload"
PY
