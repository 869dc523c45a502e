#!/usr/bin/env bash
# Installs the geometry oracle of the layout comparison tests (TaffyFlex…) and of the flex
# benchmark: the npm package taffy-layout at the version pinned by package.json and
# package-lock.json beside this script, installed with `npm ci --prefix` into a cache folder
# under the build folder (`make deps` runs this script; scripts/install-pinned-npm.sh does
# the install):
#
#   ${QUENVAIL_LAYOUT_ORACLE_CACHE:-<source tree>/build/layout-oracle}
#
# The tests and the benchmark look for <cache>/node_modules/taffy-layout there (the same
# variable moves it). They never install anything: without node and npm the comparisons are
# skipped and say why; with them but without this script's run they fail.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
cache="${QUENVAIL_LAYOUT_ORACLE_CACHE:-$root/build/layout-oracle}"
exec "$root/scripts/install-pinned-npm.sh" "$here" "$cache" taffy-layout "the pinned layout oracle"
