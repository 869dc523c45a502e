#!/usr/bin/python3
"""String token values from tinycss2 for the quoted-string differential test.

Reads one text per line of standard input, written as hexadecimal UTF-8 bytes; each text
starts with its opening quote. Writes one line per text:
  "ok x<hex>"              the value of the first token, a string, as hexadecimal UTF-8;
  "surrogate x<hex> x<hex>" the value holds lone surrogates (written with surrogatepass),
                            then the same value with each surrogate as U+FFFD;
  "none"                   the first token is not a string.
"""

import sys

import tinycss2


def is_surrogate(character):
    return 0xD800 <= ord(character) <= 0xDFFF


def main():
    out = []
    for line in sys.stdin:
        line = line.strip()
        text = bytes.fromhex(line).decode("utf-8")
        tokens = tinycss2.parse_component_value_list(text)
        if not tokens or tokens[0].type != "string":
            out.append("none")
            continue
        value = tokens[0].value
        raw = "x" + value.encode("utf-8", "surrogatepass").hex()
        if any(is_surrogate(c) for c in value):
            listed = "".join("\ufffd" if is_surrogate(c) else c for c in value)
            out.append("surrogate " + raw + " x" + listed.encode("utf-8").hex())
        else:
            out.append("ok " + raw)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
