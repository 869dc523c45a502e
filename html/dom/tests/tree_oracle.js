// Parses texts with parse5 (scripting off) and writes each tree in the conformance files'
// "| <tag>" form, for the tree builder's differential test. Same interface as
// tree_oracle.py: "node tree_oracle.js trees FILE", one case a line ("-" or the context tag
// name, a space, the text in hex), one line of output a case (the tree's form in hex).
// Debian's modules lie under /usr/share/nodejs: run with NODE_PATH=/usr/share/nodejs.
'use strict';
const fs = require('fs');
const parse5 = require('parse5');

const HTML = 'http://www.w3.org/1999/xhtml';
const PREFIX = {'http://www.w3.org/2000/svg': 'svg ', 'http://www.w3.org/1998/Math/MathML': 'math '};

function attributeName(attr) {
    return attr.prefix ? attr.prefix + ' ' + attr.name : attr.name;
}

function write(node, depth, out) {
    const indent = '| ' + '  '.repeat(depth);
    if (node.nodeName === '#documentType') {
        out.push(indent + '<!DOCTYPE ' + node.name + '>');
        return;
    }
    if (node.nodeName === '#text') {
        out.push(indent + '"' + node.value + '"');
        return;
    }
    if (node.nodeName === '#comment') {
        out.push(indent + '<!-- ' + node.data + ' -->');
        return;
    }
    out.push(indent + '<' + (PREFIX[node.namespaceURI] || '') + node.tagName + '>');
    const attrs = node.attrs.map((a) => [attributeName(a), a.value]).sort((l, r) => (l[0] < r[0] ? -1 : l[0] > r[0] ? 1 : 0));
    for (const [name, value] of attrs) out.push('| ' + '  '.repeat(depth + 1) + name + '="' + value + '"');
    // A template's content is written as its children.
    const children = node.tagName === 'template' && node.content ? node.content.childNodes : node.childNodes;
    for (const child of children) write(child, depth + 1, out);
}

function treeForm(context, text) {
    let root;
    if (context === '-') {
        root = parse5.parse(text, {scriptingEnabled: false});
    } else {
        const element = parse5.defaultTreeAdapter.createElement(context, HTML, []);
        root = parse5.parseFragment(element, text, {scriptingEnabled: false});
    }
    const out = [];
    for (const child of root.childNodes) write(child, 0, out);
    return out.map((line) => line + '\n').join('');
}

const lines = fs.readFileSync(process.argv[3], 'latin1').split('\n');
const results = [];
for (const line of lines) {
    if (!line.trim()) continue;
    const space = line.indexOf(' ');
    const context = line.slice(0, space);
    const text = Buffer.from(line.slice(space + 1).trim(), 'hex').toString('utf8');
    let form;
    try {
        form = treeForm(context, text);
    } catch (error) {
        form = '!oracle error ' + error + '\n';
    }
    results.push(Buffer.from(form, 'utf8').toString('hex'));
}
process.stdout.write(results.map((r) => r + '\n').join(''));
