#!/usr/bin/python3
"""Writes the style sheet the CSS parser benchmark reads, always the same bytes (fixed seed).

  sheet.css  about 3 MB of the style sheets an application ships: rules with compound
             selectors (classes, ids, attributes, pseudo-classes, combinators, lists),
             declarations with colours (hexadecimal, rgb(), hsl()), lengths and percentages,
             calc() with nested parentheses, var() with fall-backs, url() bare and quoted,
             strings, "!important" and custom properties; media blocks with range and
             min-/max- queries, some nested in supports blocks; font faces, key frames,
             imports, and comments between rules and inside declarations.

Prints the names of the files it wrote, one a line.

usage: make_bench_sheet.py FOLDER [MEGABYTES]
"""
import os
import random
import sys

SEED = 20261214

TAGS = ['div', 'span', 'a', 'p', 'ul', 'li', 'table', 'tr', 'td', 'th', 'img', 'button', 'input', 'h1', 'h2',
        'section', 'nav', 'header', 'footer', 'label', 'svg']
WORDS = ['device', 'list', 'row', 'cell', 'header', 'title', 'icon', 'vendor', 'address', 'status', 'online',
         'offline', 'selected', 'hover', 'panel', 'toolbar', 'menu', 'item', 'badge', 'grid', 'card', 'dark',
         'compact', 'wide', 'primary', 'muted', 'warning', 'error', 'note', 'mac', 'name']
PSEUDO = [':hover', ':focus', ':active', ':first-child', ':last-child', ':nth-child(2n+1)', ':not(.hidden)',
          '::before', '::after', ':focus-visible', ':checked', ':disabled', ':is(h1, h2)']
PROPERTIES = ['color', 'background-color', 'border-color', 'margin', 'padding', 'width', 'height', 'max-width',
              'min-height', 'font-size', 'line-height', 'font-family', 'font-weight', 'display', 'position',
              'top', 'left', 'z-index', 'opacity', 'border', 'border-radius', 'box-shadow', 'transform',
              'transition', 'background', 'background-image', 'content', 'text-align', 'white-space',
              'overflow', 'grid-template-columns', 'flex', 'gap', 'outline', 'cursor', 'text-decoration']
KEYWORDS = ['auto', 'none', 'block', 'inline-block', 'flex', 'grid', 'absolute', 'relative', 'hidden',
            'center', 'left', 'bold', 'normal', 'nowrap', 'pointer', 'inherit', 'transparent', 'solid',
            'underline', 'ellipsis']
UNITS = ['px', 'px', 'px', 'em', 'rem', '%', 'vh', 'vw', 'pt', 'ch', 'deg', 's', 'ms', 'fr']
FONTS = ['"DejaVu Sans"', "'Liberation Serif'", 'sans-serif', 'monospace', '"Noto Sans CJK JP"', 'system-ui']
COMMENTS = ['/* layout */', '/* colours of the dark scheme */', '/* TODO: remove once the grid lands */',
            '/** the device list **/', '/* ÿ café — naïve */', '/* { not a block } */']


def ident(rng):
    return '-'.join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))


def number(rng):
    roll = rng.random()
    if roll < 0.5:
        return str(rng.randint(0, 400))
    if roll < 0.8:
        return '%.2f' % rng.uniform(0, 100)
    if roll < 0.9:
        return '.%d' % rng.randint(1, 99)
    return '%de%d' % (rng.randint(1, 9), rng.randint(-3, 3))


def length(rng):
    if rng.random() < 0.1:
        return '0'
    return number(rng) + rng.choice(UNITS)


def colour(rng):
    roll = rng.random()
    if roll < 0.35:
        return '#%06x' % rng.randrange(1 << 24)
    if roll < 0.45:
        return '#%03x' % rng.randrange(1 << 12)
    if roll < 0.7:
        return 'rgb(%d, %d, %d)' % (rng.randrange(256), rng.randrange(256), rng.randrange(256))
    if roll < 0.8:
        return 'rgba(%d,%d,%d,%.2f)' % (rng.randrange(256), rng.randrange(256), rng.randrange(256), rng.random())
    if roll < 0.9:
        return 'hsl(%ddeg %d%% %d%%)' % (rng.randrange(360), rng.randrange(101), rng.randrange(101))
    return rng.choice(['red', 'white', 'black', 'currentColor', 'transparent', 'rebeccapurple'])


def calc(rng, depth=0):
    left = length(rng) if depth > 1 or rng.random() < 0.6 else '(%s)' % calc(rng, depth + 1)[5:-1]
    right = length(rng) if rng.random() < 0.7 else 'var(--%s, %s)' % (ident(rng), length(rng))
    op = rng.choice([' + ', ' - ', ' * ', ' / '])
    if op in (' * ', ' / '):
        right = str(rng.randint(1, 4))
    return 'calc(%s%s%s)' % (left, op, right)


