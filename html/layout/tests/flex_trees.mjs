// The flex trees of the TaffyFlex comparison: flex containers of fixed-size leaves in every
// direction, nowrap, wrap and wrap-reverse, grow and shrink against minimum and maximum
// sizes, auto margins, the justify-content and align-content values with their fallbacks,
// align-self (self-start and self-end on items of an auto cross size too), stretching
// within minimum and maximum cross sizes, gaps, a line-break item, and seeded random trees
// nested two deep. Each tree is written once as an HTML page for our engine and once into
// trees.json for the oracle:
//
//   node flex_trees.mjs OUTDIR
//
// writes OUTDIR/NAME.html for every tree and OUTDIR/trees.json = {"NAME.html": root node}.
// The random trees come from a fixed seed, so every run writes the same trees.

import { numbered, seededRandom, writeTrees } from './box_tree.mjs';

const kDirections = ['row', 'row-reverse', 'column', 'column-reverse'];
const kJustify = ['flex-start', 'flex-end', 'center', 'space-between', 'space-around', 'space-evenly', 'start',
    'end'];
const kAlignContent = ['flex-start', 'flex-end', 'center', 'space-between', 'space-around', 'space-evenly',
    'stretch', 'start', 'end'];
const kAlignSelf = ['auto', 'flex-start', 'flex-end', 'center', 'stretch', 'start', 'end', 'self-start', 'self-end'];

const isRow = (direction) => direction.startsWith('row');

const leaf = (width, height, style = {}) => ({ style: { width, height, ...style } });

// A leaf whose main size may shrink to nothing: its minimum main size is 0, not auto, since
// the automatic minimum is one of the listed differences and has trees of its own.
function flexLeaf(direction, width, height, style = {}) {
    return leaf(width, height, { [isRow(direction) ? 'min-width' : 'min-height']: 0, ...style });
}

function container(style, children) {
    return { style: { display: 'flex', ...style }, children };
}

const trees = new Map();
function add(name, root) {
    if (trees.has(name)) throw new Error(`two trees named ${name}`);
    trees.set(name, numbered(root));
}

// justify-content in every direction, its fallbacks with one item and with negative space.
for (const direction of kDirections) {
    for (const justify of kJustify) {
        add(`justify-${direction}-${justify}`, container(
            { 'flex-direction': direction, 'justify-content': justify, width: 300, height: 200, 'column-gap': 10,
                'row-gap': 10 },
            [leaf(40, 30), leaf(50, 20), leaf(30, 40)]));
    }
    for (const justify of ['space-between', 'space-around', 'space-evenly']) {
        add(`justify-${direction}-${justify}-one`, container(
            { 'flex-direction': direction, 'justify-content': justify, width: 300, height: 200 }, [leaf(40, 30)]));
        add(`justify-${direction}-${justify}-negative`, container(
            { 'flex-direction': direction, 'justify-content': justify, width: 100, height: 80 },
            [leaf(60, 50, { 'flex-shrink': 0 }), leaf(70, 40, { 'flex-shrink': 0 })]));
    }
}

// align-content over wrapped lines, in both wrapping modes and both axes; the items of the
// stretch case have an auto cross size so that stretched lines show in them.
for (const wrap of ['wrap', 'wrap-reverse']) {
    for (const direction of ['row', 'column']) {
        for (const alignContent of kAlignContent) {
            const cross = isRow(direction) ? 'height' : 'width';
            const items = [leaf(70, 30), leaf(60, 40), leaf(80, 20), leaf(50, 50), leaf(70, 30)];
            items[1].style[cross] = 'auto';
            items[1].style[isRow(direction) ? 'width' : 'height'] = 60;
            add(`align-content-${direction}-${wrap}-${alignContent}`, container(
                { 'flex-direction': direction, 'flex-wrap': wrap, 'align-content': alignContent, width: 200,
                    height: 200, 'row-gap': 6, 'column-gap': 4 },
                items));
        }
    }
}

