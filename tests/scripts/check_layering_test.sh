#!/usr/bin/env bash
# The layering check passes on the tree and fails on a copy with an upward include and
# with an include of the host.
set -uo pipefail
src=$1
check="$src/scripts/check-layering"
"$check" "$src" || { echo "FAIL: the tree itself breaks the layering"; exit 1; }

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
expect_failure() {
  local file=$1 line=$2 want=$3
  rm -rf "$work/complugins"; cp -r "$src/complugins" "$work/"
  echo "$line" >> "$work/complugins/$file"
  if out=$("$check" "$work" 2>&1); then
    echo "FAIL: '$line' in $file was accepted"; exit 1
  fi
  grep -q "$want" <<<"$out" || { echo "FAIL: unexpected message: $out"; exit 1; }
}
expect_failure settings/vdevmode.cpp '#include "tamrix/plugin/tamrix.h"' 'lies above it'
expect_failure devicecaps/msdevicecapabilities.cpp '#include "settings/vdevmode.h"' 'lies above it'
expect_failure devmode/msfeaturetable.cpp '#include "pluginhost.h"' 'names no folder'
echo "layering check: ok"
