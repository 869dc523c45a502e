"""Oracles for the CSS tokenizer and parser tests, run with /usr/bin/python3.

  suite FOLDER          flattens the css-parsing-tests cases to line records:
                          "@ FILE INDEX", "I HEX" (the input's UTF-8 bytes), "O JSON" (expected)
  diff SEED COUNT FILE  the differential against tinycss2: FILE (a style sheet) and then COUNT
                        generated inputs, each one record of four lines:
                          "@ MODE" (stylesheet or declarations), "I HEX",
                          "O JSON" (tinycss2's answer),
                          "A RULES<TAB>JSON" when the engine's stated differences change it
                          (RULES: their names joined by ","), else "A -"

Both sides are written in one canonical JSON form (json.dumps, compact, non-ASCII as it is),
the css-parsing-tests form with these conventions, which CssSuiteJson.h follows too:
- a number's value is the text "%.9g" of it as a single (negative zero as 0);
- end-of-input error markers ("eof-in-string", "eof-in-url") are dropped, and so are the
  "invalid" markers in lists of rules and declarations, which stand for items the engine
  drops without a trace;
- a declaration's name is ASCII lower-cased unless it begins with "--", and its value has
  its white space trimmed at both ends, as the engine hands declarations out;
- a list of declarations is written as its declarations and then its rules, each in order:
  the engine gives them as two lists;
- for a style sheet the differential writes [rules, [the declarations of each qualified
  rule's block], [the rules of each at-rule's block]], the way the engine reads a sheet.
"""

import json
import random
import re
import struct
import sys
import threading

EOF_ERRORS = ("eof-in-string", "eof-in-url")
MAX_DEPTH = 256  # the engine's nesting limit for blocks and functions


def single(value):
    """The "%.9g" text of a value stored as a single."""
    value = float(value)
    try:
        value = struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        value = float("inf") if value > 0 else float("-inf")
    return "%.9g" % (value + 0.0)


