#!/usr/bin/python3
"""Writes the pages the tokenizer benchmark reads, always the same bytes (fixed seed).

  devices.html   the device list: thousands of table rows whose cells and attributes (class,
                 data-*, title with references) look like the program's own report;
  articles.html  article-like text: headings, paragraphs with inline formatting and
                 references, lists, comments, misnested and unclosed markup, a few bad bytes;
  scripts.html   a page heavy with script and style blocks (with "<!--", "</" and tags in
                 script strings), a title, a textarea and a DOCTYPE with identifiers.

About 4.5 MB in all. Prints the names of the files it wrote, one a line.

usage: make_bench_pages.py FOLDER
"""
import os
import random
import sys

SEED = 20261214

VENDORS = ['Acme Networks', 'Brightlink', 'Cobalt & Sons', 'Deltacom', 'Eastgate <Labs>', 'Fernwood "Pro"',
           'Grünwald Technik', 'Hikari 電機', 'Ivory Systems', 'Jade Routers']
TYPES = ['Printer', 'Router', 'Access point', 'Phone', 'Laptop', 'Television', 'Camera', 'NAS', 'Thermostat',
         'Game console', 'Speaker']
WORDS = ('the network device list shows every host that answered a probe with its address vendor and name '
         'while the scanner keeps looking for new ones and the report writes them out as tables with '
         'links pictures and notes about each one of them café naïve résumé straße Ελληνικά русский 日本語 '
         '한국어 עברית').split()
ENTITIES = ['&amp;', '&lt;', '&gt;', '&quot;', '&#x2192;', '&#8212;', '&nbsp;', '&copy;', '&eacute;', '&hellip;',
            '&NotEqualTilde;', '&amp', '&not', '&#128;']
BAD_BYTES = [b'\xff', b'\xc3', b'\xed\xa0\x80', b'\xe2\x82', b'\xf4\x90\x80\x80', b'\x80\x80', b'\x00']


def sentence(rng, words):
    parts = []
    for _ in range(words):
        word = rng.choice(WORDS)
        roll = rng.random()
        if roll < 0.04:
            word = rng.choice(ENTITIES)
        elif roll < 0.07:
            word = '<em>%s</em>' % word
        elif roll < 0.09:
            word = '<strong>%s</strong>' % word
        elif roll < 0.105:
            word = '<a href="/dev/%d?tab=info&amp;sort=ip" class="dev">%s</a>' % (rng.randrange(10000), word)
        elif roll < 0.115:
            word = '<code>%s()</code>' % word
        parts.append(word)
    return ' '.join(parts)


def escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')


def devices_page(rng):
    out = ['<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Devices &amp; hosts</title>\n',
           '<style>\ntable.devices td { padding: 2px 4px; }\ntr.offline { color: #888; }\n</style>\n',
           '</head>\n<body>\n<h1>Network devices</h1>\n<table class="devices" id="list">\n<thead><tr>',
           ''.join('<th data-col="%d">%s</th>' % (i, h) for i, h in
                   enumerate(['Address', 'MAC', 'Vendor', 'Type', 'Name', 'Seen', 'Notes'])),
           '</tr></thead>\n<tbody>\n']
    for row in range(7000):
        ip = '10.%d.%d.%d' % (row >> 16 & 255, row >> 8 & 255, row & 255)
        mac = ':'.join('%02x' % rng.randrange(256) for _ in range(6))
        vendor = rng.choice(VENDORS)
        kind = rng.choice(TYPES)
        online = rng.random() < 0.8
        title = '%s &amp; %s &lt;%s&gt; &#x2192; %s' % (escape(vendor), kind, ip, rng.choice(['floor 2', 'lab', 'hall']))
        out.append('<tr class="dev %s" data-ip="%s" data-mac=%s data-row=\'%d\' title="%s">'
                   % ('online' if online else 'offline', ip, mac, row, title))
        out.append('<td class=ip><a href="http://%s/">%s</a></td>' % (ip, ip))
        out.append('<td class="mac"><code>%s</code></td>' % mac.upper())
        out.append('<td class="vendor">%s</td>' % escape(vendor))
        out.append('<td><img src="icons/%s.png" alt="%s" width=16 height=16> %s</td>'
                   % (kind.lower().replace(' ', '-'), kind, kind))
        out.append('<td>%s-%d</td>' % (rng.choice(WORDS), row))
        out.append('<td><time datetime="2026-12-%02dT%02d:%02d">%d min ago</time></td>'
                   % (1 + row % 28, row % 24, row % 60, row % 90))
        if rng.random() < 0.25:
            out.append('<td>%s</td>' % sentence(rng, rng.randrange(3, 12)))
        else:
            out.append('<td></td>')
        out.append('</tr>\n')
        if row % 500 == 499:
            out.append('<!-- rows %d to %d -->\n' % (row - 499, row))
    out.append('</tbody>\n</table>\n</body>\n</html>\n')
    return ''.join(out).encode('utf-8')


