# The reference geometry of the path and transform differential test, from svgelements. Each
# line of standard input is a request, answered by one line of standard output:
#   T <transform text>  ->  a b c d e f
#   P <path data>       ->  segments separated by ";": "M x y", "L x y", "C x1 y1 x2 y2 x y",
#                           "Q x1 y1 x y", "Z x y" (the subpath start) and, for an arc,
#                           "A" followed by points sampled along it from start to end
# ERROR when svgelements raises. Numbers are written with repr, so nothing is rounded.
import sys

from svgelements import Arc, Close, CubicBezier, Line, Matrix, Move, Path, QuadraticBezier

ARC_SAMPLES = 24


def numbers(*points):
    return ' '.join(f'{p.x!r} {p.y!r}' for p in points)


def path_line(d):
    parts = []
    for segment in Path(d):
        if isinstance(segment, Move):
            parts.append('M ' + numbers(segment.end))
        elif isinstance(segment, Close):
            parts.append('Z ' + numbers(segment.end))
        elif isinstance(segment, Line):
            parts.append('L ' + numbers(segment.end))
        elif isinstance(segment, CubicBezier):
            parts.append('C ' + numbers(segment.control1, segment.control2, segment.end))
        elif isinstance(segment, QuadraticBezier):
            parts.append('Q ' + numbers(segment.control, segment.end))
        elif isinstance(segment, Arc):
            samples = [segment.point(i / ARC_SAMPLES) for i in range(ARC_SAMPLES + 1)]
            parts.append('A ' + numbers(*samples))
        else:
            raise ValueError(type(segment).__name__)
    return ';'.join(parts)


def transform_line(text):
    m = Matrix(text)
    return ' '.join(repr(float(v)) for v in (m.a, m.b, m.c, m.d, m.e, m.f))


for request in sys.stdin.read().split('\n'):
    if not request:
        continue
    kind, text = request[0], request[2:]
    try:
        print(path_line(text) if kind == 'P' else transform_line(text))
    except Exception:  # the oracle answers for every line, whatever svgelements thinks of it
        print('ERROR')
