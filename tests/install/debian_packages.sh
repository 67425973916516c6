#!/usr/bin/env bash
# Makes the three Debian packages from this build tree with CPack (into a folder of the test's
# own) and checks them with packaging/check-debs: their files, fields and lintian. scripts/package
# does the same from a Release tree of its own. Exit 77 without cpack's DEB tools.
set -uo pipefail
build="$1"; source="$2"; cpack="$3"; work="$4"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
rm -rf "$work"; mkdir -p "$work"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
# This tree keeps the game in bin/ (RF_GAME_BINDIR): lintian's games-section check is for
# scripts/package's tree, which puts it in /usr/games.
game_dir=$(sed -n 's/^RF_GAME_BINDIR:STRING=//p' "$build/CMakeCache.txt")
if [ "$game_dir" = games ]; then
  bash "$source/packaging/check-debs" "$work"
else
  GAME_BIN="/usr/$game_dir/ringfire" SUPPRESS=package-section-games-but-contains-no-game \
    bash "$source/packaging/check-debs" "$work"
fi
