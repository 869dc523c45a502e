"""Oracles for the HTML tokenizer tests, run with /usr/bin/python3.

  suite FOLDER      flattens the html5lib tokenizer cases (*.test, JSON) to line records
  tokenize FILE     tokenizes each input (one hex line each) with html5lib's tokenizer, and
                    again with its known departures from the standard put right
  tokenize-foreign FILE  the same inside foreign content: CDATA sections allowed
  names             prints the names of the character references, with and without ';'
  unescape FILE     decodes each input (one hex line each) with html.unescape, twice:
                    as python does and with its dropping of control characters and
                    noncharacters turned off

Texts are written quoted: printable ASCII as it is, every other byte (and the quote and the
backslash) as \\xHH of its UTF-8 bytes; a lone surrogate is written with its three
surrogate-pass bytes. Tokens: C"text" characters (adjacent ones merged), #"data" comment,
S"name" "attr"="value"... [/] start tag, E"name" end tag,
D"name" "public" "system" [quirks] DOCTYPE. Errors are dropped.
"""

import glob
import html
import json
import os
import re
import sys

STATES = {
    "Data state": "data",
    "PLAINTEXT state": "plaintext",
    "RCDATA state": "rcdata",
    "RAWTEXT state": "rawtext",
    "Script data state": "scriptdata",
    "CDATA section state": "cdata",
}


def q(text):
    out = ['"']
    for b in text.encode("utf-8", "surrogatepass"):
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C):
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    out.append('"')
    return "".join(out)


def merged(tokens):
    """Serialised tokens, adjacent characters merged, errors dropped."""
    out = []
    pending = None
    for kind, *rest in tokens:
        if kind == "C":
            pending = (pending or "") + rest[0]
            continue
        if pending is not None:
            out.append("C" + q(pending))
            pending = None
        if kind == "#":
            out.append("#" + q(rest[0]))
        elif kind == "S":
            name, attrs, self_closing = rest
            text = "S" + q(name) + "".join(" " + q(n) + "=" + q(v) for n, v in attrs)
            out.append(text + (" /" if self_closing else ""))
        elif kind == "E":
            out.append("E" + q(rest[0]))
        elif kind == "D":
            name, public, system, quirks = rest
            text = "D" + q(name or "") + " " + q(public or "") + " " + q(system or "")
            out.append(text + (" quirks" if quirks else ""))
    if pending is not None:
        out.append("C" + q(pending))
    return out


