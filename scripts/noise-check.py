#!/usr/bin/python3
"""The tests that run in the machine's own network namespace, run again and again beside
loopback noise of the kinds they could be disturbed by (not part of make test).

A test outside a lab namespace shares loopback, the raw ICMP sockets' view and the
neighbour and route tables with every other process: it must hold while other tests run
beside it and while traffic of that kind arrives. This check runs each listed test in
rounds, several at once and pinned to two cores, while it sends:
- ICMP and ICMPv6 echo to 127.0.0.1 and ::1 (ping, 500 a second each);
- UDP to the DHCP, NetBIOS, SNMP, mDNS and LLMNR ports (67, 68, 137, 138, 161, 162, 5353,
  5355) of 127.0.0.1 and ::1, whose port unreachables are more ICMP for raw sockets;
- the same to the mDNS and LLMNR groups 224.0.0.251, 224.0.0.252, ff02::fb and ff02::1:3,
  only on interface lo: IPv4 with lo as the multicast interface and a TTL of 0, IPv6 as
  frames written to lo (lo has no IPv6 multicast route);
- TCP connection attempts to ports 25 and 80 of 127.0.0.1 and ::1.
Nothing is sent beyond loopback. The datagrams ask nothing anyone answers (names under
.invalid, BOOTREPLY messages, SNMP responses). A new test of that kind joins TESTS below.

Usage: scripts/noise-check.py [--rounds N] [--jobs N] [--cores LIST] [--build DIR]
                              [--filter TEXT] [--timeout S] [--quiet] [--list]
  --rounds   rounds of every test (20)          --jobs     tests at once (4)
  --cores    taskset list for tests and noise (0,1)
  --build    the sanitizer build with the test binaries (build/test)
  --filter   only the tests whose name contains TEXT (or one of TEXT,TEXT,...)
  --timeout  seconds one test run may take (300)
  --quiet    no noise: the same rounds for comparison
  --list     the tests it runs, and why
Prints each round's failures and then runs, failures and skips per test; the output of a
failed run is kept under <build>/noise-check/. Exits 1 when a run failed or the noise
stopped, 2 when it cannot start (a binary not built, no ping, not root: the frames written
to lo and the raw-socket tests need it).
"""

import argparse
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# (binary under the build folder, gtest filter, why it is here).
TESTS = [
    ("net/net_system_tests", "PlatformEcho.*",
     "raw ICMP sockets on loopback (the filter test drains what came before its filter); "
     "echo over loopback; the neighbour table's special addresses"),
    ("net/net_system_tests", "PlatformRoute.*:PlatformInterfaces.*",
     "the machine's routes and interfaces, which lab tests beside never touch"),
    ("core/core_probe_tests", "ScanDriver.*",
     "probe workers on 127/8: many raw-socket echoes at once, probes to 137, 161, 5353, 80"),
    ("net/net_dns_tests", "DnsClient.*",
     "the DNS, mDNS and LLMNR client against peers on ephemeral loopback ports"),
    ("net/net_sockets_tests", "SyncSocket.*:AsyncEngine.*:AsyncRequestBase.*",
     "UDP on loopback and the wildcard address, ephemeral ports"),
    ("app/app_tests", "MainKeyringDesktopTest.*",
     "the program on a private desktop with a mail server on a loopback port it bound, a keyring "
     "that never answers, accessibility readers and keys typed while other tests run"),
    ("app/app_views_tests", "SettingsDialog.Test*",
     "the Settings dialog's Test e-mail against mail servers and a relay on loopback ports they "
     "bound, and a port held bound that refuses"),
]

UNICAST = ["127.0.0.1", "::1"]
UDP_PORTS = [67, 68, 137, 138, 161, 162, 5353, 5355]
GROUPS = [("224.0.0.251", 5353), ("224.0.0.252", 5355), ("ff02::fb", 5353), ("ff02::1:3", 5355)]
TCP_PORTS = [25, 80]


# ---- The noise ------------------------------------------------------------------------


def dns_query(name, flags=0, qtype=12):
    """A query for one name (PTR unless told), as mDNS, LLMNR and NetBIOS ask."""
    body = b"".join(bytes([len(label)]) + label.encode() for label in name.split(".")) + b"\0"
    return struct.pack("!HHHHHH", random.getrandbits(16), flags, 1, 0, 0, 0) + body + struct.pack("!HH", qtype, 1)


def netbios_query():
    """A NetBIOS name query for a name nobody has."""
    padded = "QVNOISE".ljust(16).encode()
    encoded = "".join(chr(ord("A") + (b >> 4)) + chr(ord("A") + (b & 15)) for b in padded)
    return dns_query(encoded, flags=0x0110, qtype=0x20)


