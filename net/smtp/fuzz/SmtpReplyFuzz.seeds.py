# Writes the starting corpus of the SMTP reply fuzz target: typical server conversations,
# each behind the byte that chooses the feed piece size.
import os
import sys

SEEDS = [
    b'220 mx.example.org ESMTP ready\r\n',
    b'250-mx.example.org Hello\r\n250-PIPELINING\r\n250-SIZE 10240000\r\n250-STARTTLS\r\n'
    b'250-AUTH LOGIN PLAIN CRAM-MD5\r\n250-AUTH=LOGIN\r\n250 8BITMIME\r\n',
    b'334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 2.7.0 Authentication successful\r\n',
    b'250 OK\n354 End data with <CR><LF>.<CR><LF>\n250 queued\n221 bye\n',
    b'250-first\r\n251 other code\r\n  no code\r\n250\r\n',
    b'550-5.1.1 mailbox\r\n550 5.1.1 unavailable\r\n',
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    for piece in (0, 6, 63):
        with open(os.path.join(out, 'seed%d_%d' % (i, piece)), 'wb') as f:
            f.write(bytes([piece]) + seed)
