#!/usr/bin/python3
"""Sends DHCP datagrams to port 67 of a target address.

dhcp_sender.py TARGET ITEM...
    one datagram per item "kind,address,mac": a well-formed request for the address
    (option 50), a renewal (ciaddr), and variants that a listener must refuse.
dhcp_sender.py TARGET --flood RATE SECONDS PREFIX LIVE
    RATE requests a second for SECONDS seconds, each with a MAC of its own (02:66:...):
    one in ten, the first among them, asks for the address LIVE, the others for an address
    PREFIX.160 to PREFIX.250. Paced in slices of 10 ms; prints how many were sent when it
    ends, also early on SIGTERM.
dhcp_sender.py IFACE --raw KIND RATE SECONDS PREFIX
    Broadcast DHCPREQUESTs built whole (Ethernet, IPv4, UDP) and sent through an AF_PACKET
    socket on IFACE, so that the IPv4 source can be anything, 0.0.0.0 above all, as a
    client without an address sends. Each has a random client MAC (02:..). KIND:
      zero    from 0.0.0.0, asking for PREFIX.160 to PREFIX.250 (where nobody is)
      forged  the same from random source addresses
      public  from 0.0.0.0, asking for public and special-use addresses, or with a
              broadcast client MAC
      burst   RATE requests as in zero within 0.3 s, then nothing for SECONDS
      mix     zero, forged and public in turn
    RATE requests a second (burst: in all), paced in slices of 10 ms (one request a slice
    below 100 a second); prints how many were sent when it ends, also early on SIGTERM.
"""
import random
import signal
import socket
import struct
import sys
import time


def dgram(mac, options, op=1, htype=1, hlen=6, ciaddr='0.0.0.0', cookie=bytes([99, 130, 83, 99])):
    chaddr = bytes(int(x, 16) for x in mac.split(':')).ljust(16, b'\0')
    fixed = struct.pack('!BBBBIHH', op, htype, hlen, 0, 0x2468ace0, 0, 0x8000)
    return fixed + socket.inet_aton(ciaddr) + bytes(12) + chaddr + bytes(192) + cookie + options


def asks(ip):
    return bytes([50, 4]) + socket.inet_aton(ip)


KINDS = {
    'request': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip) + bytes([255])),
    'renewal': lambda ip, mac: dgram(mac, bytes([53, 1, 3, 255]), ciaddr=ip),
    'discover': lambda ip, mac: dgram(mac, bytes([53, 1, 1]) + asks(ip) + bytes([255])),
    'inform': lambda ip, mac: dgram(mac, bytes([53, 1, 8, 255]), ciaddr=ip),
    'reply': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip), op=2),
    'nocookie': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip), cookie=bytes(4)),
    'type2': lambda ip, mac: dgram(mac, bytes([53, 2, 3, 0]) + asks(ip)),
    'addr5': lambda ip, mac: dgram(mac, bytes([53, 1, 3, 50, 5]) + socket.inet_aton(ip) + b'\0'),
    'hlen0': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip), hlen=0),
    'short': lambda ip, mac: dgram(mac, b'', ciaddr=ip)[:239],
    'overrun': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip) + bytes([12, 40]) + b'pc'),
}