def articles_page(rng):
    out = [b'<!doctype html><html><head><meta charset=utf-8><title>Notes on home networks</title></head><body>\n']
    for article in range(60):
        piece = ['<article id="a%d" class="post">\n<h2>%s</h2>\n' % (article, sentence(rng, 6))]
        for paragraph in range(rng.randrange(8, 20)):
            roll = rng.random()
            text = sentence(rng, rng.randrange(30, 120))
            if roll < 0.1:
                piece.append('<ul>\n' + ''.join('<li>%s\n' % sentence(rng, 8) for _ in range(5)) + '</ul>\n')
            elif roll < 0.15:
                # Misnested and unclosed formatting, as hand-written pages have it.
                piece.append('<p><b>%s<i>%s</b> %s</i>\n<p>%s<table><tr><td>%s</table>\n'
                             % (text[:40], text[40:90], text[90:], sentence(rng, 10), sentence(rng, 5)))
            elif roll < 0.2:
                piece.append('<!-- %s -- %s --!>\n<p>%s</p>\n' % (sentence(rng, 6), sentence(rng, 4), text))
            elif roll < 0.23:
                piece.append('<pre>\n%s\n</pre>\n' % escape(sentence(rng, 30)))
            elif roll < 0.25:
                piece.append('<p class=note style="color: red">%s <br/> %s &unknown; &#x; &# 5 &amp;&amp;</p>\n'
                             % (text, sentence(rng, 6)))
            else:
                piece.append('<p>%s</p>\n' % text)
        piece.append('<footer>%s</footer></article>\n' % sentence(rng, 10))
        data = ''.join(piece).encode('utf-8')
        # A few bad bytes between words.
        positions = sorted(rng.randrange(len(data)) for _ in range(3))
        pieces, last = [], 0
        for at in positions:
            while at < len(data) and data[at] != 0x20:
                at += 1
            pieces.append(data[last:at])
            pieces.append(rng.choice(BAD_BYTES))
            last = at
        pieces.append(data[last:])
        out.append(b''.join(pieces))
    out.append(b'</body></html>\n')
    return b''.join(out)


def script_block(rng):
    lines = ['<script type="text/javascript">']
    for i in range(rng.randrange(40, 120)):
        roll = rng.random()
        if roll < 0.05:
            lines.append('  document.write("<div class=\\"x\\">" + n%d + "<\\/div>");' % i)
        elif roll < 0.08:
            lines.append('  var s%d = "<!-- not a comment -->" + "</scr" + "ipt>";' % i)
        elif roll < 0.1:
            lines.append('  if (a%d < b && c > d) { x -= 1; }' % i)
        else:
            lines.append('  function f%d(a, b) { return a.map(function (x) { return x * %d + b; }); }' % (i, i))
    lines.append('</script>')
    return '\n'.join(lines) + '\n'


def style_block(rng):
    rules = []
    for i in range(rng.randrange(30, 80)):
        rules.append('.c%d > a:hover, #id%d[data-x="<y>"] { margin: %dpx %dem; color: #%06x; }'
                     % (i, i, rng.randrange(20), rng.randrange(5), rng.randrange(1 << 24)))
    return '<style media="screen">\n' + '\n'.join(rules) + '\n</style>\n'


def scripts_page(rng):
    out = ['<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
           '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n',
           '<html><head><title>Router &lt;admin&gt; </title></ignored> page</title>\n']
    for _ in range(40):
        out.append(style_block(rng))
        out.append(script_block(rng))
    out.append('</head><body onload="init()">\n')
    for block in range(150):
        out.append('<div class="panel" id="p%d"><label for="f%d">%s</label>' % (block, block, sentence(rng, 4)))
        out.append('<textarea id="f%d" rows=4><b>%s</b> &amp; </textarea></div>\n' % (block, sentence(rng, 20)))
        out.append(script_block(rng))
        if block % 10 == 0:
            out.append('<script><!-- if (a) { document.write("<script>x<\\/script>"); } --></script>\n')
    out.append('</body></html>\n')
    return ''.join(out).encode('utf-8')


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)
    for name, build in (('devices.html', devices_page), ('articles.html', articles_page),
                        ('scripts.html', scripts_page)):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(build(rng))
        print(name)


if __name__ == '__main__':
    main()