def bootreply():
    """A BOOTREPLY: servers do not answer it, clients drop a transaction that is not theirs."""
    fixed = struct.pack("!BBBBIHH", 2, 1, 6, 0, random.getrandbits(32), 0, 0) + bytes(16) + bytes(16) + bytes(192)
    return fixed + bytes([0x63, 0x82, 0x53, 0x63, 53, 1, 2, 255])


def snmp_response():
    """An SNMPv2c response with no bindings: agents and trap receivers drop it."""
    pdu = bytes([0x02, 0x04]) + random.getrandbits(31).to_bytes(4, "big") + bytes([2, 1, 0, 2, 1, 0, 0x30, 0])
    message = bytes([2, 1, 1, 4, 8]) + b"qv-noise" + bytes([0xA2, len(pdu)]) + pdu
    return bytes([0x30, len(message)]) + message


def payload(port, n):
    if port in (5353, 5355):
        return dns_query("qv-noise-%d.invalid" % n)
    if port == 137:
        return netbios_query()
    if port in (67, 68):
        return bootreply()
    if port in (161, 162):
        return snmp_response()
    return random.randbytes(random.randint(1, 200))


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def udp6_packet(source, group, port, data):
    """An IPv6 UDP datagram from source to the group, hop limit 255 as mDNS and LLMNR send."""
    src, dst = socket.inet_pton(socket.AF_INET6, source), socket.inet_pton(socket.AF_INET6, group)
    length = 8 + len(data)
    pseudo = src + dst + struct.pack("!I3xB", length, socket.IPPROTO_UDP)
    sum_ = checksum(pseudo + struct.pack("!HHHH", 40000, port, length, 0) + data) or 0xFFFF
    udp = struct.pack("!HHHH", 40000, port, length, sum_) + data
    return struct.pack("!IHBB", 6 << 28, length, socket.IPPROTO_UDP, 255) + src + dst + udp


def noise_loop():
    """Sends the datagrams and connection attempts, about one every millisecond, until killed."""
    lo = socket.if_nametoindex("lo")
    udp = {family: socket.socket(family, socket.SOCK_DGRAM) for family in (socket.AF_INET, socket.AF_INET6)}
    group4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    group4.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, struct.pack("4s4si", bytes(4), bytes(4), lo))
    group4.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 0)  # never past this host
    frames = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x86DD))
    for s in list(udp.values()) + [group4]:
        s.setblocking(False)
    n = cycle = 0
    while True:
        cycle += 1
        for address in UNICAST:
            family = socket.AF_INET6 if ":" in address else socket.AF_INET
            for port in UDP_PORTS:
                n += 1
                try:
                    udp[family].sendto(payload(port, n), (address, port))
                except OSError:
                    pass  # a full buffer or an unreachable reported back: noise all the same
                time.sleep(0.001)
            for port in TCP_PORTS if cycle % 10 == 0 else []:  # a tenth as often
                with socket.socket(family, socket.SOCK_STREAM) as tcp:
                    tcp.setblocking(False)
                    tcp.connect_ex((address, port))
        for group, port in GROUPS:
            n += 1
            data = payload(port, n)
            try:
                if ":" in group:
                    mac = b"\x33\x33" + socket.inet_pton(socket.AF_INET6, group)[-4:]
                    frames.sendto(udp6_packet("::1", group, port, data), ("lo", 0x86DD, 0, 0, mac))
                else:
                    group4.sendto(data, (group, port))
            except OSError:
                pass
            time.sleep(0.001)
        for s in udp.values():  # whatever answers comes back here; keep the queue short
            try:
                while s.recv(2048):
                    pass
            except OSError:
                pass


class Noise:
    """The noise processes, each in a process group of its own, stopped together."""

    def __init__(self, cores):
        me = [sys.executable, str(Path(__file__).resolve()), "--noise-worker"]
        commands = [["ping", "-q", "-i", "0.002", "127.0.0.1"], ["ping", "-6", "-q", "-i", "0.002", "::1"], me]
        self.processes = []
        for command in commands:
            self.processes.append(subprocess.Popen(["taskset", "-c", cores] + command, stdin=subprocess.DEVNULL,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                                   start_new_session=True))

    def stopped(self):
        """The commands that ended by themselves, with what they said."""
        ended = []
        for p in self.processes:
            if p.poll() is not None:
                ended.append("%s (exit %d): %s" % (" ".join(p.args[3:]), p.returncode,
                                                   p.stderr.read().decode(errors="replace").strip()))
        return ended

    def stop(self):
        for p in self.processes:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        deadline = time.monotonic() + 5
        for p in self.processes:
            try:
                p.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        self.processes = []


# ---- The tests ------------------------------------------------------------------------


def list_tests(binary, pattern):
    out = subprocess.run([binary, "--gtest_list_tests", "--gtest_filter=" + pattern], check=True,
                         capture_output=True, text=True).stdout
    names, suite = [], ""
    for line in out.splitlines():
        if not line.strip() or line.startswith("Running main"):
            continue
        if not line.startswith(" "):
            suite = line.strip()
        elif "DISABLED_" not in line:
            names.append(suite + line.split("#")[0].strip())
    return names