def flood(sock, target, rate, seconds, prefix, live):
    # The fixed part is built once; each request differs in its MAC and address only.
    head = struct.pack('!BBBBIHH', 1, 1, 6, 0, 0x2468ace0, 0, 0x8000) + bytes(16)
    tail = bytes(10) + bytes(192) + bytes([99, 130, 83, 99, 53, 1, 3, 50, 4])
    per_slice = max(1, rate // 100)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    sent = 0
    start = time.monotonic()
    end = start + seconds
    slice_at = start
    while not stop:
        now = time.monotonic()
        if now >= end:
            break
        for _ in range(per_slice):
            address = live if sent % 10 == 0 else '%s.%d' % (prefix, random.randint(160, 250))
            mac = bytes([0x02, 0x66]) + struct.pack('!I', sent)
            sock.sendto(head + mac + tail + socket.inet_aton(address) + bytes([255]), (target, 67))
            sent += 1
        slice_at += 0.01
        pause = slice_at - time.monotonic()
        if pause > 0:
            time.sleep(pause)  # pacing the traffic, not waiting for the listener
    print('sent %d in %.1f s' % (sent, time.monotonic() - start), flush=True)


SPECIAL = ['255.255.255.255', '127.0.0.1', '224.0.0.1', '8.8.8.8']


def checksum(header):
    total = sum(struct.unpack('!10H', header))
    total = (total & 0xffff) + (total >> 16)
    total = (total & 0xffff) + (total >> 16)
    return ~total & 0xffff


def frame(own_mac, source, client_mac, asked):
    payload = (struct.pack('!BBBBIHH', 1, 1, 6, 0, random.getrandbits(32), 0, 0x8000) + bytes(16) + client_mac +
               bytes(10 + 192) + bytes([99, 130, 83, 99, 53, 1, 3, 50, 4]) + socket.inet_aton(asked) + bytes([255]))
    udp = struct.pack('!HHHH', 68, 67, 8 + len(payload), 0) + payload  # no UDP checksum (allowed)
    ip = struct.pack('!BBHHHBBH4s4s', 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0, socket.inet_aton(source),
                     socket.inet_aton('255.255.255.255'))
    ip = ip[:10] + struct.pack('!H', checksum(ip)) + ip[12:]
    return b'\xff' * 6 + own_mac + b'\x08\x00' + ip + udp


def raw_request(kind, n, own_mac, prefix):
    client_mac = bytes([0x02]) + random.getrandbits(40).to_bytes(5, 'big')
    silent = '%s.%d' % (prefix, random.randint(160, 250))
    if kind == 'mix':
        kind = ('zero', 'forged', 'public')[n % 3]
    if kind == 'forged':
        source = socket.inet_ntoa(random.getrandbits(32).to_bytes(4, 'big'))
        return frame(own_mac, source, client_mac, silent)
    if kind == 'public':
        if n % 4 == 0:
            return frame(own_mac, '0.0.0.0', b'\xff' * 6, silent)
        if n % 4 == 1:
            return frame(own_mac, '0.0.0.0', client_mac, SPECIAL[n // 4 % len(SPECIAL)])
        return frame(own_mac, '0.0.0.0', client_mac, '203.0.113.%d' % random.randint(1, 254))
    return frame(own_mac, '0.0.0.0', client_mac, silent)


def raw_flood(iface, kind, rate, seconds, prefix):
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    sock.bind((iface, 0))
    own_mac = sock.getsockname()[4][:6]
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    sent = 0
    start = time.monotonic()
    if kind == 'burst':
        per_slice, slice_s, end = max(1, rate // 30), 0.01, start + 0.3
    else:
        # Slices of 10 ms, or one request a slice below 100 a second.
        slice_s = max(0.01, 1.0 / max(rate, 1))
        per_slice, end = max(1, round(rate * slice_s)), start + seconds
    slice_at = start
    while not stop and time.monotonic() < end and (kind != 'burst' or sent < rate):
        for _ in range(per_slice):
            sock.send(raw_request(kind, sent, own_mac, prefix))
            sent += 1
        slice_at += slice_s
        pause = slice_at - time.monotonic()
        if pause > 0:
            time.sleep(pause)  # pacing the traffic, not waiting for the listener
    print('sent %d in %.1f s' % (sent, time.monotonic() - start), flush=True)
    if kind == 'burst':
        while not stop and time.monotonic() < start + seconds:
            time.sleep(0.05)  # silence until told to end


def main():
    target = sys.argv[1]
    if sys.argv[2] == '--raw':
        raw_flood(target, sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), sys.argv[6])
        return
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if sys.argv[2] == '--flood':
        rate, seconds, prefix, live = int(sys.argv[3]), float(sys.argv[4]), sys.argv[5], sys.argv[6]
        flood(sock, target, rate, seconds, prefix, live)
        return
    for item in sys.argv[2:]:
        kind, ip, mac = item.split(',')
        sock.sendto(KINDS[kind](ip, mac), (target, 67))


main()
