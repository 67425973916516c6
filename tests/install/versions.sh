#!/usr/bin/env bash
# Every shipped executable (and each load tool this tree built) prints "NAME VERSION" for
# --version, exit 0, with the build's one version; the game's relay-visible version in the
# content is "ringfire-" followed by the same.
set -uo pipefail
bin="$1"; version="$2"; game_setting="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tools=(ringfire ringfire-relay ringfire-accounts ringfire-netsim)
for tool in ringfire-relay-bench ringfire-relay-attack ringfire-accounts-bench ringfire-accounts-attack ringfire-netcode-bench; do
  [ -x "$bin/$tool" ] && tools+=("$tool")
done
for tool in "${tools[@]}"; do
  out=$(timeout 20 "$bin/$tool" --version 2>&1); rc=$?
  [ "$rc" -eq 0 ] || fail "$tool --version: exit $rc ($out)"
  [ "$out" = "$tool $version" ] || fail "$tool --version printed '$out', want '$tool $version'"
  help=$(timeout 20 "$bin/$tool" --help 2>&1)
  [[ "$help" == *"--version"* ]] || fail "$tool --help does not list --version"
done
relay_version=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["verRelay"])' "$game_setting")
[ "$relay_version" = "ringfire-$version" ] ||
  fail "the game gives the relay '$relay_version' but is version $version: change verRelay in $game_setting too"
[ "$failures" -eq 0 ] || exit 1
echo "versions: ${#tools[@]} executables say $version"
