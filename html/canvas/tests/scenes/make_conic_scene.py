#!/usr/bin/env python3
"""Writes gradient-conic.svg: the conic fills of CairoPathSceneTest as the 360 one-degree
wedges of solid colour they are made of, aliased, under each box's clip.

Run from this folder: python3 make_conic_scene.py > gradient-conic.svg
"""
import math
import struct


def single(v):
    """The value as a 32-bit float, as the canvas computes the colours."""
    return struct.unpack("f", struct.pack("f", v))[0]


def colour_at(points, t):
    """The wedge colour: the first pair of points around t, mixed and rounded half to even."""
    for (p0, c0), (p1, c1) in zip(points, points[1:]):
        if p0 <= t <= p1:
            if single(p1 - p0) <= single(0.0001):
                return c0
            f = single(single(t - p0) / single(p1 - p0))
            return tuple(round(single(a + single(single(b - a) * f))) for a, b in zip(c0, c1))
    return points[0][1] if t < points[0][0] else points[-1][1]


def wedges(box, centre, start_angle, points):
    x, y, w, h = box
    cx, cy = centre
    reach = max(1.0, 1.5 * max(abs(x + w - cx), abs(x - cx), abs(y + h - cy), abs(y - cy)))
    out = []
    for i in range(360):
        r, g, b, a = colour_at(points, single((i + 1) / 360))
        if a == 0:
            continue
        a1 = math.radians(start_angle - 90 + i)
        a2 = math.radians(start_angle - 90 + i + 1)
        opacity = "" if a == 255 else ' fill-opacity="%.6f"' % (a / 255)
        out.append('    <path d="M%g,%g L%.6f,%.6f L%.6f,%.6f Z" fill="#%02x%02x%02x"%s/>' % (
            cx, cy, cx + reach * math.cos(a1), cy + reach * math.sin(a1),
            cx + reach * math.cos(a2), cy + reach * math.sin(a2), r, g, b, opacity))
    return "\n".join(out)


RED = (255, 0, 0, 255)
BLUE = (0, 0, 255, 255)
GREEN = (0, 128, 0, 255)
CLEAR = (255, 255, 255, 0)

print('<svg xmlns="http://www.w3.org/2000/svg" width="144" height="48" viewBox="0 0 144 48">')
print('  <!-- written by make_conic_scene.py -->')
print('  <defs>')
print('    <clipPath id="plain"><rect x="4" y="4" width="40" height="40"/></clipPath>')
print('    <clipPath id="rounded"><rect x="52" y="4" width="40" height="40" rx="10" ry="10"/></clipPath>')
print('    <clipPath id="third"><rect x="100" y="4" width="40" height="40"/></clipPath>')
print('  </defs>')
# Red at 0 and blue at 1 from 0deg: red just right of straight up, blue just left of it.
print('  <g clip-path="url(#plain)" shape-rendering="crispEdges">')
print(wedges((4, 4, 40, 40), (24, 24), 0, [(0.0, RED), (1.0, BLUE)]))
print('  </g>')
# The first point at 0.2 and the last at 0.6, in a box with round corners.
print('  <g clip-path="url(#rounded)" shape-rendering="crispEdges">')
print(wedges((52, 4, 40, 40), (72, 24), 0, [(single(0.2), RED), (single(0.6), BLUE)]))
print('  </g>')
# Off-centre, turned by 45deg, fading to transparent, with a hard stop.
print('  <g clip-path="url(#third)" shape-rendering="crispEdges">')
print(wedges((100, 4, 40, 40), (110, 30), 45,
             [(0.0, GREEN), (single(0.5), CLEAR), (single(0.5), RED), (1.0, BLUE)]))
print('  </g>')
print('</svg>')
