#!/usr/bin/env python3
"""Seeds for the certificate-reader fuzz target: certificates that openssl makes now with
the extensions the reader knows (basic constraints, key usages, alternative names, name
constraints, key identifiers, policies) signed with ECDSA, RSA PKCS #1 and RSA-PSS. Without
openssl the fuzzer starts from nothing."""
import os
import subprocess
import sys
import tempfile

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)

EXTENSIONS = [
    "basicConstraints=critical,CA:TRUE,pathlen:2",
    "keyUsage=critical,digitalSignature,keyCertSign,decipherOnly,keyAgreement",
    "extendedKeyUsage=serverAuth,clientAuth",
    "subjectAltName=DNS:host.lan,DNS:*.example.com,IP:10.0.0.1,IP:fd00::1,email:a@b.lan",
    "nameConstraints=critical,permitted;DNS:lan,permitted;IP:10.0.0.0/255.0.0.0,excluded;email:.lan",
    "subjectKeyIdentifier=hash",
    "authorityKeyIdentifier=keyid:always",
    "certificatePolicies=2.5.29.32.0",
]
SEEDS = {
    "ecdsa-p256": ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"],
    "ecdsa-p384-sha512": ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-384", "-sha512"],
    "rsa-pkcs1": ["-newkey", "rsa:1024"],
    "rsa-pss": ["-newkey", "rsa:1024", "-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:20"],
}
with tempfile.TemporaryDirectory() as work:
    for name, options in SEEDS.items():
        der = os.path.join(work, name + ".der")
        extensions = [argument for extension in EXTENSIONS for argument in ("-addext", extension)]
        made = subprocess.run(
            ["openssl", "req", "-x509", *options, "-keyout", os.path.join(work, name + ".key"), "-nodes",
             "-subj", "/O=Lab/CN=seed", "-days", "2", *extensions, "-outform", "DER", "-out", der],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        if made.returncode == 0:
            with open(os.path.join(corpus, name), "wb") as f:
                f.write(open(der, "rb").read())