def value(rng, prop):
    roll = rng.random()
    if 'color' in prop or prop == 'outline':
        return colour(rng) if roll < 0.85 else 'var(--%s)' % ident(rng)
    if prop == 'font-family':
        return ', '.join(rng.sample(FONTS, rng.randint(1, 3)))
    if prop == 'content':
        return rng.choice(['""', '"\\2192"', "'\\'quoted\\''", '"→ more"', 'attr(data-name)', 'counter(row)'])
    if prop in ('background', 'background-image'):
        url = rng.choice(['url(images/%s.png)' % ident(rng), 'url("icons/%s.svg")' % ident(rng),
                          "url('data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==')"])
        if prop == 'background' and roll < 0.5:
            return '%s %s no-repeat %s %s' % (colour(rng), url, length(rng), length(rng))
        if roll < 0.7:
            return url
        return 'linear-gradient(%ddeg, %s 0%%, %s 100%%)' % (rng.randrange(360), colour(rng), colour(rng))
    if prop == 'box-shadow':
        return '%s %s %s %s' % (length(rng), length(rng), length(rng), colour(rng))
    if prop == 'transform':
        return 'translate(%s, %s) rotate(%ddeg) scale(%.2f)' % (length(rng), length(rng), rng.randrange(360),
                                                                 rng.uniform(0.5, 2))
    if prop == 'transition':
        return '%s %dms ease-in-out, opacity .2s' % (rng.choice(PROPERTIES), rng.randrange(1000))
    if prop == 'border':
        return '%s solid %s' % (length(rng), colour(rng))
    if prop == 'grid-template-columns':
        return 'repeat(auto-fill, minmax(%s, 1fr))' % length(rng)
    if prop in ('opacity', 'z-index', 'flex', 'line-height', 'font-weight'):
        return number(rng)
    if roll < 0.2:
        return rng.choice(KEYWORDS)
    if roll < 0.35:
        return calc(rng)
    if roll < 0.45:
        return 'var(--%s, %s)' % (ident(rng), length(rng))
    if prop in ('margin', 'padding', 'gap', 'border-radius'):
        return ' '.join(length(rng) for _ in range(rng.randint(1, 4)))
    return length(rng)


def selector(rng):
    parts = []
    for _ in range(rng.randint(1, 4)):
        roll = rng.random()
        if roll < 0.3:
            part = rng.choice(TAGS)
        elif roll < 0.7:
            part = '.' + ident(rng)
        elif roll < 0.8:
            part = '#' + ident(rng)
        elif roll < 0.9:
            part = '%s[data-%s="%s"]' % (rng.choice(TAGS), rng.choice(WORDS), ident(rng))
        else:
            part = '[%s^=%s]' % (rng.choice(['href', 'class', 'lang']), rng.choice(WORDS))
        if rng.random() < 0.25:
            part += rng.choice(PSEUDO)
        parts.append(part)
        parts.append(rng.choice([' ', ' ', ' > ', ' + ', ' ~ ']))
    return ''.join(parts[:-1])


def declarations(rng, indent):
    out = []
    for _ in range(rng.randint(2, 9)):
        if rng.random() < 0.08:
            out.append('%s--%s: %s;' % (indent, ident(rng), rng.choice([colour(rng), length(rng), '{ 1px }'])))
            continue
        prop = rng.choice(PROPERTIES)
        text = value(rng, prop)
        if rng.random() < 0.05:
            text += ' !important'
        if rng.random() < 0.03:
            text += ' ' + rng.choice(COMMENTS)
        out.append('%s%s: %s;' % (indent, prop, text))
    if rng.random() < 0.3:
        out[-1] = out[-1][:-1]  # the last declaration without its ";"
    return '\n'.join(out)


def style_rule(rng, indent=''):
    selectors = ',\n'.join(indent + selector(rng) for _ in range(rng.randint(1, 3)))
    return '%s {\n%s\n%s}\n' % (selectors, declarations(rng, indent + '  '), indent)


def media_query(rng):
    roll = rng.random()
    if roll < 0.3:
        return '(max-width: %dpx)' % rng.choice([480, 600, 768, 1024])
    if roll < 0.5:
        return 'screen and (min-width: %dpx) and (max-width: %dpx)' % (rng.randint(300, 700), rng.randint(800, 1600))
    if roll < 0.65:
        return '(prefers-color-scheme: dark)'
    # No range forms ("width >= 600px"): the JavaScript peer rejects them, and its error
    # recovery costs more than the parse, which would flatter ours.
    if roll < 0.8:
        return '(min-width: %dpx) and (max-width: %dpx)' % (rng.randint(300, 700), rng.randint(800, 1600))
    if roll < 0.9:
        return 'print, (orientation: landscape) and (min-resolution: 2dppx)'
    return 'not all and (hover: none)'


def block(rng, depth):
    roll = rng.random()
    if depth < 3 and roll < 0.06:
        inner = ''.join(block(rng, depth + 1) for _ in range(rng.randint(2, 6)))
        return '@media %s {\n%s}\n' % (media_query(rng), inner)
    if depth < 3 and roll < 0.075:
        inner = ''.join(block(rng, depth + 1) for _ in range(rng.randint(1, 4)))
        return '@supports (display: grid) and (not (display: inline-grid)) {\n%s}\n' % inner
    if depth == 0 and roll < 0.08:
        steps = ''.join('  %d%% { opacity: %.2f; transform: translateY(%s) }\n' % (p, rng.random(), length(rng))
                        for p in (0, 50, 100))
        return '@keyframes %s {\n%s}\n' % (ident(rng), steps)
    if depth == 0 and roll < 0.085:
        return ('@font-face {\n  font-family: "%s";\n  src: url(fonts/%s.woff2) format("woff2"), '
                'local("%s");\n  font-weight: 400 700;\n}\n' % (ident(rng), ident(rng), ident(rng)))
    if roll < 0.12:
        return rng.choice(COMMENTS) + '\n'
    return style_rule(rng)


def sheet(rng, size):
    out = ['@charset "utf-8";\n', '@import url("base.css") screen;\n', '@import "print.css" print;\n',
           ':root {\n  --accent: #0a84ff;\n  --gap: calc(4px * 2);\n}\n']
    total = sum(len(part) for part in out)
    while total < size:
        part = block(rng, 0)
        out.append(part)
        total += len(part.encode('utf-8'))
    return ''.join(out)


def main():
    folder = sys.argv[1]
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)
    with open(os.path.join(folder, 'sheet.css'), 'w', encoding='utf-8') as f:
        f.write(sheet(rng, int(megabytes * 1000000)))
    print('sheet.css')


if __name__ == '__main__':
    main()
