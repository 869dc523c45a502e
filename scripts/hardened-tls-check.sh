#!/usr/bin/env bash
# Runs the TLS-speaking tests three times and prints, for each run, what passed, what was
# skipped and why, and what failed. Not part of `make test`; run it as root (the lab tests
# need network namespaces).
#
#   scripts/hardened-tls-check.sh [BUILD_DIR]
#     BUILD_DIR   the sanitizer tree with its tests built (default build/test: make test-build)
#
#   as-is           the machine as it is
#   openssl-no-dhe  OpenSSL's cipher list without finite-field DHE, as a hardened system
#                   policy has it, while GnuTLS runs under the tests' own priority file: the
#                   path a hardened machine takes, where the OpenSSL DHE cases run against
#                   gnutls-serv
#   both-no-dhe     GnuTLS refusing DHE as well (its file chosen with
#                   QV_TEST_GNUTLS_PRIORITY_FILE): the DHE cases skip, each with its reason
#
# The check holds when the first two runs have no failure and no skip, the second ran
# every OpenSSL DHE case against gnutls-serv and passed it, and the third has no failure
# and skipped exactly the DHE cases. It exits 0 then, 1 otherwise, 2 when it cannot run.
#
# OpenSSL gets a configuration of its own: the one in force, read with OpenSSL's own
# parser, with only the cipher string of its system_default sections extended by
# !kDHE:!kDHEPSK; every other section and setting (providers, protocol bounds, groups)
# stays as it was, and the script checks both that and that the cipher list lost its DHE
# suites and nothing else. GnuTLS gets a priority file that disables the DHE key exchanges
# and the FFDHE groups, as distributions' policies do. Nothing on the system is changed.
set -euo pipefail

