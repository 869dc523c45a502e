#!/usr/bin/env bash
# Installs the browser driver that MediaQueryBrowserTest uses to ask a real browser's
# matchMedia, next to Debian's chromium (/usr/bin/chromium, `apt-get install -y chromium`).
#
# The driver is the npm package playwright-core at the version pinned below. It brings no
# browser of its own and downloads none: the test starts Debian's chromium. The package is
# installed with `npm install --prefix` into a cache folder outside the source tree:
#
#   ${QUENVAIL_MQ_BROWSER_CACHE:-$HOME/.cache/quenvail/mq-browser}
#
# and the test looks for <cache>/node_modules/playwright-core there (the same variable moves
# it). The test never installs anything: without this script's run, or without chromium,
# it is skipped and says why.
set -euo pipefail

version=1.66.0
cache="${QUENVAIL_MQ_BROWSER_CACHE:-$HOME/.cache/quenvail/mq-browser}"

installed="$cache/node_modules/playwright-core/package.json"
if [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; then
  echo "playwright-core $version is already in $cache"
  exit 0
fi

mkdir -p "$cache"
# No browser download: playwright-core has none, and this makes sure of it.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
npm install --prefix "$cache" --no-audit --no-fund --save-exact "playwright-core@$version"
echo "playwright-core $version installed in $cache"
if [ ! -x /usr/bin/chromium ]; then
  echo "note: /usr/bin/chromium is missing; the test stays skipped until 'apt-get install -y chromium'" >&2
fi
