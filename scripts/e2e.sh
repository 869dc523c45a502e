#!/bin/bash
# Runs the end-to-end tests (ctest label e2e) of a built test tree and prints what came of
# them: "N passed, M failed", each tier's wall time, and the figures the tests print (the
# first scan's wall time beside nmap -sn's in the same run). The figures are printed, never
# judged. The whole log stays in TREE/e2e.log.
#   scripts/e2e.sh TREE
set -u
tree=${1:?usage: scripts/e2e.sh TREE}
log=$tree/e2e.log
: > "$log"
passed=0
failed=0
for tier in smoke full; do
  case $tier in
    smoke) filter='NetnsE2eSmoke' ;;
    full) filter='NetnsE2eFull[A-Za-z]*' ;;
  esac
  start=$(date +%s)
  out=$(ctest --test-dir "$tree" -L e2e -R "^$filter\\." --output-on-failure --timeout 900 -V 2>&1)
  end=$(date +%s)
  printf '%s\n' "$out" >> "$log"
  # ctest's summary: "... tests passed, M tests failed out of T" (nothing when no test matched).
  summary=$(printf '%s\n' "$out" | grep -E 'tests failed out of [0-9]+' | tail -n 1)
  if [ -n "$summary" ]; then
    total=$(printf '%s\n' "$summary" | sed -E 's/.*out of ([0-9]+).*/\1/')
    bad=$(printf '%s\n' "$summary" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    echo "$tier tier: $((total - bad)) passed, $bad failed, $((end - start)) s"
  else
    echo "$tier tier: no tests, $((end - start)) s"
  fi
  printf '%s\n' "$out" | grep -F '[ figure ]' | sed -E 's/^[0-9]+: //' | awk '!seen[$0]++'
  # What a failed test said was missing.
  printf '%s\n' "$out" | grep -E '^[0-9]+: .*(Failure|Expected|Which is|no |not )' | sed -E 's/^[0-9]+: //' | awk '!seen[$0]++' | head -n 40
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
