#!/usr/bin/env bash
# make lint: clang-tidy (.clang-tidy) on the C++ files changed since the merge base with
# main, then the layout check (.clang-format) of the lines changed in them, then the test
# command's whole-tree check (scripts/format-check.py). Changes not yet committed count too.
# The tree's older lines are not held to the layout: only what a change touches is, and the
# files not yet formatted (scripts/format-pending.txt) otherwise. Exits non-zero on any
# finding; prints what it checked.
#
# Usage: scripts/lint.sh [build-tree]   (default build/test; configured when missing, since
# clang-tidy reads the compile commands from it)
set -euo pipefail
cd "$(dirname "$0")/.."
tree="${1:-build/test}"

upstream=main
git rev-parse --verify -q origin/main >/dev/null && upstream=origin/main
base=$(git merge-base HEAD "$upstream")

# Added, copied, modified or renamed sources; deleted files have nothing to check.
mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h' '*.c' | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no C++ file changed since $upstream ($(git rev-parse --short "$base"))"
  exec scripts/format-check.py
fi
echo "lint: ${#files[@]} C++ file(s) changed since $upstream ($(git rev-parse --short "$base"))"

if [ ! -f "$tree/compile_commands.json" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQUENVAIL_SANITIZE=ON -DQUENVAIL_FUZZ=ON >/dev/null
fi

# Findings in headers count only for the headers the change touched.
headers=$(printf '%s\n' "${files[@]}" | grep '\.h$' | sed 's/[.]/[.]/g' | paste -sd'|' || true)
header_filter="/(${headers:-no-header-changed})$"

status=0
# Headers have no compile command of their own; clang-tidy borrows the nearest source's.
# Generated sources are not in the build tree until built, so a warning about a missing
# file is a finding like any other.
if ! printf '%s\0' "${files[@]}" |
    xargs -0 -n 4 -P "${JOBS:-$(nproc)}" clang-tidy -p "$tree" --quiet --header-filter="$header_filter" --warnings-as-errors='*' 2>/dev/null; then
  echo "lint: clang-tidy found problems (above)" >&2
  status=1
fi

# The layout of the changed lines only (the lines around them stay as they are).
layout=$(git clang-format --quiet --diff --extensions cpp,h,c "$base" -- "${files[@]}" || true)
if [ -n "$layout" ] && [ "$layout" != "no modified files to format" ]; then
  echo "$layout"
  echo "lint: changed lines differ from .clang-format's layout (diff above; 'git clang-format $base' applies it)" >&2
  status=1
fi
scripts/format-check.py || status=1
[ $status -eq 0 ] && echo "lint: clean"
exit $status
