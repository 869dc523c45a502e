# Selector matching oracle: reads blocks of a document line ("#doc " and the HTML text)
# followed by selector lines, parses each document with beautifulsoup over html5lib's tree
# builder and writes, for each selector, the elements soupsieve's select() yields in
# document order: each element's id, or its tag name when it has none, joined by spaces.
# A selector soupsieve rejects gives the line "!invalid".
#
# Debian's soupsieve miscounts the nth positions of a parent's last child for some forms
# (an only child is not :nth-child(odd), the second of two not :nth-child(n+2)); a comment
# after the last child of every element avoids that, and comments change nothing else that
# selectors see.
import sys

import bs4
import soupsieve


def name_of(element):
    return element.get("id") or element.name


def main():
    soup = None
    compiled = {}
    out = []
    for line in sys.stdin.read().split("\n"):
        if line.startswith("#doc "):
            soup = bs4.BeautifulSoup(line[5:], "html5lib")
            for tag in list(soup.find_all(True)):
                tag.append(bs4.Comment(""))
            continue
        if not line:
            continue
        if line not in compiled:
            try:
                compiled[line] = soupsieve.compile(line)
            except (soupsieve.SelectorSyntaxError, ValueError, TypeError):
                compiled[line] = None
        pattern = compiled[line]
        if pattern is None:
            out.append("!invalid")
            continue
        out.append(" ".join(name_of(e) for e in pattern.select(soup)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
