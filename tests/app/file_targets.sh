#!/usr/bin/env bash
# What the game does with the files it is pointed at, run as a user would:
#   - every writer (--screenshot, --report, the script's `screenshot`) against a table of targets:
#     a new file, a regular file, a symlink to one, a FIFO with and without a reader, /dev/null,
#     /dev/full, a dangling symlink, a folder, a folder it may not write, a full disk (a file size
#     limit). Each target is written or refused as designed, keeps its type, and no temporary file
#     is left beside it;
#   - a FIFO or a device where it reads a script, a region file or content: a clear error, no hang;
#   - a signal ends a game held by a FIFO whose reader never reads.
# Never as root (root writes through permissions and could replace a device node): a root caller
# runs the checks as nobody. The only devices touched are /dev/null and /dev/full.
set -uo pipefail
bin="$1"; work="$2"; content_dir="$3"
mkdir -p "$work" || exit 1
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "skipped: running as root and setpriv is missing"; exit 77; }
  chmod -R u+w "$work" 2>/dev/null; find "$work" -mindepth 1 -delete
  chown 65534:65534 "$work"
  exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" bash "$0" "$@"
fi
chmod -R u+w "$work" 2>/dev/null; find "$work" -mindepth 1 -delete
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

profile="$work/profile"
# A hang is a failure of its own: timeout answers 124 (ended by TERM) or 137 (needed KILL).
ring() { timeout -k 5 30 "$bin/ringfire" --headless --offline --profile "$profile" --seconds 0.2 "$@"; }
hung() { [ "$1" -eq 124 ] || [ "$1" -eq 137 ]; }

# writer target: runs the game writing to target; the exit code is the game's.
write_with() {
  case "$1" in
    shot) ring --screenshot "$2" ;;
    report) ring --report "$2" ;;
    script)
      printf 'wait 0.05\nscreenshot %s\nquit\n' "$2" > "$work/shot.script"
      ring --script "$work/shot.script" ;;
  esac
}
# The script goes on past a failed command, so it exits 0 either way; the options exit 1.
refused_rc() { [ "$1" = script ] && echo 0 || echo 1; }
# Limits (ulimit -f, KiB) below what each writer writes: a report is ~2 KiB, a picture ~200 KiB.
full_limit() { [ "$1" = report ] && echo 1 || echo 100; }

# folder expected-entries: the folder holds exactly these names (no temporary file beside them).
entries_are() {
  local got
  got=$(cd "$1" && ls -A | sort | xargs)
  [ "$got" = "$2" ] || fail "$case/$writer: the folder holds '$got', want '$2'"
}

for writer in shot report script; do
  for case in new regular link fifo_reader fifo_alone dev_null dev_full dangling folder unwritable disk_full; do
    d="$work/$writer-$case"; mkdir -p "$d"; target="$d/out"; want="ok"; reader=
    case "$case" in
      regular | disk_full) echo old > "$target" ;;
      link) echo old > "$d/real"; ln -s real "$target" ;;
      fifo_reader)
        mkfifo "$target"
        # The shell holds the FIFO open read-write (that open never blocks), so the game finds a
        # reader even before the background reader has opened it; closing it lets that reader end.
        exec 3<>"$target"
        timeout 60 cat "$target" > "$d/got" 3>&- &
        reader=$! ;;
      fifo_alone) mkfifo "$target"; want="nobody reads the FIFO" ;;
      dev_null) target=/dev/null ;;
      dev_full) target=/dev/full; want="No space left on device" ;;
      dangling) ln -s gone "$target"; want="symlink to nothing" ;;
      folder) mkdir "$target"; want="folder" ;;
      unwritable) mkdir "$d/ro"; chmod 555 "$d/ro"; target="$d/ro/out"; want="Permission denied" ;;
    esac
    [ "$case" = disk_full ] && want="File too large"
    if [ "$case" = disk_full ]; then
      # The profile has its own folder: the limit breaks its writes too, loudly but harmlessly.
      (ulimit -f "$(full_limit "$writer")"; profile="$work/profile-full"; write_with "$writer" "$target") 2>"$d.err"
    else
      write_with "$writer" "$target" 3>&- 2>"$d.err"
    fi
    rc=$?
    if [ -n "$reader" ]; then exec 3>&-; wait "$reader"; fi
    hung "$rc" && { fail "$case/$writer: the game hung"; continue; }
    if [ "$want" = ok ]; then
      [ "$rc" -eq 0 ] || fail "$case/$writer: exit $rc, want 0 ($(head -c 300 "$d.err"))"
      ! grep -qE "^ringfire: (--screenshot|report|script line)" "$d.err" ||
        fail "$case/$writer: a complaint on a good write: $(head -c 300 "$d.err")"
    else
      [ "$rc" -eq "$(refused_rc "$writer")" ] || fail "$case/$writer: exit $rc, want $(refused_rc "$writer")"
      grep -q "$want" "$d.err" || fail "$case/$writer: stderr does not say '$want': $(head -c 300 "$d.err")"
    fi
    case "$case" in
      new) [ -f "$target" ] && [ -s "$target" ] || fail "new/$writer: no file written"; entries_are "$d" out ;;
      regular) [ -f "$target" ] && [ "$(head -c 3 "$target")" != old ] || fail "regular/$writer: not replaced"
               entries_are "$d" out ;;
      link) [ -L "$target" ] && [ "$(readlink "$target")" = real ] || fail "link/$writer: the symlink was replaced"
            [ "$(head -c 3 "$d/real")" != old ] || fail "link/$writer: the linked file was not written"
            entries_are "$d" "out real" ;;
      fifo_reader) [ -p "$target" ] || fail "fifo_reader/$writer: the FIFO was replaced"
                   [ -s "$d/got" ] || fail "fifo_reader/$writer: the reader got nothing"
                   entries_are "$d" "got out" ;;
      fifo_alone) [ -p "$target" ] || fail "fifo_alone/$writer: the FIFO was replaced"; entries_are "$d" out ;;
      dev_null | dev_full) [ -c "$target" ] || fail "$case/$writer: $target is no longer a character device"
                           entries_are "$d" "" ;;
      dangling) [ -L "$target" ] || fail "dangling/$writer: the symlink was replaced"
                [ ! -e "$d/gone" ] || fail "dangling/$writer: a file was made where the link points"
                entries_are "$d" out ;;
      folder) [ -d "$target" ] || fail "folder/$writer: the folder is gone"; entries_are "$d" out ;;
      unwritable) chmod 755 "$d/ro"; entries_are "$d/ro" "" ;;
      disk_full) [ "$(cat "$target")" = old ] || fail "disk_full/$writer: the old file was changed"
                 entries_are "$d" out ;;
    esac
  done
