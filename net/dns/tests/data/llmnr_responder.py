# An LLMNR responder: joins 224.0.0.252 on its address, answers the PTR query for its own
# reverse name with the given name (presentation form, \DDD escapes allowed; default
# llmnrpeer.) and prints sender, port and the TTL each query arrived with.
#   llmnr_responder.py OWN-ADDRESS [NAME]
import socket, struct, sys
import dns.message, dns.name, dns.rdatatype, dns.rrset, dns.reversename
own = sys.argv[1]
answer = dns.name.from_text(sys.argv[2] if len(sys.argv) > 2 else 'llmnrpeer.')
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('0.0.0.0', 5355))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton('224.0.0.252') + socket.inet_aton(own))
s.setsockopt(socket.IPPROTO_IP, getattr(socket, 'IP_RECVTTL', 12), 1)
mine = dns.reversename.from_address(own)
print('ready', flush=True)
while True:
    data, anc, flags, addr = s.recvmsg(4096, 64)
    ttl = -1
    for level, kind, value in anc:
        if level == socket.IPPROTO_IP and kind == 2:  # IP_TTL
            ttl = struct.unpack('i', value[:4])[0]
    print('query', addr[0], addr[1], ttl, flush=True)
    try:
        q = dns.message.from_wire(data)
    except Exception:
        continue
    if q.question and q.question[0].name == mine and q.question[0].rdtype == dns.rdatatype.PTR:
        r = dns.message.make_response(q)
        r.flags &= ~0x0100
        r.answer.append(dns.rrset.from_text(mine, 30, 'IN', 'PTR', answer.to_text()))
        s.sendto(r.to_wire(), addr)
