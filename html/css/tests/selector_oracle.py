# Specificity oracle: reads selector texts, one per line, and writes for each its
# specificity as "b c d" from python's cssselect2 (one line per selector of the list, joined
# by ";"), or "invalid" when cssselect2 rejects the text.
import sys

import cssselect2


def main():
    for line in sys.stdin.read().split("\n"):
        if not line:
            continue
        try:
            selectors = cssselect2.compile_selector_list(line)
            print(";".join("%d %d %d" % s.specificity for s in selectors))
        except cssselect2.SelectorError:
            print("invalid")


if __name__ == "__main__":
    main()
