// The grid trees of the TaffyGrid comparison: grid containers of fixed-size leaves with
// fixed, percentage, fr, auto, min-content, max-content and minmax() tracks and repeat(),
// definite lines counted from either end, spans, auto-placement around definitely placed
// items, row and column gaps, justify-content on the columns, justify-self and align-self
// (stretched leaves have an auto size on that axis), auto and percentage margins, container
// paddings and borders, and seeded random grids. Each tree is written once as an HTML page for our engine
// and once into trees.json for the oracle:
//
//   node grid_trees.mjs OUTDIR
//
// writes OUTDIR/NAME.html for every tree and OUTDIR/trees.json = {"NAME.html": root node}.
// The random grids come from a fixed seed, so every run writes the same trees. Named lines
// and areas, grid-auto-rows and -columns and dense packing are outside the grids we lay
// out and have no trees.

import { numbered, seededRandom, writeTrees } from './box_tree.mjs';

const leaf = (width, height, style = {}) => ({ style: { width, height, ...style } });
const grid = (style, children) => ({ style: { display: 'grid', ...style }, children });
// Leaves of the given sizes, each [width, height].
const leaves = (sizes) => sizes.map(([w, h]) => leaf(w, h));

const trees = new Map();
function add(name, root) {
    if (trees.has(name)) throw new Error(`two trees named ${name}`);
    trees.set(name, numbered(root));
}

const kSizes = [[30, 20], [70, 40], [50, 30], [20, 60], [90, 10], [40, 40], [60, 25]];

// Column templates of every track kind, the leaves auto-placed into them.
const kColumnTemplates = {
    'fixed-fr': '100px 1fr 2fr',
    'percent': '25% 50px 1fr',
    'fr-half': '0.5fr',
    'fr-quarters': '0.25fr 0.25fr 100px',
    'auto': 'auto auto auto',
    'min-max-content': 'min-content max-content auto',
    'minmax-fixed-fr': 'minmax(100px, 1fr) 1fr',
    'minmax-fixed-fixed': 'minmax(50px, 120px) auto 60px',
    'minmax-auto-fr': 'minmax(auto, 1fr) 2fr',
    'minmax-content': 'minmax(min-content, max-content) minmax(20px, auto)',
    'repeat': 'repeat(3, 60px)',
    'repeat-pair': 'repeat(2, 40px 1fr)',
    'fr-content': '1fr 1fr 1fr',
    'fr-auto': 'auto 1fr',
};
for (const [name, template] of Object.entries(kColumnTemplates)) {
    for (const width of [400, 150]) {
        add(`columns-${name}-${width}`, grid({ width, 'grid-template-columns': template }, leaves(kSizes)));
    }
}

// Row templates on definite and auto heights; items stretched by default where their height
// is auto.
const kRowTemplates = {
    'fixed-fr': '50px 1fr 2fr',
    'auto-fr': 'auto 1fr',
    'percent': '20% auto 30px',
    'minmax': 'minmax(30px, 1fr) auto',
    'content': 'min-content max-content',
};
for (const [name, template] of Object.entries(kRowTemplates)) {
    for (const height of [300, 'auto']) {
        const items = leaves(kSizes.slice(0, 5));
        items[1].style.height = 'auto';
        add(`rows-${name}-${height}`, grid({ width: 300, height, 'grid-template-columns': '100px 100px',
            'grid-template-rows': template }, items));
    }
}

// Definite lines, lines from the end, spans and swapped lines among auto-placed leaves.
const kPlacements = {
    'start-2': { 'grid-column-start': 2 },
    'start-last': { 'grid-column-start': -1 },
    'span-2-end-5': { 'grid-column-start': 'span 2', 'grid-column-end': 5 },
    'swapped': { 'grid-column-start': 3, 'grid-column-end': 1 },
    'row-2-col-auto': { 'grid-row-start': 2 },
    'row-span-3': { 'grid-row-start': 1, 'grid-row-end': 'span 3' },
    'both-from-end': { 'grid-row-start': -2, 'grid-column-start': -3, 'grid-column-end': -1 },
    'col-before-cursor': { 'grid-column-start': 1 },
    'wide-span': { 'grid-column-start': 'span 4' },
};
for (const [name, placement] of Object.entries(kPlacements)) {
    const items = leaves(kSizes);
    Object.assign(items[2].style, placement);
    add(`place-${name}`, grid({ width: 360, 'grid-template-columns': '80px 1fr 60px',
        'grid-template-rows': '40px 40px', 'column-gap': 6, 'row-gap': 4 }, items));
}

// justify-content on the columns of a narrower explicit grid.
for (const justify of ['start', 'end', 'flex-start', 'flex-end', 'center', 'space-between', 'space-around',
    'space-evenly']) {
    add(`justify-content-${justify}`, grid({ width: 400, 'grid-template-columns': '60px 80px 50px',
        'justify-content': justify, 'column-gap': 10 }, leaves(kSizes.slice(0, 5))));
}

