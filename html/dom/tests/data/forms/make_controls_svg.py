#!/usr/bin/env python3
"""Writes controls.svg: the shapes that controls.html's form controls paint, drawn with
plain SVG primitives from their stated geometry (a 24-unit design square scaled by the
width, capsule bars, the slider's thumb, the text fields' frames), on the page's white background."""

import sys

ACCENT = "#0070c9"
out = []


def num(v):
    return f"{v:.4f}".rstrip("0").rstrip(".")


def rect(x, y, w, h, r, fill):
    out.append(f'<rect x="{num(x)}" y="{num(y)}" width="{num(w)}" height="{num(h)}" rx="{num(r)}" ry="{num(r)}" fill="{fill}"/>')


def circle(cx, cy, r, fill):
    out.append(f'<circle cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}" fill="{fill}"/>')


def grey(v):
    return f"rgb({v},{v},{v})"


def palette(checked, disabled):
    if checked:
        return (grey(140), grey(120)) if disabled else (ACCENT, "rgb(0,97,169)")
    return (grey(160), grey(140)) if disabled else (grey(192), grey(160))


def checkbox(x, y, w, h, checked, disabled):
    s = w / 24
    fill, ring = palette(checked, disabled)
    for inset, colour in ((2.5, ring), (3.5, fill)):
        iw, ih = w - 2 * inset * s, h - 2 * inset * s
        rect(x + inset * s, y + inset * s, iw, ih, min(4 * s, iw / 2, ih / 2), colour)
    if checked:
        pts = [(x + 7 * s, y + 12 * s), (x + 10 * s, y + 15 * s), (x + 17 * s, y + 8 * s)]
        d = " ".join(f"{num(px)},{num(py)}" for px, py in pts)
        out.append(f'<polyline points="{d}" fill="none" stroke="white" stroke-width="{num(2 * s)}" '
                   'stroke-linecap="round" stroke-linejoin="round"/>')


def radio(x, y, w, h, checked, disabled):
    s = w / 24
    fill, ring = palette(checked, disabled)
    cx, cy = x + w / 2, y + h / 2
    circle(cx, cy, 9.5 * s, ring)
    circle(cx, cy, 8.5 * s, fill)
    if checked:
        circle(cx, cy, 4 * s, "white")


def track(x, y, w, h):
    rect(x, y, w, h, h / 2, grey(230))


def bar(x, y, w, h, share, colour):
    track(x, y, w, h)
    if share > 0:
        rect(x, y, min(max(w * min(share, 1), h), w), h, h / 2, colour)


def stripes(x, y, w, h, n):
    track(x, y, w, h)
    out.append(f'<clipPath id="capsule{n}"><rect x="{num(x)}" y="{num(y)}" width="{num(w)}" height="{num(h)}" '
               f'rx="{num(h / 2)}" ry="{num(h / 2)}"/></clipPath>')
    out.append(f'<g clip-path="url(#capsule{n})">')
    s = 0.6 * h
    i = 0
    while x - h + i * 2 * s < x + w + h:
        x0 = x - h + i * 2 * s
        out.append(f'<polygon points="{num(x0)},{num(y + h)} {num(x0 + h)},{num(y)} {num(x0 + h + s)},{num(y)} '
                   f'{num(x0 + s)},{num(y + h)}" fill="{ACCENT}"/>')
        i += 1
    out.append("</g>")


def slider(x, y, w, h, value, disabled):
    colours = (grey(220), grey(190), grey(190), grey(235)) if disabled else (grey(200), ACCENT, grey(150), "white")
    th = max(h * 0.25, 2)
    r = h / 2
    cy = y + r
    ty = cy - th / 2
    tx = x + r + value / 100 * max(w - 2 * r, 0)
    rect(x, ty, w, th, th / 2, colours[0])
    rect(x, ty, tx - x, th, th / 2, colours[1])
    circle(tx, cy, r, colours[2])
    circle(tx, cy, r - 1, colours[3])


def button(x, y, w, h, r, line, fill):
    rect(x, y, w, h, r, line)
    rect(x + 1, y + 1, w - 2, h - 2, r, fill)


def field(x, y, w, h, disabled=False):
    # The frame: a 1 px line round the padding box and the field's fill inside it.
    rect(x, y, w, h, 3, grey(204 if disabled else 153))
    rect(x + 1, y + 1, w - 2, h - 2, 3, grey(245 if disabled else 255))


for i, (checked, disabled) in enumerate(((False, False), (True, False), (False, True), (True, True))):
    checkbox(8 + 24 * i, 8, 16, 16, checked, disabled)
    radio(8 + 24 * i, 36, 16, 16, checked, disabled)
checkbox(112, 4, 48, 24, True, False)
radio(112, 32, 24, 24, True, False)
bar(8, 64, 160, 16, 0.25, ACCENT)
stripes(8, 88, 120, 16, 1)
bar(8, 112, 160, 16, 0.5, "rgb(250,196,55)")
bar(8, 136, 80, 8, 0.1, "rgb(217,83,79)")
slider(8, 160, 116, 16, 30, False)
slider(132, 160, 100, 16, 70, True)
button(176, 8, 56, 24, 2, grey(185), grey(239))
button(176, 40, 56, 24, 2, grey(206), grey(239))
button(176, 72, 56, 24, 6, grey(185), grey(239))
field(8, 188, 72, 20)  # text
field(88, 188, 72, 20)  # password with a value
field(168, 188, 64, 20)  # empty, showing its placeholder
field(8, 216, 72, 28)  # text area
field(88, 216, 72, 20, disabled=True)
field(168, 216, 64, 20)  # read-only

sys.stdout.write('<svg xmlns="http://www.w3.org/2000/svg" width="240" height="252" viewBox="0 0 240 252">\n'
                 '<rect width="240" height="252" fill="white"/>\n' + "\n".join(out) + "\n</svg>\n")
