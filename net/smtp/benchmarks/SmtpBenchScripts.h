#pragma once
// The python3 programs of the SMTP send benchmark, run with `python3 -c`: the mail sink the
// clients send to and the smtplib sender whose figure stands beside ours.

namespace quenvail::net::bench {

// argv: port, "pipelining" or "serial". A plain server on 127.0.0.1 without authentication
// whose handler counts each message and drops it. PIPELINING is advertised only in the
// pipelining mode. "VRFY count" answers "252 <messages so far>", so that the benchmark can
// check that every message arrived. Prints "listening" once it accepts connections.
inline constexpr const char* kSinkServerScript = R"py(
import asyncio, sys
from aiosmtpd.smtp import SMTP

class Sink:
    def __init__(self, pipelining):
        self.pipelining = pipelining
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        # The hook takes over what the server does with the name.
        session.host_name = hostname
        if self.pipelining:
            responses.insert(len(responses) - 1, '250-PIPELINING')
        return responses

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        return '250 OK'

    async def handle_VRFY(self, server, session, envelope, address):
        return f'252 {self.count}'

async def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    sink = Sink(mode == 'pipelining')
    loop = asyncio.get_running_loop()
    # A fixed host name: the default asks the resolver for every connection.
    server = await loop.create_server(lambda: SMTP(sink, hostname='sink.bench'), '127.0.0.1', port)
    print('listening', flush=True)
    await server.serve_forever()

asyncio.run(main())
)py";

// argv: port, messages, from, to, subject, body. Builds the message once with
// email.message.EmailMessage (quoted-printable UTF-8 text, as ours), sends it the given
// number of times over one connection and prints
// "sent <n> seconds <wall> cpu <process cpu> bytes <message size>", the times taken around
// the send loop alone.
inline constexpr const char* kSmtplibSenderScript = R"py(
import smtplib, sys, time
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

port, count = int(sys.argv[1]), int(sys.argv[2])
sender, recipient, subject, body = sys.argv[3:7]

message = EmailMessage()
message['From'] = sender
message['To'] = recipient
message['Subject'] = subject
message['Date'] = formatdate(usegmt=True)
message['Message-ID'] = make_msgid(domain='bench.test')
message.set_content(body, cte='quoted-printable')
size = len(message.as_bytes(policy=message.policy.clone(linesep='\r\n')))

with smtplib.SMTP('127.0.0.1', port, local_hostname='client.bench') as smtp:
    smtp.ehlo()
    cpu0, start = time.process_time(), time.perf_counter()
    for _ in range(count):
        smtp.send_message(message)
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu0
print(f'sent {count} seconds {seconds:.6f} cpu {cpu:.6f} bytes {size}', flush=True)
)py";

}  // namespace quenvail::net::bench
