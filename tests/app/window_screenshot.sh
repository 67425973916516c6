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
xvfb-run -a -s "-screen 0 1280x720x24" "$bin/ringfire" "${game[@]}" --profile "$work/p1" --screenshot shot.png \
  --report window.json 2> window.err || { cat window.err; exit 1; }
grep -q '"backend": "window"' window.json || { echo "the run did not open the window"; cat window.err; exit 1; }
"$bin/ringfire" --headless "${game[@]}" --profile "$work/p2" --screenshot headless.png || exit 1
# Places and colours (raster pixels, origin top-left) from content/scenes/room_game.json:
#   the stats panel (0.08, 0.09, 0.13 at 0.75 over the floor), the scan button (0.18, 0.32, 0.5 at
#   0.95), the exit button in the UI style's button colour, the roster row's first key label.
"$check" shot.png --size 1280 720 \
  --colour stats_panel 20 118 22 25 36 8 \
  --colour scan_button 1125 458 45 82 128 10 \
  --colour exit_button 572 14 214 218 226 10 \
  --like headless.png 12
