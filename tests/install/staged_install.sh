#!/usr/bin/env bash
# A staged install (DESTDIR) plays from another folder with the source and build trees hidden: a
# private mount namespace (unshare) lays an empty tmpfs over both, so only what was installed is
# there to find. The installed game plays a seeded offline match and its report is read back; a
# copy of the executable without its share/ringfire says why it cannot start. Exit 77 where user
# namespaces are not allowed.
set -uo pipefail
build="$1"; source="$2"; cmake="$3"
unshare -rm true 2>/dev/null || { echo "unshare -rm is not allowed here: skipped"; exit 77; }
# Outside both trees, or hiding them would hide the install too.
work=$(mktemp -d "${TMPDIR:-/tmp}/ringfire-staged.XXXXXX")
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
bin="$work/stage/usr/bin"
mkdir -p "$work/elsewhere" "$work/lonely"
cp "$bin/ringfire" "$work/lonely/ringfire"

# Runs inside the namespace: hides the trees, then plays.
cat >"$work/inside.sh" <<'INSIDE'
set -uo pipefail
build="$1"; source="$2"; work="$3"
for tree in "$source" "$build"; do
  [ -d "$tree" ] && ! [ -e "$tree/.hidden-by-test" ] || continue
  mount -t tmpfs -o size=1m none "$tree" || { echo "FAIL: cannot hide $tree"; exit 1; }
  touch "$tree/.hidden-by-test"
done
[ -e "$source/content/layers.json" ] && { echo "FAIL: the source tree is still visible"; exit 1; }
cd "$work/elsewhere"
env -u RINGFIRE_CONTENT "$work/stage/usr/bin/ringfire" --headless --offline --autopilot --scene room_game \
  --seed 11 --seconds 20 --profile "$work/profile" --report "$work/r.json" 2>"$work/game.err"
echo "game exit $?"
env -u RINGFIRE_CONTENT "$work/lonely/ringfire" --headless --offline --seconds 1 --profile "$work/profile2" \
  2>"$work/lonely.err"
echo "lonely exit $?"
for server in ringfire-relay ringfire-accounts ringfire-netsim; do
  echo "$("$work/stage/usr/bin/$server" --version 2>&1) (exit $?)"
done
# The installed relay reads its table of remote calls from its own share folder, and serves.
env -u RINGFIRE_CONTENT "$work/stage/usr/bin/ringfire-relay" --port 0 2>"$work/relay.err" &
relay=$!
for _ in $(seq 100); do grep -q "listening on" "$work/relay.err" && break; sleep 0.05; done
grep -q "listening on" "$work/relay.err" && echo "relay listening" || { echo "relay did not start:"; cat "$work/relay.err"; }
kill "$relay" 2>/dev/null; wait "$relay" 2>/dev/null
INSIDE
out=$(unshare -rm bash "$work/inside.sh" "$build" "$source" "$work" 2>&1)
echo "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[[ "$out" == *"game exit 0"* ]] || { fail "the installed game did not play"; cat "$work/game.err"; }
python3 - "$work/r.json" <<'PY' || fail "the installed game's report"
import json, sys
r = json.load(open(sys.argv[1]))
problems = []
if r.get("seed") != 11: problems.append(f"seed {r.get('seed')}")
if r.get("frames") != 1200: problems.append(f"frames {r.get('frames')}")
if r.get("scene") != "room_game": problems.append(f"scene {r.get('scene')}")
local = r.get("local") or {}
if not local.get("score", 0) > 0: problems.append(f"local score {local.get('score')}")
if r.get("boxes", 0) < 100: problems.append(f"boxes {r.get('boxes')}")
print("report:", "scene", r.get("scene"), "frames", r.get("frames"), "score", local.get("score"), "boxes", r.get("boxes"))
if problems:
    print("report problems:", ", ".join(problems))
    sys.exit(1)
PY
[[ "$out" == *"lonely exit 1"* ]] || fail "a copy without share/ringfire did not exit 1"
for server in ringfire-relay ringfire-accounts ringfire-netsim; do
  [[ "$out" == *"$server "*" (exit 0)"* ]] || fail "the installed $server does not run"
done
[[ "$out" == *"relay listening"* ]] || fail "the installed relay does not start"
grep -q "no content folder" "$work/lonely.err" && grep -q -- "--content" "$work/lonely.err" ||
  { fail "a copy without share/ringfire did not say why"; cat "$work/lonely.err"; }
[ "$failures" -eq 0 ] || exit 1
echo "staged install: played from $work/stage with the trees hidden"