// justify-self and align-self in larger cells; the stretched leaves have an auto size there.
for (const axis of ['justify', 'align']) {
    const size = axis === 'justify' ? 'width' : 'height';
    const items = ['start', 'end', 'center', 'stretch', 'flex-start', 'flex-end', 'self-start', 'self-end'].map(
        (value) => leaf(30, 20, { [`${axis}-self`]: value, ...(value === 'stretch' ? { [size]: 'auto' } : {}) }));
    items.push(leaf(30, 20, { [size]: 'auto' }));  // stretched by default
    add(`${axis}-self`, grid({ width: 300, 'grid-template-columns': 'repeat(3, 100px)',
        'grid-template-rows': 'repeat(3, 60px)' }, items));
    for (const items_ of ['center', 'end']) {
        add(`${axis}-items-${items_}`, grid({ width: 300, 'grid-template-columns': 'repeat(3, 100px)',
            [`${axis}-items`]: items_ }, leaves(kSizes.slice(0, 5))));
    }
}

// Auto margins: both, one side, and an item taller than its area.
add('auto-margins', grid({ width: 300, 'grid-template-columns': 'repeat(3, 100px)',
    'grid-template-rows': 'repeat(2, 60px)' }, [
    leaf(30, 20, { 'margin-left': 'auto', 'margin-right': 'auto' }),
    leaf(30, 20, { 'margin-top': 'auto' }),
    leaf(30, 20, { 'margin-bottom': 'auto', 'margin-left': 'auto' }),
    leaf(30, 20, { 'margin-top': 'auto', 'margin-bottom': 'auto' }),
    leaf(30, 20, { 'margin-right': 'auto', 'margin-top': 7 }),
    leaf(30, 80, { 'margin-top': 'auto' }),
]));

// Container and item boxes: paddings, borders and margins around the tracks.
add('boxes', grid({ width: 300, 'padding-left': 7, 'padding-top': 5, 'border-left-width': 3,
    'border-bottom-width': 4, 'grid-template-columns': '1fr auto 50px', 'column-gap': 5, 'row-gap': 3 }, [
    leaf(40, 30, { 'margin-left': 6, 'padding-right': 4, 'border-top-width': 2 }),
    leaf(40, 30, { 'margin-top': 3 }),
    leaf(20, 'auto', { 'padding-top': 5 }),
    leaf('auto', 20, { 'margin-right': 8 })]));

// Implicit rows and columns beyond the explicit grid, and no template at all.
add('implicit-tracks', grid({ width: 300, 'grid-template-columns': '50px 50px' }, [
    leaf(30, 20, { 'grid-column-start': 4 }), leaf(40, 30, { 'grid-row-start': 3 }), ...leaves(kSizes.slice(0, 3))]));
add('no-template', grid({ width: 300 }, leaves(kSizes.slice(0, 4))));

// Relatively positioned items, moved from their place in their areas (percentages of the
// area); flexible tracks under spanning items, 0fr tracks, intrinsic tracks under a spanning
// item in a grid of indefinite width, and auto rows stretched to a definite height.
add('relative-items', grid({ width: 300, 'grid-template-columns': '100px 200px', 'grid-template-rows': '50px 80px',
    'align-items': 'center' }, [
    leaf(30, 20, { position: 'relative', top: 10, left: 5 }),
    leaf(30, 20, { position: 'relative', bottom: '10%', right: '10%' }),
    leaf(30, 20, { position: 'relative', top: '50%' })]));
add('fr-span', grid({ width: 300, 'grid-template-columns': '1fr 3fr', 'align-items': 'start' }, [
    leaf(100, 20, { 'grid-column-end': 'span 2' })]));
// A grid as a flex item takes its max-content width: its tracks are sized under an
// indefinite width.
const shrunk = (inner) => ({ style: { display: 'flex', width: 400, 'align-items': 'flex-start' }, children: [inner] });
add('fr-span-indefinite', shrunk(grid({ 'grid-template-columns': '1fr 3fr' }, [
    leaf(100, 20, { 'grid-column-end': 'span 2' }), leaf(10, 10, { 'grid-row-start': 2 })])));
add('fr-zero', grid({ width: 300, height: 100, 'grid-template-columns': '50px minmax(0px, 0fr) 1fr',
    'grid-template-rows': 'minmax(0px, 0fr) 1fr' }, [
    leaf(20, 'auto'), leaf('auto', 44), leaf(20, 20)]));
add('intrinsic-span-indefinite', shrunk(grid({ 'grid-template-columns': 'max-content auto' }, [
    leaf(80, 20, { 'grid-column-end': 'span 2' }), leaf(20, 10, { 'grid-row-start': 2 }),
    leaf(20, 10, { 'grid-row-start': 2 })])));
// Percentage margins and paddings of items resolve against the width of their areas, the
// column sizes counting them as 0: in columns of a fixed size, stretched, and in the auto
// columns of a grid of indefinite width, where the rows take the resolved sizes.
add('percent-margins-fixed-columns', grid({ width: 300, 'grid-template-columns': '100px 200px' }, [
    leaf(50, 20, { 'margin-left': '10%' }), leaf(40, 20, { 'margin-right': '20%', 'margin-top': '5%' }),
    leaf('auto', 20, { 'margin-left': '10%', 'margin-right': '5%' }), leaf('auto', 20, { 'padding-top': '10%' })]));
