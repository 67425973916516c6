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
bash "$source/packaging/check-debs" "$work"
