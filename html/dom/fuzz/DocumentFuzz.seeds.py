# Writes the starting corpus of the document fuzz target: a set-up byte (the element whose
# children are replaced), a page, a NUL byte and a fragment; the pages include legacy
# attributes, head elements and details, generated content, and the public tree
# construction inputs when they are beside the source tree.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_support import conformance_folder, write_seeds  # noqa: E402

PAGES = [
    b"<!DOCTYPE html><title>t</title><p id=a>two words</p><ul><li>1<li>2</ul>",
    b"<table><tr><td>a<td>b</table><div><span>x</span></div><svg><title>s</title></svg>",
    b"<p><!-- c --><script>a b</script><style>p { color: red }</style><q>q</q>",
    b"<details><summary>s</summary>body</details><a name=n href=#n>n</a>",
    b"",
    # Legacy table, font, rule and list attributes; head elements; details.
    b"<table border=2 cellpadding=4 cellspacing=0 width=100% bgcolor=f0f0f0 align=center frame=hsides rules=ROWS>"
    b" <style>td{color:red}</style><input type=hidden><tbody><tr align=right valign=top bgcolor=#eee height=0>"
    b"<td width=0 background=a.png>a<th>b<td><table border=yes rules=all><tr><td>in</table></table>",
    b"<body bgcolor=123 text=#fff><font size=+2 color=abc face='Liberation Sans'>f</font><font size=-5>g</font>"
    b"<hr size=1 color=red noshade width=50%><hr size=5><ol type=a align=center><li>1</ol><ul type=SQUARE><li>2</ul>"
    b"<div align=right><p align=justify>x</div>",
    b"<head><title>T</title><base href=http://h/><link rel=StyleSheet href=a.css media=print>"
    b"<link rel='alternate stylesheet' href=b.css><style media=screen>p{color:blue}</style></head>"
    b"<body><a href=x>link</a><a>none</a><details open><summary>s</summary><p>p</details>"
    b"<details><summary>t</summary>hidden<summary>u</summary></details><script>if(a<b)x()</script>",
]
# Generated content: strings with escapes, counters, attr() and url() in ::before and ::after.
GENERATED_PAGES = [
    b"<style>ol { counter-reset: i } li { counter-increment: i } li::before { content: counter(i, upper-roman)"
    b" '. ' } li::after { content: counters(i, '.') }</style><ol><li>a<ol><li>b</ol><li>c</ol>",
    b"<style>p::before { content: '\\201C\\0 \\D800\\110000 x' attr(title) url('p.png') }"
    b" p::after { content: url() 'unterminated }</style><p title='t t'>x</p><q>y</q>",
    b"<details open><summary>s</summary>body</details><style>:root { --m: '*' } b::before { content: var(--m) }"
    b"</style><b>bold</b>",
]
FRAGMENTS = [b"", b"<b>new</b> text", b"<td>cell</td><tr><td>row", b"<p>a<p>b<!--c-->", b"</div><table>",
             b"<tr bgcolor=red><td align=center>c</td></tr>", b"<summary>s</summary>more", b"p { color: red }"]


def main():
    seeds = []
    for setup in (0, 3, 9, 200):
        for page in PAGES:
            for fragment in FRAGMENTS:
                seeds.append(bytes([setup]) + page + b"\0" + fragment)
    for page in GENERATED_PAGES:
        for fragment in FRAGMENTS[:2]:
            seeds.append(b"\x02" + page + b"\0" + fragment)
    folder = conformance_folder('tree-construction')
    if folder:
        for name in sorted(os.listdir(folder))[:12]:
            if not name.endswith('.dat'):
                continue
            with open(os.path.join(folder, name), 'rb') as f:
                chunks = f.read().split(b"#data\n")
            for chunk in chunks[1:40]:
                seeds.append(b"\x05" + chunk.split(b"\n#errors")[0] + b"\0<i>x</i>")
    write_seeds(sys.argv[1], seeds)


if __name__ == "__main__":
    main()