done

# Reading: a FIFO or a device where a file is read is refused at once, never waited on.
# name | expected exit | expected text | arguments...
expect_refused_input() {
  local name="$1" want_rc="$2" want="$3"; shift 3
  local rc
  ring "$@" >/dev/null 2>"$work/$name.err"; rc=$?
  hung "$rc" && { fail "input $name: the game hung"; return; }
  [ "$rc" -eq "$want_rc" ] || fail "input $name: exit $rc, want $want_rc ($(head -c 300 "$work/$name.err"))"
  grep -q "$want" "$work/$name.err" || fail "input $name: stderr does not say '$want': $(head -c 300 "$work/$name.err")"
}
mkfifo "$work/script.fifo" "$work/regions.fifo"
expect_refused_input script_fifo 2 "is a FIFO, not a regular file" --script "$work/script.fifo"
expect_refused_input script_device 2 "is a character device, not a regular file" --script /dev/zero
expect_refused_input regions_fifo 1 "is a FIFO, not a regular file" --regions "$work/regions.fifo"
for file in scenes/room_start.json text/lobby.json layers.json resources/GameSetting.json; do
  rm -rf "$work/content"; cp -r "$content_dir" "$work/content"
  rm "$work/content/$file"; mkfifo "$work/content/$file"
  expect_refused_input "content_${file//\//_}" 1 "$file: is a FIFO, not a regular file" --content "$work/content"
done
# A symlink to a regular file is read like the file: a content folder of links, a linked script.
cp -as "$content_dir" "$work/linked_content"
ring --content "$work/linked_content" >/dev/null 2>"$work/linked_content.err" ||
  fail "a content folder of symlinks: $(head -c 300 "$work/linked_content.err")"
printf 'wait 0.05\nquit\n' > "$work/real.script"; ln -s real.script "$work/link.script"
ring --script "$work/link.script" >/dev/null 2>"$work/link_script.err" || fail "a script through a symlink: $(cat "$work/link_script.err")"

# A FIFO whose reader never reads holds the screenshot's write; the first SIGTERM asks the game
# to stop (it cannot until the write returns), the second ends it at once.
mkfifo "$work/stuck.fifo"
exec 4<>"$work/stuck.fifo"  # a reader that never reads: the pipe fills and the writer waits
"$bin/ringfire" --headless --offline --profile "$profile" --seconds 0.2 --screenshot "$work/stuck.fifo" 4>&- \
  2>"$work/stuck.err" &
game=$!
blocked=0
for _ in $(seq 600); do
  # Once it holds the FIFO open it is writing: 200 KiB do not fit the pipe, so it waits there.
  for fd in /proc/$game/fd/*; do [ "$(readlink "$fd")" = "$work/stuck.fifo" ] && blocked=1; done
  [ "$blocked" = 1 ] && break
  kill -0 "$game" 2>/dev/null || break
  sleep 0.05
done
[ "$blocked" = 1 ] || fail "the screenshot never waited on the FIFO ($(head -c 300 "$work/stuck.err"))"
# TERM's bit in SigCgt: whether the game still catches it.
catches_term() { local cgt; cgt=$(awk '/^SigCgt/ {print $2}' /proc/$game/status 2>/dev/null) || return 1
  [ -n "$cgt" ] && (( (16#$cgt >> 14) & 1 )); }
kill -TERM "$game" 2>/dev/null
for _ in $(seq 200); do catches_term || break; sleep 0.05; done
kill -TERM "$game" 2>/dev/null
ended=0
for _ in $(seq 200); do kill -0 "$game" 2>/dev/null || { ended=1; break; }; sleep 0.05; done
if [ "$ended" = 1 ]; then
  wait "$game"; rc=$?
  [ "$rc" -eq 143 ] || fail "the second SIGTERM: exit $rc, want 143 (ended by the signal)"
else
  fail "two SIGTERMs did not end a game waiting on a FIFO"
  kill -KILL "$game" 2>/dev/null; wait "$game"
fi
exec 4>&-
[ -p "$work/stuck.fifo" ] || fail "the stuck FIFO was replaced"

chmod -R u+w "$work" 2>/dev/null
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all file checks passed"
