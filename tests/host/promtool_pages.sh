#!/usr/bin/env bash
# Both metrics pages pass `promtool check metrics` (Prometheus' own linter). 77: no promtool here.
# usage: promtool_pages.sh RELAY_BIN ACCOUNTS_BIN
set -euo pipefail
command -v promtool >/dev/null || { echo "no promtool: skipped"; exit 77; }
relay=$1 accounts=$2
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
# The relay's --metrics-port 0 means no page: a free port is found first.
metrics_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$relay" --bind 127.0.0.1 --port 0 --metrics-port "$metrics_port" 2>"$work/relay.err" & pids+=($!)
"$accounts" --port 0 --metrics-port 0 --db "$work/a.db" >"$work/accounts.out" 2>"$work/accounts.err" & pids+=($!)
relay_port="" accounts_port=""
for _ in $(seq 100); do
  relay_port=$(grep -oE 'metrics page on http://127\.0\.0\.1:[0-9]+' "$work/relay.err" | grep -oE '[0-9]+$' || true)
  accounts_port=$(grep -oE 'metrics on 127\.0\.0\.1:[0-9]+' "$work/accounts.out" | grep -oE '[0-9]+$' || true)
  [ -n "$relay_port" ] && [ -n "$accounts_port" ] && break
  sleep 0.1
done
[ -n "$relay_port" ] && [ -n "$accounts_port" ] || { echo "a server did not start"; cat "$work"/*.err; exit 1; }
# A request first, so that the accounts' labelled and histogram families have samples.
curl -s -o /dev/null "http://127.0.0.1:$accounts_port/nothing" || true
curl -s -o /dev/null -X POST -d '{}' "http://127.0.0.1:$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$work/accounts.out" | grep -oE '[0-9]+$')/v1/login" || true
status=0
for page in "relay:$relay_port" "accounts:$accounts_port"; do
  name=${page%%:*} port=${page##*:}
  curl -sf "http://127.0.0.1:$port/metrics" >"$work/$name.prom"
  if out=$(promtool check metrics <"$work/$name.prom" 2>&1); then
    echo "$name: promtool check metrics passes ($(grep -c '^# TYPE' "$work/$name.prom") families)"
  else
    echo "$name:"; echo "$out"; status=1
  fi
  for family in process_cpu_seconds_total process_resident_memory_bytes process_open_fds process_start_time_seconds \
                "ringfire_${name}_build_info"; do
    grep -q "^$family" "$work/$name.prom" || { echo "$name: no $family"; status=1; }
  done
done
grep -q '^ringfire_relay_loop_turn_seconds_bucket' "$work/relay.prom" || { echo "relay: no loop-turn histogram"; status=1; }
grep -q '^ringfire_accounts_request_duration_seconds_bucket' "$work/accounts.prom" || { echo "accounts: no latency histogram"; status=1; }
grep -q '^ringfire_accounts_responses_total{code="' "$work/accounts.prom" || { echo "accounts: no answers by code"; status=1; }
exit $status
