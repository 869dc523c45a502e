#!/usr/bin/python3
"""A mail server for the SMTP client's lab tests, built on aiosmtpd.

Listens on one or more ports of one address, each plain, offering STARTTLS or TLS from the
first byte, and records what it saw in a log folder:
  commands.log  one line per command line the client sent: the verb, with the argument for
                MAIL and RCPT and the mechanism for AUTH (never credentials); a tab and
                "queued" follow when more client bytes were already waiting behind the line
                (the client pipelined them)
  mail-N.eml    the bytes of message N after DATA (dot-stuffing undone)
  mail-N.rcpt   the recipients accepted for message N, one a line

A listener on port 0 takes a free port that the system picks; once it listens, the server
prints "listening PORT:MODE" for it on standard output, so that a test beside others on
loopback never guesses a port that another test may take first.

  lab_smtpd.py --host 10.77.125.2 --listen 25:plain --listen 587:starttls --listen 465:tls \
      --cert server.crt --key server.key --log DIR [--require-starttls] [--auth PLAIN,LOGIN,...]
      [--auth-over-plain] [--user U --password P] [--pipelining] [--refuse ADDR ...]
      [--data-without-recipients]
"""

import argparse
import asyncio
import hashlib
import hmac
import os
import secrets
import ssl

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword, auth_mechanism

KNOWN_MECHANISMS = ("PLAIN", "LOGIN", "CRAM-MD5", "CRAM-SHA1")


class CommandLog:
    def __init__(self, folder):
        self.path = os.path.join(folder, "commands.log")
        open(self.path, "a").close()

    def add(self, line: bytes, queued: bool):
        text = line.rstrip(b"\r\n").decode("ascii", errors="replace")
        verb, _, arg = text.partition(" ")
        verb = verb.upper()
        if verb in ("MAIL", "RCPT"):
            entry = f"{verb} {arg}"
        elif verb == "AUTH":
            entry = f"AUTH {arg.split(' ')[0].upper()}" if arg else "AUTH"
        else:
            entry = verb
        if queued:
            entry += "\tqueued"
        with open(self.path, "a") as f:
            f.write(entry + "\n")


class LabSMTP(SMTP):
    """The stock server plus the command log and, when asked, a 354 to DATA without any
    accepted recipient (a careless server: the client must not send its message then)."""

    def __init__(self, handler, *, command_log, data_without_recipients, **kwargs):
        self.command_log = command_log
        self.data_without_recipients = data_without_recipients
        super().__init__(handler, **kwargs)

    def _client_connected_cb(self, reader, writer):
        super()._client_connected_cb(reader, writer)
        read_until = reader.readuntil
        log = self.command_log

        # Command lines are read without a separator argument; DATA lines and AUTH answers
        # (readline) name theirs and are not commands.
        async def logged_read_until(separator=None):
            if separator is not None:
                return await read_until(separator)
            line = await read_until()
            log.add(line, len(reader._buffer) > 0)
            return line

        reader.readuntil = logged_read_until

    async def smtp_DATA(self, arg):
        if self.data_without_recipients and not self.envelope.rcpt_tos and self.envelope.mail_from is not None:
            self.envelope.rcpt_tos.append("")   # placeholder, left out of mail-N.rcpt
        await super().smtp_DATA(arg)


class Handler:
    def __init__(self, options):
        self.options = options
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        out = [r for r in responses if r.rstrip() != "250-AUTH"]
        if self.options.pipelining:
            out.insert(len(out) - 1, "250-PIPELINING")
        return out

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.options.refuse:
            return f"550 5.1.1 <{address}>: mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.options.log, f"mail-{self.count}")
        with open(base + ".rcpt", "w") as f:
            f.writelines(r + "\n" for r in envelope.rcpt_tos if r)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 2.0.0 stored"

    async def _cram(self, server, digest):
        challenge = f"<{secrets.token_hex(8)}.{os.getpid()}@mail.lab>".encode()
        answer = await server.challenge_auth(challenge)
        if answer is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, mac = answer.decode("utf-8", errors="replace").rpartition(" ")
        expected = hmac.new(self.options.password.encode(), challenge, digest).hexdigest()
        ok = user == self.options.user and hmac.compare_digest(mac, expected)
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode(), b""))

    @auth_mechanism("CRAM-MD5")
    async def auth_CRAM_MD5(self, server, args):
        return await self._cram(server, hashlib.md5)

    @auth_mechanism("CRAM-SHA1")
    async def auth_CRAM_SHA1(self, server, args):
        return await self._cram(server, hashlib.sha1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", required=True)
    p.add_argument("--listen", action="append", required=True, help="PORT:plain|starttls|tls")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--log", required=True)
    p.add_argument("--require-starttls", action="store_true")
    p.add_argument("--auth", default="", help="mechanisms offered, comma-separated")
    p.add_argument("--auth-over-plain", action="store_true", help="offer AUTH without TLS too")
    p.add_argument("--user", default="mailer")
    p.add_argument("--password", default="secret")
    p.add_argument("--pipelining", action="store_true")
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--data-without-recipients", action="store_true")
    options = p.parse_args()
    options.refuse = {a.lower() for a in options.refuse}
    offered = {m for m in options.auth.upper().split(",") if m}

    tls = None
    if options.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(options.cert, options.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == options.user.encode()
              and auth_data.password == options.password.encode())
        return AuthResult(success=ok, handled=False)

    handler = Handler(options)
    command_log = CommandLog(options.log)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory_for(mode):
        def factory():
            return LabSMTP(
                handler,
                command_log=command_log,
                data_without_recipients=options.data_without_recipients,
                hostname="mail.lab",
                tls_context=tls if mode == "starttls" else None,
                require_starttls=options.require_starttls and mode == "starttls",
                authenticator=authenticator,
                # TLS from the first byte is not seen as TLS by the stock server's check.
                auth_require_tls=not (mode == "tls" or options.auth_over_plain),
                auth_exclude_mechanism=[m for m in KNOWN_MECHANISMS if m not in offered],
            )
        return factory

    for listener in options.listen:
        port, _, mode = listener.partition(":")
        server = loop.run_until_complete(loop.create_server(
            factory_for(mode), options.host, int(port), ssl=tls if mode == "tls" else None))
        if int(port) == 0:
            print(f"listening {server.sockets[0].getsockname()[1]}:{mode}", flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
