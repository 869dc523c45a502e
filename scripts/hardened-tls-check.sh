#!/usr/bin/env bash
# Runs the TLS and crypto tests as on a machine whose TLS stacks refuse finite-field DHE
# (a hardened system policy), and prints what passed, what was skipped and why, and what
# failed. Not part of `make test`; run it as root (the lab tests need network namespaces).
#
#   scripts/hardened-tls-check.sh [--compare] [BUILD_DIR]
#     BUILD_DIR   the sanitizer tree with its tests built (default build/test: make test-build)
#     --compare   run the same tests under the machine's own policy first, for the counts
#                 side by side
#
# OpenSSL gets a configuration of its own: the one in force, with a cipher list that drops
# kDHE. GnuTLS gets a system priority file that disables the DHE key exchanges and the
# FFDHE groups, as distributions' policies do; the tests keep a priority file chosen for
# the run. Nothing on the system is changed. On a machine whose stacks offer DHE, the plain
# run skips none of the DHE cases; this one skips each with the reason.
set -euo pipefail

compare=false
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --compare) compare=true; shift ;;
    -*) echo "hardened-tls-check.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${build:-$repo/build/test}"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "hardened-tls-check.sh: no test tree in $build (build it first: make test-build)" >&2
  exit 2
fi

# The labels of the TLS and crypto code and of everything that speaks TLS or verifies
# with a system tool: mail, web, SNMPv3, the transports.
labels='^(crypto|tls|pk|hash|cipher|asn1|sockets|smtp|http|snmp|email)$'
jobs=$(( $(nproc) * 2 ))
work="$(mktemp -d /tmp/hardened-tls.XXXXXX)"
trap 'rm -rf "$work"' EXIT

active="${OPENSSL_CONF:-$(openssl version -d | sed -E 's/^OPENSSLDIR: "(.*)"$/\1/')/openssl.cnf}"
cat >"$work/openssl.cnf" <<EOF
# The configuration in force, with finite-field DHE left out of the cipher list.
.include $active
[ default ]
openssl_conf = hardened_init
[ hardened_init ]
ssl_conf = hardened_ssl
[ hardened_ssl ]
system_default = hardened_default
[ hardened_default ]
CipherString = DEFAULT:!kDHE:!kDHEPSK:@SECLEVEL=2
EOF
cat >"$work/gnutls.conf" <<'EOF'
# No finite-field Diffie-Hellman
[overrides]
tls-disabled-kx = DHE-RSA
tls-disabled-kx = DHE-DSS
tls-disabled-kx = DHE-PSK
tls-disabled-kx = ANON-DH
tls-disabled-group = GROUP-FFDHE2048
tls-disabled-group = GROUP-FFDHE3072
tls-disabled-group = GROUP-FFDHE4096
tls-disabled-group = GROUP-FFDHE6144
tls-disabled-group = GROUP-FFDHE8192
EOF
if OPENSSL_CONF="$work/openssl.cnf" openssl ciphers -stdname 2>/dev/null | grep -q '^TLS_DHE_\| TLS_DHE_'; then
  echo "hardened-tls-check.sh: openssl still offers DHE under $work/openssl.cnf" >&2
  exit 1
fi

# One ctest run (the environment given as NAME=VALUE before it); prints its counts and the reason of each skip, returns ctest's status.
run() {
  local name="$1"; shift
  local junit="$work/$name.xml"
  local status=0
  env "$@" ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$jobs" \
    -L "$labels" -LE 'fuzz|e2e_full' --output-junit "$junit" >"$work/$name.log" 2>&1 || status=$?
  /usr/bin/python3 - "$name" "$junit" <<'EOF'
import sys
import xml.etree.ElementTree as ET
name, path = sys.argv[1], sys.argv[2]
passed, skipped, failed, disabled = [], [], [], 0
for case in ET.parse(path).getroot().iter('testcase'):
    test = case.get('name')
    out = case.findtext('system-out') or ''
    if case.get('status') == 'disabled':
        disabled += 1  # a child that another test runs
    elif case.find('skipped') is not None or case.get('status') == 'notrun':
        # gtest writes "file:line: Skipped" and the reason on the lines after it.
        lines = out.splitlines()
        at = next((i for i, line in enumerate(lines) if line.endswith(': Skipped')), None)
        why = lines[at + 1].strip() if at is not None and at + 1 < len(lines) else ''
        skipped.append((test, why))
    elif case.find('failure') is not None or case.get('status') == 'fail':
        failed.append(test)
    else:
        passed.append(test)
print(f'{name}: {len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped'
      f' ({disabled} disabled: children that other tests run)')
for test, why in skipped:
    print(f'  skipped {test}: {why}')
for test in failed:
    print(f'  FAILED {test}')
EOF
  [ $status = 0 ] || { echo "$name: ctest exited $status; its output: $work/$name.log (kept)"; trap - EXIT; }
  return $status
}

status=0
if $compare; then run as-is || status=1; fi
run without-dhe OPENSSL_CONF="$work/openssl.cnf" GNUTLS_SYSTEM_PRIORITY_FILE="$work/gnutls.conf" || status=1
exit $status
