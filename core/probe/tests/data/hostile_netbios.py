# A NetBIOS node-status responder whose machine name is hostile: markup, a control
# character and a byte that is not UTF-8, all within the 15 bytes of a name. It answers
# every node-status query on UDP 137 and prints each sender.
#   hostile_netbios.py OWN-ADDRESS
import socket, struct, sys

NAME = b'<b>\x07EV\xffIL</b>'  # 13 bytes, padded with blanks to 15 on the wire
ENTRIES = [(b'<WG>\x1b[0m', 0x00, 0x8400),   # a group first: not the machine's name
           (NAME, 0x00, 0x0400),
           (NAME, 0x20, 0x0400)]
MAC = bytes([0xf0, 0x9f, 0xc2, 0x70, 0x00, 0x0a])


def reply(tid):
    rd = bytes([len(ENTRIES)])
    for name, suffix, flags in ENTRIES:
        rd += name.ljust(15, b' ') + bytes([suffix]) + struct.pack('>H', flags)
    rd += MAC + bytes(40)
    head = struct.pack('>HHHHHH', tid, 0x8400, 0, 1, 0, 0)
    answer = b'\x20CK' + b'A' * 30 + b'\x00' + struct.pack('>HHIH', 33, 1, 0, len(rd))
    return head + answer + rd


s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 137))
print('ready', flush=True)
while True:
    data, peer = s.recvfrom(1024)
    if len(data) < 12:
        continue
    print('query', peer[0], peer[1], flush=True)
    s.sendto(reply(struct.unpack('>H', data[:2])[0]), peer)
