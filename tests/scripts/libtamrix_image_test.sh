#!/usr/bin/env bash
# What libtamrix.so shows the world: exactly its two entry points, and no absolute path of
# the source tree in a stripped copy (reported source names are constants, the run path
# is relative to the library itself). Usage: libtamrix_image_test.sh LIB (SOURCE_ROOT | --exports-only)
set -uo pipefail
lib=$1 src=$2
[[ -f "$lib" ]] || { echo "FAIL: $lib is missing"; exit 1; }

exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
[[ "$exports" == "DllCanUnloadNow DllGetClassObject " ]] || { echo "FAIL: exports are: $exports"; exit 1; }

[[ "$src" == "--exports-only" ]] && { echo "ok"; exit 0; }

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
strip -o "$work/libtamrix.so" "$lib" || { echo "FAIL: cannot strip $lib"; exit 1; }
physical=$(cd "$src" && pwd -P) logical=$(cd "$src" && pwd -L)
if found=$(strings -a "$work/libtamrix.so" | grep -F -e "$physical" -e "$logical"); then
  echo "FAIL: the stripped library holds paths of the source tree:"; echo "$found"; exit 1
fi
echo "ok"
