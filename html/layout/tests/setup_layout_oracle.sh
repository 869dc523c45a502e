#!/usr/bin/env bash
# Installs the geometry oracle of the layout comparison tests (TaffyFlex…) and of the flex
# benchmark: the npm package taffy-layout at the version pinned by package.json and
# package-lock.json beside this script, installed with `npm ci --prefix` into a cache folder
# outside the source tree:
#
#   ${QUENVAIL_LAYOUT_ORACLE_CACHE:-$HOME/.cache/quenvail/layout-oracle}
#
# The tests and the benchmark look for <cache>/node_modules/taffy-layout there (the same
# variable moves it). They never install anything: without this script's run, or without
# node, the comparisons are skipped and say why.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${QUENVAIL_LAYOUT_ORACLE_CACHE:-$HOME/.cache/quenvail/layout-oracle}"

mkdir -p "$cache"
if cmp -s "$here/package-lock.json" "$cache/package-lock.json" &&
   [ -f "$cache/node_modules/taffy-layout/package.json" ]; then
  echo "the pinned layout oracle is already in $cache"
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$cache/"
npm ci --prefix "$cache" --no-audit --no-fund
echo "the pinned layout oracle is installed in $cache"
