#!/usr/bin/env bash
# The game and servers configure with BUILD_TESTING=OFF on a machine without GoogleTest and Google
# Benchmark: both are made unfindable, so a use of either outside tests/ and bench/ fails here
# (CMake refuses a link to a target it cannot find when it generates the build).
set -uo pipefail
source="$1"; cmake="$2"; work="$3"
rm -rf "$work"
"$cmake" -S "$source" -B "$work" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work.log" 2>&1 || { cat "$work.log"; echo "FAIL: configure"; exit 1; }
for name in GTest benchmark; do
  grep -q "^${name}_DIR:PATH=/" "$work/CMakeCache.txt" && { echo "FAIL: $name was looked up and found"; exit 1; }
done
[ -e "$work/tests" ] && { echo "FAIL: the tests were configured"; exit 1; }
rm -rf "$work" "$work.log"
echo "configured without tests or benchmarks"
