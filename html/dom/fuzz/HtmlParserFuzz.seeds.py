# Writes the starting corpus of the HTML tree builder fuzz target: the inputs of the public
# tree construction cases (html5lib-tests, when they are beside the source tree), each
# behind the set-up byte of a document or of a fragment in its context, and a few inputs of
# its own with misnested formatting, tables, foreign content, templates, the nesting limit
# and the formatting list's limits.
import os
import sys

from seed_support import conformance_folder, write_seeds

# As kContexts in HtmlParserFuzz.cpp.
CONTEXTS = ['body', 'div', 'td', 'th', 'tr', 'tbody', 'table', 'caption', 'colgroup', 'select',
            'template', 'html', 'head', 'title', 'textarea', 'style', 'script', 'plaintext', 'xmp',
            'p', 'li', 'frameset', 'noscript', 'iframe', 'a', 'button', 'option', 'svg', 'math',
            'TD', 'Select', 'pre']
FRAGMENT = 0x80


def read_cases(path):
    """(input, context or None) of each case of one .dat file."""
    with open(path, 'rb') as f:
        lines = f.read().split(b'\n')
    cases = []
    i = 0
    while i < len(lines):
        if lines[i] != b'#data' or (i > 0 and lines[i - 1] != b''):
            i += 1
            continue
        i += 1
        data = []
        while i < len(lines) and lines[i] != b'#errors':
            data.append(lines[i])
            i += 1
        context = None
        while i < len(lines) and not (lines[i] == b'#data' and lines[i - 1] == b''):
            if lines[i] == b'#document-fragment' and i + 1 < len(lines):
                context = lines[i + 1].decode('utf-8', 'replace')
            i += 1
        cases.append((b'\n'.join(data), context))
    return cases


def own_inputs():
    yield b'<div>' * 600 + b'x' + b'</div>' * 600, None
    yield b'<b>' * 40 + b'<p>x' + b'</b>' * 40, None
    yield b'<b><p>x</b>y</p>' * 20, None
    yield b''.join(b'<b id=%d>' % i for i in range(30)) + b'x' + b'</b>' * 30, None
    yield b'<table>' + b'<tr><td><table>' * 200 + b'x', None
    yield b'<table><a>1<p>2</a>3</p><tr><td><b><i>x</table>y', None
    yield b'<svg>' + b'<g>' * 520 + b'<foreignObject><p>x<math><mi><b>', None
    yield b'<svg viewbox=1><foreignObject><p>a</svg><math><mi><b>c<annotation-xml encoding=text/html><div>', None
    yield b'<a><p><a><p>' * 100, None
    yield b'<template><tr><td><template><col><select><option>' * 5, None
    yield b'<select><option><optgroup><table><td><select><input>', 'td'
    yield b'<optgroup><option>a<input>b', 'select'
    yield b'<td>x<caption>y', 'tr'
    yield b'<template>' * 50 + b'<td><tr><col>', 'template'
    yield b'<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN"><frameset><frame>', None
    yield b'<frameset><frame><noframes>x</noframes></frameset><!--c-->', None
    yield b'\xff\xfe<p>\x00\xc3(\xed\xa0\x80</p>', None


def seeds():
    inputs = list(own_inputs())
    folder = conformance_folder('tree-construction')
    if folder:
        for name in sorted(os.listdir(folder)):
            if name.endswith('.dat'):
                inputs.extend(read_cases(os.path.join(folder, name)))
    for text, context in inputs:
        if context is None:
            yield bytes([0]) + text
        elif context in CONTEXTS:
            yield bytes([FRAGMENT | CONTEXTS.index(context)]) + text
        # SVG and MathML contexts are not parsed here


def main():
    write_seeds(sys.argv[1], seeds())


if __name__ == '__main__':
    main()
