#!/usr/bin/env python3
"""Seeds for the peer-key fuzz target: a few certificates of the system's CA bundle as DER
(RSA and EC anchors of different sizes), and an RSA and a P-256 certificate that openssl
makes now. Whatever is missing (the bundle, openssl) is left out; the fuzzer then starts
from what there is."""
import base64
import os
import re
import subprocess
import sys
import tempfile

BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
COUNT = 6

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)


def write(name, der):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(der)


if os.path.exists(BUNDLE):
    text = open(BUNDLE, encoding="ascii", errors="replace").read()
    blocks = re.findall(r"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", text, re.S)
    step = max(1, len(blocks) // COUNT)
    for i, block in enumerate(blocks[::step][:COUNT]):
        write("anchor%d" % i, base64.b64decode("".join(block.split())))

KEYS = {
    "openssl-rsa": ["-newkey", "rsa:1024"],
    "openssl-p256": ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"],
}
with tempfile.TemporaryDirectory() as work:
    for name, options in KEYS.items():
        der = os.path.join(work, name + ".der")
        made = subprocess.run(
            ["openssl", "req", "-x509", *options, "-keyout", os.path.join(work, name + ".key"), "-nodes",
             "-subj", "/CN=seed", "-days", "2", "-outform", "DER", "-out", der],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        if made.returncode == 0:
            write(name, open(der, "rb").read())
