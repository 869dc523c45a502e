# Writes the starting corpus of the HTML tokenizer fuzz target: the inputs of the public
# tokenizer conformance cases (html5lib-tests, when they are beside the source tree), each
# behind the set-up byte for every state it starts in and its last start tag, and a few
# inputs of its own with references, script escapes, CDATA and bad bytes.
import json
import os
import re
import sys

from seed_support import conformance_folder, write_seeds

STATE_COUNT = 65
# The state numbers of the conformance cases' initial states.
STATES = {
    'Data state': 0, 'RCDATA state': 1, 'RAWTEXT state': 2, 'Script data state': 3,
    'PLAINTEXT state': 4, 'CDATA section state': 64,
}
CDATA_ALLOWED = 0x80
OTHER_LAST_START_TAGS = ['a', 'textarea', 'xmp', 'plaintext']


def natural_last_start_tag(state):
    if state == 1 or 8 <= state <= 10:
        return 'title'
    if state == 2 or 11 <= state <= 13:
        return 'style'
    if state == 3 or 14 <= state <= 30:
        return 'script'
    if state == 4:
        return 'plaintext'
    return ''


def setup_byte(state, last_start_tag, cdata):
    """The first byte that starts the tokenizer in state with that last start tag, when
    the target can say so (otherwise the state's own tag)."""
    choice = state
    if last_start_tag and last_start_tag != natural_last_start_tag(state) and state + STATE_COUNT < 128 \
            and OTHER_LAST_START_TAGS[state % 4] == last_start_tag:
        choice = state + STATE_COUNT
    return bytes([choice | (CDATA_ALLOWED if cdata else 0)])



def unescape(text):
    # Double-escaped cases write their characters as \uXXXX; lone surrogates stay.
    return re.sub(r'\\u([0-9A-Fa-f]{4})', lambda m: chr(int(m.group(1), 16)), text)


def conformance_seeds():
    folder = conformance_folder('tokenizer')
    if folder is None:
        return
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.test'):
            continue
        with open(os.path.join(folder, name), encoding='utf-8') as f:
            cases = json.load(f).get('tests', [])
        for case in cases:
            text = case['input']
            if case.get('doubleEscaped'):
                text = unescape(text)
            data = text.encode('utf-8', 'surrogatepass')
            for state_name in case.get('initialStates', ['Data state']):
                state = STATES[state_name]
                yield setup_byte(state, case.get('lastStartTag', ''), state == 64) + data


OWN = [
    b'\x00<!DOCTYPE html><p class=a id="b" title=\'c &amp; d\'>x &notin; &notit; &#x80; &#0; &#65 &amp</p>',
    b'\x00<a href="?a=1&copy=2&copy;=3" HREF=x>&CounterClockwiseContourIntegral;&NotEqualTilde;</a>',
    b'\x03var s = "<!-- <script> x </script> -->";</script><p>',
    b'\x80<svg><![CDATA[ a ]] b ]]></svg><!-- c --!><!--->',
    b'\x01a</title></TITLE x=1>&lt;',
    b'\x00<\xff\xc3a \xed\xa0\x80=\xf4\x90\x80\x80>\xe2\x82 \r\n\r\x00</a\xff>',
    b'\x00<!doctype html public "-//W3C//DTD HTML 4.01//EN" \'http://x\'><?pi?><!x><br/>',
]


def main():
    write_seeds(sys.argv[1], [*OWN, *conformance_seeds()])


if __name__ == '__main__':
    main()
