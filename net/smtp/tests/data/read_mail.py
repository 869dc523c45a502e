#!/usr/bin/python3
"""Reads a stored mail message with the standard library's parser (policy.default) and
prints what the SMTP tests compare, one item a line, every value as hex of its UTF-8 (or
raw) bytes so that any byte survives:
  from|to|cc <display name> <address>   one line per address
  subject <text>
  bcc-header <0|1>
  body <text of the first text/plain part, line ends as LF>
  attachment <filename> <content type> <bytes>
  defects <count of parser defects in all parts>
"""

import sys
from email import policy
from email.parser import BytesParser


def hx(value):
    return (value.encode("utf-8") if isinstance(value, str) else bytes(value)).hex()


def main():
    with open(sys.argv[1], "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    out = []
    for name in ("from", "to", "cc"):
        header = msg[name]
        if header is None:
            continue
        for address in header.addresses:
            out.append(f"{name} {hx(address.display_name)} {hx(address.addr_spec)}")
    out.append(f"subject {hx(str(msg['subject']))}")
    out.append(f"bcc-header {1 if 'bcc' in msg else 0}")
    body = msg.get_body(preferencelist=("plain",))
    text = body.get_content() if body is not None else ""
    out.append(f"body {hx(text.replace(chr(13) + chr(10), chr(10)))}")
    for part in msg.iter_attachments():
        out.append(f"attachment {hx(part.get_filename() or '')} {hx(part.get_content_type())} "
                   f"{hx(part.get_payload(decode=True) or b'')}")
    defects = sum(len(part.defects) for part in msg.walk())
    out.append(f"defects {defects}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
