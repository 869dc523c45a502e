# Style sheet structure oracle: reads a style sheet from standard input and writes, with
# python's tinycss2, the selectors of its style rules in source order, one per line, each
# followed by " @" and the numbers of the enclosing media rules (numbered from 0 in the
# order their preludes appear). Style rules sit at the top level or inside "media" and
# "layer" blocks; every other at-rule is skipped with its block. A rule whose selector list
# cssselect2 rejects gives no line; CDO and CDC are skipped at the top level only.
import sys

import cssselect2
import tinycss2


def walk(rules, media, counter, out):
    for rule in rules:
        if rule.type == "qualified-rule":
            prelude = tinycss2.serialize(rule.prelude)
            try:
                cssselect2.compile_selector_list(rule.prelude)
            except cssselect2.SelectorError:
                continue
            for selector in prelude.split(","):
                out.append(selector.strip() + " @" + ",".join(str(m) for m in media))
        elif rule.type == "at-rule" and rule.content is not None:
            name = rule.lower_at_keyword
            if name == "media":
                number = counter[0]
                counter[0] += 1
                walk(tinycss2.parse_rule_list(rule.content), media + [number], counter, out)
            elif name == "layer":
                walk(tinycss2.parse_rule_list(rule.content), media, counter, out)


def main():
    text = sys.stdin.read()
    out = []
    walk(tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True), [], [0], out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
