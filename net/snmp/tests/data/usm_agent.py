# An SNMPv3 agent for the client's tests, made of pysnmp's message and user-based security
# pieces so that each port can answer the way a test needs. One user, SHA with 3DES.
#
#   usm_agent.py agent SERVER NEIGHBOUR   answers on SERVER, ports 4161 to 4166 (MODES)
#   usm_agent.py relay NEIGHBOUR          on the neighbour host: sends on what the agent
#                                         hands it, from NEIGHBOUR port 4164
#
# A response to sysName.0 carries "qv-pysnmp dD rR": D discoveries and R authenticated
# requests seen on that port so far.
import hashlib, hmac, select, socket, sys, time
from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import univ
from pysnmp.proto.secmod.rfc3414 import localkey
from pysnmp.proto.secmod.rfc3414.auth import hmacsha
from pysnmp.proto.secmod.eso.priv import des3
from pysnmp.proto import api, rfc1902
from pysnmp.proto.mpmod.rfc3412 import SNMPv3Message, ScopedPDU
from pysnmp.proto.secmod.rfc3414.service import UsmSecurityParameters

V2 = api.protoModules[api.protoVersion2c]
USER = b'qv3des'
AUTH_PHRASE = b'qv3des-auth-phrase'
PRIV_PHRASE = b'qv3des-priv-phrase'
NOT_IN_WINDOW = '1.3.6.1.6.3.15.1.1.2.0'
UNKNOWN_ENGINE = '1.3.6.1.6.3.15.1.1.4.0'
ZEROS = b'\0' * 12
RELAY_CONTROL = 5000
FLAG_AUTH, FLAG_PRIV, FLAG_REPORTABLE = 1, 2, 4
MODES = {
    4161: 'plain',       # an agent that works
    4162: 'clock once',  # reboots at the first authenticated request: one report, then works
    4163: 'clock',       # every authenticated request gets a notInTimeWindow report
    4164: 'elsewhere',   # the first answer goes out from the neighbour, the second from here
    4165: 'new engine',  # takes a new engine ID at the first authenticated request
    4166: 'no engine',   # answers the discovery without an engine ID
}
AUTH_MASTER = localkey.hashPassphrase(AUTH_PHRASE, hashlib.sha1)
PRIV_MASTER = localkey.hashPassphrase(PRIV_PHRASE, hashlib.sha1)