add('percent-margins-indefinite', shrunk(grid({ 'grid-template-columns': 'auto auto' }, [
    leaf(50, 20, { 'margin-left': '10%' }), leaf(40, 20, { 'margin-right': '20%', 'margin-top': '5%' }),
    leaf('auto', 20, { 'margin-left': '10%', 'padding-bottom': '10%' }), leaf(70, 20)])));
add('auto-rows-stretched', grid({ width: 300, height: 200, 'grid-template-columns': '100px' }, [
    leaf(50, 12), leaf(50, 12)]));

// Where the rules we follow differ from the oracle's (the listed differences): a column span
// that widens the grid counts only for the items placed after it; auto columns share free
// space also under justify-content flex-start; lines beyond 1001 and spans beyond 1000 are
// cut there. The trees of content-sized rows in a definite height, of min-content and
// max-content columns beside free space and of spanning items over tracks of different
// limits agree.
add('column-count-grows-later', grid({ width: 300, 'grid-template-columns': '60px 60px' }, [
    leaf(30, 20), leaf(40, 20), leaf(20, 20), leaf(50, 20, { 'grid-column-end': 'span 3' })]));
add('justify-content-flex-start-auto', grid({ width: 300, 'grid-template-columns': 'auto 50px',
    'justify-content': 'flex-start' }, leaves(kSizes.slice(0, 4))));
add('row-span-limits', grid({ width: 200, 'grid-template-columns': '100px 100px', 'row-gap': 10 }, [
    leaf(50, 31), leaf(70, 46, { 'grid-row-end': 'span 2' }), leaf(50, 12, { 'grid-row-start': 2,
        'grid-row-end': 'span 2' })]));
add('line-beyond-1001', grid({ width: 300, 'grid-template-columns': '10px', 'column-gap': 1 }, [
    leaf(5, 5, { 'grid-column-start': 1003 }), leaf(5, 5, { 'grid-row-start': 2, 'grid-column-start': 'span 1005',
        'justify-self': 'end' })]));

// Seeded random grids. They keep to what both sides do alike, so that a difference in them
// is a fault rather than one of the listed rules the hand-made trees show: auto heights
// with no percentage or fr rows, no column spans reaching past the explicit columns (the
// column count then grows only for the items after the wide one), no min-content or
// max-content column maxima beside free space (only auto ones are stretched by the oracle),
// no justify-content flex-start.
const next = seededRandom(73);
const pick = (list) => list[Math.floor(next() * list.length)];
const between = (low, high) => low + Math.floor(next() * (high - low + 1));
const chance = (p) => next() < p;

const kRandomTracks = ['40px', '70px', '1fr', '2fr', 'auto', '20%', 'minmax(30px, 1fr)', 'minmax(20px, 80px)',
    'minmax(min-content, 50px)', 'minmax(max-content, 1fr)'];
const kRandomRows = ['30px', '50px', 'auto', 'min-content', 'max-content', 'minmax(20px, 60px)'];
const kAlign = ['start', 'end', 'center'];

function randomGrid() {
    const columns = between(1, 4), rows = between(0, 3);
    const style = { width: between(150, 450),
        'grid-template-columns': Array.from({ length: columns }, () => pick(kRandomTracks)).join(' ') };
    if (rows) style['grid-template-rows'] = Array.from({ length: rows }, () => pick(kRandomRows)).join(' ');
    if (chance(0.5)) style['column-gap'] = between(1, 12);
    if (chance(0.5)) style['row-gap'] = between(1, 12);
    if (chance(0.3)) style['justify-content'] = pick(['start', 'end', 'center', 'space-between']);
    if (chance(0.3)) style['align-items'] = pick(kAlign);
    const children = [];
    for (let count = between(1, 9); count > 0; --count) {
        const item = leaf(between(10, 90), between(10, 60));
        const start = chance(0.3) ? between(1, columns) : 0;
        if (start) item.style['grid-column-start'] = start;
        const room = start ? columns - start + 1 : columns;
        if (room > 1 && chance(0.2)) item.style['grid-column-end'] = `span ${between(2, room)}`;
        if (chance(0.2)) item.style['grid-row-start'] = between(1, 3);
        if (chance(0.15)) item.style['grid-row-end'] = `span 2`;
        if (chance(0.2)) item.style['justify-self'] = pick(kAlign);
        if (chance(0.2)) item.style['align-self'] = pick(kAlign);
        if (chance(0.15)) item.style['margin-' + pick(['left', 'right', 'top', 'bottom'])] = between(1, 10);
        children.push(item);
    }
    return grid(style, children);
}
for (let i = 0; i < 60; ++i) add(`random-${String(i).padStart(2, '0')}`, randomGrid());

process.exitCode = writeTrees(trees, process.argv.slice(2), 'grid_trees.mjs');