def ascii_lower(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def dumps(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


# ---------------------------------------------------------------------------------------
# The suite's expected answers, canonical.


def canon_value(node):
    """One component value of the suite; None when it is dropped."""
    if isinstance(node, str):
        return node
    kind = node[0]
    if kind == "error":
        return None if node[1] in EOF_ERRORS else node
    if kind in ("number", "percentage"):
        return [kind, node[1], single(node[2]), node[3]]
    if kind == "dimension":
        return [kind, node[1], single(node[2]), node[3], node[4]]
    if kind == "function":
        return [kind, node[1]] + canon_values(node[2:])
    if kind in ("()", "[]", "{}"):
        return [kind] + canon_values(node[1:])
    return node


def canon_values(nodes):
    return [v for v in (canon_value(n) for n in nodes) if v is not None]


def trimmed(values):
    start, end = 0, len(values)
    while start < end and values[start] == " ":
        start += 1
    while end > start and values[end - 1] == " ":
        end -= 1
    return values[start:end]


def declaration_name(name):
    return name if name.startswith("--") else ascii_lower(name)


def canon_item(node):
    """A rule, declaration or error of the suite, canonical."""
    kind = node[0]
    if kind == "declaration":
        return [kind, declaration_name(node[1]), trimmed(canon_values(node[2])), node[3]]
    if kind == "qualified rule":
        return [kind, canon_values(node[1]), canon_values(node[2])]
    if kind == "at-rule":
        return [kind, node[1], canon_values(node[2]), None if node[3] is None else canon_values(node[3])]
    return node


def canon_items(nodes, declarations_first):
    items = [canon_item(n) for n in nodes if n != ["error", "invalid"]]
    if declarations_first:
        items = [i for i in items if i[0] == "declaration"] + [i for i in items if i[0] != "declaration"]
    return items


def canon_expected(name, expected):
    if name == "component_value_list":
        return canon_values(expected)
    if name == "one_component_value":
        return canon_value(expected)
    if name == "declaration_list":
        return canon_items(expected, True)
    if name in ("rule_list", "stylesheet"):
        return canon_items(expected, False)
    if name in ("one_declaration", "one_rule"):
        return canon_item(expected)
    return expected  # a file without an entry point here


def suite(folder):
    import glob
    import os

    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        name = os.path.basename(path)[:-5]
        with open(path, encoding="utf-8") as f:
            cases = json.load(f)
        for index in range(0, len(cases), 2):
            source, expected = cases[index], cases[index + 1]
            print("@ %s %d" % (name, index // 2))
            if isinstance(source, str):
                print("I " + source.encode("utf-8", "surrogatepass").hex())
                print("O " + dumps(canon_expected(name, expected)))
            else:  # the byte-stream cases: an object with the bytes and the encodings
                print("I " + source["css_bytes"].encode("latin-1").hex())
                print("O " + dumps(expected))


# ---------------------------------------------------------------------------------------
# tinycss2's answers in the same form. Each conversion is done twice: as tinycss2 answers
# (plain) and with the engine's stated differences applied (adjusted), noting which of them
# changed something.


class Conversion:
    def __init__(self, adjusted):
        self.adjusted = adjusted
        self.rules = set()

    def note(self, rule):
        self.rules.add(rule)


WHITESPACE = " \t\n"
NON_PRINTABLE = set(chr(c) for c in list(range(0x01, 0x09)) + [0x0B] + list(range(0x0E, 0x20)) + [0x7F])


def engine_url(source):
    """How the engine reads the url at the start of the source ("url(" already known):
    (bad, length), or None when it is a function (a quoted address)."""
    i, n = source.index("(") + 1, len(source)
    while i < n and source[i] in WHITESPACE:
        i += 1
    if i < n and source[i] in "'\"":
        return None
    bad = False
    while i < n:
        c = source[i]
        i += 1
        if c == ")":
            return False, i
        if c in WHITESPACE:
            while i < n and source[i] in WHITESPACE:
                i += 1
            if i >= n:
                return False, i
            if source[i] == ")":
                return False, i + 1
            bad = True
            break
        if c in "'\"(" or c in NON_PRINTABLE or (c == "\\" and source[i:i + 1] == "\n"):
            bad = True
            break
        if c == "\\":
            i += escape_length(source, i)
    if not bad:
        return False, i
    # The remnants: up to ")" or the end, escapes read and dropped.
    while i < n:
        c = source[i]
        i += 1
        if c == ")":
            break
        if c == "\\" and source[i:i + 1] != "\n":
            i += escape_length(source, i)
    return True, i


def escape_length(source, i):
    """The length of an escape whose backslash lies before i."""
    if i >= len(source):
        return 0
    hex_digits = re.match(r"[0-9a-fA-F]{1,6}", source[i:])
    if hex_digits is None:
        return 1
    length = hex_digits.end()
    return length + (1 if source[i + length:i + length + 1] in list(WHITESPACE) else 0)


def preprocessed(text):
    return text.replace("\r\n", "\n").replace("\r", "\n").replace("\f", "\n").replace("\0", "\ufffd")


def engine_urls(text):
    """The text with every url that the engine reads as a bad url written "url(()", a bad
    url to any reader: tinycss2 reads escapes in urls otherwise (it keeps a backslash before
    a newline as text, and in the remnants of a bad url it takes an escaped backslash and a
    ")" for an escaped ")"), which the text then no longer holds."""
    import tinycss2
    import tinycss2.ast as A

    text = preprocessed(text)
    rewritten = set()
    while True:
        line_starts = [0] + [m.end() for m in re.finditer("\n", text)]
        pending = list(reversed(tinycss2.parse_component_value_list(text, skip_comments=True)))
        change = None
        while pending and change is None:
            node = pending.pop()
            children = getattr(node, "content", None) or getattr(node, "arguments", None)
            if isinstance(children, list):
                pending.extend(reversed(children))
            if not (type(node) is A.URLToken or (type(node) is A.ParseError and node.kind == "bad-url")):
                continue
            start = line_starts[node.source_line - 1] + node.source_column - 1
            read = engine_url(text[start:])
            if read is not None and read[0] and start not in rewritten:
                change = start, read[1]
        if change is None:
            return text
        start, length = change
        text = text[:start] + "url(()" + text[start + length:]
        rewritten = {p if p < start else p - length + 6 for p in rewritten} | {start}


def css_str_to_number(text):
    """The engine's number conversion: 18 significant digits, a scale within ±1000, ±1e30
    above a scale of 30, 0 below -60, computed in double."""
    i, n = 0, len(text)
    sign = 1.0
    if i < n and text[i] in "+-":
        sign = -1.0 if text[i] == "-" else 1.0
        i += 1
    mantissa = significant = scale = 0
    while i < n and text[i].isdigit():
        if significant < 18:
            mantissa = mantissa * 10 + int(text[i])
            significant += mantissa > 0
        elif scale < 1000:
            scale += 1
        i += 1
    if i < n and text[i] == ".":
        i += 1
        while i < n and text[i].isdigit():
            if significant < 18 and scale > -1000:
                mantissa = mantissa * 10 + int(text[i])
                significant += mantissa > 0
                scale -= 1
            i += 1
    if i < n and text[i] in "eE":
        i += 1
        exponent_sign = 1
        if i < n and text[i] in "+-":
            exponent_sign = -1 if text[i] == "-" else 1
            i += 1
        exponent = 0
        while i < n and text[i].isdigit():
            if exponent < 1000:
                exponent = exponent * 10 + int(text[i])
            i += 1
        scale += exponent_sign * exponent
    if mantissa == 0:
        return 0.0
    if scale > 30:
        return sign * 1e30
    if scale < -60:
        return 0.0
    return sign * min(float(mantissa) * 10.0 ** scale, 1e30)


def number_text(token, conv):
    plain = single(token.value)
    if conv.adjusted:
        ours = single(css_str_to_number(token.representation))
        if ours != plain:
            conv.note("number limits")
            return ours
    return plain


def convert_value(node, conv, depth):
    """One tinycss2 component value; None when dropped. depth: the nesting level of a block
    or function met here (1 for an item of a top-level list)."""
    import tinycss2.ast as A

    t = type(node)
    if t is A.WhitespaceToken:
        return " "
    if t is A.LiteralToken:
        return node.value
    if t is A.IdentToken:
        return ["ident", node.value]
    if t is A.AtKeywordToken:
        return ["at-keyword", node.value]
    if t is A.HashToken:
        return ["hash", node.value, "id" if node.is_identifier else "unrestricted"]
    if t is A.StringToken:
        return ["string", node.value]
    if t is A.URLToken:
        return ["url", node.value]
    if t is A.UnicodeRangeToken:
        return ["unicode-range", node.start, node.end]
    if t is A.NumberToken:
        return ["number", node.representation, number_text(node, conv), "integer" if node.is_integer else "number"]
    if t is A.PercentageToken:
        return ["percentage", node.representation, number_text(node, conv),
                "integer" if node.is_integer else "number"]
    if t is A.DimensionToken:
        return ["dimension", node.representation, number_text(node, conv),
                "integer" if node.is_integer else "number", node.unit]
    if t is A.ParseError:
        return None if node.kind in EOF_ERRORS else ["error", node.kind]
    if t is A.Comment:
        return None
    if t in (A.ParenthesesBlock, A.SquareBracketsBlock, A.CurlyBracketsBlock, A.FunctionBlock):
        head = {A.ParenthesesBlock: ["()"], A.SquareBracketsBlock: ["[]"], A.CurlyBracketsBlock: ["{}"]}.get(t)
        if head is None:
            head = ["function", node.name]
            children = node.arguments
        else:
            children = node.content
        if conv.adjusted and depth > MAX_DEPTH:
            # Too deep: the engine keeps the block or function, without its contents.
            conv.note("depth cut")
            return head
        return head + convert_values(children, conv, depth + 1)
    raise ValueError("unknown node %r" % (node,))


def convert_values(nodes, conv, depth=1):
    out = []
    for node in nodes:
        if conv.adjusted and getattr(node, "type", "") == "literal" and len(node.value) == 2:
            # "~=", "|=", "^=", "$=", "*=" and "||" are two delimiters for the engine.
            conv.note("match tokens")
            out.extend(node.value)
            continue
        value = convert_value(node, conv, depth)
        if value is not None:
            out.append(value)
    return out


def is_literal(node, value):
    return getattr(node, "type", "") == "literal" and node.value == value


def important_value(values, conv):
    """The engine's "!important": a "!" then the ident, with only white space between,
    at the end of a value of more than one item."""
    if not conv.adjusted or len(values) < 2:
        return values, False
    last = values[-1]
    if not (isinstance(last, list) and last[0] == "ident" and len(last[1]) == 9
            and ascii_lower(last[1]) == "important"):
        return values, False
    i = len(values) - 2
    while i >= 0 and values[i] == " ":
        i -= 1
    if i < 0 or values[i] != "!":
        return values, False
    conv.note("!important")
    return trimmed(values[:i]), True


def convert_declaration(node, conv):
    import tinycss2.ast as A

    if type(node) is not A.Declaration:
        return None
    values = trimmed(convert_values(node.value, conv))
    important = node.important
    if not important:
        values, important = important_value(values, conv)
    return ["declaration", declaration_name(node.name), values, important]


def convert_rule(node, conv, block_depth=1):
    """block_depth: the nesting level of the blocks and functions inside the rule's block;
    1 for a rule read from text, 2 for one read from the items of a block, whose own block
    was one of those items."""
    import tinycss2.ast as A

    if type(node) is A.QualifiedRule:
        return ["qualified rule", convert_values(node.prelude, conv), convert_values(node.content, conv, block_depth)]
    if type(node) is A.AtRule:
        content = None if node.content is None else convert_values(node.content, conv, block_depth)
        return ["at-rule", node.at_keyword, convert_values(node.prelude, conv), content]
    return None


def split_items(nodes):
    """The engine's walk over a list of declarations: (kind, nodes) per item, kind being
    "&" (a nested rule up to its block), "@", "ident" or "junk"."""
    import tinycss2.ast as A

    items, i, n = [], 0, len(nodes)
    while i < n:
        node = nodes[i]
        if type(node) in (A.WhitespaceToken, A.Comment) or is_literal(node, ";"):
            i += 1
            continue
        start = i
        if is_literal(node, "&") or type(node) is A.AtKeywordToken:
            while i < n and type(nodes[i]) is not A.CurlyBracketsBlock \
                    and not (type(node) is A.AtKeywordToken and is_literal(nodes[i], ";")):
                i += 1
            if is_literal(node, "&") and i == n:
                items.append(("&", None))  # a rule cut off by the end is dropped, with all it took
                break
            i += 1
            items.append(("&" if is_literal(node, "&") else "@", nodes[start:i]))
            continue
        while i < n and not is_literal(nodes[i], ";"):
            i += 1
        items.append(("ident" if type(node) is A.IdentToken else "junk", nodes[start:i]))
    return items


def declaration_list(nodes, conv):
    """[declarations..., rules...] of a list of declarations (text or component values)."""
    import tinycss2

    block_depth = 2
    if isinstance(nodes, str):
        nodes = tinycss2.parse_component_value_list(nodes, skip_comments=True)
        block_depth = 1
    declarations, rules = [], []
    if conv.adjusted and any(kind == "&" for kind, _ in split_items(nodes)):
        # Nested rules introduced by "&" end at their block; the rest is read as before.
        conv.note("& rules")
        for kind, part in split_items(nodes):
            if kind == "ident":
                declarations.append(convert_declaration(tinycss2.parse_one_declaration(part), conv))
            elif kind in ("&", "@") and part is not None:
                rules.append(convert_rule(tinycss2.parse_one_rule(part), conv, block_depth))
    else:
        for node in tinycss2.parse_declaration_list(nodes, skip_comments=True, skip_whitespace=True):
            declaration = convert_declaration(node, conv)
            if declaration is not None:
                declarations.append(declaration)
            else:
                rule = convert_rule(node, conv, block_depth)
                if rule is not None:
                    rules.append(rule)
    return [d for d in declarations if d is not None] + [r for r in rules if r is not None]


def stylesheet(text, conv):
    import tinycss2
    import tinycss2.ast as A

    nodes = tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True)
    rules = [r for r in (convert_rule(n, conv) for n in nodes) if r is not None]
    blocks = [declaration_list(n.content, conv) for n in nodes if type(n) is A.QualifiedRule]
    # The blocks of at-rules read as lists of rules, as "@media" blocks are.
    nested = []
    for node in nodes:
        if type(node) is A.AtRule and node.content is not None:
            inner = tinycss2.parse_rule_list(node.content, skip_comments=True, skip_whitespace=True)
            nested.append([r for r in (convert_rule(n, conv, 2) for n in inner) if r is not None])
    return [rules, blocks, nested]


def answer(mode, text):
    plain = Conversion(False)
    adjusted = Conversion(True)
    convert = stylesheet if mode == "stylesheet" else declaration_list
    plain_text = dumps(convert(text, plain))
    urls_read = engine_urls(text)
    adjusted_text = dumps(convert(urls_read, adjusted))
    if urls_read != preprocessed(text) and adjusted_text != dumps(convert(text, Conversion(True))):
        adjusted.note("url escapes")
    if adjusted_text == plain_text:
        return plain_text, None
    return plain_text, (",".join(sorted(adjusted.rules)), adjusted_text)


# ---------------------------------------------------------------------------------------
# The generator of style sheets and lists of declarations.


class Generator:
    WORDS = ["a", "div", "p", "color", "margin", "red", "Blue", "auto", "none", "x-y", "_q", "-webkit-box",
             "--Foo", "--x", "inherit", "important", "IMPORTANT", "média", "日本", "screen", "and", "url", "URL"]
    UNITS = ["px", "em", "%", "e", "E3", "vw", "\\70x", "x\\", "-x", "e-", "rem"]
    PROPERTIES = ["color", "margin", "Width", "--Custom", "--x", "font", "-webkit-x", "background", "a\\:b"]
    JUNK = "{}()[];:!@#'\"\\/*,&<>-+.%=~|^$?\n\t \r\f\x00éΩ😀\x7f"

    def __init__(self, seed):
        self.r = random.Random(seed)

    def pick(self, items):
        return items[self.r.randrange(len(items))]

    def chance(self, p):
        return self.r.random() < p

    def number(self):
        r = self.r
        form = r.randrange(12)
        if form == 0:
            return str(r.randrange(1000))
        if form == 1:
            return "%d.%d" % (r.randrange(100), r.randrange(1000))
        if form == 2:
            return "." + str(r.randrange(100))
        if form == 3:
            return self.pick(["+", "-"]) + str(r.randrange(100)) + self.pick(["", ".5", "e2", "E-2", "e+1"])
        if form == 4:
            return "1e" + str(self.pick([29, 30, 31, 38, 39, 60, 61, 400, 1200]))
        if form == 5:
            return self.pick(["", "-"]) + "1e-" + str(self.pick([40, 45, 59, 60, 61, 62, 999, 1500]))
        if form == 6:
            return "".join(str(r.randrange(10)) for _ in range(r.randrange(15, 30)))
        if form == 7:
            return "0." + "0" * r.randrange(0, 70) + str(r.randrange(1, 10**6))
        if form == 8:
            return str(r.randrange(1, 1000)) + "0" * r.randrange(25, 40)
        if form == 9:
            return "%d.%de%d" % (r.randrange(10), r.randrange(10**6), r.randrange(-70, 40))
        if form == 10:
            return self.pick(["0", "-0", "+0", "-0.0", "00012", "1.", "1.e2", "1e", "1e+", "+.5", "-.5e-1"])
        return str(r.randrange(10**6)) + "." + "".join(str(r.randrange(10)) for _ in range(r.randrange(1, 25)))

    def escape(self):
        return self.pick(["\\41 ", "\\0", "\\110000", "\\e9", "\\\\", "\\ ", "\\\"", "\\7b",
                          "\\000041", "\\0000041", "\\1F600", "\\g", "\\\n", "\\;"])

    def ident(self):
        word = self.pick(self.WORDS)
        if self.chance(0.15):
            i = self.r.randrange(len(word) + 1)
            word = word[:i] + self.escape() + word[i:]
        return word

    def string(self):
        quote = self.pick(["'", '"'])
        body = "".join(self.pick(["a", " ", "b", self.escape(), "\\\n", quote if self.chance(0.1) else "x",
                                  "é", "'" if quote == '"' else '"'])
                       for _ in range(self.r.randrange(6)))
        end = quote
        if self.chance(0.08):
            end = "\n"  # a bad string
        elif self.chance(0.05):
            end = ""
        return quote + body + end

    def url(self):
        name = self.pick(["url", "URL", "uRl"])
        inner = "".join(self.pick(["a", "b/c", ".png", "%20", self.escape(), "é", "?q=1"])
                        for _ in range(self.r.randrange(4)))
        form = self.r.randrange(7)
        if form == 0:
            return name + "(" + inner + ")"
        if form == 1:
            return name + "( " + inner + "  )"
        if form == 2:
            return name + "(" + self.pick([" ", "  ", "\n", ""]) + self.string() + " )"
        if form == 3:
            return name + "(" + inner + self.pick([" x", "'", "(", "\x01", "\\\n", "\"q\""]) + inner + ")"
        if form == 4:
            return name + "(" + inner  # unterminated
        if form == 5:
            return name + "(" + inner + " "
        return name + " (" + inner + ")"

    def comment(self):
        return self.pick(["/**/", "/* c */", "/* { ; } */", "/*/", "/***/"])

    def token(self, depth):
        r = self.r
        kind = r.randrange(20)
        if kind < 4:
            return self.ident()
        if kind < 7:
            n = self.number()
            return n + (self.pick(self.UNITS) if self.chance(0.5) else "")
        if kind == 7:
            return self.string()
        if kind == 8:
            return self.url()
        if kind == 9:
            return "#" + self.pick(["fff", "123", "a1", "-a", "-1", "--", "é", "\\31 a", ""])
        if kind == 10:
            return self.pick([",", "/", "*", ">", "+", "~", "|", "=", "!", "$", "^", ".", ":", "<!--", "-->",
                              "<", "@", "%", "&", "\\\n"])
        if kind == 11:
            return self.pick([" ", "  ", "\n", "\t", self.comment()])
        if kind == 12:
            return "@" + self.ident()
        if kind < 16 and depth < 6:
            opening = self.pick(["(", "[", "{", self.ident() + "("])
            closing = {"[": "]", "{": "}"}.get(opening, ")")
            inside = self.tokens(depth + 1, 4)
            return opening + inside + (closing if not self.chance(0.05) else "")
        return self.pick(["!important", "! important", "!IMPORTANT", "!/**/important", "!importantx", " x"])

    def tokens(self, depth, most):
        return " ".join(self.token(depth) for _ in range(self.r.randrange(most + 1)))

    def deep(self):
        """A value nested around the engine's limit."""
        levels = self.pick([250, 255, 256, 257, 258, 300])
        opening = self.pick(["(", "[", "f(", "{"])
        closing = {"[": "]", "{": "}"}.get(opening, ")")
        tail = closing * self.r.randrange(levels + 1) if self.chance(0.5) else closing * levels
        return opening * levels + self.tokens(6, 2) + tail

    def important(self):
        return self.pick(["", "", "", " !important", "!important", " ! important", " !IMPORTANT", "!/**/important",
                          " !important!", " !!important", " !importantx", " ! /**/ important ", " important",
                          "!\\69mportant", " !İmportant"])

    def declaration(self):
        name = self.pick(self.PROPERTIES) if self.chance(0.9) else self.pick(["", "1", "@x", ":", "&"])
        colon = self.pick([":", ": ", " : ", ":", "/**/:", ""]) if self.chance(0.97) else " "
        value = self.deep() if self.chance(0.01) else self.tokens(0, 5)
        return name + colon + value + self.important()

    def declarations(self, depth=0):
        parts = []
        for _ in range(self.r.randrange(6)):
            kind = self.r.randrange(12)
            if kind < 8:
                parts.append(self.declaration())
            elif kind == 8 and depth < 2:
                parts.append("& " + self.pick(["a", ".b", "> c", "", "d e"]) + " {" + self.declarations(depth + 1) + "}")
            elif kind == 9 and depth < 2:
                parts.append("@media " + self.tokens(1, 2) + " {" + self.declarations(depth + 1) + "}")
            elif kind == 10:
                parts.append(self.tokens(1, 3))  # junk
            else:
                parts.append("@" + self.ident() + " " + self.tokens(1, 2))
        joiner = self.pick([";", "; ", ";\n", " ; ", ";;"])
        return joiner.join(parts) + (";" if self.chance(0.5) else "")

    def selector(self):
        return self.pick(["a", "div > p", ".c", "#id", "a:hover", "[x=y]", "ul li", "*", "a, b", "p::before",
                          "&", ":is(a, b)", "<!--", "-->", ""]) + self.pick(["", " "])

    def rule(self, depth=0):
        kind = self.r.randrange(10)
        if kind < 5:
            return self.selector() + "{" + self.declarations() + "}"
        if kind == 5 and depth < 2:
            return "@media " + self.tokens(1, 3) + " {" + "".join(self.rule(depth + 1) for _ in range(3)) + "}"
        if kind == 6:
            return "@import " + self.pick([self.string(), self.url()]) + self.pick([";", " screen;", ""])
        if kind == 7:
            return "@font-face {" + self.declarations() + "}"
        if kind == 8:
            return self.pick(["<!--", "-->", self.comment(), " ", "\n"])
        return self.tokens(0, 4) + self.pick(["{" + self.tokens(1, 3) + "}", ";", ""])

    def break_text(self, text):
        """Broken input: cuts, insertions and deletions."""
        r = self.r
        for _ in range(r.randrange(1, 4)):
            i = r.randrange(len(text) + 1)
            action = r.randrange(3)
            if action == 0:
                text = text[:i]
            elif action == 1:
                text = text[:i] + self.pick(self.JUNK) + text[i:]
            else:
                text = text[:i] + text[i + 1:]
        return text

    def next(self):
        if self.chance(0.5):
            mode = "stylesheet"
            text = "".join(self.rule() for _ in range(self.r.randrange(1, 6)))
        else:
            mode = "declarations"
            text = self.declarations()
        if self.chance(0.25):
            text = self.break_text(text)
        if re.search(r"(^|[^\w\\-])[uU]\+[0-9a-fA-F?]", text):
            text = text.replace("+", " +")  # no unicode-range tokens: the engine has none
        return mode, text


def diff(seed, count, sheet_path):
    with open(sheet_path, encoding="utf-8", newline="") as f:
        inputs = [("stylesheet", f.read())]
    generator = Generator(seed)
    inputs += [generator.next() for _ in range(count)]
    out = []
    for mode, text in inputs:
        plain, adjusted = answer(mode, text)
        out.append("@ " + mode)
        out.append("I " + text.encode("utf-8").hex())
        out.append("O " + plain)
        out.append("A " + ("-" if adjusted is None else adjusted[0] + "\t" + adjusted[1]))
    sys.stdout.write("\n".join(out) + "\n")


def main():
    sys.setrecursionlimit(100000)
    if sys.argv[1] == "suite":
        suite(sys.argv[2])
    elif sys.argv[1] == "diff":
        diff(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    else:
        raise SystemExit("usage: css_oracle.py suite FOLDER | diff SEED COUNT FILE")


if __name__ == "__main__":
    # Deeply nested input recurses deeply in the conversion: a thread with a large stack.
    threading.stack_size(512 * 1024 * 1024)
    worker = threading.Thread(target=main)
    worker.start()
    worker.join()
