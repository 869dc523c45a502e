# One host of the name-probe lab that names itself, or others, in the ways its options
# say; every name is given in hexadecimal so that any bytes pass the command line.
#   names_peer.py OWN-ADDRESS [--netbios HEX] [--mdns HEX] [--llmnr HEX | --llmnr-any HEX]
#                             [--snmp string:HEX | repeat:HEX:COUNT | nested:COUNT]
#                             [--title HEX]
# --netbios    answers node-status queries on UDP 137 with HEX as the machine name
# --mdns       answers the unicast mDNS PTR query for its own reverse name on UDP 5353
# --llmnr      joins 224.0.0.252 and answers the LLMNR PTR query for its own reverse name
# --llmnr-any  the same, but answers the LLMNR PTR query of every address with HEX
# --snmp       answers every SNMP GetRequest on UDP 161 with one binding whose value is an
#              OCTET STRING of HEX, of HEX repeated COUNT times, or a SEQUENCE of COUNT
#              SEQUENCEs each holding a short string (a value that is not a string)
# --title      serves a page with HEX as its title on TCP 80
# It prints "ready" once every socket is open, and "answered NAME" for each PTR query it
# answers.
import select, socket, struct, sys

own = sys.argv[1]
opts = dict(zip(sys.argv[2::2], sys.argv[3::2]))
reverse = '.'.join(reversed(own.split('.'))) + '.in-addr.arpa'


def ber(tag, content):
    n = len(content)
    if n < 128:
        head = bytes([n])
    else:
        size = n.to_bytes((n.bit_length() + 7) // 8, 'big')
        head = bytes([0x80 | len(size)]) + size
    return bytes([tag]) + head + content


def read_tlv(data, off):
    tag, n = data[off], data[off + 1]
    off += 2
    if n & 0x80:
        count = n & 0x7F
        n = int.from_bytes(data[off:off + count], 'big')
        off += count
    return tag, data[off:off + n], off + n


def snmp_value(spec):
    kind, _, arg = spec.partition(':')
    if kind == 'string':
        return ber(0x04, bytes.fromhex(arg))
    if kind == 'repeat':
        text, count = arg.split(':')
        return ber(0x04, bytes.fromhex(text) * int(count))
    inner = ber(0x30, ber(0x04, b'nested-string!'))
    return ber(0x30, inner * int(arg))


def snmp_reply(data, value):
    _, message, _ = read_tlv(data, 0)
    _, version, off = read_tlv(message, 0)
    _, community, off = read_tlv(message, off)
    _, pdu, _ = read_tlv(message, off)
    _, request_id, off = read_tlv(pdu, 0)
    _, _, off = read_tlv(pdu, off)
    _, _, off = read_tlv(pdu, off)
    _, bindings, _ = read_tlv(pdu, off)
    _, binding, _ = read_tlv(bindings, 0)
    _, oid, _ = read_tlv(binding, 0)
    body = (ber(0x02, request_id) + ber(0x02, b'\0') + ber(0x02, b'\0') +
            ber(0x30, ber(0x30, ber(0x06, oid) + value)))
    return ber(0x30, ber(0x02, version) + ber(0x04, community) + ber(0xA2, body))


def node_status(data, name):
    rd = bytes([1]) + name.ljust(15, b' ') + b'\0' + struct.pack('>H', 0x0400) + bytes(46)
    head = struct.pack('>HHHHHH', struct.unpack('>H', data[:2])[0], 0x8400, 0, 1, 0, 0)
    return head + b'\x20CK' + b'A' * 30 + b'\x00' + struct.pack('>HHIH', 33, 1, 0, len(rd)) + rd


def encode_name(name):
    return b''.join(bytes([len(l)]) + l for l in name.split(b'.')) + b'\0'


def ptr_reply(data, flags, name, any_address):
    if len(data) < 12:
        return None
    qid, qflags, qd = struct.unpack('!HHH', data[:6])
    if qflags & 0x8000 or qd != 1:
        return None
    labels, off = [], 12
    while data[off]:
        labels.append(data[off + 1:off + 1 + data[off]].decode('ascii', 'replace').lower())
        off += 1 + data[off]
    off += 1
    asked = '.'.join(labels)
    qtype, = struct.unpack('!H', data[off:off + 2])
    if qtype != 12 or not (asked == reverse or (any_address and asked.endswith('.in-addr.arpa'))):
        return None
    rdata = encode_name(name)
    print('answered', asked, flush=True)
    return (struct.pack('!HHHHHH', qid, flags, 1, 1, 0, 0) + data[12:off + 4] + b'\xc0\x0c' +
            struct.pack('!HHIH', 12, 1, 60, len(rdata)) + rdata)


def page(title):
    body = b'<html><head><title>' + title + b'</title></head><body>hello</body></html>'
    return (b'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n' +
            b'Content-Length: ' + str(len(body)).encode() + b'\r\n\r\n' + body)


handlers = {}


def udp(port, bind_to=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((own if bind_to is None else bind_to, port))
    return s


if '--netbios' in opts:
    netbios_name = bytes.fromhex(opts['--netbios'])
    handlers[udp(137)] = lambda d: node_status(d, netbios_name) if len(d) >= 12 else None
if '--mdns' in opts:
    mdns_name = bytes.fromhex(opts['--mdns'])
    handlers[udp(5353)] = lambda d: ptr_reply(d, 0x8400, mdns_name, False)
for option in ('--llmnr', '--llmnr-any'):
    if option in opts:
        llmnr_name, any_address = bytes.fromhex(opts[option]), option == '--llmnr-any'
        s = udp(5355, '')
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                     socket.inet_aton('224.0.0.252') + socket.inet_aton(own))
        handlers[s] = lambda d, n=llmnr_name, a=any_address: ptr_reply(d, 0x8000, n, a)
if '--snmp' in opts:
    value = snmp_value(opts['--snmp'])
    handlers[udp(161)] = lambda d: snmp_reply(d, value)
web = None
if '--title' in opts:
    title = bytes.fromhex(opts['--title'])
    web = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    web.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    web.bind((own, 80))
    web.listen(16)

print('ready', flush=True)
while True:
    for s in select.select(list(handlers) + ([web] if web else []), [], [])[0]:
        if s is web:
            conn, _ = web.accept()
            conn.settimeout(2)
            try:
                request = b''
                while b'\r\n\r\n' not in request:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    request += chunk
                conn.sendall(page(title))
            except OSError:
                pass
            conn.close()
            continue
        data, sender = s.recvfrom(4096)
        try:
            reply = handlers[s](data)
        except (IndexError, ValueError):
            reply = None
        if reply:
            s.sendto(reply, sender)
