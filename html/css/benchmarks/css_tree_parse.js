// Parses one style sheet with node-css-tree the way the CSS parser benchmark parses it with
// ours: the whole sheet into rules and declarations, values left unparsed. Prints the median
// MB/s of the timed runs (after untimed runs that let the JIT settle).
//
// usage: NODE_PATH=/usr/share/nodejs node css_tree_parse.js SHEET [RUNS]
'use strict';
const fs = require('fs');
const csstree = require('css-tree');

const text = fs.readFileSync(process.argv[2], 'utf8');
const bytes = Buffer.byteLength(text, 'utf8');
const runs = Number(process.argv[3] || 15);

let rules = 0;
const parse = () => {
    const ast = csstree.parse(text, { parseValue: false });
    rules = ast.children.size;
};
for (let i = 0; i < 3; ++i) parse();
const seconds = [];
for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    parse();
    seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
}
seconds.sort((a, b) => a - b);
if (rules === 0) throw new Error('no rules parsed');
console.log((bytes / seconds[Math.floor(seconds.length / 2)] / 1e6).toFixed(3));
