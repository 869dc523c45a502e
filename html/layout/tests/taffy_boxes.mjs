// The geometry oracle of the layout comparisons: taffy-layout's boxes of box trees, in the
// layout harness's JSON, in one node process for all trees.
//
//   node taffy_boxes.mjs WIDTH TREES.json
//   node taffy_boxes.mjs diff OURS.json WIDTH TREES.json
//
// TREES.json maps page names to the root nodes of box_tree.mjs. Each tree is laid out in a
// viewport WIDTH px wide, and per page the document height and every node's border box in
// document coordinates are written:
//   {"page.html": {"height": H, "boxes": {"n0": [x, y, w, h], ...}}, ...}
// The diff form compares the layout harness's JSON of the same pages with them and prints
// one line per difference beyond 0.01 px: "PAGE height", "PAGE ID" for a border box,
// "PAGE missing" for a page the harness did not lay out. Text nodes are measured from the
// words the harness's JSON gives for them (its words form). Exit status 3 when taffy-layout is
// not installed (setup_layout_oracle.sh), 2 on bad arguments.

import { readFileSync } from 'node:fs';

import { layOut, loadOracle } from './box_tree.mjs';

const kTolerance = 0.01;

function differs(ours, theirs) {
    if (!ours || !theirs || ours.length !== theirs.length) return true;
    return ours.some((value, i) => !(Math.abs(value - theirs[i]) <= kTolerance));
}

export function differences(ours, theirs) {
    const lines = [];
    for (const page of Object.keys(theirs).sort()) {
        const mine = ours[page];
        if (!mine) {
            lines.push(`${page} missing`);
            continue;
        }
        if (!(Math.abs(mine.height - theirs[page].height) <= kTolerance)) lines.push(`${page} height`);
        const ids = new Set([...Object.keys(theirs[page].boxes)]);
        for (const id of [...ids].sort()) {
            if (differs(mine.boxes[id], theirs[page].boxes[id])) lines.push(`${page} ${id}`);
        }
    }
    return lines;
}

async function main(argv) {
    const compare = argv[0] === 'diff';
    const args = compare ? argv.slice(2) : argv;
    const width = Number(args[0]);
    if (args.length !== 2 || !(width > 0)) {
        console.error('usage: node taffy_boxes.mjs WIDTH TREES.json\n' +
            '       node taffy_boxes.mjs diff OURS.json WIDTH TREES.json');
        return 2;
    }
    const trees = JSON.parse(readFileSync(args[1], 'utf8'));
    const ours = compare ? JSON.parse(readFileSync(argv[1], 'utf8')) : {};
    const taffy = await loadOracle();
    const theirs = {};
    for (const [page, root] of Object.entries(trees)) theirs[page] = layOut(taffy, root, width, ours[page]?.words);
    if (!compare) {
        process.stdout.write(JSON.stringify(theirs, null, 1) + '\n');
        return 0;
    }
    for (const line of differences(ours, theirs)) process.stdout.write(line + '\n');
    return 0;
}

process.exitCode = await main(process.argv.slice(2));
