#!/usr/bin/env python3
"""Seeds for the PEM reader fuzz target: small hand-made texts (comments, CRLF, two
blocks, broken frames) and the first entries of the system's certificate bundle when it
is there."""
import os
import sys

BUNDLE = "/etc/ssl/certs/ca-certificates.crt"

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
seeds = [
    b"-----BEGIN CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\n",
    b"# comment\r\n-----BEGIN A-----\r\naGVsbG8g\r\nd29ybGQh\r\n-----END A-----\r\n",
    b"-----BEGIN A-----\nAQID\n-----END B-----\n-----BEGIN C-----\nAQ==\n-----END C-----",
    b"-----END A-----\n-----BEGIN A-----\n\n-----END A-----\n-----BEGIN A-----\nAQ",
]
if os.path.exists(BUNDLE):
    text = open(BUNDLE, "rb").read()
    end = b"-----END CERTIFICATE-----\n"
    cut = 0
    for _ in range(3):
        cut = text.find(end, cut) + len(end)
    seeds.append(text[:cut])
for i, seed in enumerate(seeds):
    with open(os.path.join(corpus, "seed-%d" % i), "wb") as f:
        f.write(seed)
