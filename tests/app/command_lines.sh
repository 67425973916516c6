#!/usr/bin/env bash
# The three executables' command lines as a user meets them: bad values exit 2 naming the option,
# --help lists every option with its default, the seed is drawn unless given, --report leaves
# special files what they are, and oversized or endless input is refused.
set -uo pipefail
bin="$1"; work="$2"; with_bench="${3:-1}"  # 0: the load tool is not built in this tree
rm -rf "$work"; mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# exe | expected text on stderr | arguments...
expect_usage_error() {
  local exe="$1" expected="$2"; shift 2
  local err rc
  err=$(timeout 20 "$bin/$exe" "$@" 2>&1 >/dev/null); rc=$?
  [ "$rc" -eq 2 ] || fail "$exe $*: exit $rc, want 2 ($err)"
  [[ "$err" == *"$expected"* ]] || fail "$exe $*: '$err' does not say '$expected'"
}
game=(--headless --offline --profile "$work/profile")
expect_usage_error ringfire "--fps" --fps 0
expect_usage_error ringfire "--fps" --fps 12x
expect_usage_error ringfire "--seconds" --seconds nan
expect_usage_error ringfire "--relay" --relay 127.0.0.1:99999
expect_usage_error ringfire "--regions" --regions "$work"
expect_usage_error ringfire "--script" --script "$work"
expect_usage_error ringfire "--no-such-flag" --no-such-flag
expect_usage_error ringfire "unknown scene \"nope\"" "${game[@]}" --scene nope
expect_usage_error ringfire "not a regular file" "${game[@]}" --script /dev/zero
printf 'wait nan\nquit\n' > "$work/nan.txt"
expect_usage_error ringfire "line 1" "${game[@]}" --script "$work/nan.txt"
expect_usage_error ringfire-relay "--port" --port 70000
expect_usage_error ringfire-relay "--max-peers" --max-peers=0
expect_usage_error ringfire-relay "--random-seed" --random-seed -1
expect_usage_error ringfire-relay "--quiet" --quiet=yes
expect_usage_error ringfire-relay "--enet-max-packet-bytes" --max-message-bytes 4096 --enet-max-packet-bytes 2048
if [ "$with_bench" = 1 ]; then
  expect_usage_error ringfire-relay-bench "--clients" --clients 1
  expect_usage_error ringfire-relay-bench "--duration" --duration 0
  expect_usage_error ringfire-relay-bench "--warmup" --warmup nan
  expect_usage_error ringfire-relay-bench "--rooms" --rooms 5000 --clients 8
fi

# exe | option=default ...
expect_help() {
  local exe="$1"; shift
  local text rc
  text=$("$bin/$exe" --help 2>&1); rc=$?
  [ "$rc" -eq 0 ] || fail "$exe --help: exit $rc"
  for want in "$@"; do [[ "$text" == *"$want"* ]] || fail "$exe --help lacks '$want'"; done
}
expect_help ringfire "--fps INT:INT in [1 - 1000]=60" "--scene TEXT=room_start" "--seed" "entropy" "--relay" "--verbose" \
  "--dev" "await PATH S"
expect_help ringfire-relay "--port" "=7770" "--max-peers" "--random-seed" "--quiet" "--socket-buffer-bytes" "SIGINT"
if [ "$with_bench" = 1 ]; then expect_help ringfire-relay-bench "--rooms" "=50" "--clients" "=8" "--relay-arg" "LOADGEN_CPUS"; fi

# Without --seed each run draws its own; the report says which, and --seed gives it back.
run_report() { timeout 60 "$bin/ringfire" "${game[@]}" --scene room_game --seconds 0.5 --report "$@" 2>/dev/null; }
seed_of() { grep -oE '"seed": [0-9]+' "$1" | grep -oE '[0-9]+$'; }
player_of() { grep -E '"(name|x|y)":' "$1" | head -3 | tr -d ' \n'; }
run_report "$work/a.json" || fail "run a"
run_report "$work/b.json" || fail "run b"
[ -n "$(seed_of "$work/a.json")" ] || fail "no seed in the report"
[ "$(seed_of "$work/a.json")" != "$(seed_of "$work/b.json")" ] || fail "two runs drew the same seed"
[ "$(player_of "$work/a.json")" != "$(player_of "$work/b.json")" ] || fail "two runs made the same player: $(player_of "$work/a.json")"
run_report "$work/c.json" --seed "$(seed_of "$work/a.json")" || fail "run c"
[ "$(seed_of "$work/c.json")" = "$(seed_of "$work/a.json")" ] || fail "--seed N does not report N"
[ "$(player_of "$work/c.json")" = "$(player_of "$work/a.json")" ] || fail "--seed N does not repeat the player"
verbose=$(timeout 60 "$bin/ringfire" "${game[@]}" --seconds 0.1 --verbose --seed 77 2>&1 >/dev/null)
[[ "$verbose" == *"seed 77"* ]] || fail "--verbose does not print the seed"

# --report onto special files: they keep their type.
run_report /dev/null || fail "report to /dev/null failed"
[ -c /dev/null ] || fail "/dev/null is no longer a character device"
mkfifo "$work/fifo"
# The shell holds the FIFO open (read-write never blocks) so the game finds a reader even when the
# background reader has not reached its open yet; closing it afterwards lets the reader see the end.
exec 3<>"$work/fifo"
timeout 60 cat "$work/fifo" > "$work/from_fifo.json" 3>&- &
reader=$!
run_report "$work/fifo" 3>&- || fail "report to a FIFO failed"
exec 3>&-
wait $reader
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
grep -q '"seed"' "$work/from_fifo.json" || fail "the FIFO's reader got no report"
timeout 60 "$bin/ringfire" "${game[@]}" --seconds 0.1 --report "$work/fifo" 2>"$work/noreader.log"
rc=$?
[ "$rc" -eq 1 ] || fail "report to a FIFO nobody reads: exit $rc, want 1"
grep -q "nobody reads" "$work/noreader.log" || fail "no message for a FIFO nobody reads"
ln -s a.json "$work/link.json"
run_report "$work/link.json" || fail "report through a symlink"
[ -L "$work/link.json" ] || fail "the symlink was replaced"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all command-line checks passed"