def run_one(binary, name, cores, timeout, logs, round_):
    """'passed', 'skipped' or 'failed'; a failed run's output is kept."""
    started = time.monotonic()
    try:
        run = subprocess.run(["taskset", "-c", cores, binary, "--gtest_filter=" + name], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, errors="replace", timeout=timeout)
        output, code = run.stdout + run.stderr, run.returncode
    except subprocess.TimeoutExpired as e:
        output, code = "%s\n%s\ntimed out after %d s" % (e.stdout or "", e.stderr or "", timeout), -1
    if code != 0:
        log = logs / ("%s.round%d.log" % (name, round_))
        log.write_text(output)
        return "failed", log, time.monotonic() - started
    return ("skipped" if "[  SKIPPED ]" in output else "passed"), None, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--build", default=str(ROOT / "build/test"))
    parser.add_argument("--filter", default="")
    parser.add_argument("--timeout", type=int, default=300)
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--noise-worker", action="store_true")
    parser.add_argument("-h", "--help", action="store_true")
    args = parser.parse_args()
    if args.help:
        print(__doc__)
        return 0
    if args.noise_worker:
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        noise_loop()
        return 0

    build = Path(args.build)
    tests = []  # (binary, test name)
    for binary, pattern, why in TESTS:
        path = build / binary
        if not os.access(path, os.X_OK):
            target = Path(binary).name
            print("noise-check: %s is not built (cmake --build %s --target %s)" % (path, build, target))
            return 2
        names = [n for n in list_tests(str(path), pattern) if any(part in n for part in args.filter.split(","))]
        if args.list:
            print("%s %s\n    %s" % (binary, pattern, why))
            for name in names:
                print("  " + name)
        tests += [(str(path), name) for name in names]
    if args.list:
        return 0
    if not tests:
        print("noise-check: no test matches --filter %r" % args.filter)
        return 2
    if not args.quiet:
        if shutil.which("ping") is None:
            print("noise-check: ping is missing (Debian package iputils-ping)")
            return 2
        if os.geteuid() != 0:
            print("noise-check: the noise writes frames to lo, which needs root")
            return 2

    logs = build / "noise-check"
    logs.mkdir(parents=True, exist_ok=True)
    results = {name: {"passed": 0, "skipped": 0, "failed": 0, "seconds": 0.0} for _, name in tests}
    noise = None
    # A signal ends the rounds through the same clean-up as their end.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    started = time.monotonic()
    stopped = []
    try:
        if not args.quiet:
            noise = Noise(args.cores)
        print("noise-check: %d tests, %d rounds, %d at once on cores %s, %s" %
              (len(tests), args.rounds, args.jobs, args.cores, "no noise" if args.quiet else "with noise"),
              flush=True)
        with ThreadPoolExecutor(args.jobs) as pool:
            for round_ in range(1, args.rounds + 1):
                order = tests[:]
                random.shuffle(order)  # other neighbours each round
                begun = time.monotonic()
                futures = [(name, pool.submit(run_one, binary, name, args.cores, args.timeout, logs, round_))
                           for binary, name in order]
                failed = []
                for name, future in futures:
                    outcome, log, seconds = future.result()
                    results[name][outcome] += 1
                    results[name]["seconds"] += seconds
                    if log:
                        failed.append("%s (%s)" % (name, log))
                print("round %d/%d: %d runs, %d failed, %.0f s%s" %
                      (round_, args.rounds, len(order), len(failed), time.monotonic() - begun,
                       "".join("\n  failed: " + f for f in failed)), flush=True)
                if noise and (stopped := noise.stopped()):
                    break
    except KeyboardInterrupt:
        print("noise-check: interrupted")
    finally:
        if noise:
            stopped = stopped or noise.stopped()
            noise.stop()

    width = max(len(name) for name in results)
    print("\n%-*s %5s %6s %7s %8s" % (width, "test", "runs", "failed", "skipped", "mean s"))
    total_failed = 0
    for name, r in sorted(results.items()):
        runs = r["passed"] + r["skipped"] + r["failed"]
        total_failed += r["failed"]
        print("%-*s %5d %6d %7d %8.1f" % (width, name, runs, r["failed"], r["skipped"], r["seconds"] / max(runs, 1)))
    print("%d runs, %d failed, %.0f s" % (sum(r["passed"] + r["skipped"] + r["failed"] for r in results.values()),
                                          total_failed, time.monotonic() - started))
    for line in stopped:
        print("noise-check: the noise stopped: " + line)
    return 1 if total_failed or stopped else 0


if __name__ == "__main__":
    sys.exit(main())
