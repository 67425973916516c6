#!/usr/bin/env bash
# The shipped systemd units: `systemd-analyze verify` passes and `systemd-analyze security` scores
# each at most 2.0. The units name the installed paths (/usr/bin/...); a copy pointed at the build's
# binaries is checked, since verify wants the programs to exist. 77: no systemd-analyze here.
# usage: systemd_units.sh UNIT_DIR RELAY_BIN ACCOUNTS_BIN
set -euo pipefail
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze: skipped"; exit 77; }
units=$1 relay=$2 accounts=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in "$units"/*.service; do
  sed -e "s|/usr/bin/ringfire-relay|$relay|" -e "s|/usr/bin/ringfire-accounts|$accounts|" "$f" >"$work/$(basename "$f")"
done
grep -q "$relay" "$work/ringfire-relay.service" || { echo "the relay unit does not run /usr/bin/ringfire-relay"; exit 1; }
grep -q "$accounts" "$work/ringfire-accounts.service" || { echo "the accounts unit does not run /usr/bin/ringfire-accounts"; exit 1; }
# The template is checked through an instance (core 2).
checked=("$work/ringfire-relay.service" "$work/ringfire-accounts.service" "$work/ringfire-relay@2.service")
status=0
for u in "${checked[@]}"; do
  if ! out=$(systemd-analyze verify --man=no "$u" 2>&1) || [ -n "$out" ]; then
    echo "verify $(basename "$u"):"; echo "$out"; status=1
  fi
  if ! systemd-analyze security --offline=true --threshold=20 "$u" >"$work/score" 2>&1; then
    echo "security $(basename "$u") above 2.0:"; tail -1 "$work/score"; status=1
  else
    tail -1 "$work/score"
  fi
done
for u in "$work"/*.service; do
  grep -q '^Type=notify$' "$u" || { echo "$(basename "$u"): not Type=notify"; status=1; }
done
exit $status
