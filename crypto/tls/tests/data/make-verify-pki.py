#!/usr/bin/python3
"""Builds the certificates of the differential verification test with the openssl command
line: a few RSA and EC keys, roots, intermediates and leaves with chosen dates and
extensions, signed by `openssl ca`. Usage: make-verify-pki.py DIR [NAME...]. Writes NAME.pem
for each certificate named (every one when none is) and its issuers into DIR, which must
exist, and prints nothing on success.

Every certificate is valid from 2020 to 2040 (CAs to 2050) unless it says otherwise; the
test judges them at 2030-01-01 00:00:00 UTC. Leaf common names contain a space so that no
verifier mistakes them for host names, except where a case is about exactly that."""

import base64
import concurrent.futures
import os
import subprocess
import sys

DIR = sys.argv[1]

# One database per certificate so that signings can run side by side.
CA_CONFIG = """[ca]
default_ca = d
[d]
database = %s.index
new_certs_dir = issued
rand_serial = yes
unique_subject = no
policy = anything
email_in_dn = no
copy_extensions = none
default_md = sha256
[anything]
commonName = optional
organizationName = optional
"""

START = "20200101000000Z"
LEAF_END = "20400101000000Z"
CA_END = "20500101000000Z"

CA_EXT = [
    "basicConstraints = critical, CA:TRUE",
    "keyUsage = critical, keyCertSign, cRLSign",
    "subjectKeyIdentifier = hash",
    "authorityKeyIdentifier = keyid:always",
]
ROOT_EXT = CA_EXT[:3]


def leaf_ext(san="DNS:www.example.com", usage="digitalSignature, keyEncipherment", eku="serverAuth"):
    lines = ["basicConstraints = critical, CA:FALSE", "subjectKeyIdentifier = hash",
             "authorityKeyIdentifier = keyid:always"]
    if usage:
        lines.append("keyUsage = critical, " + usage)
    if eku:
        lines.append("extendedKeyUsage = " + eku)
    if san:
        lines.append("subjectAltName = " + san)
    return lines


def run(*args):
    done = subprocess.run(args, cwd=DIR, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(" ".join(args) + " failed: " + done.stderr.decode(errors="replace"))


def key(name, spec):
    """spec: "rsa:BITS" or an EC curve name. Writes NAME.key and a request NAME.csr in one run."""
    if spec.startswith("rsa:"):
        options = ["-newkey", spec]
    else:
        options = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:" + spec]
    run("openssl", "req", "-new", *options, "-nodes", "-keyout", name + ".key", "-subj", "/CN=request",
        "-out", name + ".csr")


POOL = concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2)
KEYS = {}      # key name -> spec
SPECS = {}     # certificate name -> the arguments of sign(), in the order given
DERIVED = {}   # certificate name -> (the certificate it is made from, how)


def cert(name, subject, keyname, issuer=None, ext=None, start=START, end=None, md="sha256", sigopts=()):
    """Declares NAME.pem for KEYNAME's key; issuer: (certificate name, key name), or None for
    a self-signed certificate. Only the certificates asked for and their issuers are made."""
    SPECS[name] = (name, subject, keyname, issuer, ext, start, end, md, sigopts)


def make(wanted):
    """Makes the wanted certificates (all when empty) with their issuers and keys. Signing jobs
    start in the order the certificates were declared, so one that waits for its issuer never
    waits for a job that has not started."""
    needed, todo = set(), list(wanted or list(SPECS) + list(DERIVED))
    while todo:
        name = todo.pop()
        if name in needed:
            continue
        needed.add(name)
        if name in DERIVED:
            todo.append(DERIVED[name][0])
        elif SPECS[name][3]:
            todo.append(SPECS[name][3][0])
    for made in [POOL.submit(key, k, KEYS[k]) for k in sorted({SPECS[n][2] for n in needed if n in SPECS})]:
        made.result()
    signed = {}
    for name, spec in SPECS.items():
        if name not in needed:
            continue
        issuer_job = signed[spec[3][0]] if spec[3] else None

        def job(spec=spec, issuer_job=issuer_job):
            if issuer_job:
                issuer_job.result()
            sign(*spec)

        signed[name] = POOL.submit(job)
    for job in signed.values():
        job.result()
    for name, (source, how) in DERIVED.items():
        if name in needed:
            der = der_of(source)
            how(der)
            write_der(name, der)


