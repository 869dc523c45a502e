#!/usr/bin/env bash
# Installs the browser driver that MediaQueryBrowserTest uses to ask a real browser's
# matchMedia, next to Debian's chromium (/usr/bin/chromium, in the test package list):
# the npm package playwright-core at the version pinned by package.json and
# package-lock.json beside this script, installed with `npm ci --prefix` into a cache
# folder under the build folder (`make deps` runs this script; scripts/install-pinned-npm.sh
# does the install):
#
#   ${QUENVAIL_MQ_BROWSER_CACHE:-<source tree>/build/mq-browser}
#
# The package brings no browser of its own and downloads none: the test starts Debian's
# chromium. The test looks for <cache>/node_modules/playwright-core there (the same
# variable moves it) and never installs anything: without chromium or npm it is skipped and
# says why; with them but without this script's run it fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
cache="${QUENVAIL_MQ_BROWSER_CACHE:-$root/build/mq-browser}"
# No browser download: playwright-core has none, and this makes sure of it.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
exec "$root/scripts/install-pinned-npm.sh" "$here" "$cache" playwright-core "the pinned browser driver"
