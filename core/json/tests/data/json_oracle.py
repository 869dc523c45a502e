#!/usr/bin/env python3
"""The reference side of the JSON and UTF-8 tests: python3's json module and its strict
UTF-8 decoder, run once per test over a whole batch of cases.

Every parsed tree is printed in a canonical one-line form that the C++ tests also produce
for their own trees:
  null, true, false;  #<number text exactly as read>;
  "<string>" with printable ASCII other than quote and backslash as itself and every other
  UTF-16 code unit as \\u followed by four lower-case hex digits;
  [a,b,...];  {"name":value,...} in document order, duplicate names kept.

Modes:
  suite <folder>               the y_ and i_ files of the folder, one line per file:
                               <name> TAB ok TAB <canonical>  or  <name> TAB err TAB <reason>
  gen <count> <seed> <file>    random documents written by json.dumps, NUL-separated, into
                               <file>; prints the canonical tree of each, one per line
  read <file>                  NUL-separated UTF-8 documents; prints the canonical tree of
                               each, or "err <reason>"
  utf8 <file>                  byte strings (4-byte big-endian length, then the bytes); per
                               string "ok <hex of the UTF-16LE code units>" or "err <start>"
                               from bytes.decode('utf-8') in strict mode
  mutate <count> <seed> <file>  small documents written by json.dumps and then damaged by a
                               few random edits, NUL-separated, into <file>; prints what the
                               parser must make of each (see judge())
  utf16 <file>                 UTF-16LE unit strings framed the same way; per string
                               "ok <hex of the UTF-8 bytes>" or "err <0-based index of the
                               first unit of the unpaired surrogate>" from str.encode('utf-8')
"""
import json
import os
import random
import re
import struct
import sys

sys.setrecursionlimit(20000)


class Num(str):
    """A number kept as the text it was read from."""


class Obj(list):
    """An object as its list of (name, value) pairs, in order, duplicates kept."""


def _refuse_constant(name):
    raise ValueError('not JSON: ' + name)


def loads(text):
    return json.loads(text, object_pairs_hook=Obj, parse_int=Num, parse_float=Num,
                      parse_constant=_refuse_constant)


_PLAIN = re.compile(r'[^\x20\x21\x23-\x5b\x5d-\x7e]')


def _escape_units(match):
    units = match.group(0).encode('utf-16-le', 'surrogatepass')
    return ''.join('\\u%04x' % (units[i] | units[i + 1] << 8) for i in range(0, len(units), 2))


def quote(s):
    return '"' + _PLAIN.sub(_escape_units, s) + '"'


def canon(value):
    out = []
    # Iterative, so that deep documents cost no Python recursion.
    stack = [value]
    while stack:
        v = stack.pop()
        if isinstance(v, tuple):  # a piece of literal text queued between values
            out.append(v[0])
        elif v is None:
            out.append('null')
        elif v is True:
            out.append('true')
        elif v is False:
            out.append('false')
        elif isinstance(v, Num):
            out.append('#' + v)
        elif isinstance(v, str):
            out.append(quote(v))
        elif isinstance(v, Obj):
            out.append('{')
            stack.append(('}',))
            for i in range(len(v) - 1, -1, -1):
                stack.append(v[i][1])
                stack.append((quote(v[i][0]) + ':',))
                if i:
                    stack.append((',',))
        elif isinstance(v, list):
            out.append('[')
            stack.append((']',))
            for i in range(len(v) - 1, -1, -1):
                stack.append(v[i])
                if i:
                    stack.append((',',))
        else:
            raise TypeError(type(v))
    return ''.join(out)


def describe(data):
    """Canonical tree of one UTF-8 document, or 'err <reason>' on one line."""
    try:
        return 'ok\t' + canon(loads(data.decode('utf-8')))
    except (ValueError, RecursionError) as e:
        return 'err\t' + str(e).replace('\n', ' ').replace('\t', ' ')


MAX_DEPTH = 256
_LONE_SURROGATE = re.compile('[\ud800-\udfff]')


def _depth_and_lone_surrogates(value):
    """The deepest nesting of containers, and whether any name or string holds a surrogate
    half on its own (json.loads keeps those; valid pairs it joins into one character)."""
    deepest, lone = 0, False
    stack = [(value, 0)]
    while stack:
        v, depth = stack.pop()
        if isinstance(v, Obj):
            deepest = max(deepest, depth + 1)
            for name, member in v:
                lone = lone or bool(_LONE_SURROGATE.search(name))
                stack.append((member, depth + 1))
        elif isinstance(v, list):
            deepest = max(deepest, depth + 1)
            stack.extend((e, depth + 1) for e in v)
        elif isinstance(v, str) and not isinstance(v, Num):
            lone = lone or bool(_LONE_SURROGATE.search(v))
    return deepest, lone


