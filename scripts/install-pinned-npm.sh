#!/usr/bin/env bash
# Installs the npm packages that the package.json and package-lock.json of a folder pin,
# with `npm ci --prefix` into a cache folder, once: nothing happens while the cache holds
# the same lock file and the named package. The tests' install scripts call it
# (html/layout/tests/setup_layout_oracle.sh, html/css/tests/setup_mq_browser.sh):
#
#   scripts/install-pinned-npm.sh PIN_FOLDER CACHE PACKAGE WHAT
#
# WHAT names the install in messages. Without npm, or when the install fails (no registry
# in reach), it says so and exits 0, so that the other stages of make test still run: the
# tests that need the packages then skip (no npm) or fail, and say what is missing.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 PIN_FOLDER CACHE PACKAGE WHAT" >&2; exit 2; }
pins="$1" cache="$2" package="$3" what="$4"

if ! command -v npm >/dev/null; then
  echo "npm is not installed: the tests that use $what will be skipped"
  exit 0
fi

mkdir -p "$cache"
if cmp -s "$pins/package-lock.json" "$cache/package-lock.json" &&
   [ -f "$cache/node_modules/$package/package.json" ]; then
  echo "$what is already in $cache"
  exit 0
fi
cp "$pins/package.json" "$pins/package-lock.json" "$cache/"
if ! npm ci --prefix "$cache" --no-audit --no-fund; then
  echo "warning: $what could not be installed in $cache" >&2
  exit 0
fi
echo "$what is installed in $cache"
