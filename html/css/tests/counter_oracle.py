#!/usr/bin/env python3
"""Reference list counter texts for the list counter tests.

  counter_oracle.py roman    one line per value 1..3999: the value and its upper-case roman numeral
  counter_oracle.py alpha    one line per value 1..18278: the value and its upper-case column letters
"""
import sys


def main():
    mode = sys.argv[1]
    out = []
    if mode == "roman":
        import roman
        for n in range(1, 4000):
            out.append(f"{n} {roman.toRoman(n)}")
    elif mode == "alpha":
        from openpyxl.utils import get_column_letter
        for n in range(1, 18279):
            out.append(f"{n} {get_column_letter(n)}")
    else:
        sys.exit("unknown mode")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
