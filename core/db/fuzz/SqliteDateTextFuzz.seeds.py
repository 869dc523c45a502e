# Writes the starting corpus of the stored-date fuzz target: both forms, with other
# separators, at the calendar's edges and just past them.
import os
import sys

SEEDS = [
    '2026-03-05 14:07:09',
    '2026-03-05',
    '2024-02-29 23:59:59',
    '0001-01-01 00:00:00',
    '9999-12-31 23:59:59',
    '1899-12-30 00:00:01',
    '2026/03/05T14.07.09',
    '2026-13-05',
    '2026-03-05 25:00:00',
    '2026\u00b703\u00b705',
    '0',
    '',
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(seed.encode('utf-8'))
