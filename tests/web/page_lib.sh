# Sourced by the browser tests: the headless Chromium they drive (exit 77 without it), a work
# folder removed at exit with every process started into $pids, and a static server on loopback.
#   page_lib_name   the work folder's prefix (set before sourcing; "ringfire-web" otherwise)
#   serve_folder DIR [VAR]   serves DIR on a free loopback port, its number in VAR (default port)
chromium=$(command -v chromium || true)
[ -n "$chromium" ] || { echo "chromium is not installed (scripts/setup --web): skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/${page_lib_name:-ringfire-web}.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

serve_folder() {
  local dir="$1" var="${2:-port}" log found=""
  log="$work/server-$var.log"
  # Python's server says which port it took once it listens.
  python3 -u -m http.server --bind 127.0.0.1 --directory "$dir" 0 >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    found=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -1)
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || { cat "$log"; echo "FAIL: the page server did not start"; exit 1; }
  printf -v "$var" '%s' "$found"
}
