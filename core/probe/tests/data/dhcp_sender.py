#!/usr/bin/python3
"""Sends DHCP datagrams to port 67 of a target address.

dhcp_sender.py TARGET ITEM...
    one datagram per item "kind,address,mac": a well-formed request for the address
    (option 50), a renewal (ciaddr), and variants that a listener must refuse.
dhcp_sender.py TARGET --flood RATE SECONDS PREFIX LIVE
    RATE requests a second for SECONDS seconds, each with a MAC of its own (02:66:...):
    one in ten, the first among them, asks for the address LIVE, the others for an address
    PREFIX.160 to PREFIX.250. Paced in slices of 10 ms; prints how many were sent when it
    ends.
"""
import random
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
    sent = 0
    start = time.monotonic()
    end = start + seconds
    slice_at = start
    while True:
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


def main():
    target = sys.argv[1]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if sys.argv[2] == '--flood':
        rate, seconds, prefix, live = int(sys.argv[3]), float(sys.argv[4]), sys.argv[5], sys.argv[6]
        flood(sock, target, rate, seconds, prefix, live)
        return
    for item in sys.argv[2:]:
        kind, ip, mac = item.split(',')
        sock.sendto(KINDS[kind](ip, mac), (target, 67))


main()
