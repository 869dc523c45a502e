#!/usr/bin/env python3
"""Random identification replies and the answers they must give, for the differential test.

argv: <folder with identify_pb2> <seed> <count>. Prints the batch ("item <mac> <address>
<scope>") and then one line per reply: "case <reply hex> <kind> <answers>", where kind is
ok, bad-status, truncated, bad-address or any (the reply was cut inside its status part,
where only "not ok" is promised), and answers holds one entry per item, "-" when the
item stays unanswered, else the hex of its five texts joined by 0x1F (device type, brand,
model, type name, operating system).

Known fields are serialised by python3-protobuf; unknown fields of every wire type (also
bare keys of types 3, 4, 6 and 7) and known field numbers with another wire type are put
between them. The expected answers come from what was generated, following the matching
rule: a record answers every item with its MAC and address once it has been read whole and
had both a MAC and an address field; a wrong address length or family stops the reading."""
import ipaddress
import os
import random
import sys

sys.path.insert(0, sys.argv[1])
import identify_pb2 as pb  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
from protowire import varint, key, ldelim  # noqa: E402

ITEMS = [
    ("021122334455", "192.168.1.10", 0),
    ("021122334455", "192.168.1.10", 0),
    ("021122334455", "192.168.1.11", 0),
    ("02aabbccddee", "2001:db8::1", 0),
    ("02aabbccddee", "fe80::1", 0),
    ("02aabbccddee", "fe80::1", 2),  # a scope the reply cannot carry: never answered
    ("02aa00000000", "10.0.0.1", 0),  # what a two-byte MAC becomes
    ("000000000000", "0.0.0.0", 0),  # a record's starting values
]


class Fault(Exception):
    pass


class Gen:
    def __init__(self, rng):
        self.r = rng

    def chance(self, p):
        return self.r.random() < p

    def raw(self, n):
        return bytes(self.r.getrandbits(8) for _ in range(n))

    def unknown(self, avoid):
        """One field the reader must pass over: a number it does not read here, or a number
        it reads with another wire type (avoid: number -> the wire type it reads)."""
        wire = self.r.choice([0, 1, 2, 5, 3, 4, 6, 7])
        if avoid and self.chance(0.3):
            field = self.r.choice(sorted(avoid))
            if avoid[field] == wire:
                wire = 0 if wire == 2 else 2
        else:
            field = self.r.choice([3, 5, 9, 15, 16, 41, 43, 99, 2047, 2**29 - 1])
            while field in avoid:
                field += 1
        if wire == 0:
            return key(field, 0) + varint(self.r.choice([0, 1, 200, 2**35, 2**64 - 1]))
        if wire == 1:
            return key(field, 1) + self.raw(8)
        if wire == 5:
            return key(field, 5) + self.raw(4)
        if wire == 2:
            return ldelim(field, self.raw(self.r.choice([0, 1, 6, 30])))
        return key(field, wire)  # read as a bare key

    def with_unknown(self, pieces, avoid):
        """pieces: (bytes, action) in order; unknown fields (action None) put between them."""
        out = []
        for piece in pieces:
            while self.chance(0.25):
                out.append((self.unknown(avoid), None))
            out.append(piece)
        while self.chance(0.25):
            out.append((self.unknown(avoid), None))
        return out

    def mac_message(self):
        pieces = []
        for _ in range(self.r.choice([0, 1, 1, 1, 2])):
            choice = self.r.random()
            if choice < 0.7:
                mac = bytes.fromhex(self.r.choice(ITEMS)[0])
            elif choice < 0.85:
                mac = bytes.fromhex("02aa")
            else:
                mac = self.raw(self.r.choice([0, 3, 6, 8]))
            pieces.append((pb.Mac(bytes=mac).SerializeToString(), ("mac", mac)))
        return self.with_unknown(pieces, {1: 2})

    def address_message(self):
        pieces = []
        for _ in range(self.r.choice([0, 1, 1, 1, 1, 2])):
            choice = self.r.random()
            if choice < 0.88:
                addr = ipaddress.ip_address(self.r.choice(ITEMS)[1]).packed
            elif choice < 0.98:
                addr = self.raw(self.r.choice([4, 16]))
            else:
                addr = self.raw(self.r.choice([0, 3, 5, 15, 17]))
            pieces.append((pb.Address(bytes=addr).SerializeToString(), ("addr", addr)))
            if self.chance(0.85):
                family = 1 if len(addr) == 4 else 2
                if self.chance(0.02):
                    family = self.r.choice([0, 1, 2, 3, 2**40])
                pieces.append((pb.Address(family=family).SerializeToString(), ("family", family)))
        if not pieces and self.chance(0.5):
            family = self.r.choice([1, 1, 1, 2])
            pieces.append((pb.Address(family=family).SerializeToString(), ("family", family)))
        return self.with_unknown(pieces, {1: 2, 2: 0})

    def text(self):
        choice = self.r.random()
        if choice < 0.7:
            return self.r.choice(["ROUTER", "PRINTER", "Acme", "Model \u00e9 9", "\u4e2d\u6587", "", "os 1.0"]).encode()
        if choice < 0.85:
            return self.raw(self.r.choice([1, 4, 12]))  # perhaps not UTF-8
        return b"\xf0\x9f\x98\x80" * self.r.choice([1, 3])

    def details_message(self):
        pieces = []
        names = ["type", "brand", "model", "type_name", "os"]
        for _ in range(self.r.choice([0, 2, 4, 5, 6])):
            name = self.r.choice(names)
            value = self.text()
            pieces.append((pb.Details(**{name: value}).SerializeToString(), ("text", name, value)))
        return self.with_unknown(pieces, {10: 2, 11: 2, 12: 2, 13: 2, 14: 2})

    def record(self):
        pieces = []
        makers = [(1, self.mac_message, "MAC"), (2, self.address_message, "ADDR"), (42, self.details_message, "DET")]
        for field, make, tag in makers:
            for _ in range(self.r.choice([0, 1, 1, 1, 1, 1, 2]) if field != 42 else self.r.choice([0, 1, 1, 2])):
                inner = make()
                body = b"".join(b for b, _ in inner)
                pieces.append((ldelim(field, body), (tag, inner)))
        self.r.shuffle(pieces)
        return self.with_unknown(pieces, {1: 2, 2: 2, 42: 2})


