# lab.sh: network-namespace labs for shell-driven tests and tools (bash).
#
#   . tests/netns/lab.sh
#   lab_init || exit $?                      # 77 when not root / no namespaces; cleans up at exit
#   lab_ns a "0 2147483647"                  # host a; optional net.ipv4.ping_group_range
#   lab_ns b
#   lab_link a eth0 02:77:00:00:01:01 10.77.1.1/24,fd77:1::1/64 \
#            b eth0 02:77:00:00:02:01 10.77.1.2/24,fd77:1::2/64
#   lab_spawn b /usr/bin/python3 -m http.server 8080   # background; pid in LAB_PID, log in LAB_DIR
#   lab_wait_port b tcp 8080
#   lab_exec a ping -c 1 -W 2 10.77.1.2
#
# Namespaces are named qv<pid>-sh-<name>, so that a later lab can remove those of a shell
# that was killed. Addresses stay in 10.77.0.0/16, 198.18.0.0/15 and fd77::/16, IPv6
# duplicate address detection is off, and no route out of the lab is ever added.

LAB_PREFIX="qv$$-sh"
LAB_NAMES=()
LAB_PIDS=()
LAB_PID=""
LAB_DIR=""
LAB_IFINDEX=100

lab_name() { printf '%s-%s' "$LAB_PREFIX" "$1"; }

# Stops everything running in a namespace (TERM, then KILL after up to 1 s) and deletes it.
_lab_del() {
  local ns=$1 pids i
  pids=$(ip netns pids "$ns" 2>/dev/null)
  if [ -n "$pids" ]; then
    kill -TERM $pids 2>/dev/null
    for i in $(seq 20); do
      pids=$(ip netns pids "$ns" 2>/dev/null)
      [ -z "$pids" ] && break
      sleep 0.05
    done
    [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  fi
  ip netns del "$ns" 2>/dev/null
  rm -rf "/etc/netns/$ns"
}

# Removes lab namespaces, /etc/netns and temporary folders whose owning process is gone.
_lab_stale() {
  local f n pid
  for f in /run/netns/qv* /etc/netns/qv* "${TMPDIR:-/tmp}"/qv*; do
    [ -e "$f" ] || continue
    n=${f##*/}; pid=${n#qv}; pid=${pid%%-*}
    case $pid in ''|*[!0-9]*) continue ;; esac
    [ "$n" = "qv$pid-${n#qv$pid-}" ] || continue
    kill -0 "$pid" 2>/dev/null && continue
    if [ "$f" = "/run/netns/$n" ]; then _lab_del "$n"; else rm -rf "$f"; fi
  done
}

lab_init() {
  if [ "$(id -u)" != 0 ] || ! ip netns add "$LAB_PREFIX-probe" 2>/dev/null; then
    echo "lab.sh: needs root and network namespaces" >&2
    return 77
  fi
  ip netns del "$LAB_PREFIX-probe"
  trap lab_cleanup EXIT
  trap 'exit 130' INT        # exiting runs the EXIT trap, so cleanup happens once
  trap 'exit 143' TERM
  _lab_stale
  LAB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/$LAB_PREFIX-XXXXXX")
}

lab_ns() {   # NAME [ping_group_range]
  local ns
  ns=$(lab_name "$1")
  ip netns add "$ns" || return 1
  LAB_NAMES+=("$ns")
  ip -n "$ns" link set lo up || return 1
  if [ -d /proc/sys/net/ipv6 ]; then
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 || return 1
  fi
  [ -z "${2:-}" ] || ip netns exec "$ns" sysctl -qw "net.ipv4.ping_group_range=$2"
}

# Adds comma-separated addresses to an interface, then brings it up.
_lab_addrs() {   # NS IF ADDR[,ADDR...]
  local a
  for a in ${3//,/ }; do
    case $a in
      fd77:*) ip -n "$1" addr add "$a" dev "$2" nodad || return 1 ;;
      *) ip -n "$1" addr add "$a" broadcast + dev "$2" || return 1 ;;
    esac
  done
  ip -n "$1" link set "$2" up
}

lab_link() {   # NS1 IF1 MAC1 ADDRS1 NS2 IF2 MAC2 ADDRS2
  local a
  for a in ${4//,/ } ${8//,/ }; do
    case $a in
      10.77.*/*|198.18.*/*|198.19.*/*|fd77:*/*) ;;
      *) echo "lab_link: $a is not a lab address (10.77.0.0/16, 198.18.0.0/15, fd77::/16)" >&2; return 1 ;;
    esac
  done
  local ns1 ns2
  ns1=$(lab_name "$1"); ns2=$(lab_name "$5")
  # Distinct interface numbers at the two ends keep the kernel from delaying carrier events.
  LAB_IFINDEX=$((LAB_IFINDEX + 2))
  ip -n "$ns1" link add "$2" index "$LAB_IFINDEX" address "$3" type veth \
    peer name "$6" index $((LAB_IFINDEX + 1)) address "$7" netns "$ns2" || return 1
  _lab_addrs "$ns1" "$2" "$4" && _lab_addrs "$ns2" "$6" "$8" &&
    _lab_ipv6_ready "$ns1" "$2" && _lab_ipv6_ready "$ns2" "$6"
}

# Waits (up to 5 s) until the interface has its IPv6 link-local address and nothing is tentative.
_lab_ipv6_ready() {   # NS IF
  local i
  [ -d /proc/sys/net/ipv6 ] || return 0
  for i in $(seq 100); do
    if [ -n "$(ip -n "$1" -6 -o addr show dev "$2" scope link)" ] &&
       [ -z "$(ip -n "$1" -6 -o addr show dev "$2" tentative)" ]; then return 0; fi
    sleep 0.05
  done
  echo "lab.sh: IPv6 on $2 in $1 is not ready" >&2
  return 1
}

lab_exec() {   # NS CMD...
  ip netns exec "$(lab_name "$1")" "${@:2}"
}

lab_spawn() {   # NS CMD...  (background; LAB_PID is its pid)
  local log
  log="$LAB_DIR/peer-$((${#LAB_PIDS[@]} + 1)).log"
  ip netns exec "$(lab_name "$1")" "${@:2}" >"$log" 2>&1 </dev/null &
  LAB_PID=$!
  LAB_PIDS+=("$LAB_PID")
}

lab_wait_port() {   # NS tcp|udp PORT [TIMEOUT_SECONDS=10]: polls until something listens
  local flag=-ltn i
  [ "$2" = udp ] && flag=-lun
  for i in $(seq $((${4:-10} * 20))); do
    [ -n "$(lab_exec "$1" ss -H "$flag" sport = ":$3" 2>/dev/null)" ] && return 0
    sleep 0.05
  done
  echo "lab_wait_port: nothing on $2 port $3 in $1" >&2
  return 1
}

lab_cleanup() {
  local p ns
  for p in "${LAB_PIDS[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for ns in "${LAB_NAMES[@]}"; do _lab_del "$ns"; done
  for p in "${LAB_PIDS[@]}"; do wait "$p" 2>/dev/null; done
  LAB_NAMES=(); LAB_PIDS=()
  [ -z "$LAB_DIR" ] || rm -rf "$LAB_DIR"
  LAB_DIR=""
}
