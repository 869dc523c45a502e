#!/usr/bin/python3
"""Reads a stored alert e-mail with the standard library's parser (policy.default) and
prints one item a line, each value as hex of its UTF-8 (or raw) bytes:
  from <display name> <address>
  to <address>                      one line per address
  subject <text>
  body <content type> <text of the body part, line ends as LF>
  attachment <filename> <content type> <bytes>
  defects <count of parser defects in all parts>
"""

import os
import sys
from email import policy
from email.parser import BytesParser

# The SMTP client tests' reader: its hex form of a value.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../net/smtp/tests/data"))
from read_mail import hx  # noqa: E402


def main():
    with open(sys.argv[1], "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    out = []
    for address in msg["from"].addresses:
        out.append(f"from {hx(address.display_name)} {hx(address.addr_spec)}")
    for address in msg["to"].addresses:
        out.append(f"to {hx(address.addr_spec)}")
    out.append(f"subject {hx(str(msg['subject']))}")
    body = msg.get_body(preferencelist=("plain", "html"))
    if body is not None:
        text = body.get_content().replace("\r\n", "\n")
        out.append(f"body {hx(body.get_content_type())} {hx(text)}")
    for part in msg.iter_attachments():
        out.append(f"attachment {hx(part.get_filename() or '')} {hx(part.get_content_type())} "
                   f"{hx(part.get_payload(decode=True) or b'')}")
    out.append(f"defects {hx(str(sum(len(part.defects) for part in msg.walk())))}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