def run_record(pieces):
    """The record's MAC, address and texts, or None when it has not both fields; raises
    Fault for a wrong address."""
    mac = bytes(6)
    addr = bytes(4)
    texts = {"type": b"", "brand": b"", "model": b"", "type_name": b"", "os": b""}
    has_mac = has_addr = False
    for _, action in pieces:
        if action is None:
            continue
        tag, inner = action
        if tag == "MAC":
            has_mac = True
            for _, a in inner:
                if a is not None:
                    mac = (a[1] + bytes(6))[:6]
        elif tag == "ADDR":
            has_addr = True
            for _, a in inner:
                if a is None:
                    continue
                if a[0] == "addr":
                    if len(a[1]) not in (4, 16):
                        raise Fault()
                    addr = a[1]
                elif a[1] != (1 if len(addr) == 4 else 2):
                    raise Fault()
        else:
            for _, a in inner:
                if a is not None:
                    texts[a[1]] = a[2]
    if not (has_mac and has_addr):
        return None
    answer = b"\x1f".join(texts[n].decode("utf-8", "replace").encode()
                          for n in ["type", "brand", "model", "type_name", "os"])
    return mac, addr, answer


def main():
    rng = random.Random(int(sys.argv[2]))
    g = Gen(rng)
    items = [(bytes.fromhex(m), ipaddress.ip_address(a).packed, s) for m, a, s in ITEMS]
    for m, a, s in ITEMS:
        print("item %s %s %d" % (m, a, s))
    for _ in range(int(sys.argv[3])):
        status = 200 if g.chance(0.9) else rng.choice([404, 201, 0])
        head = varint(rng.choice([0, 1, 300, 2**63]))
        odd_status = g.chance(0.03)
        if odd_status:
            head += rng.choice([pb.Details(type=b"\xc8\x01").SerializeToString(), key(1, 2) + b"\x01\xc8",
                                key(2, 0) + varint(200)])
        else:
            head += pb.Status(code=status).SerializeToString()
        head += ldelim(0, g.raw(rng.choice([0, 2, 9])))[1:]  # a length and that many bytes
        reply = bytearray(head)
        records = []
        for _ in range(rng.choice([0, 1, 2, 3, 4, 6])):
            pieces = g.record()
            body = b"".join(b for b, _ in pieces)
            reply += varint(len(body)) + body
            records.append((len(reply) - len(body) - len(varint(len(body))), len(reply), pieces))
        cut = None
        if g.chance(0.25):
            cut = rng.randrange(len(reply) + 1)
            reply = reply[:cut]
        answers = ["-"] * len(items)
        kind = "ok"
        if odd_status or status != 200:
            kind = "bad-status"
        elif cut is not None and cut < len(head):
            kind = "any"
        else:
            for start, end, pieces in records:
                if cut is not None and end > cut:
                    # Cut between two records, the reply simply ends there.
                    kind = "truncated" if start < cut else "ok"
                    break
                try:
                    result = run_record(pieces)
                except Fault:
                    kind = "bad-address"
                    break
                if result is None:
                    continue
                mac, addr, answer = result
                for i, (imac, iaddr, scope) in enumerate(items):
                    if imac == mac and iaddr == addr and scope == 0:
                        answers[i] = answer.hex()
        if kind in ("bad-status", "any"):
            answers = ["-"] * len(items)
        if cut is not None and kind == "bad-status" and cut < len(head):
            kind = "any"
        print("case %s %s %s" % (bytes(reply).hex() or "-", kind, ",".join(answers)))


main()