def sign(name, subject, keyname, issuer, ext, start, end, md, sigopts):
    if ext is None:
        ext = CA_EXT if issuer else ROOT_EXT
    if end is None:
        end = CA_END if "CA:TRUE" in " ".join(ext) else LEAF_END
    with open(os.path.join(DIR, name + ".cnf"), "w") as f:
        f.write(CA_CONFIG % name + "[x]\n" + "\n".join(ext) + "\n")
    open(os.path.join(DIR, name + ".index"), "w").close()
    args = ["openssl", "ca", "-batch", "-config", name + ".cnf", "-notext", "-in", keyname + ".csr", "-out",
            name + ".pem", "-subj", subject, "-startdate", start, "-enddate", end, "-md", md,
            "-extensions", "x"]
    if issuer is None:
        args += ["-selfsign", "-keyfile", keyname + ".key"]
    else:
        args += ["-cert", issuer[0] + ".pem", "-keyfile", issuer[1] + ".key"]
    for opt in sigopts:
        args += ["-sigopt", opt]
    run(*args)


EC_ROOT = ("ec_root", "ec_root")
EC_LEAF_EXT = leaf_ext(usage="digitalSignature")


def ca_with_leaf(name, subject, keyname, issuer=EC_ROOT, ext=None, **options):
    """A CA and an EC leaf under it named under_NAME."""
    cert(name, subject, keyname, issuer, ext, **options)
    cert("under_" + name, "/CN=Leaf under " + name, "ec_leaf", (name, keyname), EC_LEAF_EXT)


def der_of(name):
    with open(os.path.join(DIR, name + ".pem")) as f:
        text = f.read()
    body = text.split("-----BEGIN CERTIFICATE-----")[1].split("-----END CERTIFICATE-----")[0]
    return bytearray(base64.b64decode("".join(body.split())))


def write_der(name, der):
    b64 = base64.b64encode(bytes(der)).decode()
    lines = [b64[i:i + 64] for i in range(0, len(b64), 64)]
    with open(os.path.join(DIR, name + ".pem"), "w") as f:
        f.write("-----BEGIN CERTIFICATE-----\n" + "\n".join(lines) + "\n-----END CERTIFICATE-----\n")