// align-self and cross auto margins, single-line and wrap-reverse, on both axes.
for (const wrap of ['nowrap', 'wrap-reverse']) {
    for (const direction of ['row', 'column']) {
        const cross = isRow(direction) ? 'height' : 'width';
        const [crossStart, crossEnd] = isRow(direction) ? ['margin-top', 'margin-bottom'] : ['margin-left',
            'margin-right'];
        const items = kAlignSelf.map((alignSelf) => flexLeaf(direction, 20, 20, { 'align-self': alignSelf,
            [cross]: alignSelf === 'stretch' || alignSelf === 'auto' ? 'auto' : 20 }));
        items.push(flexLeaf(direction, 20, 20, { [crossStart]: 'auto', [crossEnd]: 'auto' }));
        items.push(flexLeaf(direction, 20, 20, { [crossStart]: 'auto', 'align-self': 'flex-start' }));
        add(`align-self-${direction}-${wrap}`, container(
            { 'flex-direction': direction, 'flex-wrap': wrap, 'align-items': 'center', width: 200, height: 200,
                'column-gap': 2, 'row-gap': 2 },
            items));
    }
}

// self-start and self-end on items of an auto cross size, which keep their content size,
// in single lines and under wrap-reverse.
for (const wrap of ['nowrap', 'wrap-reverse']) {
    for (const direction of ['row', 'column']) {
        const cross = isRow(direction) ? 'height' : 'width';
        const nested = container({ 'align-self': 'self-end', [cross]: 'auto' }, [leaf(10, 10)]);
        add(`align-self-self-auto-${direction}-${wrap}`, container(
            { 'flex-direction': direction, 'flex-wrap': wrap, 'align-items': 'center', width: 200, height: 100 },
            [flexLeaf(direction, 20, 20, { 'align-self': 'self-start', [cross]: 'auto' }),
                flexLeaf(direction, 20, 20, { 'align-self': 'self-end', [cross]: 'auto' }), nested]));
    }
}

// Stretched items within their minimum and maximum cross sizes, and a column item whose
// height follows the width its max-width gives it.
add('stretch-cross-limits-row', container({ width: 300, height: 100 }, [
    leaf(20, 'auto', { 'max-height': 80 }), leaf(20, 'auto', { 'min-height': 120 }),
    leaf(20, 'auto', { 'max-height': '50%' }), leaf(20, 'auto', { 'max-height': 60, 'padding-top': 5,
        'box-sizing': 'border-box', 'margin-bottom': 10 })]));
add('stretch-cross-limits-column', container({ 'flex-direction': 'column', width: 400 }, [
    leaf('auto', 20, { 'max-width': 80 }), leaf('auto', 20, { 'min-width': 500 }),
    leaf('auto', 20, { 'max-width': '10%', 'margin-left': 6 }),
    container({ 'max-width': 80, 'flex-wrap': 'wrap' }, [leaf(50, 20), leaf(50, 20)]),
    container({ 'max-width': 80, 'flex-wrap': 'wrap', 'align-self': 'center' }, [leaf(50, 20), leaf(50, 20)])]));

