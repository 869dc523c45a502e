#!/usr/bin/env python3
"""A TLS 1.3 server of one connection that misbehaves on purpose.

    tls_fault_server.py ADDRESS PORT SCENARIO CERTIFICATE KEY

CERTIFICATE and KEY are PEM files of the server's certificate and its P-256 key.

It reads a ClientHello, plays the scenario (below), then reads what the client sends back
and prints one report line on stdout:

    received alert LEVEL DESCRIPTION   the first alert the client sent (decrypted when it
                                       came under the handshake or application keys)
    received eof                       the client closed without sending an alert
    received none                      nothing conclusive (reset, or no end in 15 s)

Before it, "ready" once the port listens and notes such as "cookie echoed" or "client
finished ok"; "server error: ..." when the client itself broke the protocol in a way the
scenario did not ask for (exit code 1).

The correct path ("ok") is ServerHello on x25519 with TLS_AES_128_GCM_SHA256, a
compatibility ChangeCipherSpec, EncryptedExtensions, Certificate (the given one),
CertificateVerify (ecdsa_secp256r1_sha256) and Finished; the client's Finished
is checked, and application data is echoed until the client sends an alert or closes.
"""

import hashlib
import hmac
import os
import socket
import struct
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

SUITE = 0x1301  # TLS_AES_128_GCM_SHA256
HASH_LEN = 32
RETRY_RANDOM = bytes.fromhex("CF21AD74E59A6111BE1D8C021E65B891C2A211167ABB8C5E079E09E2C8A8339C")
X25519, SECP256R1 = 29, 23

CT_CCS, CT_ALERT, CT_HANDSHAKE, CT_DATA = 20, 21, 22, 23
HS_CLIENT_HELLO, HS_SERVER_HELLO, HS_NEW_TICKET = 1, 2, 4
HS_EE, HS_CERT, HS_CV, HS_FINISHED, HS_KEY_UPDATE = 8, 11, 15, 20, 24
EXT_ALPN, EXT_VERSIONS, EXT_COOKIE, EXT_KEY_SHARE = 16, 43, 44, 51

SCENARIOS = (
    "ok", "oversized-record", "tls12-downgrade", "session-id-not-echoed", "duplicate-extension",
    "unsolicited-extension", "retry-cookie", "second-retry", "retry-x25519", "cookie-in-final-hello",
    "ccs-0301", "alpn-encrypted-extensions", "65-certificates", "data-after-finished",
    "data-after-key-update", "server-alert", "close-mid-handshake", "cut-record", "stall", "plain-http",
)


class ProtocolBreach(Exception):
    """The client did something the scenario did not expect."""


def say(line):
    print(line, flush=True)


# ---- wire helpers --------------------------------------------------------------------

def u8(v): return struct.pack("!B", v)
def u16(v): return struct.pack("!H", v)
def u24(v): return struct.pack("!I", v)[1:]
def vec8(b): return u8(len(b)) + b
def vec16(b): return u16(len(b)) + b
def vec24(b): return u24(len(b)) + b
def handshake(kind, body): return u8(kind) + vec24(body)
def extension(kind, data): return u16(kind) + vec16(data)
def record(kind, payload, version=0x0303): return u8(kind) + u16(version) + vec16(payload)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ProtocolBreach("truncated client message")
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def u8(self): return self.take(1)[0]
    def u16(self): return struct.unpack("!H", self.take(2))[0]
    def vec8(self): return self.take(self.u8())
    def vec16(self): return self.take(self.u16())
    def done(self): return self.at == len(self.data)


def extensions_of(block):
    r, out = Reader(block), {}
    while not r.done():
        kind = r.u16()
        out[kind] = r.vec16()
    return out


# ---- key schedule (RFC 8446 section 7) -------------------------------------------------

def hkdf_extract(salt, ikm): return hmac.new(salt, ikm, hashlib.sha256).digest()


def hkdf_expand(prk, info, length):
    out, block, counter = b"", b"", 1
    while len(out) < length:
        block = hmac.new(prk, block + info + u8(counter), hashlib.sha256).digest()
        out += block
        counter += 1
    return out[:length]


def expand_label(secret, label, context, length):
    info = u16(length) + vec8(b"tls13 " + label) + vec8(context)
    return hkdf_expand(secret, info, length)


def derive_secret(secret, label, transcript):
    return expand_label(secret, label, hashlib.sha256(transcript).digest(), HASH_LEN)


def finished_value(secret, transcript):
    key = expand_label(secret, b"finished", b"", HASH_LEN)
    return hmac.new(key, hashlib.sha256(transcript).digest(), hashlib.sha256).digest()