def judge(data):
    """What the parser must make of UTF-8 bytes, python3's json standing in for the grammar,
    with the parser's own rules where python3 differs: one UTF-8 byte order mark and then one
    U+FEFF are skipped, strings with a surrogate half on its own are refused, and nesting
    deeper than MAX_DEPTH is refused. 'ok TAB <canonical>', 'err TAB utf8 <offset>' or
    'err TAB json <reason>'."""
    skipped = 3 if data.startswith(b'\xef\xbb\xbf') else 0
    try:
        text = data[skipped:].decode('utf-8')
    except UnicodeDecodeError as e:
        return 'err\tutf8 %d' % (e.start + skipped)
    if text.startswith('\ufeff'):
        text = text[1:]
    try:
        value = loads(text)
    except (ValueError, RecursionError) as e:
        return 'err\tjson ' + str(e).replace('\n', ' ').replace('\t', ' ')
    deepest, lone = _depth_and_lone_surrogates(value)
    if deepest > MAX_DEPTH:
        return 'err\tjson nesting deeper than %d' % MAX_DEPTH
    if lone:
        return 'err\tjson unpaired surrogate'
    return 'ok\t' + canon(value)


def mode_suite(folder):
    for name in sorted(os.listdir(folder)):
        if name.startswith(('y_', 'i_')) and name.endswith('.json'):
            with open(os.path.join(folder, name), 'rb') as f:
                print(name + '\t' + describe(f.read()))


# ---------------------------------------------------------------- random documents

class PairsDict(dict):
    """Lets json.dumps write an object with repeated names: the encoder takes the members
    from items(), and the dict itself only has to be non-empty when there are members."""

    def __init__(self, pairs):
        super().__init__(pairs)
        self._pairs = pairs

    def items(self):
        return list(self._pairs)


class Generator:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def char(self):
        r = self.r
        k = r.random()
        if k < 0.45:
            return chr(r.randint(0x20, 0x7e))
        if k < 0.55:
            return r.choice('"\\/\b\f\n\r\t')
        if k < 0.62:
            return chr(r.randint(0, 0x1f))
        if k < 0.72:
            return chr(r.choice([0x7f, 0x80, 0xa0, 0xe9, 0x7ff, 0x800]) if r.random() < 0.3
                       else r.randint(0x80, 0x7ff))
        if k < 0.85:
            c = r.choice([r.randint(0x800, 0xd7ff), r.randint(0xe000, 0xfffd),
                          0xfeff, 0xfffe, 0xffff, 0xd7ff, 0xe000])
            return chr(c)
        # supplementary planes: a surrogate pair in UTF-16
        return chr(r.choice([0x10000, 0x10ffff, 0x1f600, r.randint(0x10000, 0x10ffff)]))

    def string(self):
        n = self.r.choice([0, 1, 2, 5, 12, 40])
        return ''.join(self.char() for _ in range(n))

    def number(self):
        r = self.r
        k = r.randint(0, 7)
        if k == 0:
            return r.randint(-9, 9)
        if k == 1:
            return r.randint(-2 ** 63, 2 ** 64)
        if k == 2:
            return r.randint(-10 ** 40, 10 ** 40)
        if k == 3:
            return r.choice([0.0, -0.0, 0.5, -1.25, 1e-7, 1e21, 1.5e300, 5e-324])
        if k == 4:
            return r.uniform(-1e6, 1e6)
        if k == 5:
            return r.random() * 10 ** r.randint(-320, 300)
        if k == 6:
            return -r.random() * 10 ** r.randint(-30, 30)
        return 0

    def scalar(self):
        k = self.r.randint(0, 9)
        if k == 0:
            return None
        if k == 1:
            return self.r.random() < 0.5
        if k <= 4:
            return self.number()
        return self.string()

    def name(self):
        return self.r.choice(['a', 'b', 'id', '', 'a']) if self.r.random() < 0.4 else self.string()

    def value(self, depth, budget):
        r = self.r
        if depth <= 0 or r.random() < 0.35:
            return self.scalar()
        n = r.choice([0, 1, 2, 3, 5, 8])
        n = min(n, budget[0])
        budget[0] -= n
        if r.random() < 0.5:
            return [self.value(depth - 1, budget) for _ in range(n)]
        pairs = [(self.name(), self.value(depth - 1, budget)) for _ in range(n)]
        if pairs and r.random() < 0.2:
            pairs.append((pairs[0][0], self.scalar()))  # a repeated member name
        return PairsDict(pairs)

    def deep(self, depth):
        """A chain of exactly depth containers, arrays and objects mixed."""
        v = self.scalar()
        for _ in range(depth):
            if self.r.random() < 0.5:
                v = [v] if self.r.random() < 0.5 else [self.scalar(), v]
            else:
                v = PairsDict([(self.name(), v)])
        return v

    def document(self, i):
        r = self.r
        if i % 50 == 0:
            return self.deep(r.choice([100, 200, 255, 256]))
        return self.value(r.choice([1, 2, 4, 6, 10]), [r.randint(1, 60)])

    def dump(self, doc):
        r = self.r
        indent = r.choice([None, None, None, 0, 2, 4, '\t', ' '])
        separators = r.choice([None, (',', ':'), (', ', ': '), (' ,', ' : ')])
        text = json.dumps(doc, ensure_ascii=r.random() < 0.5, indent=indent,
                          separators=separators, allow_nan=False)
        # Escapes json.dumps never writes itself: '\/' and upper-case hex digits. The trees
        # are read back from the final text, so any change here stays consistent.
        if r.random() < 0.3:
            text = text.replace('/', '\\/')
        if r.random() < 0.3:
            text = re.sub(r'\\u[0-9a-f]{4}', lambda m: '\\u' + m.group(0)[2:].upper(), text)
        pad = r.choice(['', '', ' ', '\n', '\r\n', '\t \r'])
        return (pad + text + r.choice(['', '', ' ', '\n', '\r\n'])).encode('utf-8')


