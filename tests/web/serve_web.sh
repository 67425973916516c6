#!/usr/bin/env bash
# scripts/serve-web serves the browser build compressed: for each file the page loads, a browser
# that accepts brotli gets the .br, one that accepts only gzip the .gz, one that accepts neither the
# file itself, each with the file's own type and "Vary: Accept-Encoding", and every body is the
# file once decoded. Exit 77 without build-web/'s compressed files or nginx.
set -uo pipefail
root="$1"
site="$root/build-web"
[ -f "$site/ringfire.wasm.br" ] && [ -f "$site/ringfire.wasm.gz" ] ||
  { echo "no compressed browser build in $site (scripts/build-web): skipped"; exit 77; }
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || { echo "nginx is not installed (scripts/setup --web): skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ringfire-serve-test.XXXXXX")
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# A free loopback port: taken by the kernel, let go, then given to the server (a second try if another
# program takes it in between).
for attempt in 1 2; do
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  bash "$root/scripts/serve-web" "$port" >"$work/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/index.html" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  curl -s -o /dev/null "http://127.0.0.1:$port/index.html" && break
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; server=""
done
[ -n "$server" ] || { cat "$work/server.log"; echo "FAIL: scripts/serve-web did not answer"; exit 1; }

fail=0
check() {  # check FILE TYPE ACCEPT ENCODING DECODER
  local file="$1" type="$2" accept="$3" want="$4" decode="$5"
  curl -s -D "$work/headers" -H "Accept-Encoding: $accept" -o "$work/body" "http://127.0.0.1:$port/$file"
  local got_type got_enc vary
  got_type=$(sed -n 's/^Content-Type: *\([^;[:space:]]*\).*/\1/Ip' "$work/headers")
  got_enc=$(sed -n 's/^Content-Encoding: *\([^[:space:]]*\).*/\1/Ip' "$work/headers")
  vary=$(grep -ci '^Vary: *Accept-Encoding' "$work/headers")
  local problems=""
  [ "$got_type" = "$type" ] || problems+=" type '$got_type', not '$type';"
  [ "$got_enc" = "$want" ] || problems+=" encoding '$got_enc', not '$want';"
  [ -z "$want" ] || [ "$vary" -ge 1 ] || problems+=" no Vary: Accept-Encoding;"
  $decode <"$work/body" 2>/dev/null | cmp -s - "$site/$file" || problems+=" the body is not the file;"
  if [ -n "$problems" ]; then echo "FAIL: $file with Accept-Encoding '$accept':$problems"; fail=1; fi
}
for pair in index.html=text/html ringfire.js=text/javascript ringfire.wasm=application/wasm \
    ringfire.data=application/octet-stream; do
  file=${pair%%=*}; type=${pair#*=}
  check "$file" "$type" "gzip, deflate, br" br "brotli -d -c"
  check "$file" "$type" "gzip" gzip "gzip -d -c"
  check "$file" "$type" "identity" "" "cat"
done
[ $fail -eq 0 ] || { cat "$work/server.log"; exit 1; }
echo "every file served as its type, brotli, gzip or plain as asked"