build=""
while [ $# -gt 0 ]; do
  case "$1" in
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
if [ "$(id -u)" != 0 ]; then
  echo "hardened-tls-check.sh: run it as root; without network namespaces every lab test skips" >&2
  exit 2
fi

# The TLS and crypto code and everything that speaks TLS or verifies with a system tool:
# mail, web, SNMPv3, the transports (by label); and the tests of the program, its views
# and the identification client that meet a TLS peer (by name).
labels='^(crypto|tls|pk|hash|cipher|asn1|sockets|smtp|http|snmp|email)$'
names='^(MainKeyringDesktopTest|NetnsMainAlerts|NetnsMainAlertsDesktop|SettingsDialog|NetnsBatcher|NetnsOrbiqueClient)\.'
jobs=$(( $(nproc) * 2 ))
work="$(mktemp -d /tmp/hardened-tls.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# OpenSSL: the configuration in force, with DHE left out of its system_default cipher strings.
active="${OPENSSL_CONF:-$(openssl version -d | sed -E 's/^OPENSSLDIR: "(.*)"$/\1/')/openssl.cnf}"
/usr/bin/python3 "$repo/scripts/openssl-conf-without-dhe.py" "$active" "$work/openssl.cnf"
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
printf '[overrides]\n' >"$work/gnutls-open.conf"

# Each file took effect: OpenSSL's list lost its DHE suites and nothing else; GnuTLS lists a
# DHE suite under a file that disables nothing and none under the hardened one.
openssl ciphers -stdname | sed 's/ - .*//' | sort >"$work/ciphers-as-is"
OPENSSL_CONF="$work/openssl.cnf" openssl ciphers -stdname | sed 's/ - .*//' | sort >"$work/ciphers-no-dhe"
grep -v '^TLS_DHE_\|^TLS_DHE_PSK_' "$work/ciphers-as-is" >"$work/ciphers-expected" || true
if ! diff -u "$work/ciphers-expected" "$work/ciphers-no-dhe" >"$work/ciphers.diff"; then
  echo "hardened-tls-check.sh: under $work/openssl.cnf openssl's cipher list is not the one in force less DHE:" >&2
  cat "$work/ciphers.diff" >&2
  trap - EXIT
  exit 1
fi
dhe='NONE:+VERS-TLS1.2:+AES-128-GCM:+AEAD:+SIGN-ALL:+GROUP-ALL:+COMP-NULL:+DHE-RSA:+KX-ALL'
gnutls_dhe() { GNUTLS_SYSTEM_PRIORITY_FILE="$1" gnutls-cli --priority "$dhe" --list | grep -c '^TLS_DHE_' || true; }
if [ "$(gnutls_dhe "$work/gnutls-open.conf")" = 0 ] || [ "$(gnutls_dhe "$work/gnutls.conf")" != 0 ]; then
  echo "hardened-tls-check.sh: gnutls-cli does not honour the priority files ($work/gnutls.conf lists DHE, or an open file does not)" >&2
  trap - EXIT
  exit 1
fi

# The cases that may skip, and must, when both stacks refuse DHE: the interop cases of the
# DHE suites, OpenSSL's and GnuTLS's own.
expected_skips='NetnsTlsInteropCase\.HandshakeAndEcho/(Tls1[012]Dhe[A-Za-z0-9]+|Gnutls3DesDheRsa)( |$)'
# The OpenSSL DHE cases that a hardened OpenSSL hands to gnutls-serv.
handed_over='NetnsTlsInteropCase\.HandshakeAndEcho/Tls1[012]Dhe[A-Za-z0-9]+( |$)'

# One run (the environment given as NAME=VALUE after its name and mode): the labelled tests,
# then the named ones; prints the counts and the reason of each skip, returns 1 when the
# run does not hold. mode: clean (no skip, no failure), handed-over (clean, and the OpenSSL
# DHE cases passed against gnutls-serv), dhe-skips (no failure, exactly the DHE cases skip).
run() {
  local name="$1" mode="$2"; shift 2
  local status=0
  env "$@" ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$jobs" \
    -L "$labels" -LE 'fuzz|e2e_full' --output-junit "$work/$name-labels.xml" >"$work/$name.log" 2>&1 || status=$?
  env "$@" ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$jobs" \
    -R "$names" -LE 'fuzz|e2e_full' --output-junit "$work/$name-names.xml" >>"$work/$name.log" 2>&1 || status=$?
  if ! /usr/bin/python3 - "$name" "$mode" "$expected_skips" "$handed_over" "$work/$name-labels.xml" "$work/$name-names.xml" <<'EOF'
import re
import sys
import xml.etree.ElementTree as ET
name, mode, expected, handed = sys.argv[1], sys.argv[2], re.compile(sys.argv[3]), re.compile(sys.argv[4])
passed, skipped, failed, disabled, seen = [], [], [], 0, set()
outputs = {}
for path in sys.argv[5:]:
    for case in ET.parse(path).getroot().iter('testcase'):
        test = case.get('name')
        if test in seen:
            continue  # in both selections
        seen.add(test)
        out = case.findtext('system-out') or ''
        outputs[test] = out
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
problems = []
if failed:
    problems.append(f'{len(failed)} failed')
if mode in ('clean', 'handed-over') and skipped:
    problems.append(f'{len(skipped)} skipped where none may')
if mode == 'handed-over':
    cases = [test for test in outputs if handed.search(test)]
    if not cases:
        problems.append('no OpenSSL DHE case ran')
    for test in cases:
        if test not in passed or 'gnutls-serv serves it' not in outputs[test]:
            problems.append(f'{test} did not pass against gnutls-serv')
if mode == 'dhe-skips':
    should = {test for test in outputs if expected.search(test)}
    did = {test for test, _ in skipped}
    if not should:
        problems.append('no DHE case ran')
    for test in sorted(did - should):
        problems.append(f'{test} skipped, and is no DHE case')
    for test in sorted(should - did):
        problems.append(f'{test} did not skip, though no stack serves DHE')
for problem in problems:
    print(f'  PROBLEM {problem}')
print(f'{name}: {"holds" if not problems else "does not hold"}')
sys.exit(1 if problems else 0)
EOF
  then
    status=1
  fi
  [ $status = 0 ] || { echo "$name: its ctest output: $work/$name.log (kept)"; trap - EXIT; }
  return $status
}

status=0
run as-is clean QV_TEST_GNUTLS_PRIORITY_FILE= || status=1
run openssl-no-dhe handed-over OPENSSL_CONF="$work/openssl.cnf" QV_TEST_GNUTLS_PRIORITY_FILE= || status=1
run both-no-dhe dhe-skips OPENSSL_CONF="$work/openssl.cnf" QV_TEST_GNUTLS_PRIORITY_FILE="$work/gnutls.conf" || status=1
exit $status