class Protection:
    """One direction's AES-128-GCM record protection."""

    def __init__(self, secret):
        self.secret = secret
        self.aead = AESGCM(expand_label(secret, b"key", b"", 16))
        self.iv = expand_label(secret, b"iv", b"", 12)
        self.seq = 0

    def nonce(self):
        n = bytes(a ^ b for a, b in zip(self.iv, bytes(4) + struct.pack("!Q", self.seq)))
        self.seq += 1
        return n

    def seal(self, kind, content):
        inner = content + u8(kind)
        header = u8(CT_DATA) + u16(0x0303) + u16(len(inner) + 16)
        return header + self.aead.encrypt(self.nonce(), inner, header)

    def open(self, header, payload):
        inner = self.aead.decrypt(self.nonce(), payload, header).rstrip(b"\x00")
        return inner[-1], inner[:-1]


# ---- the server ------------------------------------------------------------------------

def load_certificate(certificate_path, key_path):
    with open(certificate_path, "rb") as f:
        cert = x509.load_pem_x509_certificate(f.read())
    with open(key_path, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    return key, cert.public_bytes(serialization.Encoding.DER)


class Connection:
    def __init__(self, sock, scenario, certificate):
        self.sock, self.scenario = sock, scenario
        self.inbox = b""
        self.transcript = b""
        self.read_keys = None  # the client's protection we remove
        self.write_keys = None  # ours
        self.client_hs = self.server_hs = self.master = None
        self.client_ap = None
        self.cert_key, self.cert_der = certificate
        self.session_id = b""
        self.client_shares = {}

    # -- records in and out

    def send(self, data):
        self.sock.sendall(data)

    def send_handshake(self, *messages):
        """Handshake messages in one record (more when they pass 16384 bytes), protected
        once keys are installed."""
        payload = b"".join(messages)
        self.transcript += payload
        for at in range(0, len(payload), 16384):
            part = payload[at:at + 16384]
            self.send(self.write_keys.seal(CT_HANDSHAKE, part) if self.write_keys else record(CT_HANDSHAKE, part))

    def read_record(self):
        """(type, payload) with protection removed; None at the end of the stream."""
        while True:
            while len(self.inbox) < 5 or len(self.inbox) < 5 + struct.unpack("!H", self.inbox[3:5])[0]:
                chunk = self.sock.recv(65536)
                if not chunk:
                    if self.inbox:
                        raise ProtocolBreach("the client's stream ended inside a record")
                    return None
                self.inbox += chunk
            length = struct.unpack("!H", self.inbox[3:5])[0]
            header, payload = self.inbox[:5], self.inbox[5:5 + length]
            self.inbox = self.inbox[5 + length:]
            kind = header[0]
            if kind == CT_CCS:
                continue  # a compatibility ChangeCipherSpec carries nothing
            if kind == CT_DATA and self.read_keys:
                return self.read_keys.open(header, payload)
            return kind, payload

    def read_handshake(self, expected):
        got = self.read_record()
        if got is None:
            raise ProtocolBreach("the client closed instead of sending handshake type %d" % expected)
        kind, payload = got
        if kind == CT_ALERT:
            raise ProtocolBreach("the client sent alert %d %d" % (payload[0], payload[1]))
        if kind != CT_HANDSHAKE or not payload or payload[0] != expected:
            raise ProtocolBreach("expected handshake type %d, got record type %d" % (expected, kind))
        self.transcript += payload
        return payload

    # -- the client's messages

    def read_client_hello(self):
        message = self.read_handshake(HS_CLIENT_HELLO)
        r = Reader(message[4:])
        r.take(2 + 32)
        self.session_id = r.vec8()
        suites = r.vec16()
        r.vec8()
        ext = extensions_of(r.vec16())
        if u16(SUITE) not in [suites[i:i + 2] for i in range(0, len(suites), 2)]:
            raise ProtocolBreach("TLS_AES_128_GCM_SHA256 not offered")
        if u16(0x0304) not in [ext.get(EXT_VERSIONS, b"")[1 + i:3 + i] for i in range(0, 64, 2)]:
            raise ProtocolBreach("TLS 1.3 not offered")
        shares = Reader(ext.get(EXT_KEY_SHARE, b"\x00\x00")).vec16()
        r, self.client_shares = Reader(shares), {}
        while not r.done():
            group = r.u16()
            self.client_shares[group] = r.vec16()
        return ext

    def check_client_finished(self):
        expected = finished_value(self.client_hs, self.transcript)
        message = self.read_handshake(HS_FINISHED)
        if message[4:] != expected:
            raise ProtocolBreach("the client's Finished is wrong")
        say("client finished ok")
        self.read_keys = Protection(self.client_ap)

    # -- our messages

    def server_hello(self, group, public, extra=b"", session_id=None, duplicate=False):
        ext = extension(EXT_VERSIONS, u16(0x0304)) + extension(EXT_KEY_SHARE, u16(group) + vec16(public))
        if duplicate:
            ext += extension(EXT_VERSIONS, u16(0x0304))
        body = (u16(0x0303) + os.urandom(32) + vec8(self.session_id if session_id is None else session_id)
                + u16(SUITE) + u8(0) + vec16(ext + extra))
        return handshake(HS_SERVER_HELLO, body)

    def retry_request(self, group, cookie=b""):
        ext = extension(EXT_VERSIONS, u16(0x0304)) + extension(EXT_KEY_SHARE, u16(group))
        if cookie:
            ext += extension(EXT_COOKIE, vec16(cookie))
        body = u16(0x0303) + RETRY_RANDOM + vec8(self.session_id) + u16(SUITE) + u8(0) + vec16(ext)
        # The first ClientHello becomes a message_hash in the transcript.
        self.transcript = handshake(254, hashlib.sha256(self.transcript).digest())
        self.send_handshake(handshake(HS_SERVER_HELLO, body))

    def key_exchange(self, group):
        """Our share and the shared secret for the client's share of that group."""
        if group not in self.client_shares:
            raise ProtocolBreach("no client key share for group %d" % group)
        theirs = self.client_shares[group]
        if group == X25519:
            mine = X25519PrivateKey.generate()
            public = mine.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
            return public, mine.exchange(X25519PublicKey.from_public_bytes(theirs))
        mine = ec.generate_private_key(ec.SECP256R1())
        public = mine.public_key().public_bytes(serialization.Encoding.X962,
                                                serialization.PublicFormat.UncompressedPoint)
        peer = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), theirs)
        return public, mine.exchange(ec.ECDH(), peer)

    def install_handshake_keys(self, shared):
        early = hkdf_extract(bytes(HASH_LEN), bytes(HASH_LEN))
        hs = hkdf_extract(derive_secret(early, b"derived", b""), shared)
        self.client_hs = derive_secret(hs, b"c hs traffic", self.transcript)
        self.server_hs = derive_secret(hs, b"s hs traffic", self.transcript)
        self.master = hkdf_extract(derive_secret(hs, b"derived", b""), bytes(HASH_LEN))
        self.read_keys, self.write_keys = Protection(self.client_hs), Protection(self.server_hs)

    def hello(self, group=X25519, extra=b""):
        """ServerHello, compatibility ChangeCipherSpec, handshake keys."""
        public, shared = self.key_exchange(group)
        self.send_handshake(self.server_hello(group, public, extra))
        self.install_handshake_keys(shared)
        self.send(record(CT_CCS, b"\x01"))

    def encrypted_extensions(self, block=b""):
        return handshake(HS_EE, vec16(block))

    def certificate(self, count=1):
        entry = vec24(self.cert_der) + vec16(b"")
        return handshake(HS_CERT, vec8(b"") + vec24(entry * count))

    def certificate_verify(self):
        content = b"\x20" * 64 + b"TLS 1.3, server CertificateVerify\x00" + hashlib.sha256(self.transcript).digest()
        signature = self.cert_key.sign(content, ec.ECDSA(hashes.SHA256()))
        return handshake(HS_CV, u16(0x0403) + vec16(signature))

    def flight(self, after_finished=b""):
        """EncryptedExtensions to Finished, one record each; the application keys after."""
        self.send_handshake(self.encrypted_extensions())
        self.send_handshake(self.certificate())
        self.send_handshake(self.certificate_verify())
        finished = handshake(HS_FINISHED, finished_value(self.server_hs, self.transcript))
        self.send_handshake(finished, after_finished)
        if after_finished:
            return
        self.client_ap = derive_secret(self.master, b"c ap traffic", self.transcript)
        self.write_keys = Protection(derive_secret(self.master, b"s ap traffic", self.transcript))

    def full_handshake(self, group=X25519):
        self.hello(group)
        self.flight()
        self.check_client_finished()

    # -- the end: what the client says last

    def report(self, echo=False):
        try:
            while True:
                got = self.read_record()
                if got is None:
                    return "eof"
                kind, payload = got
                if kind == CT_ALERT:
                    return "alert %d %d" % (payload[0], payload[1]) if len(payload) == 2 else "none"
                if kind == CT_DATA and echo and self.write_keys:
                    self.send(self.write_keys.seal(CT_DATA, payload))
        except (ConnectionResetError, socket.timeout):
            return "none"


