# Writes the starting corpus of the UTF-8 fuzz target: well-formed text of every length of
# sequence, the ill-formed shapes the decoder tells apart, and the grapheme cluster cases
# (CR LF, Hangul syllable sequences, marks, joiners, regional indicators).
import os
import sys

SEEDS = [
    'plain ASCII text of some length, past eight bytes'.encode(),
    'caf\u00e9 \u4e2d\u6587 \U0001F600 \ufffd\0end'.encode(),
    bytes.fromhex('e228a1e282'),
    bytes.fromhex('c080eda080f4908080f5ff'),
    bytes.fromhex('e08080f08f8080f0908041efbfbd'),
    '\r\n\n\re\u0301a\u0308\u0903'.encode(),
    '\u1100\u1161\u11a8\uac00\u1100\uac01\u11a8\u302e'.encode(),
    '\U0001F468\u200d\U0001F469\u200d\U0001F467 a\u200d\U0001F1E6'.encode(),
    '\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1E9\u0301\U0001F1EA'.encode(),
    '\U0001F44D\U0001F3FD\U0001F3F4\U000E0067\U000E007F\ufe0f'.encode(),
]

os.makedirs(sys.argv[1], exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(sys.argv[1], f'seed{i:02d}'), 'wb') as f:
        f.write(seed)