def mode_gen(count, seed, path):
    g = Generator(seed)
    docs = [g.dump(g.document(i)) for i in range(count)]
    with open(path, 'wb') as f:
        f.write(b'\0'.join(docs))
    for d in docs:
        print(describe(d))


_SNIPPETS = [b'[', b']', b'{', b'}', b',', b':', b'"', b'\\', b'-', b'+', b'0', b'1', b'.', b'e',
             b'E', b' ', b'\t', b'\r', b'\n', b'\x0b', b'\x0c', b'\x00', b'\x1f', b'\x7f', b'true',
             b'nul', b'null', b'NaN', b'Infinity', b'\\u', b'\\ud800', b'\\udc00', b'\\uD83D\\uDE00',
             b'\\/', b'\\x', b'\xc3', b'\xc3\xa9', b'\xed\xa0\x80', b'\xef\xbb\xbf', b'\xf0\x9f\x98\x80',
             b'\xa0', b'\xe2\x80\xa8', b"'", b'//', b'/*']


def mutate(data, r):
    for _ in range(r.randint(1, 3)):
        k = r.randint(0, 3)
        at = r.randint(0, len(data))
        if k == 0 and data:  # drop a few bytes
            at = min(at, len(data) - 1)
            data = data[:at] + data[at + r.randint(1, 2):]
        elif k == 1:
            data = data[:at] + r.choice(_SNIPPETS) + data[at:]
        elif k == 2 and data:  # replace one byte by a snippet
            at = min(at, len(data) - 1)
            data = data[:at] + r.choice(_SNIPPETS) + data[at + 1:]
        else:  # repeat a stretch
            n = r.randint(1, 4)
            data = data[:at] + data[at:at + n] + data[at:]
    return data


def mode_mutate(count, seed, path):
    g = Generator(seed)
    docs = []
    for i in range(count):
        if i % 100 == 0:
            doc = g.dump(g.deep(MAX_DEPTH - g.r.randint(0, 1)))
        else:
            doc = g.dump(g.value(g.r.choice([1, 2, 3]), [g.r.randint(1, 8)]))
        docs.append(mutate(doc, g.r) if g.r.random() < 0.9 else doc)
    # A zero byte is one of the edits: the frame is a 4-byte length, as for the byte strings.
    with open(path, 'wb') as f:
        f.write(b''.join(struct.pack('>I', len(d)) + d for d in docs))
    for d in docs:
        print(judge(d))


def mode_read(path):
    with open(path, 'rb') as f:
        data = f.read()
    for d in data.split(b'\0') if data else []:
        print(describe(d))


def mode_utf8(path):
    out = []
    for b in read_framed(path):
        try:
            out.append('ok ' + b.decode('utf-8').encode('utf-16-le').hex())
        except UnicodeDecodeError as e:
            out.append('err %d' % e.start)
    sys.stdout.write('\n'.join(out) + ('\n' if out else ''))


def read_framed(path):
    with open(path, 'rb') as f:
        data = f.read()
    pos = 0
    while pos < len(data):
        (n,) = struct.unpack_from('>I', data, pos)
        yield data[pos + 4:pos + 4 + n]
        pos += 4 + n


def mode_utf16(path):
    out = []
    for b in read_framed(path):
        # surrogatepass joins valid pairs into one character and keeps lone halves as they are
        s = b.decode('utf-16-le', 'surrogatepass')
        try:
            out.append('ok ' + s.encode('utf-8').hex())
        except UnicodeEncodeError as e:
            out.append('err %d' % (len(s[:e.start].encode('utf-16-le', 'surrogatepass')) // 2))
    sys.stdout.write('\n'.join(out) + ('\n' if out else ''))


def main(argv):
    if len(argv) == 3 and argv[1] == 'suite':
        mode_suite(argv[2])
    elif len(argv) == 5 and argv[1] == 'gen':
        mode_gen(int(argv[2]), int(argv[3]), argv[4])
    elif len(argv) == 5 and argv[1] == 'mutate':
        mode_mutate(int(argv[2]), int(argv[3]), argv[4])
    elif len(argv) == 3 and argv[1] == 'read':
        mode_read(argv[2])
    elif len(argv) == 3 and argv[1] == 'utf8':
        mode_utf8(argv[2])
    elif len(argv) == 3 and argv[1] == 'utf16':
        mode_utf16(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
