#!/usr/bin/env bash
# Runs the tests of the ARM64 cross build (make test-arm64) under qemu-user: the crypto
# tests that reach the processor kernels (the feature table and selectors, the hash and
# cipher known answers, the differentials against python3 and coreutils, the kernel
# agreement over every length) on a processor with every extension (-cpu max), on a
# Cortex-A53 (no SHA-512), with each feature hidden in turn, with NEON but without the
# cryptography extension, and with the table forced to zeros. Each run prints only its
# failures; the runs go side by side, JOBS at a time.
#
#   scripts/test-arm64.sh [build folder, default build/arm64]
set -euo pipefail
build="${1:-build/arm64}"
jobs="${JOBS:-$(nproc)}"
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu

crypto_binaries=(crypto/crypto_tests crypto/crypto_hash_tests crypto/crypto_cipher_tests)
# processor model, features hidden (QUENVAIL_CRYPTO_HIDE_FEATURES), binaries
runs=(
  "max - ${crypto_binaries[*]}"
  "cortex-a53 - ${crypto_binaries[*]}"
  "max aes ${crypto_binaries[*]}"
  "max pmull ${crypto_binaries[*]}"
  "max sha1 ${crypto_binaries[*]}"
  "max sha256 ${crypto_binaries[*]}"
  "max sha512 ${crypto_binaries[*]}"
  "max neon ${crypto_binaries[*]}"
  "max crypto ${crypto_binaries[*]}"
  "max all ${crypto_binaries[*]}"
)

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# One run: every binary under one processor model and hidden set; the log holds the
# failures, the .rc file whether there were any.
run_one() {
  local index=$1 cpu=$2 hide=$3
  shift 3
  local log="$logs/$index.log" status=0
  [ "$hide" = "-" ] && hide=""
  for binary in "$@"; do
    if ! QEMU_CPU="$cpu" QUENVAIL_CRYPTO_HIDE_FEATURES="$hide" \
        qemu-aarch64 "$build/$binary" --gtest_brief=1 >>"$log" 2>&1; then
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