// Grow and shrink with minimum and maximum violations, and main-axis auto margins.
for (const direction of ['row', 'column', 'row-reverse']) {
    const main = isRow(direction) ? 'width' : 'height';
    const [minMain, maxMain] = isRow(direction) ? ['min-width', 'max-width'] : ['min-height', 'max-height'];
    const [start, end] = isRow(direction) ? ['margin-left', 'margin-right'] : ['margin-top', 'margin-bottom'];
    const box = { 'flex-direction': direction, width: 300, height: 300 };
    add(`grow-${direction}-max`, container(box, [
        flexLeaf(direction, 40, 40, { 'flex-grow': 1, [maxMain]: 60 }),
        flexLeaf(direction, 40, 40, { 'flex-grow': 2 }),
        flexLeaf(direction, 40, 40, { 'flex-grow': 1.5, [maxMain]: 90 }),
        flexLeaf(direction, 20, 20, { 'flex-grow': 0 })]));
    add(`grow-${direction}-fractions`, container(box, [
        flexLeaf(direction, 10, 10, { 'flex-grow': 0.2 }),
        flexLeaf(direction, 10, 10, { 'flex-grow': 0.3 })]));
    add(`grow-${direction}-basis`, container(box, [
        flexLeaf(direction, 30, 30, { 'flex-grow': 1, 'flex-basis': 0 }),
        flexLeaf(direction, 30, 30, { 'flex-grow': 1, 'flex-basis': 50 }),
        flexLeaf(direction, 30, 30, { 'flex-grow': 1, 'flex-basis': '20%' })]));
    add(`shrink-${direction}-min`, container(box, [
        flexLeaf(direction, 150, 150, { 'flex-shrink': 1, [minMain]: 140 }),
        flexLeaf(direction, 150, 150, { 'flex-shrink': 2 }),
        flexLeaf(direction, 100, 100, { 'flex-shrink': 1 })]));
    add(`shrink-${direction}-zero`, container(box, [
        flexLeaf(direction, 200, 200, { 'flex-shrink': 0 }),
        flexLeaf(direction, 200, 200, { 'flex-shrink': 3, 'flex-basis': 250 })]));
    add(`grow-${direction}-max-below-min`, container(box, [
        flexLeaf(direction, 40, 40, { 'flex-grow': 1, [minMain]: 80, [maxMain]: 50 }),
        flexLeaf(direction, 40, 40, { 'flex-grow': 1 })]));
    add(`auto-margins-${direction}`, container(box, [
        leaf(40, 40, { [start]: 'auto' }),
        leaf(40, 40, { [start]: 'auto', [end]: 'auto' }),
        leaf(40, 40, { [end]: 20 })]));
    add(`auto-margins-${direction}-with-grow`, container(box, [
        leaf(40, 40, { [start]: 'auto' }),
        leaf(40, 40, { 'flex-grow': 1 })]));
    add(`padding-border-${direction}`, container({ ...box, 'padding-left': 7, 'padding-top': 5,
        'border-left-width': 3, 'border-bottom-width': 4, 'justify-content': 'center' }, [
        leaf(40, 40, { 'margin-left': 6, 'padding-right': 4, 'border-top-width': 2 }),
        leaf(40, 40, { 'flex-grow': 1, 'margin-top': 3 })]));
    add(`wrap-${direction}-gaps`, container({ ...box, 'flex-wrap': 'wrap', 'row-gap': 12, 'column-gap': 8,
        [main]: 200 }, [
        leaf(60, 60), leaf(60, 60), leaf(60, 60), leaf(60, 60, { 'flex-grow': 1 }), leaf(60, 60)]));
}

// Single lines and nested containers sized by their content: a nowrap line stretched to the
// container's cross size whatever align-content says, a column of auto height that may wrap
// (one line), and containers as items with auto sizes, stretched or grown.
add('nowrap-line-stretched', container({ width: 200, height: 100, 'align-content': 'flex-start' }, [
    leaf(40, 'auto'), leaf(40, 30, { 'align-self': 'flex-end' })]));
add('column-auto-height-wrap', container({ 'flex-direction': 'column', 'flex-wrap': 'wrap', width: 200 }, [
    leaf(40, 80), leaf(60, 90), leaf(50, 70, { 'align-self': 'center' })]));
add('nested-auto-sizes', container({ width: 300, height: 200, 'column-gap': 5 }, [
    container({ 'flex-direction': 'column', 'min-width': 0 }, [leaf(40, 30), leaf(60, 'auto', { 'flex-grow': 1 })]),
    container({ 'flex-grow': 1, 'min-width': 0, 'align-items': 'center' }, [leaf(30, 20), leaf(30, 40)]),
    container({ 'flex-direction': 'column', 'justify-content': 'space-between', height: 150, 'min-width': 0 },
        [leaf(20, 20), leaf(20, 20)])]));
add('nested-column-in-column', container({ 'flex-direction': 'column', width: 200, height: 300 }, [
    container({ 'flex-direction': 'column', 'flex-grow': 1, 'min-height': 0, 'align-items': 'flex-end' },
        [leaf(50, 40), leaf(70, 30)]),
    container({ 'min-height': 0, 'justify-content': 'center' }, [leaf(50, 40, { 'flex-grow': 1, 'max-width': 90 })])]));

