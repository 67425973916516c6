#!/usr/bin/env bash
# The game's window carries the application icon: under a virtual X display the window named
# "Ringfire" has a 64x64 _NET_WM_ICON, set from the content's app_icon picture. Skipped (77)
# without xvfb-run, xdotool or xprop.
set -u
bin=$1 work=$2
for tool in xvfb-run xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: skipped"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
cat >"$work/inside.sh" <<'INSIDE'
bin=$1 work=$2
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$bin/ringfire" --scene room_start --offline --mute \
  --seconds 60 --profile "$work/profile" 2>"$work/game.err" &
game=$!
icon=""
for _ in $(seq 1 300); do  # until the window is up with its icon, or the game is gone (at most 30 s)
  window=$(xdotool search --name '^Ringfire$' 2>/dev/null | head -1)
  [ -n "$window" ] && icon=$(xprop -id "$window" _NET_WM_ICON 2>/dev/null | head -2)
  [[ "$icon" == *Icon* ]] && break
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
echo "$icon"
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null
true
INSIDE
out=$(xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/inside.sh" "$bin" "$work" 2>&1)
echo "$out"
if [[ "$out" != *"Icon (64 x 64)"* ]]; then
  echo "FAIL: the window has no 64x64 icon"
  cat "$work/game.err"
  exit 1
fi
echo "window icon: 64x64"
