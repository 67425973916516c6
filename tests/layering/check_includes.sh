#!/usr/bin/env bash
# Fails when a folder includes from one it must not depend on:
#   platform/ never from servers/; servers/ only from itself, the shared room logic and the shared
#   command-line checks (platform/cli);
#   platform/roomlogic only from itself and the header-only platform/cli (the servers' log format);
#   no engine, no transport library.
# A quoted include is resolved the way the build does: the including file's own folder first, then
# the source root (path-qualified includes), then the include folders a target exports.
set -u
root=${1:?usage: check_includes.sh SOURCE_ROOT}
cd "$root" || exit 2
failures=0

fail() { echo "forbidden include: $1"; failures=$((failures + 1)); }

# Where a quoted include of FILE resolves; empty when nowhere in the tree.
resolve() {
  local file=$1 name=$2 dir
  dir=$(dirname "$file")
  if [[ -f $dir/$name ]]; then echo "$dir/$name"; return; fi
  if [[ -f $name ]]; then echo "$name"; return; fi
  find platform servers -path "*/$name" -type f -print -quit
}

# allowed FOLDER... : each included file must lie in one of these folders.
check() {
  local area=$1; shift
  local file line name target ok allowed
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      name=${line#*\"}; name=${name%%\"*}
      target=$(resolve "$file" "$name")
      [[ -z $target ]] && continue  # generated or outside the checked folders
      ok=0
      for allowed in "$@"; do [[ $target == "$allowed"/* ]] && ok=1; done
      ((ok)) || fail "$file includes $name ($target)"
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    if [[ $area == platform/roomlogic ]] && grep -qE '#[[:space:]]*include[[:space:]]*<(enet|SDL|GL)' "$file"; then
      fail "$file includes a transport or platform library"
    fi
  done < <(find "$area" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
}

check platform/roomlogic platform/roomlogic platform/cli
check platform platform
check servers servers platform/roomlogic platform/cli

# The same rule for the build: no platform target links a server library, the shared library links none.
if grep -rnE 'rf_relay_|servers/' --include=CMakeLists.txt --include='*.cmake' platform; then
  fail "a platform target links the relay"
fi
# The one exception: the header-only JSON parser that reads the table of remote calls.
if grep -nE 'target_link_libraries' platform/roomlogic/CMakeLists.txt |
    grep -vE 'target_link_libraries\(rf_room_logic PRIVATE nlohmann_json::nlohmann_json\)$'; then
  fail "rf_room_logic must stand alone"
fi

if ((failures)); then echo "$failures forbidden dependencies"; exit 1; fi
echo "layering ok"
