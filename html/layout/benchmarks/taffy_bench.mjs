// The layout benchmarks' peer: taffy-layout's computeLayout of the same tree that this
// script writes as a page for our engine (html_bench's BM_FlexWrapTenThousandItems and
// BM_GridTwelveColumnsTenThousandItems start it).
//
//   node taffy_bench.mjs KIND PAGE.html ROUNDS
//
// KIND "flex": a wrapping row container of 10,000 fixed-size items; "grid": a grid of 12 auto
// columns holding 10,000 auto-placed fixed-size items. Writes PAGE.html and prints the
// median seconds of one computeLayout of the whole tree over ROUNDS rounds, each at a width
// no round used before (600 px, 600.25 px, ...), so that no result of an earlier round is
// reused; the first layout, which warms the module up, is left out. Exit status 3 when
// taffy-layout is not installed, 2 on bad arguments.

import { writeFileSync } from 'node:fs';

import { buildTree, loadOracle, treeToHtml } from '../tests/box_tree.mjs';

const kItems = 10000;

// The round's width, the same sequence as the benchmark's own side.
const widthOfRound = (round) => 600 + (round % 800) * 0.25;

function items(style) {
    const list = [];
    for (let i = 0; i < kItems; ++i) list.push({ id: `i${i}`, style: { width: 20 + (i % 7) * 5, height: 10 + (i % 5) * 3,
        ...style }, children: [] });
    return list;
}

const kContainers = {
    flex: () => ({ id: 'flex', style: { display: 'flex', 'flex-wrap': 'wrap', 'column-gap': 2, 'row-gap': 2,
        'align-items': 'flex-start' }, children: items({ 'flex-shrink': 0 }) }),
    grid: () => ({ id: 'grid', style: { display: 'grid', 'grid-template-columns': 'repeat(12, auto)', 'column-gap': 2,
        'row-gap': 2, 'align-items': 'start' }, children: items({}) }),
};

async function main(argv) {
    const rounds = Number(argv[2]);
    if (argv.length !== 3 || !(argv[0] in kContainers) || !(rounds >= 1)) {
        console.error('usage: node taffy_bench.mjs flex|grid PAGE.html ROUNDS');
        return 2;
    }
    const root = { id: 'page', style: { display: 'block' }, children: [kContainers[argv[0]]()] };
    writeFileSync(argv[1], treeToHtml(root));
    const taffy = await loadOracle();
    const built = buildTree(taffy, root);
    built.tree.computeLayout(built.rootId, { width: widthOfRound(kItems), height: 'max-content' });
    const times = [];
    for (let round = 0; round < rounds; ++round) {
        const start = process.hrtime.bigint();
        built.tree.computeLayout(built.rootId, { width: widthOfRound(round), height: 'max-content' });
        times.push(Number(process.hrtime.bigint() - start) / 1e9);
    }
    built.tree.free();
    times.sort((a, b) => a - b);
    process.stdout.write(times[Math.floor(times.length / 2)].toFixed(9) + '\n');
    return 0;
}

process.exitCode = await main(process.argv.slice(2));
