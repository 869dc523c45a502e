# Writes the starting corpus of the HTML tree builder fuzz target: the inputs of the public
# tree-construction conformance cases (html5lib-tests, when they are beside the source tree)
# as documents, or as fragments behind the set-up byte of their context, and a few inputs of
# its own with misnested formatting, tables, foreign content and deep nesting.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))

CONTEXTS = ['div', 'title', 'textarea', 'style', 'script', 'plaintext', 'template', 'table', 'tbody',
            'tr', 'td', 'select', 'html', 'body', 'head', 'caption']
DOCUMENT = b'\xff'


def conformance_folder():
    roots = [os.environ.get('QUENVAIL_TESTDATA', ''), os.path.join(ROOT, '..', 'shared', 'testdata'),
             os.path.join(ROOT, '..', '..', 'shared', 'testdata')]
    for root in roots:
        folder = os.path.join(root, 'html5lib-tests', 'tree-construction')
        if root and os.path.isdir(folder):
            return folder
    return None


def conformance_seeds():
    folder = conformance_folder()
    if folder is None:
        return
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.dat'):
            continue
        with open(os.path.join(folder, name), 'rb') as f:
            blocks = f.read().split(b'\n\n#data\n')
        for block in blocks:
            if block.startswith(b'#data\n'):
                block = block[len(b'#data\n'):]
            data, _, rest = block.partition(b'\n#errors\n')
            context = b''
            if b'#document-fragment\n' in rest:
                context = rest.split(b'#document-fragment\n', 1)[1].split(b'\n', 1)[0]
            if context:
                name = context.decode('utf-8', 'replace')
                if name not in CONTEXTS:
                    continue
                yield bytes([CONTEXTS.index(name)]) + data
            else:
                yield DOCUMENT + data


OWN = [
    DOCUMENT + b'<b><p>x</b>y</p>' * 20,
    DOCUMENT + b'<table><a>1<p>2</a>3</p><tr><td><b><i>x</table>y',
    DOCUMENT + b'<svg viewbox=1><foreignObject><p>a</svg><math><mi><b>c<annotation-xml encoding=text/html><div>',
    DOCUMENT + b'<div>' * 600 + b'</div>' * 600,
    DOCUMENT + b'<template><tr><td><template><col><select><option>' * 5,
    DOCUMENT + b'<frameset><frame><noframes>x</noframes></frameset><!--c-->',
    bytes([CONTEXTS.index('tr')]) + b'<td>x<caption>y',
    bytes([CONTEXTS.index('select')]) + b'<optgroup><option>a<input>b',
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seen = set()
    for seed in [*OWN, *conformance_seeds()]:
        if seed in seen:
            continue
        seen.add(seed)
        with open(os.path.join(out, 'seed%d' % len(seen)), 'wb') as f:
            f.write(seed)


if __name__ == '__main__':
    main()
