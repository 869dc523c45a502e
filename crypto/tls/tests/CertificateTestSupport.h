#pragma once
// python3 helpers shared by the certificate tests' generator scripts (put in front of
// each script): DER values written and split by hand, and a certificate signed again with
// another signature algorithm, which lets a script change what the oracle's builder made.

namespace quenvail::crypto::tls::testsupport {

inline constexpr const char* kPythonDerHelpers = R"PY(
import warnings
warnings.simplefilter("ignore")

def enc(tag, content):
    n = len(content)
    if n < 0x80: head = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + head + content

def tlvs(b):  # the values back to back in b (short or long form lengths)
    out, i = [], 0
    while i < len(b):
        n, j = b[i + 1], i + 2
        if n & 0x80: n, j = int.from_bytes(b[i + 2:i + 2 + (n & 0x7F)], "big"), i + 2 + (n & 0x7F)
        out.append(b[i:j + n]); i = j + n
    return out

def body(tlv):
    n = tlv[1]
    return tlv[2 + (n & 0x7F if n & 0x80 else 0):]

def resign(der, algorithm, sign):
    """The certificate with the AlgorithmIdentifier put in both places and its signed part
    signed again by sign(tbs)."""
    fields = tlvs(body(tlvs(body(der))[0]))
    fields[2] = algorithm
    tbs = enc(0x30, b"".join(fields))
    return enc(0x30, tbs + algorithm + enc(0x03, b"\x00" + sign(tbs)))
)PY";

}  // namespace quenvail::crypto::tls::testsupport
