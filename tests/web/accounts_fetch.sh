#!/usr/bin/env bash
# The browser build's account client against a real ringfire-accounts on another origin (another
# port of 127.0.0.1), in headless Chromium, which enforces CORS itself: the page registers, logs in
# and sends data (a PATCH with a bearer token, so a preflight first) when the service names the
# page's origin, and is kept from the answers, as "cannot reach", when it names another or none.
# Exit 77 without build-web/ (its checks/ page) or chromium.
#   accounts_fetch.sh SITE ACCOUNTS_BIN
set -uo pipefail
site=$(cd "$1" 2>/dev/null && pwd) || { echo "no browser build in $1 (scripts/build-web): skipped"; exit 77; }
accounts="$2"
[ -f "$site/checks/fetch_accounts_check.wasm" ] || { echo "no fetch check page in $site/checks (scripts/build-web): skipped"; exit 77; }
page_lib_name=ringfire-web-accounts
source "$(dirname "$0")/page_lib.sh"
source "$(dirname "$0")/../app/port_of.sh"

mkdir -p "$work/site"
ln -s "$site/checks/fetch_accounts_check.js" "$site/checks/fetch_accounts_check.wasm" "$work/site/"
cat >"$work/site/check.html" <<'HTML'
<!doctype html><meta charset="utf-8"><title>fetch check</title>
<script>var Module = { print: (t) => console.log(t), printErr: (t) => console.error(t) };</script>
<script src="fetch_accounts_check.js"></script>
HTML
serve_folder "$work/site" page_port
origin="http://127.0.0.1:$page_port"

# case NAME EXPECTED [ACCOUNTS OPTIONS...]: a fresh service with the options, the page against it
# (its query extended by $extra), and the page's line must match EXPECTED.
extra=""
failures=0
case_of() {
  local name="$1" expected="$2"; shift 2
  # Test-only hash costs: the case is about the browser, not about Argon2id's price.
  "$accounts" --port 0 --db ":memory:" --hash-opslimit 1 --hash-memlimit 8192 "$@" >"$work/$name.accounts" 2>&1 &
  local service=$!
  pids+=("$service")
  local port
  port=$(port_of "$work/$name.accounts") || { cat "$work/$name.accounts"; echo "FAIL: $name: the account service did not start"; exit 1; }
  "$chromium" --headless=new --no-sandbox --no-first-run --no-default-browser-check --disable-extensions \
    --user-data-dir="$work/$name-profile" --enable-logging=stderr --v=0 \
    "$origin/check.html?accounts=http://127.0.0.1:$port&user=web$name$extra" >/dev/null 2>"$work/$name.err" &
  local browser=$!
  pids+=("$browser")
  for _ in $(seq 300); do
    grep -q 'fetch-check ' "$work/$name.err" && break
    kill -0 "$browser" 2>/dev/null || break
    sleep 0.1
  done
  kill "$browser" "$service" 2>/dev/null
  wait "$browser" "$service" 2>/dev/null
  local line
  line=$(grep -o 'fetch-check [^"]*' "$work/$name.err" | head -1)
  if [[ "$line" =~ $expected ]]; then
    echo "$name: $line"
  else
    grep CONSOLE "$work/$name.err" | tail -10 | cut -c1-300
    echo "FAIL: $name: got \"$line\", expected /$expected/"
    failures=$((failures + 1))
  fi
}

case_of allowed "^fetch-check ok weballowed gold=1234$" --cors-origin "$origin"
case_of among_others "^fetch-check ok webamong_others gold=1234$" --cors-origin https://play.example.org --cors-origin "$origin"
case_of any "^fetch-check ok webany gold=1234$" --cors-origin '*'
case_of none "^fetch-check failed register unreachable: cannot reach the accounts service" 
case_of other "^fetch-check failed register unreachable: cannot reach the accounts service" --cors-origin https://play.example.org
# The service's refusal, its status and its body, reach the client through the browser as on the desktop.
extra="&login"
case_of refused "^fetch-check failed login invalid_credentials: " --cors-origin "$origin"
[ "$failures" -eq 0 ] || exit 1
