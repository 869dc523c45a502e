#!/usr/bin/env python3
"""A scripted SMTP server for the client's fault tests: it says exactly the bytes a script
gives it, also the ones a well-behaved server never would.

    scripted_smtpd.py PORT SCRIPT LOG [--bind ADDR] [--cert CRT --key KEY] [--implicit-tls]

SCRIPT is a JSON object {"steps": [step, ...]}; each connection plays the steps from the
start. A step is
    {"verb": "RCPT", "reply": "421 shutting down\\r\\n", "then": "stall"}
  verb   the command verb expected next (compared without case); "" takes any line; a
         step without "verb" is played at once without reading (the greeting)
  reply  bytes to send (Latin-1), unchanged: several replies or a broken one are fine
  then   "starttls": TLS on the connection after the reply (needs --cert and --key)
         "message":  the lines up to "." are the message; with "lines": N the connection
                     is dropped after N of them
         "close":    drop the connection
         "stall":    never answer again, only log what arrives
A line that is not the expected verb is answered "500 unexpected command"; once the steps
are used up QUIT gets "221 bye" (then close) and anything else "500 script ended".

LOG gets one line per event: a received command line as it came (without its line end),
"| <line>" for a message line, "# <event>" for connection, tls, tls-failed, closed, eof.
"""

import argparse
import json
import socket
import ssl


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="latin-1")

    def write(self, text):
        self.file.write(text + "\n")
        self.file.flush()


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""

    def read_line(self):
        """The next line without its line end, or None at the end of the stream."""
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line[:-1] if line.endswith(b"\r") else line

    def send(self, text):
        if text:
            self.sock.sendall(text.encode("latin-1"))


def verb_of(line):
    words = line.split(" ", 1)
    return words[0].upper() if words else ""


def serve(conn, steps, context, log):
    """Plays the script on one connection; returns when it ends either way."""
    index = 0
    stalled = False
    message_lines = None  # the count of message lines so far while inside DATA
    message_limit = None
    while True:
        while not stalled and message_lines is None and index < len(steps) and "verb" not in steps[index]:
            step = steps[index]
            index += 1
            if not play(conn, step, context, log):
                return
            stalled = step.get("then") == "stall"
        raw = conn.read_line()
        if raw is None:
            log.write("# eof")
            return
        line = raw.decode("latin-1")
        if message_lines is not None and line != ".":
            log.write("| " + line)
            message_lines += 1
            if message_limit is not None and message_lines >= message_limit:
                log.write("# closed")
                return
            continue
        message_lines = None
        log.write(line)
        if stalled:
            continue
        if index >= len(steps):
            if verb_of(line) == "QUIT":
                conn.send("221 bye\r\n")
                log.write("# closed")
                return
            conn.send("500 script ended\r\n")
            continue
        step = steps[index]
        expected = step["verb"].upper()
        if expected and expected != verb_of(line):
            conn.send("500 unexpected command\r\n")
            continue
        index += 1
        if not play(conn, step, context, log):
            return
        then = step.get("then")
        if then == "stall":
            stalled = True
        elif then == "message":
            message_lines = 0
            message_limit = step.get("lines")


def play(conn, step, context, log):
    """Sends the step's reply and does its "then"; False once the connection is done."""
    conn.send(step.get("reply", ""))
    then = step.get("then")
    if then == "close":
        log.write("# closed")
        return False
    if then == "starttls":
        if conn.pending:
            log.write("# plaintext after STARTTLS")
        try:
            conn.sock = context.wrap_socket(conn.sock, server_side=True)
        except (OSError, ssl.SSLError) as error:
            log.write("# tls-failed " + type(error).__name__)
            return False
        conn.pending = b""
        log.write("# tls")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("script")
    parser.add_argument("log")
    parser.add_argument("--bind", default="0.0.0.0")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit-tls", action="store_true")
    args = parser.parse_args()

    with open(args.script, encoding="utf-8") as f:
        steps = json.load(f)["steps"]
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    log = Log(args.log)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.bind, args.port))
    listener.listen(8)
    while True:
        sock, _ = listener.accept()
        log.write("# connection")
        conn = Connection(sock)
        try:
            if args.implicit_tls:
                try:
                    conn.sock = context.wrap_socket(sock, server_side=True)
                except (OSError, ssl.SSLError) as error:
                    log.write("# tls-failed " + type(error).__name__)
                    continue
                log.write("# tls")
            serve(conn, steps, context, log)
        except (OSError, ssl.SSLError) as error:
            log.write("# error " + type(error).__name__)
        finally:
            # Without a TLS close alert: a dropped connection, as the script asked.
            conn.sock.close()
            sock.close()


if __name__ == "__main__":
    main()
