#!/usr/bin/env python3
"""Seeds for the ASN.1 load fuzz target: a few trust anchors of the system's CA bundle as
DER, each behind the byte that selects the certificate schema (0). Writes nothing when the
bundle is missing; the fuzzer then starts from an empty corpus."""
import base64
import os
import re
import sys

BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
COUNT = 8

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
if os.path.exists(BUNDLE):
    text = open(BUNDLE, encoding="ascii", errors="replace").read()
    blocks = re.findall(r"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", text, re.S)
    # Spread over the bundle: RSA and EC anchors of different ages and sizes.
    step = max(1, len(blocks) // COUNT)
    for i, block in enumerate(blocks[::step][:COUNT]):
        with open(os.path.join(corpus, "anchor%d" % i), "wb") as f:
            f.write(b"\x00" + base64.b64decode("".join(block.split())))
