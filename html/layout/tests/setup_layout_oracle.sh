#!/usr/bin/env bash
# Installs the geometry oracle of the layout comparison tests (TaffyFlex…) and of the flex
# benchmark: the npm package taffy-layout at the version pinned by package.json and
# package-lock.json beside this script, installed with `npm ci --prefix` into a cache folder
# under the build folder (`make deps` runs this script):
#
#   ${QUENVAIL_LAYOUT_ORACLE_CACHE:-<source tree>/build/layout-oracle}
#
# The tests and the benchmark look for <cache>/node_modules/taffy-layout there (the same
# variable moves it). They never install anything: without node and npm the comparisons are
# skipped and say why; with them but without this script's run they fail.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${QUENVAIL_LAYOUT_ORACLE_CACHE:-$(cd "$here/../../.." && pwd)/build/layout-oracle}"

if ! command -v npm >/dev/null; then
  echo "npm is not installed: the layout comparisons with the pinned oracle will be skipped"
  exit 0
fi

mkdir -p "$cache"
if cmp -s "$here/package-lock.json" "$cache/package-lock.json" &&
   [ -f "$cache/node_modules/taffy-layout/package.json" ]; then
  echo "the pinned layout oracle is already in $cache"
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$cache/"
# A failed install (no registry in reach) leaves the other stages running: the comparisons
# then fail and say what is missing.
if ! npm ci --prefix "$cache" --no-audit --no-fund; then
  echo "warning: the layout oracle could not be installed in $cache" >&2
  exit 0
fi
echo "the pinned layout oracle is installed in $cache"
