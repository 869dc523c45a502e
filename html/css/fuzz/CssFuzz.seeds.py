# Writes the starting corpus of the CSS fuzz target: the inputs of the public CSS parsing
# cases (css-parsing-tests, when they are beside the source tree), each behind the set-up
# byte of the path that reads inputs of its kind, and a few inputs of its own: deep
# nesting past the cut, long lists, bad escapes and bytes, unterminated constructs and
# media queries of every form.
import hashlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))

# The first byte: the path (value modulo 5) and its options (value divided by 5), as in
# CssFuzz.cpp.
TOKENS, RULES, DECLARATIONS, VALUES, MEDIA = range(5)


def setup(path, options=0):
    return bytes([options * 5 + path])


# Which paths read the inputs of each file of the suite.
SUITE_FILES = {
    'component_value_list.json': [setup(TOKENS), setup(VALUES, 1), setup(VALUES, 3), setup(VALUES, 7)],
    'one_component_value.json': [setup(VALUES, 1)],
    'declaration_list.json': [setup(DECLARATIONS), setup(TOKENS)],
    'one_declaration.json': [setup(DECLARATIONS)],
    'one_rule.json': [setup(RULES, 0)],
    'rule_list.json': [setup(RULES, 0)],
    'stylesheet.json': [setup(RULES, 1), setup(TOKENS)],
}


def data_folder():
    roots = [os.environ.get('QUENVAIL_TESTDATA', ''), os.path.join(ROOT, '..', 'shared', 'testdata'),
             os.path.join(ROOT, '..', '..', 'shared', 'testdata')]
    for root in roots:
        folder = os.path.join(root, 'css-parsing-tests')
        if root and os.path.isdir(folder):
            return folder
    return None


def suite_inputs(folder):
    for name, setups in SUITE_FILES.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        with open(path, encoding='utf-8') as f:
            cases = json.load(f)
        # The files alternate input and expected result.
        for text in cases[0::2]:
            if isinstance(text, str):
                for first in setups:
                    yield first + text.encode('utf-8')


MEDIA_QUERIES = [
    '', 'screen, print', 'not screen and (color)', 'only screen and (min-width: 600px)',
    '(400px < width < 800px)', '(400px < width > 800px)', '(width < = 600px)', '(min-orientation: portrait)',
    '(aspect-ratio: 16/9)', '(min-resolution: 2dppx), (resolution: infinite)', '(foo: bar) or (width > 0)',
    'screen and (color) or (hover)', '(min-height: 50vw) and (max-width: 10vmax)', 'not (not (not (hover)))',
    '(prefers-color-scheme: dark) and (prefers-reduced-motion: no-preference)', 'f(x) or [y]',
    '((((width))))', '(0 < width) and (height >= 0/1)', '(1/0 <= aspect-ratio)',
]


def own_inputs():
    deep = 300
    yield setup(RULES, 1) + b'a{' + b'(' * deep + b'x' + b')' * deep + b'}'
    yield setup(RULES, 0) + b'@m ' + b'[' * deep + b']' * deep + b'{' + b'f(' * deep + b'}'
    yield setup(DECLARATIONS) + b'a: ' + b'calc(' * deep + b'1' + b')' * deep + b' !important; & b { c: d }'
    yield setup(VALUES, 3) + b'{' * deep + b'a > = b' + b'}' * 20
    yield setup(MEDIA) + b'(' * deep + b'width' + b')' * deep
    yield setup(MEDIA) + b'not ' * 50 + b'(' * 100 + b'(hover)' + b')' * 100
    yield setup(DECLARATIONS) + b'; '.join(b'p%d: v %d' % (i, i) for i in range(200))
    yield setup(VALUES, 2) + b' , '.join(b'x' for _ in range(120))
    yield setup(TOKENS) + b'url( "x" ) url(a b) url(\\\n) u\\72l(x) #1 #-a @\\ -->-\\ \\\n 1e 1e999 -0.5e-70'
    yield setup(TOKENS) + b'a\x00b\r\nc\x0cd \'str\nx\' /* open'
    yield setup(TOKENS) + b'+\x80\x80 .\xe2\x82x -\xed\xa0\x80 \\\xff "\\\xc3" url(\xf4\x90\x80\x80)'
    yield setup(RULES, 1) + b'<!-- a{} --> @import "x"; b{c:d} } ] ) @media screen{e{f:g}}'
    yield setup(DECLARATIONS) + b'color: red ! IMPORTANT; x; : y; margin:0; --Foo: { a } ; @page { }'
    for query in MEDIA_QUERIES:
        yield setup(MEDIA) + query.encode('utf-8')
        yield setup(MEDIA, 1) + query.encode('utf-8')


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    inputs = list(own_inputs())
    folder = data_folder()
    if folder:
        inputs.extend(suite_inputs(folder))
    for blob in inputs:
        with open(os.path.join(out, hashlib.sha1(blob).hexdigest()), 'wb') as f:
            f.write(blob)


if __name__ == '__main__':
    main()