// The automatic minimum size, a line break among the items, whole-pixel column bases and
// grow factors summing below 1 beside a gap, which the listed differences name.
add('min-auto-row', container({ width: 150, height: 50 }, [leaf(100, 20), leaf(100, 20)]));
add('min-auto-column', container({ 'flex-direction': 'column', width: 50, height: 150 }, [leaf(20, 100),
    leaf(20, 100)]));
add('grow-fractions-gap', container({ width: 200, height: 100, 'column-gap': 10 }, [
    leaf(50, 50, { 'flex-grow': 0.5 }), leaf(50, 50)]));
add('line-break-nowrap', container({ width: 300, height: 100 }, [leaf(40, 20),
    { tag: 'br', style: { display: 'block' } }, leaf(40, 20)]));
add('basis-fraction-row', container({ width: 300, height: 100 }, [leaf(20, 20, { 'flex-basis': 10.5 }),
    leaf(20, 20)]));
add('basis-fraction-column', container({ 'flex-direction': 'column', width: 100, height: 300 },
    [leaf(20, 20, { 'flex-basis': 10.5 }), leaf(20, 20)]));

// Relative offsets of items (percentages of the container), a single wrapped line taller
// than its container, wrap-reverse with items of a definite cross size, automatic minimums
// of items with content, of scroll containers and of items with a specified size, and
// baseline alignment of items without text, with margins and nested containers.
add('relative-items-row', container({ width: 300, height: 100, 'align-items': 'center' }, [
    leaf(40, 20, { position: 'relative', top: 10, left: 5 }),
    leaf(40, 20, { position: 'relative', bottom: 10, right: 7 }),
    leaf(40, 20, { position: 'relative', top: '10%', left: '10%' })]));
add('relative-items-column', container({ 'flex-direction': 'column', width: 300, height: 200,
    'justify-content': 'center' }, [leaf(40, 20, { position: 'relative', left: '10%', top: 5 }), leaf(40, 20)]));
add('wrap-one-line-taller', container({ 'flex-wrap': 'wrap', width: 200, height: 100,
    'align-content': 'stretch' }, [container({ width: 50 }, [leaf(10, 150)]), leaf(30, 'auto')]));
add('wrap-reverse-one-line-taller', container({ 'flex-wrap': 'wrap-reverse', width: 200, height: 100 },
    [leaf(50, 150), leaf(30, 40)]));
add('min-auto-content-row', container({ width: 100, height: 50 }, [
    container({ width: 80 }, [leaf(60, 10)]), container({ width: 80 }, [leaf(10, 10)])]));
add('min-auto-content-column', container({ 'flex-direction': 'column', width: 100, height: 100 }, [
    container({ 'flex-direction': 'column', height: 80 }, [leaf(10, 60)]),
    container({ 'flex-direction': 'column', height: 80 }, [leaf(10, 10)])]));
add('min-auto-scroll-container', container({ width: 100, height: 50 }, [
    container({ width: 80, overflow: 'hidden' }, [leaf(60, 10)]), container({ width: 80 }, [leaf(60, 10)])]));
add('baseline-without-text', container({ width: 300, 'align-items': 'baseline' }, [
    leaf(40, 40), container({ 'flex-direction': 'column', width: 40 }, [leaf(20, 20)]),
    leaf(40, 20, { 'margin-top': 10, 'margin-bottom': 15 })]));
add('baseline-nested-margins', container({ width: 300, 'align-items': 'baseline' }, [
    leaf(40, 30, { 'margin-top': 5 }),
    container({ 'align-items': 'baseline', 'margin-top': 8, 'padding-top': 3 }, [
        leaf(20, 25, { 'margin-bottom': 4 }), leaf(20, 15, { 'margin-top': 12 })])]));
add('justify-max-width-margins', container({ width: 300, height: 50, 'justify-content': 'center' }, [
    leaf('auto', 20, { 'flex-grow': 1, 'max-width': 80, 'margin-left': 10, 'margin-right': 5 }),
    leaf(40, 20, { 'margin-left': 7 })]));