def unescape_u(text):
    text = re.sub(r"\\u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)
    # Pairs written as two escapes become one code point.
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")


def has_lone_surrogate(text):
    return any(0xD800 <= ord(c) <= 0xDFFF for c in text)


def suite(folder):
    records = []
    for path in sorted(glob.glob(os.path.join(folder, "*.test"))):
        file_name = os.path.basename(path)
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        cases = data.get("tests", []) + data.get("xmlViolationTests", [])
        for index, case in enumerate(cases):
            double = case.get("doubleEscaped", False)
            fix = unescape_u if double else (lambda s: s)
            text = fix(case["input"])
            tokens = []
            for token in case["output"]:
                kind = token[0]
                if kind == "Character":
                    tokens.append(("C", fix(token[1])))
                elif kind == "Comment":
                    tokens.append(("#", fix(token[1])))
                elif kind == "StartTag":
                    attrs = [(fix(n), fix(v)) for n, v in token[2].items()]
                    tokens.append(("S", fix(token[1]), attrs, len(token) > 3 and token[3]))
                elif kind == "EndTag":
                    tokens.append(("E", fix(token[1])))
                elif kind == "DOCTYPE":
                    name, public, system, correct = token[1:5]
                    tokens.append(("D", fix(name or ""), fix(public or ""), fix(system or ""), not correct))
                else:
                    raise SystemExit("unknown token kind %r in %s" % (kind, file_name))
            expected = merged(tokens)
            surrogate = has_lone_surrogate(text) or any(has_lone_surrogate(t) for t in expected)
            for state in case.get("initialStates", ["Data state"]):
                records.append("@ %s %d %s%s" % (file_name, index, STATES[state], " surrogate" if surrogate else ""))
                records.append("L" + q(case.get("lastStartTag", "")))
                records.append("T" + q(case["description"]))
                records.append("I" + q(text))
                records.append("O" + "\t".join(expected))
    sys.stdout.write("\n".join(records) + "\n")


def read_inputs(path):
    with open(path) as f:
        return [bytes.fromhex(line.strip()) for line in f]


# The content models a tree builder switches to after these start tags.
SWITCH = {
    "title": "rcdataState", "textarea": "rcdataState",
    "style": "rawtextState", "xmp": "rawtextState", "iframe": "rawtextState",
    "noembed": "rawtextState", "noframes": "rawtextState",
    "script": "scriptDataState", "plaintext": "plaintextState",
}


class ForeignContent:
    """Stands in for html5lib's parser where its tokenizer asks whether the current node is
    foreign, which is what allows CDATA sections."""

    class _Node:
        namespace = "http://www.w3.org/2000/svg"

    class _Tree:
        defaultNamespace = "http://www.w3.org/1999/xhtml"

        def __init__(self):
            self.openElements = [ForeignContent._Node()]

    def __init__(self):
        self.tree = ForeignContent._Tree()


def html5lib_tokens(tokenizer_class, text, foreign=False):
    from html5lib.constants import tokenTypes

    names = {v: k for k, v in tokenTypes.items()}
    tokenizer = tokenizer_class(text, parser=ForeignContent() if foreign else None)
    tokens = []
    for token in tokenizer:
        kind = names[token["type"]]
        if kind in ("Characters", "SpaceCharacters"):
            tokens.append(("C", token["data"]))
        elif kind == "Comment":
            tokens.append(("#", token["data"]))
        elif kind in ("StartTag", "EmptyTag"):
            attrs = list(token["data"].items())
            tokens.append(("S", token["name"], attrs, token.get("selfClosing", False)))
            switch = None if foreign else SWITCH.get(token["name"])
            if switch:
                tokenizer.state = getattr(tokenizer, switch)
        elif kind == "EndTag":
            tokens.append(("E", token["name"]))
        elif kind == "Doctype":
            tokens.append(("D", token["name"], token["publicId"], token["systemId"], not token["correct"]))
    return "\t".join(merged(tokens))


def standard_tokenizer():
    """html5lib's tokenizer with its departures from the standard put right: a NUL in the
    comment start and comment start dash states is taken into the data and the comment
    state reads on (html5lib stays in the state, so a following '>' or '-' still counts
    as the comment's start); a NUL in a CDATA section stays U+0000 (html5lib gives U+FFFD)."""
    from html5lib._tokenizer import HTMLTokenizer
    from html5lib.constants import EOF, tokenTypes

    class Tokenizer(HTMLTokenizer):
        def cdataSectionState(self):
            data = []
            while True:
                data.append(self.stream.charsUntil("]"))
                data.append(self.stream.charsUntil(">"))
                char = self.stream.char()
                if char == EOF:
                    break
                if data[-1][-2:] == "]]":
                    data[-1] = data[-1][:-2]
                    break
                data.append(char)
            if "".join(data):
                self.tokenQueue.append({"type": tokenTypes["Characters"], "data": "".join(data)})
            self.state = self.dataState
            return True

        def commentStartState(self):
            return self._nul_then_comment("\uFFFD", HTMLTokenizer.commentStartState)

        def commentStartDashState(self):
            return self._nul_then_comment("-\uFFFD", HTMLTokenizer.commentStartDashState)

        def _nul_then_comment(self, text, otherwise):
            data = self.stream.char()
            if data == "\u0000":
                self.currentToken["data"] += text
                self.state = self.commentState
                return True
            self.stream.unget(data)
            return otherwise(self)

    return Tokenizer


def tokenize(path, foreign=False):
    """One line per input: html5lib's tokens; when the standard's rules differ, a record
    separator (0x1E) and the tokens with them put right."""
    from html5lib._tokenizer import HTMLTokenizer

    fixed = standard_tokenizer()
    for raw in read_inputs(path):
        text = raw.decode("utf-8", "replace")
        theirs = html5lib_tokens(HTMLTokenizer, text, foreign)
        standard = html5lib_tokens(fixed, text, foreign)
        print(theirs if standard == theirs else theirs + "\x1e" + standard)


def tokenize_foreign(path):
    """As tokenize, inside foreign content: CDATA sections allowed, no content states."""
    tokenize(path, foreign=True)


def unescape(path):
    dropped = html._invalid_codepoints
    for raw in read_inputs(path):
        text = raw.decode("utf-8")
        strict = html.unescape(text)
        html._invalid_codepoints = set()
        kept = html.unescape(text)
        html._invalid_codepoints = dropped
        print(q(strict) + "\t" + q(kept))


def names(_):
    from html.entities import html5

    print("\n".join(sorted(html5)))


if __name__ == "__main__":
    modes = {"suite": suite, "tokenize": tokenize, "tokenize-foreign": tokenize_foreign, "unescape": unescape,
             "names": names}
    modes[sys.argv[1]](
        sys.argv[2] if len(sys.argv) > 2 else "")
