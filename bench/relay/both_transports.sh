#!/usr/bin/env bash
# The relay over both of its transports in one call, for the peer harness's side-by-side.sh, which runs
# one relay command per scale beside the peer:
#   RELAY_BENCH="/path/to/bench/relay/both_transports.sh /path/to/build/bin/ringfire-relay-bench" ./side-by-side.sh
# It passes its flags on to ringfire-relay-bench twice: over WebSocket into --out FILE itself (relay-Nr.json)
# and over ENet into FILE with "-enet" before ".json", so the summary lists both beside the peer.
set -euo pipefail
bench="$1"; shift
out=""; args=()
while [ $# -gt 0 ]; do
  if [ "$1" = --out ]; then out="$2"; shift 2; else args+=("$1"); shift; fi
done
[ -n "$out" ] || { echo "both_transports.sh: --out FILE is required" >&2; exit 2; }
"$bench" "${args[@]}" --transport ws --out "$out"
sleep 2
"$bench" "${args[@]}" --transport enet --out "${out%.json}-enet.json"