add('column-intrinsic-width', container({ width: 300, height: 200, 'align-items': 'flex-start' }, [
    container({ 'flex-direction': 'column' }, [leaf(60, 20), leaf(90, 20)]),
    container({ 'flex-direction': 'column', 'flex-wrap': 'wrap', height: 50 }, [leaf(30, 30), leaf(40, 30)])]));

// Seeded random trees: containers of every kind holding leaves and, now and then, a nested
// container of leaves. They keep to the cases where the rules we follow are the oracle's, so
// that a difference in them is a fault rather than one of the rules the hand-made trees
// above show: no automatic minimum sizes (nested containers included), no space-between,
// space-around or space-evenly in justify-content (their fallbacks with negative space), no
// stretching of items with a definite cross size and no align-content start under
// wrap-reverse, no maximum below a minimum, and no lines taller than a definite cross size:
// a wrapping row container has an auto height and a wrapping column container is wide
// enough for all its lines; nested containers do not wrap.
const next = seededRandom(72);
const pick = (list) => list[Math.floor(next() * list.length)];
const between = (low, high) => low + Math.floor(next() * (high - low + 1));
const chance = (p) => next() < p;

const kRandomJustify = kJustify.filter((value) => !value.startsWith('space-'));
const kRandomAlignSelf = ['auto', 'flex-start', 'flex-end', 'center', 'start', 'end', 'self-start', 'self-end'];

function randomContainer(depth, width, height) {
    const direction = pick(kDirections);
    const wrap = depth > 0 ? 'nowrap' : pick(['nowrap', 'wrap', 'wrap-reverse']);
    if (wrap !== 'nowrap' && isRow(direction)) height = 'auto';
    if (wrap !== 'nowrap' && !isRow(direction)) width = 720;
    const alignContent = kAlignContent.filter((value) => wrap !== 'wrap-reverse' || value !== 'start');
    const style = { 'flex-direction': direction, 'flex-wrap': wrap, 'justify-content': pick(kRandomJustify),
        'align-items': pick(['flex-start', 'flex-end', 'center']), 'align-content': pick(alignContent), width,
        height };
    if (chance(0.5)) style['row-gap'] = between(1, 12);
    if (chance(0.5)) style['column-gap'] = between(1, 12);
    if (chance(0.3)) style['padding-left'] = between(1, 9);
    if (chance(0.3)) style['border-top-width'] = between(1, 5);
    const children = [];
    for (let count = between(1, 7); count > 0; --count) {
        if (depth === 0 && chance(0.15)) {
            const nested = randomContainer(1, between(40, 120), between(40, 120));
            nested.style[isRow(direction) ? 'min-width' : 'min-height'] = 0;
            children.push(nested);
            continue;
        }
        const item = flexLeaf(direction, between(10, 90), between(10, 90));
        if (chance(0.5)) item.style['flex-grow'] = pick([0, 1, 2, 0.5, 1.5]);
        if (chance(0.5)) item.style['flex-shrink'] = pick([0, 1, 3, 0.5]);
        if (chance(0.25)) item.style['flex-basis'] = pick([0, between(10, 80), '25%']);
        const [minMain, maxMain] = isRow(direction) ? ['min-width', 'max-width'] : ['min-height', 'max-height'];
        if (chance(0.2)) item.style[minMain] = between(20, 60);
        if (chance(0.2)) item.style[maxMain] = between(item.style[minMain] || 20, 60);
        if (chance(0.15)) item.style[pick(['margin-left', 'margin-right', 'margin-top', 'margin-bottom'])] = 'auto';
        if (chance(0.2)) item.style['margin-' + pick(['left', 'right', 'top', 'bottom'])] = between(1, 10);
        if (chance(0.2)) item.style['align-self'] = pick(kRandomAlignSelf);
        // A stretched item has an auto cross size.
        if (chance(0.15)) Object.assign(item.style, { 'align-self': 'stretch', [isRow(direction) ? 'height' : 'width']:
            'auto' });
        children.push(item);
    }
    return container(style, children);
}
for (let i = 0; i < 60; ++i) add(`random-${String(i).padStart(2, '0')}`, randomContainer(0, between(120, 400),
    between(80, 300)));

process.exitCode = writeTrees(trees, process.argv.slice(2), 'flex_trees.mjs');