class Engine:
    def __init__(self, port, mode):
        self.port, self.mode = port, mode
        self.set_id(b'\x80\x00\x1f\x88\x04qv-py-%d' % port)
        self.boots, self.base = 3, time.monotonic() - 100  # engine time starts at 100
        self.discoveries = self.requests = 0

    def set_id(self, engine_id):
        self.id = engine_id
        self.auth_key = bytes(localkey.localizeKey(AUTH_MASTER, univ.OctetString(engine_id), hashlib.sha1))
        self.priv_key = bytes(des3.Des3().localizeKey(hmacsha.HmacSha.serviceID, PRIV_MASTER,
                                                      univ.OctetString(engine_id)))

    def now(self):
        return int(time.monotonic() - self.base)

    # Returns (datagram, through the neighbour) or None to stay silent.
    def answer(self, data):
        m, _ = decoder.decode(data, asn1Spec=SNMPv3Message())
        g = m['msgGlobalData']
        msg_id, flags = int(g['msgID']), bytes(g['msgFlags'])[0]
        usm, _ = decoder.decode(bytes(m['msgSecurityParameters']), asn1Spec=UsmSecurityParameters())
        engine_id, boots, etime = bytes(usm[0]), int(usm[1]), int(usm[2])
        auth_params, priv_params = bytes(usm[4]), bytes(usm[5])
        if not flags & FLAG_AUTH:
            self.discoveries += 1
            pdu = m['msgData'].getComponent()['data'].getComponent()
            reported = b'' if self.mode == 'no engine' else self.id
            return self.report(msg_id, pdu, UNKNOWN_ENGINE, 0, reported), False
        if bytes(usm[3]) != USER:
            return None
        if engine_id != self.id:
            return self.report(msg_id, None, UNKNOWN_ENGINE, 0, self.id), False
        at = data.find(auth_params)
        zeroed = data[:at] + ZEROS + data[at + 12:]
        if len(auth_params) != 12 or hmac.new(self.auth_key, zeroed, hashlib.sha1).digest()[:12] != auth_params:
            return None
        self.requests += 1
        scoped = m['msgData'].getComponent()
        if flags & FLAG_PRIV:
            plain = des3.Des3().decryptData(univ.OctetString(self.priv_key),
                                            (boots, etime, univ.OctetString(priv_params)),
                                            univ.OctetString(bytes(scoped)))
            scoped, _ = decoder.decode(bytes(plain), asn1Spec=ScopedPDU())
        pdu = scoped['data'].getComponent()
        if self.mode == 'new engine' and self.requests == 1:
            self.set_id(self.id + b'-2')
            return self.report(msg_id, pdu, UNKNOWN_ENGINE, 0, self.id), False
        if self.mode == 'clock once' and self.requests == 1:
            self.boots, self.base = self.boots + 1, time.monotonic() - 10
        if self.mode == 'clock' or boots != self.boots or abs(etime - self.now()) > 150:
            return self.report(msg_id, pdu, NOT_IN_WINDOW, FLAG_AUTH, self.id), False
        relayed = self.mode == 'elsewhere' and self.requests == 1
        value = b'qv-pysnmp from the neighbour' if relayed else b'qv-pysnmp d%d r%d' % (self.discoveries,
                                                                                       self.requests)
        response = V2.ResponsePDU()
        V2.apiPDU.setDefaults(response)
        V2.apiPDU.setRequestID(response, V2.apiPDU.getRequestID(pdu))
        V2.apiPDU.setVarBinds(response, [(V2.apiPDU.getVarBinds(pdu)[0][0], rfc1902.OctetString(value))])
        return self.message(msg_id, FLAG_AUTH | FLAG_PRIV, self.id, response), relayed

    def report(self, msg_id, request, oid, flags, engine_id):
        pdu = V2.ReportPDU()
        V2.apiPDU.setDefaults(pdu)
        V2.apiPDU.setRequestID(pdu, V2.apiPDU.getRequestID(request) if request is not None else 0)
        V2.apiPDU.setVarBinds(pdu, [(oid, rfc1902.Counter32(1))])
        return self.message(msg_id, flags, engine_id, pdu)

    def message(self, msg_id, flags, engine_id, pdu):
        m = SNMPv3Message()
        m['msgVersion'] = 3
        g = m['msgGlobalData']
        g['msgID'] = msg_id
        g['msgMaxSize'] = 65507
        g['msgFlags'] = bytes([flags])
        g['msgSecurityModel'] = 3
        scoped = ScopedPDU()
        scoped['contextEngineId'] = engine_id
        scoped['contextName'] = b''
        scoped['data'].setComponentByType(pdu.getTagSet(), pdu, innerFlag=True)
        usm = UsmSecurityParameters()
        usm['msgAuthoritativeEngineId'] = engine_id
        usm['msgAuthoritativeEngineBoots'] = self.boots
        usm['msgAuthoritativeEngineTime'] = self.now()
        usm['msgUserName'] = USER if flags & FLAG_AUTH else b''
        usm['msgAuthenticationParameters'] = ZEROS if flags & FLAG_AUTH else b''
        usm['msgPrivacyParameters'] = b''
        if flags & FLAG_PRIV:
            secret, salt = des3.Des3().encryptData(univ.OctetString(self.priv_key),
                                                   (self.boots, self.now(), None), encoder.encode(scoped))
            usm['msgPrivacyParameters'] = salt
            m['msgData']['encryptedPDU'] = secret
        else:
            m['msgData']['plaintext'] = scoped
        m['msgSecurityParameters'] = encoder.encode(usm)
        wire = encoder.encode(m)
        if flags & FLAG_AUTH:
            at = wire.find(ZEROS)
            wire = wire[:at] + hmac.new(self.auth_key, wire, hashlib.sha1).digest()[:12] + wire[at + 12:]
        return wire


def bound(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, port))
    return s


def agent(server, neighbour):
    engines = {bound(server, port): Engine(port, mode) for port, mode in MODES.items()}
    control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    while True:
        ready, _, _ = select.select(list(engines), [], [])
        for s in ready:
            data, peer = s.recvfrom(65535)
            try:
                out = engines[s].answer(data)
            except Exception as e:  # a test sees the agent's output when it fails
                print('agent: %s: %r' % (type(e).__name__, e), flush=True)
                continue
            if out is None:
                continue
            wire, relayed = out
            if relayed:
                control.sendto(socket.inet_aton(peer[0]) + peer[1].to_bytes(2, 'big') + wire,
                               (neighbour, RELAY_CONTROL))
            else:
                s.sendto(wire, peer)


def relay(neighbour):
    control, out = bound(neighbour, RELAY_CONTROL), bound(neighbour, 4164)
    while True:
        data, _ = control.recvfrom(65535)
        peer = (socket.inet_ntoa(data[:4]), int.from_bytes(data[4:6], 'big'))
        out.sendto(data[6:], peer)
        print('relayed to %s:%d' % peer, flush=True)


if sys.argv[1] == 'agent':
    agent(sys.argv[2], sys.argv[3])
else:
    relay(sys.argv[2])
