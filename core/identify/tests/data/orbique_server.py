#!/usr/bin/env python3
"""A stand-in for the online identification service, for the batch thread's and the
identification client's lab tests: an HTTPS server that reads each POST's multipart body
and the protobuf messages inside it, logs what it got, and answers the way its control
file says at that moment.

    orbique_server.py --bind ADDR --port PORT --cert CRT --key KEY --log LOG [--control FILE]

The control file holds a JSON object and is read again for every request (missing or
unreadable: {}). Its members:
    mode          "ok"       status 200 with a reply (the default)
                  "status"   the HTTP status "status" (default 500) with a short text body
                  "garbage"  status 200 with a body that is no reply at all
                             ("garbage_bytes" of it, default 4)
                  "stall"    never answer; the connection stays open until the client goes
                  "trickle"  status 200 announcing a large body, then one body byte every
                             "trickle_ms" (default 100) for as long as the client reads
                  "close"    drop the connection without answering
                  "hold"     log the request, then wait until the control file names another
                             mode, and answer the way it then says
    answers       {"02:77:00:00:01:01": {"type": .., "brand": .., "model": .., "typename": ..,
                   "os": .., "ip": ..}, ...}: a device record for each of these MACs that the
                  request carries, with the request's address unless "ip" is given; a MAC
                  given with the value null gets a record without details
    answer_all    true: a record for every other device: type "LAB", brand "Lab", the MAC
                  as the model and the host name as the type name
    reply_status  the status inside the reply (default 200)

LOG gets one line per event, written whole and flushed:
    CONN <n> <peer address>          a TCP connection was accepted (before TLS)
    TLS <n>                          its handshake succeeded
    TLS-FAILED <n> <reason>          its handshake failed
    POST conn=<n> path=<path> count=<batch count> phrase=<phrase> client=<client id>
         tag=<machine tag> items=<k> item=<mac>,<address>,<host> ...
                                     a request that could be read (one line; the phrase,
                                     the host names and the ids percent-encoded)
    BAD <n> <reason>                 a request whose body could not be read (answered 400)
    REPLY <n> <what>                 what was sent back (the status, "stall", "trickle")
    CLOSED <n>                       the connection ended
"""

import argparse
import ipaddress
import json
import socket
import ssl
import threading
import time
import urllib.parse


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")
        self.lock = threading.Lock()

    def write(self, text):
        with self.lock:
            self.file.write(text + "\n")
            self.file.flush()


def read_control(path):
    if not path:
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            value = json.load(f)
        return value if isinstance(value, dict) else {}
    except (OSError, ValueError):
        return {}


def quote(data):
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    return urllib.parse.quote_from_bytes(data, safe="-._~:/")


# --- protobuf ------------------------------------------------------------------------

class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def at_end(self):
        return self.pos >= len(self.data)

    def varint(self):
        value, shift = 0, 0
        while True:
            if self.pos >= len(self.data) or shift > 63:
                raise ValueError("varint runs past the end")
            byte = self.data[self.pos]
            self.pos += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value

    def take(self, count):
        if count > len(self.data) - self.pos:
            raise ValueError("value runs past the end")
        chunk = self.data[self.pos:self.pos + count]
        self.pos += count
        return chunk

    def fields(self):
        """(field, wire type, value) until the end: bytes for 1, 2 and 5, int for 0."""
        while not self.at_end():
            key = self.varint()
            field, wire = key >> 3, key & 7
            if wire == 0:
                yield field, wire, self.varint()
            elif wire == 1:
                yield field, wire, self.take(8)
            elif wire == 2:
                yield field, wire, self.take(self.varint())
            elif wire == 5:
                yield field, wire, self.take(4)
            else:
                raise ValueError("wire type %d" % wire)


def first(message, number, default=None):
    for field, _, value in Reader(message).fields():
        if field == number:
            return value
    return default


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def key(field, wire):
    return varint((field << 3) | wire)