def play(conn):
    s = conn.scenario
    conn.read_client_hello()
    if s == "ok":
        conn.full_handshake()
        return conn.report(echo=True)
    if s == "oversized-record":
        conn.send(u8(CT_HANDSHAKE) + u16(0x0303) + u16(18433))
    elif s == "tls12-downgrade":
        random = os.urandom(24) + b"DOWNGRD\x01"
        body = u16(0x0303) + random + vec8(conn.session_id) + u16(0xC02B) + u8(0) + vec16(b"")
        conn.send_handshake(handshake(HS_SERVER_HELLO, body))
    elif s == "session-id-not-echoed":
        public, _ = conn.key_exchange(X25519)
        conn.send_handshake(conn.server_hello(X25519, public, session_id=os.urandom(32)))
    elif s == "duplicate-extension":
        public, _ = conn.key_exchange(X25519)
        conn.send_handshake(conn.server_hello(X25519, public, duplicate=True))
    elif s == "unsolicited-extension":
        public, _ = conn.key_exchange(X25519)
        conn.send_handshake(conn.server_hello(X25519, public, extension(EXT_ALPN, vec16(vec8(b"h2")))))
    elif s in ("retry-cookie", "second-retry", "cookie-in-final-hello"):
        cookie = os.urandom(24)
        conn.retry_request(SECP256R1, cookie)
        second = conn.read_client_hello()
        if second.get(EXT_COOKIE) != vec16(cookie):
            raise ProtocolBreach("the second ClientHello does not echo the cookie")
        say("cookie echoed")
        if set(conn.client_shares) != {SECP256R1}:
            raise ProtocolBreach("the second ClientHello does not share only secp256r1")
        if s == "retry-cookie":
            conn.full_handshake(SECP256R1)
            return conn.report(echo=True)
        if s == "second-retry":
            conn.retry_request(24)
        else:
            public, _ = conn.key_exchange(SECP256R1)
            conn.send_handshake(conn.server_hello(SECP256R1, public, extension(EXT_COOKIE, vec16(cookie))))
    elif s == "retry-x25519":
        conn.retry_request(X25519)
    elif s == "ccs-0301":
        conn.hello()
        conn.send(record(CT_CCS, b"\x01", version=0x0301))
    elif s == "alpn-encrypted-extensions":
        conn.hello()
        conn.send_handshake(conn.encrypted_extensions(extension(EXT_ALPN, vec16(vec8(b"h2")))))
    elif s == "65-certificates":
        conn.hello()
        conn.send_handshake(conn.encrypted_extensions())
        conn.send_handshake(conn.certificate(65))
    elif s == "data-after-finished":
        conn.hello()
        conn.flight(after_finished=handshake(HS_KEY_UPDATE, b"\x00"))
    elif s == "data-after-key-update":
        conn.full_handshake()
        ticket = handshake(HS_NEW_TICKET, struct.pack("!II", 300, 0) + vec8(b"") + vec16(b"t" * 16) + vec16(b""))
        conn.send(conn.write_keys.seal(CT_HANDSHAKE, handshake(HS_KEY_UPDATE, b"\x00") + ticket))
    elif s == "server-alert":
        conn.send(record(CT_ALERT, b"\x02\x28"))
    elif s == "close-mid-handshake":
        conn.hello()
        conn.send_handshake(conn.encrypted_extensions())
        conn.sock.shutdown(socket.SHUT_WR)
    elif s == "cut-record":
        conn.full_handshake()
        whole = conn.write_keys.seal(CT_DATA, b"never whole")
        conn.send(whole[:len(whole) - 6])
        conn.sock.shutdown(socket.SHUT_WR)
    elif s == "stall":
        pass  # says nothing and waits for the client to give up
    elif s == "plain-http":
        # A web server on the TLS port answers the ClientHello as a bad request.
        conn.send(b"HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 0\r\n"
                  b"Connection: close\r\n\r\n")
    return conn.report()


def main():
    if len(sys.argv) != 6 or sys.argv[3] not in SCENARIOS:
        sys.exit("usage: tls_fault_server.py ADDRESS PORT {%s} CERTIFICATE KEY" % "|".join(SCENARIOS))
    address, port, scenario = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(1)
    certificate = load_certificate(sys.argv[4], sys.argv[5])
    say("ready")
    sock, _ = listener.accept()
    listener.close()
    sock.settimeout(15)
    conn = Connection(sock, scenario, certificate)
    try:
        say("received " + play(conn))
    except ProtocolBreach as breach:
        say("server error: %s" % breach)
        sys.exit(1)
    finally:
        sock.close()


if __name__ == "__main__":
    main()
