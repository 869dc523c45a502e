#!/usr/bin/env bash
# Drives tests/netns/lab.sh: two hosts reach each other, the per-host settings hold, and
# peers and namespaces are gone after cleanup, after SIGTERM and after a SIGKILLed shell.
# Exit code 77: skipped (not root, or no network namespaces here).
set -u
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../lab.sh"
. "$lib"

failures=0
check() {   # DESCRIPTION [!] COMMAND...
  local what=$1 negate=0 rc
  shift
  [ "$1" = "!" ] && { negate=1; shift; }
  "$@" >/dev/null
  rc=$?
  if { [ "$negate" = 0 ] && [ "$rc" = 0 ]; } || { [ "$negate" = 1 ] && [ "$rc" != 0 ]; }; then
    echo "ok   $what"
  else
    echo "FAIL $what"; failures=$((failures + 1))
  fi
}
# A namespace is listed while its mount point exists; "ip netns list" fails outright when
# another test removes a namespace while it reads them.
listed() { [ -e "/run/netns/$1" ]; }
gone() {   # PID: no such process, or a zombie waiting for a parent that is not this shell
  local i
  for i in $(seq 100); do
    [ -r "/proc/$1/stat" ] || return 0
    [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null)" = Z ] && return 0
    sleep 0.05
  done
  return 1
}

lab_init || { rc=$?; [ "$rc" = 77 ] && echo "SKIP: needs root and network namespaces"; exit "$rc"; }

lab_ns a "0 2147483647"
lab_ns b "1 0"
addrs_a=10.77.1.1/24; addrs_b=10.77.1.2/24
if [ -d /proc/sys/net/ipv6 ]; then addrs_a+=,fd77:1::1/64; addrs_b+=,fd77:1::2/64; fi
lab_link a eth0 02:77:00:00:01:01 "$addrs_a" b eth0 02:77:00:00:02:01 "$addrs_b"

check "a pings b" lab_exec a ping -c 1 -W 2 10.77.1.2
check "b pings a" lab_exec b ping -c 1 -W 2 10.77.1.1
if [ -d /proc/sys/net/ipv6 ]; then
  check "a pings b over IPv6" lab_exec a ping -c 1 -W 2 fd77:1::2
fi
check "ping_group_range open in a" [ "$(lab_exec a cat /proc/sys/net/ipv4/ping_group_range)" = "$(printf '0\t2147483647')" ]
check "ping_group_range closed in b" [ "$(lab_exec b cat /proc/sys/net/ipv4/ping_group_range)" = "$(printf '1\t0')" ]
check "b has its fixed MAC" grep -q 02:77:00:00:02:01 <(lab_exec b ip link show eth0)
check "no default route" [ -z "$(lab_exec a ip -4 route show default)$(lab_exec a ip -6 route show default)" ]
check "nothing outside is routable" ! lab_exec a ip route get 192.0.2.1 2>/dev/null
check "an address outside the lab is refused" \
  ! lab_link a eth1 02:77:00:00:01:02 192.168.7.1/24 b eth1 02:77:00:00:02:02 10.77.2.2/24 2>/dev/null

lab_spawn b /usr/bin/python3 -m http.server 8080 --bind 10.77.1.2 --directory "$LAB_DIR"
web=$LAB_PID
check "the web peer listens" lab_wait_port b tcp 8080
fetch() { lab_exec a bash -c 'exec 3<>/dev/tcp/10.77.1.2/8080 && printf "GET / HTTP/1.0\r\n\r\n" >&3 && head -c 12 <&3'; }
check "a fetches from the peer" [ "$(fetch)" = "HTTP/1.0 200" ]

names=("${LAB_NAMES[@]}")
lab_cleanup
for n in "${names[@]}"; do check "$n deleted" ! listed "$n"; done
check "the web peer is gone" gone "$web"

# A script ended by SIGTERM cleans up through its trap.
out=$(bash -c '. "$1"; lab_init || exit; lab_ns x; lab_spawn x sleep 1000
               echo "$(lab_name x) $LAB_PID"; kill -TERM $$; echo not reached' _ "$lib")
rc=$?
read -r ns pid <<<"$out"
check "SIGTERM ends the script" [ "$rc" = 143 ]
check "SIGTERM: the script had made a lab" [ -n "${pid:-}" ]
check "SIGTERM: namespace deleted" ! listed "$ns"
check "SIGTERM: peer gone" gone "$pid"

# A shell killed outright leaves its lab; the next lab_init removes it.
out=$(bash -c '. "$1"; lab_init || exit; lab_ns y; lab_spawn y sleep 1000
               echo "$(lab_name y) $LAB_PID"; kill -KILL $$' _ "$lib")
read -r ns pid <<<"$out"
check "SIGKILL leaves the namespace" listed "$ns"
lab_init
check "lab_init removes the stale namespace" ! listed "$ns"
check "lab_init stops the stale peer" gone "$pid"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
