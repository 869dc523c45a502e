# The reference trees of the XML differential test. Each file named on the command line is
# parsed by expat (no namespace processing, attributes in document order) and printed as one
# line, after the reader's own rules are applied to what expat reports: the prefix up to the
# first ":" cut from tag and attribute names, ASCII letters of tag names lower-cased, text
# split at markup the way the reader splits it, whitespace-only runs kept only under "text"
# and "tspan", CDATA content kept whenever it is not empty, and nothing below the element on
# level 257. Texts are written as hexadecimal UTF-8 so that the comparison is byte exact:
#   E<tag> A<name>=<value> ... T<text> ... )   and ERROR for a file expat refuses.
import sys
import xml.parsers.expat

MAX_LEVEL = 257
WHITESPACE = ' \t\r\n'


def hexed(text):
    return text.encode('utf-8', 'surrogatepass').hex()


def cut(name):
    return name.split(':', 1)[1] if ':' in name else name


def lower_ascii(name):
    return ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in name)


class Tree:
    def __init__(self):
        self.out = []
        self.tags = []      # tag names of the open elements
        self.text = []      # character data since the last markup
        self.cdata = None   # content of an open CDATA section

    def kept(self):
        return len(self.tags) <= MAX_LEVEL

    def flush(self):
        text = ''.join(self.text)
        self.text = []
        if not text or not self.tags or len(self.tags) >= MAX_LEVEL + 1:
            return
        if text.strip(WHITESPACE) == '' and self.tags[-1] not in ('text', 'tspan'):
            return
        self.out.append('T' + hexed(text))

    def start(self, name, attributes):
        self.flush()
        self.tags.append(lower_ascii(cut(name)))
        if not self.kept():
            return
        self.out.append('E' + hexed(self.tags[-1]))
        for i in range(0, len(attributes), 2):
            self.out.append('A' + hexed(cut(attributes[i])) + '=' + hexed(attributes[i + 1]))

    def end(self, name):
        self.flush()
        if self.kept():
            self.out.append(')')
        self.tags.pop()

    def characters(self, data):
        if self.cdata is not None:
            self.cdata.append(data)
        else:
            self.text.append(data)

    def start_cdata(self):
        self.flush()
        self.cdata = []

    def end_cdata(self):
        data = ''.join(self.cdata)
        self.cdata = None
        if data and self.tags and len(self.tags) < MAX_LEVEL + 1:
            self.out.append('T' + hexed(data))


def tree_line(path):
    tree = Tree()
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True
    parser.buffer_text = False
    parser.StartElementHandler = tree.start
    parser.EndElementHandler = tree.end
    parser.CharacterDataHandler = tree.characters
    parser.CommentHandler = lambda data: tree.flush()
    parser.ProcessingInstructionHandler = lambda target, data: tree.flush()
    parser.StartCdataSectionHandler = tree.start_cdata
    parser.EndCdataSectionHandler = tree.end_cdata
    try:
        with open(path, 'rb') as f:
            parser.Parse(f.read(), True)
    except (xml.parsers.expat.ExpatError, ValueError, RecursionError):
        return 'ERROR'
    return ' '.join(tree.out)


if __name__ == '__main__':
    sys.setrecursionlimit(10000)
    for path in sys.argv[1:] if len(sys.argv) > 1 else sys.stdin.read().split('\n'):
        if path:
            print(tree_line(path))
