#!/usr/bin/env bash
# The browser's audio output (emscripten's OpenAL on Web Audio) in headless Chromium, on the probe
# page of tests/web/audio_probe.cpp, which plays a looping tone for 90 page frames:
#   - a browser that lets the page play: the output is OpenAL and keeps the stream fed (many more
#     buffers mixed than the queue holds);
#   - a browser that waits for a user gesture: the output is OpenAL, holds its queue and mixes
#     nothing ahead (a suspended page costs no work), and a tap starts the stream;
#   - a browser without Web Audio: the page plays on, silent, and says why once.
# Exit 77 without the probe (scripts/build-web) or chromium.
set -uo pipefail
bin="$1"
[ -f "$bin/audio_probe.html" ] && [ -f "$bin/audio_probe.wasm" ] || { echo "no audio probe in $bin (scripts/build-web): skipped"; exit 77; }
page_lib_name=ringfire-audio
source "$(dirname "$0")/page_lib.sh"

serve_folder "$bin"

# probe NAME QUERY CHROMIUM-FLAGS...: the probe's line, in $work/NAME.line
probe() {
  local name="$1" query="$2"; shift 2
  local log="$work/$name.err"
  "$chromium" --headless=new --no-sandbox --no-first-run --no-default-browser-check --disable-extensions \
    --user-data-dir="$work/$name-profile" --enable-logging=stderr --v=0 "$@" \
    "http://127.0.0.1:$port/audio_probe.html?$query" >/dev/null 2>"$log" &
  local browser=$!
  pids+=("$browser")
  for _ in $(seq 300); do
    grep -q 'ringfire-audio output\|CONSOLE.*Uncaught' "$log" && break
    kill -0 "$browser" 2>/dev/null || break
    sleep 0.1
  done
  kill "$browser" 2>/dev/null
  wait "$browser" 2>/dev/null
  grep -o 'ringfire-audio output=[^"]*' "$log" | head -1 >"$work/$name.line"
  [ -s "$work/$name.line" ] || { grep CONSOLE "$log" | tail -20; echo "FAIL: the probe page ($name) said nothing"; exit 1; }
  echo "$name: $(cat "$work/$name.line")"
}
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" "$work/$1.line"; }

fail=0
probe allowed "" --autoplay-policy=no-user-gesture-required
[ "$(sed -n 's/^ringfire-audio output=\([^ ]*\).*/\1/p' "$work/allowed.line")" = openal ] || { echo "FAIL: allowed: not the OpenAL output"; fail=1; }
[ "$(field allowed mixed)" -gt 8 ] || { echo "FAIL: allowed: the stream did not advance"; fail=1; }
[ "$(field allowed voices)" = 1 ] || { echo "FAIL: allowed: the tone is not playing"; fail=1; }

probe gesture "" --autoplay-policy=document-user-activation-required
[ "$(sed -n 's/^ringfire-audio output=\([^ ]*\).*/\1/p' "$work/gesture.line")" = openal ] || { echo "FAIL: gesture: not the OpenAL output"; fail=1; }
[ "$(field gesture mixed)" -le 4 ] || { echo "FAIL: gesture: mixed ahead of a suspended context"; fail=1; }

# Then a tap in that page starts the stream (a trusted touch through the DevTools protocol).
/usr/bin/python3 "$(dirname "$0")/audio_gesture.py" "$chromium" "http://127.0.0.1:$port/audio_probe.html?frames=1200" \
  "$work/tap-profile" || { echo "FAIL: tap: a tap did not start the sound"; fail=1; }

probe none "noaudio"
[ "$(sed -n 's/^ringfire-audio output=\([^ ]*\).*/\1/p' "$work/none.line")" = silent ] || { echo "FAIL: none: not silent"; fail=1; }
grep -q 'ringfire-audio-note no audio device' "$work/none.err" || { echo "FAIL: none: no note saying why"; fail=1; }
[ $fail -eq 0 ] || exit 1
echo "the browser's audio output streams, waits for a gesture without work, starts on a tap, and falls back to silence"
