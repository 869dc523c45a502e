#!/usr/bin/env bash
# Runs the tests of the ARM64 cross build (make test-arm64) under qemu-user: the run-time
# library's tests once, and the crypto tests that reach the processor kernels (the
# feature table and selectors, the hash and cipher known answers, the differentials
# against python3 and coreutils, the kernel agreement over every length) on a processor
# with every extension (-cpu max), on a Cortex-A53 (no SHA-512), with each feature hidden
# in turn, with NEON but without the cryptography extension, and with the table forced to
# zeros. A run that hides one feature takes only the binaries whose kernels it changes,
# and leaves out the cases that force the table to zeros themselves (the same in every
# run: "max" and "all" have them).
# Each run prints only its failures; the runs go side by side, JOBS at a time.
#
#   scripts/test-arm64.sh [build folder, default build/arm64]
set -euo pipefail
build="${1:-build/arm64}"
jobs="${JOBS:-$(nproc)}"
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu

rtl=platform/platform_rtl_tests top=crypto/crypto_tests hash=crypto/crypto_hash_tests cipher=crypto/crypto_cipher_tests
# processor model, features hidden (QUENVAIL_CRYPTO_HIDE_FEATURES), "all" cases or only
# the "kernels" ones, binaries
runs=(
  "max - all $rtl $top $hash $cipher"
  "cortex-a53 - kernels $top $hash $cipher"
  "max aes kernels $top $cipher"
  "max pmull kernels $top $cipher"
  "max sha1 kernels $top $hash"
  "max sha256 kernels $top $hash"
  "max sha512 kernels $top $hash"
  "max neon kernels $top $cipher"
  "max crypto kernels $top $hash $cipher"
  "max all all $top $hash $cipher"
)

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# One run: every binary under one processor model and hidden set; the log holds the
# failures, the .rc file whether there were any.
run_one() {
  local index=$1 cpu=$2 hide=$3 cases=$4
  shift 4
  local log="$logs/$index.log" status=0 filter="*"
  [ "$hide" = "-" ] && hide=""
  [ "$cases" = "kernels" ] && filter="-*/Portable"
  for binary in "$@"; do
    if ! QEMU_CPU="$cpu" QUENVAIL_CRYPTO_HIDE_FEATURES="$hide" \
        qemu-aarch64 "$build/$binary" --gtest_brief=1 --gtest_filter="$filter" >>"$log" 2>&1; then
      echo "FAILED: $binary" >>"$log"
      status=1
    fi
  done
  echo $status >"$logs/$index.rc"
}

start=$(date +%s)
failed=0
for i in "${!runs[@]}"; do
  # At most JOBS runs at a time.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  # shellcheck disable=SC2086
  run_one "$i" ${runs[$i]} &
done
wait
for i in "${!runs[@]}"; do
  read -r cpu hide _ <<<"${runs[$i]}"
  label="-cpu $cpu, hidden: ${hide/-/none}"
  if [ "$(cat "$logs/$i.rc")" = 0 ]; then
    echo "arm64 tests passed ($label)"
  else
    echo "arm64 tests FAILED ($label):"
    sed 's/^/    /' "$logs/$i.log"
    failed=1
  fi
done
echo "arm64 tests: ${#runs[@]} runs in $(( $(date +%s) - start )) s"
exit $failed
