#!/usr/bin/env python3
"""Seeds for the path-validation fuzz target: a leaf, an intermediate and a root that
openssl makes now (P-256), as the target's list of 2-byte lengths and certificates, in a
few orders. Without openssl the fuzzer starts from nothing."""
import os
import struct
import subprocess
import sys
import tempfile

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)


def run(*args):
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False).returncode == 0


def listed(*ders):
    return b"".join(struct.pack(">H", len(d)) + d for d in ders)


with tempfile.TemporaryDirectory() as work:
    path = lambda name: os.path.join(work, name)
    ca = path("ca.ext")
    with open(ca, "w") as f:
        f.write("basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign\n"
                "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
    leaf = path("leaf.ext")
    with open(leaf, "w") as f:
        f.write("subjectAltName=DNS:leaf.test\nextendedKeyUsage=serverAuth\nkeyUsage=digitalSignature\n"
                "authorityKeyIdentifier=keyid\n")
    ok = run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", path("root.key"), "-subj", "/CN=Seed Root", "-days", "36500", "-out", path("root.pem"))
    for name, issuer, ext in (("int", "root", ca), ("leaf", "int", leaf)):
        ok = ok and run("openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", path(name + ".key"), "-subj", "/CN=Seed " + name, "-out", path(name + ".csr"))
        ok = ok and run("openssl", "x509", "-req", "-in", path(name + ".csr"), "-CA", path(issuer + ".pem"),
                        "-CAkey", path(issuer + ".key"), "-CAcreateserial", "-days", "36500",
                        "-extfile", ext, "-out", path(name + ".pem"))
    der = {}
    for name in ("root", "int", "leaf"):
        ok = ok and run("openssl", "x509", "-in", path(name + ".pem"), "-outform", "DER", "-out", path(name + ".der"))
        if ok:
            der[name] = open(path(name + ".der"), "rb").read()
    if ok:
        orders = {"chain": ("leaf", "int", "root"), "shuffled": ("leaf", "root", "int", "root"),
                  "root-only": ("root",), "no-int": ("leaf", "root")}
        for seed, names in orders.items():
            with open(os.path.join(corpus, seed), "wb") as f:
                f.write(listed(*(der[n] for n in names)))
