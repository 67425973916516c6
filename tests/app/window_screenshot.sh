#!/usr/bin/env bash
# The window client under a virtual X display: an offline autopilot match of 10 s ends with a
# screenshot from the GL back buffer; the HUD, the buttons and the world are where they belong,
# and the picture matches the headless renderer's of the same moment (same seed, same steps).
# Skipped (77) when xvfb-run is missing.
set -u
bin=$1 work=$2 check=$3
command -v xvfb-run > /dev/null || { echo "xvfb-run is missing: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
game=(--scene room_game --offline --autopilot --seconds 10 --seed 11)
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
# Mesa keeps allocations past exit and unloads its driver first, so a sanitized build cannot even name
# them: leak checks are off for the windowed process only (address and UB checks stay on).
gl_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
ASAN_OPTIONS="$gl_asan" xvfb-run -a -s "-screen 0 1280x720x24" "$bin/ringfire" "${game[@]}" --profile "$work/p1" --screenshot shot.png \
  --report window.json 2> window.err || { cat window.err; exit 1; }
grep -q '"backend": "window"' window.json || { echo "the run did not open the window"; cat window.err; exit 1; }
"$bin/ringfire" --headless "${game[@]}" --profile "$work/p2" --screenshot headless.png || exit 1
# Places and colours (raster pixels, origin top-left) of the pictures tools/make_sprites.py draws:
#   inside the stats panel's frame, the blue scan, green health and red removal buttons, the grey
#   exit button, and the floor plates right of the avatar.
"$check" shot.png --size 1280 720 \
  --colour stats_panel 250 62 24 30 44 10 \
  --colour scan_button 1125 458 67 120 188 12 \
  --colour hp_button 1130 510 74 167 95 12 \
  --colour remove_button 1130 565 169 73 74 12 \
  --colour exit_button 572 14 102 108 126 12 \
  --colour floor 900 280 41 47 66 12 \
  --like headless.png 12
