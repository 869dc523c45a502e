#!/usr/bin/env python3
"""Seeds for the TLS message reader fuzz target: the handshake messages and the plaintext
of the handshake records of the published TLS 1.3 example handshakes that the TLS tests
read (crypto/tls/tests/data). Writes nothing when that file is missing; the fuzzer then
starts from an empty corpus."""
import os
import re
import sys

TRACES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "tls13-traces.txt")
NAMES = {"ClientHello", "ServerHello", "EncryptedExtensions", "Certificate", "CertificateVerify",
         "CertificateRequest", "Finished", "NewSessionTicket", "EndOfEarlyData", "payload"}
FIELD = re.compile(r"^\s+(\S[^(]*?) \((\d+) octets\):\s*(.*)$")
HEX = re.compile(r"^[0-9a-f ]+$")

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
if os.path.exists(TRACES):
    seeds = []
    name, size, digits = None, 0, ""
    for line in open(TRACES, encoding="ascii", errors="replace"):
        line = line.rstrip("\r\n")
        m = FIELD.match(line)
        if m:
            name, size, digits = m.group(1), int(m.group(2)), ""
            line = m.group(3)
        if name is None or not HEX.match(line.strip() or "x"):
            continue
        digits += line.replace(" ", "")
        if len(digits) >= 2 * size:
            if name in NAMES:
                seeds.append(bytes.fromhex(digits[: 2 * size]))
            name = None
    for i, seed in enumerate(dict.fromkeys(seeds)):  # each distinct message once
        with open(os.path.join(corpus, "trace%d" % i), "wb") as f:
            f.write(seed)
