#!/usr/bin/env bash
# Times the README's test command the way CI meets it: a fresh clone, a cold build with the
# compiler cache off, pinned to a few cores (two by default, the smallest CI machine).
# Runs each stage of `make test` (the Makefile's TEST_STAGES) in turn and prints the wall
# time of each and the total; stops at the first stage that fails.
#
#   scripts/ci-time.sh [options]
#     --cores LIST   processors to pin to, as taskset takes them (default 0,1)
#     --rev REV      what to clone (default HEAD of this repository)
#     --dir DIR      where to clone (default a new folder under /tmp); removed first
#     --keep         keep the clone afterwards (it is removed otherwise, unless a stage failed)
#
# The clone gets the repository's shared/ folder beside it when there is one, as CI does.
# Each stage's output goes to <clone>/../ci-time-logs/<stage>.log.
set -euo pipefail

cores=0,1
rev=HEAD
dir=""
keep=false
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --rev) rev="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --keep) keep=true; shift ;;
    *) echo "ci-time.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

repo="$(cd "$(dirname "$0")/.." && pwd)"
# The number of processors in the list is the build's and ctest's parallelism.
jobs=$(taskset -c "$cores" nproc)

[ -n "$dir" ] || dir="$(mktemp -d /tmp/ci-time.XXXXXX)"
rm -rf "$dir"
mkdir -p "$dir"
clone="$dir/main"
logs="$dir/ci-time-logs"
mkdir -p "$logs"
git clone -q "$repo" "$clone"
git -C "$clone" checkout -q "$rev"
[ -d "$repo/../shared" ] && ln -s "$(cd "$repo/../shared" && pwd)" "$dir/shared"
status=0
cleanup() { if ! $keep && [ $status = 0 ]; then rm -rf "$dir"; fi; }
trap cleanup EXIT

echo "ci-time: $(git -C "$clone" log -1 --format='%h %s' | cut -c1-70)"
echo "ci-time: pinned to processors $cores ($jobs jobs), compiler cache off, in $clone"

read -r -a stages <<<"$(make -s -C "$clone" test-stages)"
printf '%-14s %9s\n' stage seconds
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
total_start=$(now_ms)
for stage in "${stages[@]}"; do
  start=$(now_ms)
  if ! CCACHE_DISABLE=1 JOBS=$jobs taskset -c "$cores" \
      make --no-print-directory -C "$clone" "$stage" >"$logs/$stage.log" 2>&1; then
    status=1
  fi
  printf '%-14s %9d%s\n' "$stage" $(( ($(now_ms) - start + 500) / 1000 )) \
    "$([ $status = 0 ] || echo "  FAILED, see $logs/$stage.log")"
  [ $status = 0 ] || break
done
total=$(( ($(now_ms) - total_start + 500) / 1000 ))
printf '%-14s %9d  (%d min %02d s)\n' total "$total" $(( total / 60 )) $(( total % 60 ))

# What ran: the number of tests each ctest pass ran.
for stage in test-fuzz test-asan test-tsan; do
  [ -f "$logs/$stage.log" ] || continue
  echo "$stage: $(grep -E '^[0-9]+% tests passed' "$logs/$stage.log" | tail -1)"
done
[ -f "$logs/arm64-run.log" ] && grep -E '^arm64 tests: ' "$logs/arm64-run.log" || true
exit $status