def delimited(field, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    return key(field, 2) + varint(len(data)) + data


def format_mac(raw):
    return ":".join("%02x" % b for b in raw)


def format_address(raw):
    if len(raw) == 4:
        return str(ipaddress.IPv4Address(raw))
    if len(raw) == 16:
        return str(ipaddress.IPv6Address(raw))
    return "?" + raw.hex()


def parse_devices(proto):
    """The header's fields and the devices of the file part."""
    reader = Reader(proto)
    header = reader.take(reader.varint())
    auth = first(header, 1, b"")
    batch = first(header, 2, b"")
    info = {
        "phrase": first(auth, 1, b""),
        "client": first(batch, 1, b""),
        "count": first(batch, 3, -1),
        "devices": [],
    }
    while not reader.at_end():
        item = reader.take(reader.varint())
        mac_message = first(item, 1, b"")
        address_message = first(item, 2, b"")
        info["devices"].append({
            "mac": first(mac_message, 1, b""),
            "address": first(address_message, 1, b""),
            "family": first(address_message, 2, 0),
            "host": first(item, 4, None),
        })
    return info


def parse_multipart(body, boundary):
    """{part name: value}, each value taken by the part's own Content-Length."""
    delimiter = b"--" + boundary
    parts = {}
    pos = body.find(delimiter)
    if pos < 0:
        raise ValueError("no boundary in the body")
    while True:
        pos += len(delimiter)
        if body[pos:pos + 2] == b"--":
            return parts
        if body[pos:pos + 2] != b"\r\n":
            raise ValueError("boundary not followed by a line end")
        head_end = body.find(b"\r\n\r\n", pos)
        if head_end < 0:
            raise ValueError("part without a blank line")
        name, length = None, None
        for line in body[pos + 2:head_end].split(b"\r\n"):
            label, _, value = line.partition(b":")
            label = label.strip().lower()
            if label == b"content-disposition":
                for param in value.split(b";"):
                    param = param.strip()
                    if param.startswith(b"name="):
                        name = param[5:].strip(b'"').decode("latin-1")
            elif label == b"content-length":
                length = int(value.strip())
        if name is None or length is None:
            raise ValueError("part without a name or a length")
        start = head_end + 4
        parts[name] = body[start:start + length]
        pos = start + length
        if body[pos:pos + 2] == b"\r\n" and body[pos + 2:pos + 2 + len(delimiter)] == delimiter:
            pos += 2
        if body[pos:pos + len(delimiter)] != delimiter:
            raise ValueError("part %s not followed by the boundary" % name)


def build_reply(info, control):
    answers = {k.lower(): v for k, v in (control.get("answers") or {}).items()}
    answer_all = bool(control.get("answer_all"))
    status = key(1, 0) + varint(int(control.get("reply_status", 200)))
    note = b"lab"
    head = status + varint(len(note)) + note
    out = varint(len(head)) + head
    for device in info["devices"]:
        mac_text = format_mac(device["mac"])
        if mac_text in answers:
            details = answers[mac_text]
        elif answer_all:
            details = {"type": "LAB", "brand": "Lab", "model": mac_text,
                       "typename": (device["host"] or b"").decode("utf-8", "replace")}
        else:
            continue
        address, family = device["address"], device["family"]
        if details and details.get("ip"):
            parsed = ipaddress.ip_address(details["ip"])
            address, family = parsed.packed, 1 if parsed.version == 4 else 2
        record = delimited(1, delimited(1, device["mac"]))
        record += delimited(2, delimited(1, address) + key(2, 0) + varint(family))
        if details is not None:
            text = b""
            for number, name in ((10, "type"), (11, "brand"), (12, "model"), (13, "typename"), (14, "os")):
                if details.get(name):
                    text += delimited(number, details[name])
            record += delimited(42, text)
        out += varint(len(record)) + record
    return out


# --- HTTP over TLS -------------------------------------------------------------------

class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""

    def read_until(self, marker):
        while marker not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.pending += chunk
        head, self.pending = self.pending.split(marker, 1)
        return head

    def read_exactly(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data


def respond(conn, status, reason, body, keep_alive):
    head = "HTTP/1.1 %d %s\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n" % (
        status, reason, len(body))
    head += "Connection: %s\r\n\r\n" % ("keep-alive" if keep_alive else "close")
    conn.sock.sendall(head.encode("ascii") + body)


def describe_post(number, path, info, parts):
    line = "POST conn=%d path=%s count=%d phrase=%s client=%s tag=%s items=%d" % (
        number, quote(path), info["count"], quote(info["phrase"]), quote(info["client"]),
        quote(parts.get("ci", b"")), len(info["devices"]))
    for device in info["devices"]:
        host = device["host"]
        line += " item=%s,%s,%s" % (format_mac(device["mac"]), format_address(device["address"]),
                                    "-" if host is None else quote(host))
    return line


def handle_request(conn, number, log, control_path):
    """One request on the connection; False when the connection is to end."""
    head = conn.read_until(b"\r\n\r\n")
    if head is None:
        return False
    lines = head.decode("latin-1").split("\r\n")
    method, path, _ = (lines[0].split(" ") + ["", "", ""])[:3]
    headers = {}
    for line in lines[1:]:
        label, _, value = line.partition(":")
        headers[label.strip().lower()] = value.strip()
    body = conn.read_exactly(int(headers.get("content-length", "0") or 0))
    if body is None:
        return False
    keep_alive = headers.get("connection", "").lower() != "close"

    info = None
    try:
        if method != "POST":
            raise ValueError("method " + method)
        content_type = headers.get("content-type", "")
        prefix = "multipart/form-data; boundary="
        if not content_type.startswith(prefix):
            raise ValueError("content type " + content_type)
        parts = parse_multipart(body, content_type[len(prefix):].encode("latin-1"))
        if "f" not in parts:
            raise ValueError("no file part")
        info = parse_devices(parts["f"])
        log.write(describe_post(number, path, info, parts))
    except (ValueError, IndexError, UnicodeError) as error:
        log.write("BAD %d %s" % (number, quote(str(error))))
        respond(conn, 400, "Bad Request", b"bad request", keep_alive)
        log.write("REPLY %d 400" % number)
        return keep_alive

    control = read_control(control_path)
    while control.get("mode") == "hold":
        time.sleep(0.01)
        control = read_control(control_path)
    mode = control.get("mode", "ok")
    if mode == "status":
        status = int(control.get("status", 500))
        respond(conn, status, "Lab Status", b"lab status", keep_alive)
        log.write("REPLY %d %d" % (number, status))
    elif mode == "garbage":
        respond(conn, 200, "OK", b"\xff" * int(control.get("garbage_bytes", 4)), keep_alive)
        log.write("REPLY %d 200 garbage" % number)
    elif mode == "stall":
        log.write("REPLY %d stall" % number)
        while conn.sock.recv(65536):
            pass
        return False
    elif mode == "trickle":
        log.write("REPLY %d trickle" % number)
        pause = float(control.get("trickle_ms", 100)) / 1000.0
        conn.sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")
        while True:
            conn.sock.sendall(b"t")
            time.sleep(pause)
    elif mode == "close":
        log.write("REPLY %d close" % number)
        return False
    else:
        respond(conn, 200, "OK", build_reply(info, control), keep_alive)
        log.write("REPLY %d 200" % number)
    return keep_alive


def serve(raw, peer, number, context, log, control_path):
    log.write("CONN %d %s" % (number, peer[0]))
    sock = raw
    try:
        try:
            sock = context.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError) as error:
            log.write("TLS-FAILED %d %s" % (number, quote(str(error))))
            return
        log.write("TLS %d" % number)
        conn = Connection(sock)
        while handle_request(conn, number, log, control_path):
            pass
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            sock.close()
        except OSError:
            pass
        log.write("CLOSED %d" % number)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--control", default="")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    log = Log(args.log)
    family = socket.AF_INET6 if ":" in args.bind else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.bind, args.port))
    listener.listen(64)
    number = 0
    while True:
        raw, peer = listener.accept()
        number += 1
        threading.Thread(target=serve, args=(raw, peer, number, context, log, args.control),
                         daemon=True).start()


if __name__ == "__main__":
    main()