def main():
    os.makedirs(os.path.join(DIR, "issued"), exist_ok=True)
    keys = [("rsa_root", "rsa:2048"), ("rsa_int", "rsa:2048"), ("rsa_leaf", "rsa:2048"), ("rsa_1024", "rsa:1024"),
            ("ec_root", "P-384"), ("ec_int", "P-256"), ("ec_leaf", "P-256"), ("ec_521", "P-521"),
            ("ec_k1", "secp256k1"), ("ec_a", "P-256"), ("ec_b", "P-256"), ("ec_c", "P-256")]
    keys += [("ec_d%d" % i, "P-256") for i in range(1, 8)]
    KEYS.update(keys)

    # The two PKIs every other case leans on.
    cert("rsa_root", "/CN=Test RSA Root/O=Quenvail Test", "rsa_root")
    cert("rsa_int", "/CN=Test RSA Intermediate/O=Quenvail Test", "rsa_int", ("rsa_root", "rsa_root"))
    rsa_int = ("rsa_int", "rsa_int")
    cert("rsa_leaf", "/CN=RSA leaf", "rsa_leaf", rsa_int, leaf_ext())
    cert("ec_root", "/CN=Test EC Root/O=Quenvail Test", "ec_root", md="sha384")
    cert("ec_int", "/CN=Test EC Intermediate/O=Quenvail Test", "ec_int", EC_ROOT, md="sha384")
    ec_int = ("ec_int", "ec_int")
    cert("ec_leaf", "/CN=EC leaf", "ec_leaf", ec_int,
         leaf_ext("DNS:www.example.com, IP:192.0.2.10, IP:2001:db8::1", "digitalSignature"))

    # Alternative issuers: the intermediate's key and name under an untrusted root, and an
    # expired copy under the right root.
    cert("other_root", "/CN=Other Root", "ec_a")
    cert("rsa_int_cross", "/CN=Test RSA Intermediate/O=Quenvail Test", "rsa_int", ("other_root", "ec_a"))
    cert("rsa_int_expired", "/CN=Test RSA Intermediate/O=Quenvail Test", "rsa_int", ("rsa_root", "rsa_root"),
         end="20250101000000Z")

    # A loop: A issued by B and B by A, the leaf under A.
    cert("loop_b0", "/CN=Loop B", "ec_b")
    cert("loop_a", "/CN=Loop A", "ec_a", ("loop_b0", "ec_b"))
    cert("loop_b", "/CN=Loop B", "ec_b", ("loop_a", "ec_a"))
    cert("loop_leaf", "/CN=Loop leaf", "ec_leaf", ("loop_a", "ec_a"), leaf_ext(usage="digitalSignature"))

    # Long chains: depth_root, d1 .. d7; the leaf under d6 makes 8 certificates, under d7 nine.
    cert("depth_root", "/CN=Depth Root", "ec_c")
    issuer = ("depth_root", "ec_c")
    for i in range(1, 8):
        cert("d%d" % i, "/CN=Depth CA %d" % i, "ec_d%d" % i, issuer)
        issuer = ("d%d" % i, "ec_d%d" % i)
    cert("depth8_leaf", "/CN=Depth leaf 8", "ec_leaf", ("d6", "ec_d6"), leaf_ext(usage="digitalSignature"))
    cert("depth9_leaf", "/CN=Depth leaf 9", "ec_leaf", ("d7", "ec_d7"), leaf_ext(usage="digitalSignature"))

    # Self-signed server certificate.
    cert("self_leaf", "/CN=Self signed leaf", "ec_leaf", None,
         ["basicConstraints = critical, CA:FALSE", "subjectKeyIdentifier = hash",
          "keyUsage = critical, digitalSignature", "extendedKeyUsage = serverAuth",
          "subjectAltName = DNS:www.example.com"])

    # Validity.
    cert("leaf_expired", "/CN=Expired leaf", "ec_leaf", ec_int, EC_LEAF_EXT, end="20290101000000Z")
    cert("leaf_future", "/CN=Future leaf", "ec_leaf", ec_int, EC_LEAF_EXT, start="20310101000000Z")
    cert("leaf_ends_now", "/CN=Leaf ending now", "ec_leaf", ec_int, EC_LEAF_EXT, end="20300101000000Z")
    cert("leaf_starts_now", "/CN=Leaf starting now", "ec_leaf", ec_int, EC_LEAF_EXT, start="20300101000000Z")
    cert("leaf_ends_before", "/CN=Leaf ending a second ago", "ec_leaf", ec_int, EC_LEAF_EXT,
         end="20291231235959Z")
    cert("leaf_2051", "/CN=Leaf until 2051", "ec_leaf", ec_int, EC_LEAF_EXT, end="20510101000000Z")
    ca_with_leaf("int_expired", "/CN=Expired Intermediate", "ec_b", end="20290101000000Z")
    ca_with_leaf("root_expired", "/CN=Expired Root", "ec_c", None, end="20290101000000Z")
    ca_with_leaf("root_future", "/CN=Future Root", "ec_c", None, start="20310101000000Z")

    # CA constraints.
    key_ids = CA_EXT[2:]
    ca_with_leaf("int_not_ca", "/CN=Intermediate CA false", "ec_b",
                 ext=["basicConstraints = critical, CA:FALSE"] + key_ids)
    ca_with_leaf("int_no_bc", "/CN=Intermediate without basic constraints", "ec_b", ext=CA_EXT[1:])
    ca_with_leaf("int_no_kcs", "/CN=Intermediate without keyCertSign", "ec_b",
                 ext=[CA_EXT[0], "keyUsage = critical, digitalSignature, cRLSign"] + key_ids)
    ca_with_leaf("int_no_ku", "/CN=Intermediate without keyUsage", "ec_b", ext=[CA_EXT[0]] + key_ids)
    ca_with_leaf("int_len0", "/CN=Intermediate pathlen 0", "ec_a",
                 ext=["basicConstraints = critical, CA:TRUE, pathlen:0"] + CA_EXT[1:])
    ca_with_leaf("sub_len0", "/CN=Sub CA under pathlen 0", "ec_b", ("int_len0", "ec_a"))
    cert("int_len1", "/CN=Intermediate pathlen 1", "ec_c", EC_ROOT,
         ["basicConstraints = critical, CA:TRUE, pathlen:1"] + CA_EXT[1:])
    ca_with_leaf("sub_len1", "/CN=Sub CA under pathlen 1", "ec_b", ("int_len1", "ec_c"))

    # The leaf's purpose.
    cert("leaf_client", "/CN=Client leaf", "ec_leaf", ec_int, leaf_ext(usage="digitalSignature", eku="clientAuth"))
    cert("leaf_both", "/CN=Client and server leaf", "ec_leaf", ec_int,
         leaf_ext(usage="digitalSignature", eku="clientAuth, serverAuth"))
    cert("leaf_no_eku", "/CN=Leaf without EKU", "ec_leaf", ec_int, leaf_ext(usage="digitalSignature", eku=None))
    cert("leaf_no_ku", "/CN=Leaf without keyUsage", "ec_leaf", ec_int, leaf_ext(usage=None))
    cert("leaf_any_eku", "/CN=Leaf any EKU", "ec_leaf", ec_int,
         leaf_ext(usage="digitalSignature", eku="anyExtendedKeyUsage"))
    cert("leaf_kcs_only", "/CN=Leaf keyCertSign only", "ec_leaf", ec_int, leaf_ext(usage="keyCertSign"))
    cert("leaf_ke_only", "/CN=Leaf keyEncipherment only", "rsa_leaf", rsa_int, leaf_ext(usage="keyEncipherment"))

    # The purposes a CA passes on to what it issues.
    for suffix, subject, eku in (("client", "clientAuth only", "clientAuth"),
                                 ("server", "serverAuth", "serverAuth"),
                                 ("any", "any purpose", "anyExtendedKeyUsage"),
                                 ("both", "clientAuth and serverAuth", "clientAuth, serverAuth")):
        ca_with_leaf("int_eku_" + suffix, "/CN=Intermediate EKU " + subject, "ec_b",
                     ext=CA_EXT + ["extendedKeyUsage = " + eku])
    ca_with_leaf("sub_under_eku_client", "/CN=Sub CA under clientAuth only", "ec_a", ("int_eku_client", "ec_b"))

    # Algorithms and keys.
    ca_with_leaf("int_sha1", "/CN=SHA-1 Intermediate", "ec_b", ("rsa_root", "rsa_root"), md="sha1")
    ca_with_leaf("root_sha1", "/CN=SHA-1 Root", "ec_c", None, md="sha1")
    cert("leaf_sha1", "/CN=SHA-1 leaf", "ec_leaf", ec_int, EC_LEAF_EXT, md="sha1")
    cert("leaf_rsa1024", "/CN=RSA 1024 leaf", "rsa_1024", rsa_int, leaf_ext())
    ca_with_leaf("int_rsa1024", "/CN=RSA 1024 Intermediate", "rsa_1024", ("rsa_root", "rsa_root"))
    cert("leaf_pss", "/CN=PSS signed leaf", "rsa_leaf", rsa_int, leaf_ext(),
         sigopts=("rsa_padding_mode:pss", "rsa_pss_saltlen:32"))
    ca_with_leaf("int_pss384", "/CN=PSS SHA-384 Intermediate", "ec_b", ("rsa_root", "rsa_root"),
                 md="sha384", sigopts=("rsa_padding_mode:pss", "rsa_pss_saltlen:48"))
    cert("leaf_p521", "/CN=P-521 leaf", "ec_521", ec_int, EC_LEAF_EXT, md="sha512")
    cert("leaf_k1", "/CN=secp256k1 leaf", "ec_k1", ec_int, EC_LEAF_EXT)
    cert("rsa_leaf_sha512", "/CN=RSA SHA-512 leaf", "rsa_leaf", rsa_int, leaf_ext(), md="sha512")

    # Extensions nobody here knows.
    cert("leaf_crit", "/CN=Leaf with critical extension", "ec_leaf", ec_int,
         EC_LEAF_EXT + ["1.3.6.1.4.1.55555.1 = critical, ASN1:UTF8String:hello"])
    cert("leaf_noncrit", "/CN=Leaf with extra extension", "ec_leaf", ec_int,
         EC_LEAF_EXT + ["1.3.6.1.4.1.55555.1 = ASN1:UTF8String:hello"])
    ca_with_leaf("int_crit", "/CN=Intermediate with critical extension", "ec_b",
                 ext=CA_EXT + ["1.3.6.1.4.1.55555.1 = critical, ASN1:UTF8String:hello"])

    # Name constraints and host names.
    cert("nc_dns", "/CN=DNS constrained CA", "ec_a", EC_ROOT,
         CA_EXT + ["nameConstraints = critical, permitted;DNS:example.com, excluded;DNS:bad.example.com"])
    nc_dns, nc_ip = ("nc_dns", "ec_a"), ("nc_ip", "ec_b")
    cert("nc_ip", "/CN=IP constrained CA", "ec_b", EC_ROOT,
         CA_EXT + ["nameConstraints = critical, permitted;IP:192.0.2.0/255.255.255.0, "
                   "permitted;IP:2001:db8::/ffff:ffff::, excluded;IP:192.0.2.128/255.255.255.128"])
    ca_with_leaf("nc_email", "/CN=Mail constrained CA", "ec_c",
                 ext=CA_EXT + ["nameConstraints = critical, permitted;email:example.com"])

    # EC leaves that differ in their names alone: name, subject, issuer, subjectAltName.
    for name, subject, issuer, san in (
            ("nc_dns_ok", "/CN=Inside leaf", nc_dns, "DNS:www.example.com"),
            ("nc_dns_out", "/CN=Outside leaf", nc_dns, "DNS:www.example.org"),
            ("nc_dns_second_out", "/CN=Partly outside leaf", nc_dns, "DNS:www.example.com, DNS:www.example.net"),
            ("nc_dns_excluded", "/CN=Excluded leaf", nc_dns, "DNS:x.bad.example.com"),
            ("nc_dns_suffix", "/CN=Suffix leaf", nc_dns, "DNS:www.notexample.com"),
            ("nc_ip_ok", "/CN=Inside IP leaf", nc_ip, "IP:192.0.2.10"),
            ("nc_ip_out", "/CN=Outside IP leaf", nc_ip, "IP:198.51.100.1"),
            ("nc_ip_excluded", "/CN=Excluded IP leaf", nc_ip, "IP:192.0.2.200"),
            ("nc_ip6_ok", "/CN=Inside IPv6 leaf", nc_ip, "IP:2001:db8::5"),
            ("nc_ip6_out", "/CN=Outside IPv6 leaf", nc_ip, "IP:2001:db9::5"),
            ("leaf_ip_only", "/CN=IP only leaf", ec_int, "IP:192.0.2.10"),
            ("leaf_ip_as_dns", "/CN=IP text leaf", ec_int, "DNS:192.0.2.10"),
            ("leaf_wild", "/CN=Wildcard leaf", ec_int, "DNS:*.example.com"),
            ("leaf_wild_tld", "/CN=Top-level wildcard leaf", ec_int, "DNS:*.com"),
            ("leaf_wild_inner", "/CN=Inner wildcard leaf", ec_int, "DNS:www.*.example.com"),
            ("leaf_wild_partial", "/CN=Partial wildcard leaf", ec_int, "DNS:f*.example.com"),
            ("leaf_cn_only", "/CN=www.example.com", ec_int, None),
            ("leaf_cn_and_san", "/CN=www.example.com", ec_int, "DNS:other.example.com"),
            ("leaf_idn", "/CN=International leaf", ec_int, "DNS:xn--bcher-kva.example.com")):
        cert(name, subject, "ec_leaf", issuer, leaf_ext(san, "digitalSignature"))
    cert("leaf_no_aki", "/CN=Leaf without AKI", "ec_leaf", ec_int,
         [line for line in EC_LEAF_EXT if not line.startswith("authorityKeyIdentifier")])


    # Damaged signatures: the last signature byte flipped, and the outer algorithm changed
    # from sha256WithRSAEncryption to sha384WithRSAEncryption.
    def flip_last(der):
        der[-1] ^= 0x01

    def outer_sha384(der):
        oid = bytes.fromhex("06092a864886f70d01010b")
        der[bytes(der).rfind(oid) + len(oid) - 1] = 0x0C

    DERIVED["leaf_bad_signature"] = ("rsa_leaf", flip_last)
    DERIVED["leaf_outer_mismatch"] = ("rsa_leaf", outer_sha384)
    make(sys.argv[2:])


if __name__ == "__main__":
    main()
