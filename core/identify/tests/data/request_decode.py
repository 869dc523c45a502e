#!/usr/bin/env python3
"""Reads a request body (argv[2]) the way the service would: walks its parts by their
headers and Content-Length lines, then parses the file part's length-prefixed messages with
python3-protobuf (the classes protoc compiled into argv[1]). Prints one line per part and
per message; exits non-zero when the layout is wrong."""
import sys

sys.path.insert(0, sys.argv[1])
from google.protobuf.internal.decoder import _DecodeVarint  # noqa: E402

import identify_pb2  # noqa: E402

body = open(sys.argv[2], "rb").read()
first_line_end = body.index(b"\r\n")
delimiter = body[:first_line_end]
assert delimiter.startswith(b"--"), delimiter
at = 0
parts = []
while True:
    assert body.startswith(delimiter, at), (at, body[at:at + 40])
    at += len(delimiter)
    if body[at:] == b"--\r\n":
        break
    assert body.startswith(b"\r\n", at)
    at += 2
    end = body.index(b"\r\n\r\n", at)
    headers = body[at:end].decode().split("\r\n")
    at = end + 4
    length = int([h for h in headers if h.startswith("Content-Length: ")][0][len("Content-Length: "):])
    value = body[at:at + length]
    at += length
    disposition = headers[0]
    if 'name="f"' not in disposition:
        # Every part but the file part ends its value with a line break.
        assert body.startswith(b"\r\n", at), (at, body[at:at + 10])
        at += 2
    parts.append((headers, value))
    print("part " + " | ".join(headers) + " = " + (value.hex() if 'name="f"' in disposition else value.decode()))

file_part = [v for h, v in parts if 'name="f"' in h[0]][0]
pos = 0
index = 0
while pos < len(file_part):
    size, pos = _DecodeVarint(file_part, pos)
    message = file_part[pos:pos + size]
    assert len(message) == size
    pos += size
    m = identify_pb2.Header() if index == 0 else identify_pb2.Item()
    m.ParseFromString(message)
    # Written in field order with nothing else: serialising again gives the same bytes.
    assert m.SerializeToString() == message, "message %d: unexpected layout" % index
    if index == 0:
        print("header phrase=%s version=%r client_id=%s kind=%d count=%d timestamp=%d" % (
            m.auth.phrase.decode(), m.auth.version, m.batch.client_id.decode(), m.batch.kind, m.batch.count,
            m.batch.timestamp))
    else:
        print("item mac=%s address=%s family=%d host_name=%s has_host_name=%s" % (
            m.mac.bytes.hex(), m.address.bytes.hex(), m.address.family, m.host_name.hex(), m.HasField("host_name")))
    index += 1
