# Writes the starting corpus of the mail address list fuzz target: recipient texts as the
# settings hold them.
import os
import sys

SEEDS = [
    'admin@example.org',
    '"Doe, Jane" <jane@example.org>; bob@example.org , <x@y>;Ann Lee<ann@z>',
    'Jürgen Müller <j@example.org>, "Say \\"hi\\"" <q@example.org>',
    'a@b> <c, <<d@e>>, "unclosed <f@g>; h@i',
    ' ; , ;;',
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(seed.encode('utf-8'))
