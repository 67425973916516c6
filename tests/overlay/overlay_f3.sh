#!/usr/bin/env bash
# The F3 overlay in the game's window under a virtual X display (skipped, 77, without xvfb-run).
set -u
check=$1 work=$2
shift 2
command -v xvfb-run > /dev/null || { echo "xvfb-run is missing: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# Mesa keeps allocations past exit and unloads its driver first, so a sanitized build cannot even name
# them: leak checks are off for the windowed process only (address and UB checks stay on).
gl_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
ASAN_OPTIONS="$gl_asan" xvfb-run -a -s "-screen 0 1280x720x24" "$check" "$work" "$@"
