#!/usr/bin/python3
"""A mail relay for the e-mail tests: an HTTPS server that records every request it gets
and answers with the status its path names.

  lab_relay.py --host 10.77.125.2 --port 443 --cert server.crt --key server.key --log DIR

In the log folder:
  handshakes.log  one line per TLS handshake that completed
  request-N.txt   request N: its method, path and Content-Type, one a line, then its body
                  read by python's json module (object members in the order sent,
                  duplicates kept), one leaf a line: "<path> <json type> <hex of the value's
                  UTF-8>", e.g. "personalizations[0].to[1].email str 61406c6162";
                  "invalid <reason>" when the body is not JSON

With --port 0 the system picks a free port; once the server listens it prints
"listening PORT" on standard output.

A path of "/status/NNN" is answered with status NNN and, unless it is 2xx, a body of 3000
bytes ("0123456789" repeated); any other path with 202 and an empty body.
"""

import argparse
import json
import os
import ssl
from http.server import BaseHTTPRequestHandler, HTTPServer


class JsonObject(list):
    """An object's members as (name, value) pairs, in the order sent, duplicates kept."""


def flatten(value, path, out):
    if isinstance(value, JsonObject):
        if not value:
            out.append(f"{path} object ")
        for name, item in value:
            flatten(item, f"{path}.{name}" if path else name, out)
    elif isinstance(value, list):
        if not value:
            out.append(f"{path} array ")
        for index, item in enumerate(value):
            flatten(item, f"{path}[{index}]", out)
    elif isinstance(value, str):
        out.append(f"{path} str {value.encode('utf-8', 'surrogatepass').hex()}")
    else:
        out.append(f"{path} {type(value).__name__} {json.dumps(value).encode().hex()}")


class RelayHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        server = self.server
        server.requests += 1
        lines = [self.command, self.path, self.headers.get("Content-Type", "")]
        try:
            flatten(json.loads(body.decode("utf-8"), object_pairs_hook=JsonObject), "", lines)
        except ValueError as e:
            lines.append(f"invalid {e}")
        with open(os.path.join(server.log, f"request-{server.requests}.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        status = 202
        if self.path.startswith("/status/"):
            status = int(self.path[len("/status/"):])
        reply = b"" if 200 <= status < 300 else b"0123456789" * 300
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply)
        self.close_connection = True

    def log_message(self, format, *args):
        pass


class RelayServer(HTTPServer):
    def __init__(self, address, context, log):
        super().__init__(address, RelayHandler)
        self.context = context
        self.log = log
        self.requests = 0

    def get_request(self):
        sock, address = self.socket.accept()
        tls = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        try:
            tls.settimeout(5)
            tls.do_handshake()
        except (OSError, ssl.SSLError):
            tls.close()
            raise
        with open(os.path.join(self.log, "handshakes.log"), "a") as f:
            f.write("handshake\n")
        return tls, address


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", required=True)
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log", required=True)
    a = p.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)
    server = RelayServer((a.host, a.port), context, a.log)
    if a.port == 0:
        print(f"listening {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
