// The grids with text in their cells of the TaffyGrid text comparison: cells of a few words
// to a sentence in auto, min-content, max-content, fr and minmax() columns, spanning
// cells, cells beside fixed-size leaves, shrink-to-fit and centred cells, and grids too
// narrow for their text. Every text cell is a div whose only content is its words, in the
// DejaVu Sans of the text tests' font set at a line height of whole pixels. Written as the
// layout trees are (box_tree.mjs):
//
//   node grid_text_trees.mjs OUTDIR
//
// writes OUTDIR/NAME.html for every tree and OUTDIR/trees.json = {"NAME.html": root node}.

import { numbered, writeTrees } from './box_tree.mjs';

const kFont = { 'font-family': 'DejaVu Sans', 'font-size': 13, 'line-height': 18 };
const text = (words, style = {}) => ({ text: words, style });
const leaf = (width, height, style = {}) => ({ style: { width, height, ...style } });
const grid = (style, children) => ({ style: { display: 'grid', ...kFont, ...style }, children });

const kTexts = [
    'Gateway',
    'Printers, switches and access points',
    'answered on the last scan of the network',
    'eth0 up',
    'A longer note about the device that wraps over several lines in a narrow column',
];

const trees = new Map();
function add(name, root) {
    if (trees.has(name)) throw new Error(`two trees named ${name}`);
    trees.set(name, numbered(root));
}

const kTemplates = {
    'auto': 'auto auto',
    'auto-three': 'auto auto auto',
    'fr': '1fr 2fr',
    'content': 'min-content max-content',
    'minmax-fr': 'minmax(80px, 1fr) auto',
    'fixed-auto': '120px auto',
    'fr-auto': '1fr auto',
};
for (const [name, template] of Object.entries(kTemplates)) {
    for (const width of [480, 260]) {
        add(`text-${name}-${width}`, grid({ width, 'grid-template-columns': template, 'column-gap': 8, 'row-gap': 4 },
            kTexts.map((words) => text(words))));
    }
}

add('text-span', grid({ width: 400, 'grid-template-columns': 'auto auto auto', 'column-gap': 6 }, [
    text(kTexts[1], { 'grid-column-end': 'span 2' }), text(kTexts[0]), text(kTexts[3]), text(kTexts[4],
        { 'grid-column-end': 'span 3' }), text(kTexts[2])]));
add('text-beside-leaves', grid({ width: 360, 'grid-template-columns': 'auto 1fr 60px' }, [
    leaf(50, 40), text(kTexts[4]), leaf(60, 10), text(kTexts[2]), leaf(30, 30), text(kTexts[0])]));
add('text-aligned', grid({ width: 420, 'grid-template-columns': '1fr 1fr', 'grid-template-rows': '60px auto' }, [
    text(kTexts[1], { 'justify-self': 'start' }), text(kTexts[2], { 'justify-self': 'center', 'align-self': 'end' }),
    text(kTexts[3], { 'justify-self': 'end' }), text(kTexts[4], { 'align-self': 'center' })]));
add('text-narrow', grid({ width: 120, 'grid-template-columns': 'auto auto' }, kTexts.map((words) => text(words))));
add('text-rows-fr', grid({ width: 300, height: 200, 'grid-template-columns': '1fr',
    'grid-template-rows': 'auto 1fr' }, [text(kTexts[4]), text(kTexts[1])]));

process.exitCode = writeTrees(trees, process.argv.slice(2), 'grid_text_trees.mjs');
