# Parses texts with html5lib (scripting off) and writes each tree in the conformance
# files' "| <tag>" form, for the tree builder's differential test.
#   tree_oracle.py trees FILE   FILE holds one case a line: the context tag name ("-" for
#                               a whole document), a space and the text in hex; each
#                               output line is the tree's form in hex.
#   tree_oracle.py svgattrs     the SVG attribute adjustments, "lower mixed" a line.
import sys
import warnings

import html5lib
from html5lib import constants

warnings.filterwarnings('ignore')

NAMESPACE_PREFIX = {
    constants.namespaces['svg']: 'svg ',
    constants.namespaces['mathml']: 'math ',
}


def attribute_name(attr):
    if attr.namespaceURI and attr.prefix:
        return attr.prefix + ' ' + attr.localName
    return attr.name


def write(node, depth, out):
    indent = '| ' + '  ' * depth
    t = node.nodeType
    if t == node.DOCUMENT_TYPE_NODE:
        out.append(indent + '<!DOCTYPE ' + node.name + '>')
        return
    if t == node.TEXT_NODE:
        out.append(indent + '"' + node.nodeValue + '"')
        return
    if t == node.COMMENT_NODE:
        out.append(indent + '<!-- ' + node.nodeValue + ' -->')
        return
    if t == node.ELEMENT_NODE:
        prefix = NAMESPACE_PREFIX.get(node.namespaceURI, '')
        out.append(indent + '<' + prefix + node.localName + '>')
        attrs = sorted((attribute_name(a), a.value) for a in node.attributes.values())
        for name, value in attrs:
            out.append('| ' + '  ' * (depth + 1) + name + '="' + value + '"')
    write_children(node, depth + 1, out)


def write_children(node, depth, out):
    # Adjacent text nodes are written as one, as a reader of the DOM sees them (html5lib's
    # DOM builder leaves them apart where the standard appends to the text before).
    pending = None
    for child in node.childNodes:
        if child.nodeType == child.TEXT_NODE:
            pending = (pending or '') + child.nodeValue
            continue
        if pending is not None:
            out.append('| ' + '  ' * depth + '"' + pending + '"')
            pending = None
        write(child, depth, out)
    if pending is not None:
        out.append('| ' + '  ' * depth + '"' + pending + '"')


def tree_form(context, text):
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder('dom'), namespaceHTMLElements=True)
    out = []
    if context == '-':
        root = parser.parse(text)
    else:
        root = parser.parseFragment(text, container=context)
    write_children(root, 0, out)
    return ''.join(line + '\n' for line in out)


def main():
    if sys.argv[1] == 'svgattrs':
        for lower, mixed in constants.adjustSVGAttributes.items():
            print(lower, mixed)
        return
    with open(sys.argv[2], 'rb') as f:
        for line in f:
            context, _, hexed = line.decode('ascii').strip().partition(' ')
            text = bytes.fromhex(hexed).decode('utf-8', 'replace')
            try:
                form = tree_form(context, text)
            except Exception as error:  # noqa: BLE001 - an oracle failure is reported as such
                form = '!oracle error ' + repr(error) + '\n'
            sys.stdout.write(form.encode('utf-8', 'surrogatepass').hex() + '\n')


if __name__ == '__main__':
    main()
