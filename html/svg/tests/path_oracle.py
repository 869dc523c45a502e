# The reference geometry of the path, transform and shape differential tests, from svgelements.
# Each line of standard input is a request, answered by one line of standard output:
#   T <transform text>  ->  a b c d e f
#   P <path data>       ->  segments separated by ";": "M x y", "L x y", "C x1 y1 x2 y2 x y",
#                           "Q x1 y1 x y", "Z x y" (the subpath start) and, for an arc,
#                           "A" followed by points sampled along it from start to end
#   S <svg document>    ->  the segments of the document's one basic shape as for P, in the
#                           document's coordinates: the shape's transform is applied to the
#                           points here (svgelements' own transformed arcs go astray under a
#                           skew); an empty line when svgelements keeps no shape
# ERROR when svgelements raises. Numbers are written with repr, so nothing is rounded.
import io
import sys

from svgelements import SVG, Arc, Close, CubicBezier, Line, Matrix, Move, Path, QuadraticBezier, Shape

ARC_SAMPLES = 24


def segments_line(segments, matrix=None):
    def numbers(*points):
        coordinates = [(float(p[0]), float(p[1])) for p in points]
        if matrix is not None:
            m = matrix
            coordinates = [(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f) for x, y in coordinates]
        return ' '.join(f'{x!r} {y!r}' for x, y in coordinates)

    parts = []
    for segment in segments:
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
            # npoint is point() for many positions at once.
            parts.append('A ' + numbers(*segment.npoint([i / ARC_SAMPLES for i in range(ARC_SAMPLES + 1)])))
        else:
            raise ValueError(type(segment).__name__)
    return ';'.join(parts)


def path_line(d):
    return segments_line(Path(d))


def shape_line(document):
    shapes = [e for e in SVG.parse(io.StringIO(document)).elements() if isinstance(e, Shape)]
    if len(shapes) > 1:
        raise ValueError('more than one shape')
    return segments_line(shapes[0].segments(transformed=False), shapes[0].transform) if shapes else ''


def transform_line(text):
    m = Matrix(text)
    return ' '.join(repr(float(v)) for v in (m.a, m.b, m.c, m.d, m.e, m.f))


ANSWERS = {'P': path_line, 'T': transform_line, 'S': shape_line}

for request in sys.stdin.read().split('\n'):
    if not request:
        continue
    kind, text = request[0], request[2:]
    try:
        print(ANSWERS[kind](text))
    except Exception:  # the oracle answers for every line, whatever svgelements thinks of it
        print('ERROR')
