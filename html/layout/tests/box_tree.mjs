// Box trees, the one description that the layout comparisons and the flex benchmark hand to
// both sides: a node is {"id": "n0", "style": {...}, "children": [...]}, its style keyed by
// CSS property names, a number a length in px (flex-grow, flex-shrink and order are plain
// numbers), a string a keyword or a percentage ("50%"); an optional "tag" names the
// element of the page ("div" when absent; "br" is written as a void element), the oracle
// seeing every node as a box. This module writes a tree as an
// HTML page for our engine and builds it as a taffy-layout tree, with every box read back
// as a border box in document coordinates, as the layout harness writes ours:
//   {"height": H, "boxes": {"n0": [x, y, w, h], ...}}
// The grid comparisons reuse it; a property taffy-layout lacks (order) is left out of its
// tree, and a tree that uses one is for our engine alone. A node may hold "text" instead of
// children: its words are the page's text, and taffy-layout measures the node through
// the measure function of layOut, from the word widths our canvas measured (the layout
// harness's words form); font properties then count for our engine only. Grid templates are CSS texts
// ("100px minmax(50px, 1fr) repeat(2, auto)"), grid lines numbers or "span N" texts.

import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const kPlainNumbers = new Set(['flex-grow', 'flex-shrink', 'order', 'aspect-ratio', 'grid-column-start', 'grid-column-end',
    'grid-row-start', 'grid-row-end']);

// The folder setup_layout_oracle.sh installs the package into.
export function oracleCache() {
    return process.env.QUENVAIL_LAYOUT_ORACLE_CACHE ||
        join(fileURLToPath(new URL('.', import.meta.url)), '../../../build/layout-oracle');
}

// The package's module, loaded and initialised; exits with status 3 when it is missing.
export async function loadOracle(cache = oracleCache()) {
    const entry = join(cache, 'node_modules/taffy-layout/dist/index.js');
    if (!existsSync(entry)) {
        console.error(`taffy-layout is not in ${cache} (run make deps)`);
        process.exit(3);
    }
    const taffy = await import(pathToFileURL(entry).href);
    await taffy.loadTaffy();
    return taffy;
}

function cssValue(property, value) {
    if (typeof value === 'number') return kPlainNumbers.has(property) ? String(value) : `${value}px`;
    return value;
}

// The style attribute of a node; border widths become solid borders.
function styleText(style) {
    const parts = [];
    for (const [property, value] of Object.entries(style)) {
        const border = /^border-(top|right|bottom|left)-width$/.exec(property);
        if (border) parts.push(`border-${border[1]}: ${cssValue(property, value)} solid`);
        else parts.push(`${property}: ${cssValue(property, value)}`);
    }
    return parts.join('; ');
}

// The page of one tree: the root as the body's first child, the body without margin.
export function treeToHtml(root) {
    const out = ['<!DOCTYPE html>\n<html><body style="margin: 0">\n'];
    const pending = [{ node: root, close: false }];
    while (pending.length) {
        const { node, close } = pending.pop();
        const tag = node.tag || 'div';
        if (close) {
            out.push(`</${tag}>`);
            continue;
        }
        out.push(`<${tag} id="${node.id}" style="${styleText(node.style || {})}">`);
        if (tag === 'br') continue;
        if (node.text) out.push(node.text.replace(/&/g, '&amp;').replace(/</g, '&lt;'));
        pending.push({ node, close: true });
        const children = node.children || [];
        for (let i = children.length - 1; i >= 0; --i) pending.push({ node: children[i], close: false });
    }
    out.push('\n</body></html>\n');
    return out.join('');
}

// "space-between" -> "SpaceBetween", the spelling of the package's enumerations.
function enumName(keyword) {
    return keyword.split('-').map((word) => word[0].toUpperCase() + word.slice(1)).join('');
}

function keyword(enumeration, property, value) {
    const name = value === 'nowrap' ? 'NoWrap' : enumName(value);
    if (!(name in enumeration)) throw new Error(`${property}: ${value} is not in taffy-layout`);
    return enumeration[name];
}

const kSides = ['top', 'right', 'bottom', 'left'];
const kSideNames = { top: 'Top', right: 'Right', bottom: 'Bottom', left: 'Left' };

// The texts of a CSS value at its top level: "a b(c d) e" -> ["a", "b(c d)", "e"].
function topLevelParts(text, separator) {
    const parts = [];
    let depth = 0, start = 0;
    for (let i = 0; i <= text.length; ++i) {
        const c = text[i];
        if (c === '(') ++depth;
        else if (c === ')') --depth;
        if (i === text.length || (depth === 0 && separator.test(c))) {
            const part = text.slice(start, i).trim();
            if (part) parts.push(part);
            start = i + 1;
        }
    }
    return parts;
}

// One track size of a template: px lengths as numbers, percentages and fr as texts.
function trackLength(text) {
    if (/^-?[\d.]+px$/.test(text)) return Number(text.slice(0, -2));
    if (/^[\d.]+(%|fr)$/.test(text) || ['auto', 'min-content', 'max-content'].includes(text)) return text;
    throw new Error(`track size ${text} is not mapped to taffy-layout`);
}

// A track: minmax(a, b) as it is, a flexible length as minmax(auto, length).
function trackSizing(text) {
    const minmax = /^minmax\((.*)\)$/.exec(text);
    if (minmax) {
        const [min, max] = topLevelParts(minmax[1], /,/);
        return { min: trackLength(min), max: trackLength(max) };
    }
    const length = trackLength(text);
    return { min: /fr$/.test(text) ? 'auto' : length, max: length };
}

function gridTemplate(text) {
    return topLevelParts(text, /\s/).map((part) => {
        const repeat = /^repeat\((.*)\)$/.exec(part);
        if (!repeat) return trackSizing(part);
        const [count, ...tracks] = topLevelParts(repeat[1], /[,\s]/);
        return { count: Number(count), tracks: tracks.map(trackSizing) };
    });
}

function gridLine(value) {
    if (typeof value === 'number') return value;
    const span = /^span (\d+)$/.exec(value);
    if (span) return { span: Number(span[1]) };
    if (value === 'auto') return 'auto';
    throw new Error(`grid line ${value} is not mapped to taffy-layout`);
}

// A style of the package from a node's CSS style; box-sizing is content-box unless given.
function taffyStyle(taffy, css) {
    const style = new taffy.Style();
    style.boxSizing = taffy.BoxSizing.ContentBox;
    style.display = taffy.Display.Block;
    for (const [property, value] of Object.entries(css)) {
        const side = /^(margin|padding|border)-(top|right|bottom|left)(-width)?$/.exec(property);
        if (side) {
            style[side[1] + kSideNames[side[2]]] = value;
            continue;
        }
        switch (property) {
        case 'display': style.display = keyword(taffy.Display, property, value); break;
        case 'position': style.position = keyword(taffy.Position, property, value); break;
        case 'box-sizing': style.boxSizing = keyword(taffy.BoxSizing, property, value); break;
        case 'flex-direction': style.flexDirection = keyword(taffy.FlexDirection, property, value); break;
        case 'flex-wrap': style.flexWrap = keyword(taffy.FlexWrap, property, value); break;
        case 'justify-content': style.justifyContent = keyword(taffy.JustifyContent, property, value); break;
        case 'align-content': style.alignContent = keyword(taffy.AlignContent, property, value); break;
        case 'align-items': style.alignItems = keyword(taffy.AlignItems, property, value); break;
        case 'align-self': style.alignSelf = keyword(taffy.AlignSelf, property, value); break;
        case 'flex-grow': style.flexGrow = value; break;
        case 'flex-shrink': style.flexShrink = value; break;
        case 'flex-basis': style.flexBasis = value; break;
        case 'width': case 'height': case 'min-width': case 'min-height': case 'max-width': case 'max-height':
            style[property.replace(/-(\w)/, (_, c) => c.toUpperCase())] = value;
            break;
        case 'row-gap': style.rowGap = value; break;
        case 'column-gap': style.columnGap = value; break;
        case 'top': case 'right': case 'bottom': case 'left': style[property] = value; break;
        case 'justify-items': style.justifyItems = keyword(taffy.AlignItems, property, value); break;
        case 'justify-self': style.justifySelf = keyword(taffy.AlignSelf, property, value); break;
        case 'grid-template-columns': style.gridTemplateColumns = gridTemplate(value); break;
        case 'grid-template-rows': style.gridTemplateRows = gridTemplate(value); break;
        case 'grid-column-start': style.gridColumnStart = gridLine(value); break;
        case 'grid-column-end': style.gridColumnEnd = gridLine(value); break;
        case 'grid-row-start': style.gridRowStart = gridLine(value); break;
        case 'grid-row-end': style.gridRowEnd = gridLine(value); break;
        case 'overflow': style.overflow = { x: keyword(taffy.Overflow, property, value),
            y: keyword(taffy.Overflow, property, value) }; break;
        case 'aspect-ratio': style.aspectRatio = value; break;
        case 'order': break;  // not in taffy-layout
        case 'font-family': case 'font-size': case 'line-height': break;  // the measured words carry them
        default: throw new Error(`${property} is not mapped to taffy-layout`);
        }
    }
    return style;
}

// Builds the package's tree for a box tree: the tree, the root's node number and the node
// number of every id.
export function buildTree(taffy, root) {
    const tree = new taffy.TaffyTree();
    tree.disableRounding();
    const made = new Map();
    // Children before parents, without recursion.
    const pending = [{ node: root, done: false }];
    while (pending.length) {
        const entry = pending.pop();
        if (!entry.done) {
            pending.push({ node: entry.node, done: true });
            for (const child of entry.node.children || []) pending.push({ node: child, done: false });
            continue;
        }
        const style = taffyStyle(taffy, entry.node.style || {});
        const children = (entry.node.children || []).map((child) => made.get(child.id));
        if (entry.node.text) made.set(entry.node.id, tree.newLeafWithContext(style, { id: entry.node.id }));
        else made.set(entry.node.id, children.length ? tree.newWithChildren(style, children) : tree.newLeaf(style));
        style.free();
    }
    return { tree, rootId: made.get(root.id), made };
}

// Every box of a laid-out tree in document coordinates, and the document height (the
// root's margin box, the root at the top of the page).
export function readBoxes(built, root) {
    const boxes = {};
    const pending = [{ node: root, x: 0, y: 0 }];
    let height = 0;
    while (pending.length) {
        const { node, x, y } = pending.pop();
        const layout = built.tree.unroundedLayout(built.made.get(node.id));
        const box = [x + layout.x, y + layout.y, layout.width, layout.height];
        if (node === root) height = layout.y + layout.height + layout.marginBottom;
        layout.free();
        boxes[node.id] = box;
        for (const child of node.children || []) pending.push({ node: child, x: box[0], y: box[1] });
    }
    return { height, boxes };
}

// Measured words wrapped greedily as our line boxes wrap them: a word goes on the line while
// the line with a space and the word is at most half a pixel wider than the width. The
// number of lines and the widest one.
function wrap(measured, width) {
    let lines = 1, line = measured.words[0], widest = 0;
    for (const word of measured.words.slice(1)) {
        if (line + measured.space + word <= width + 0.5) {
            line += measured.space + word;
        } else {
            ++lines;
            widest = Math.max(widest, line);
            line = word;
        }
    }
    return { lines, widest: Math.max(widest, line) };
}

// The content size of a text node from its measured words, as our text takes it: at a known
// width its lines there; else as wide as its widest line wrapped at min-content (the widest
// word), max-content (one line) or the available width.
function measureText(measured, known, available) {
    const limit = available.width === 'min-content' ? 0 : available.width === 'max-content' ? Infinity :
        available.width;
    const knownWidth = known.width !== undefined && known.width !== null;
    const wrapped = wrap(measured, knownWidth ? known.width : limit);
    const width = knownWidth ? known.width : wrapped.widest;
    const height = known.height ?? wrapped.lines * measured.lineHeight;
    return { width, height };
}

// Lays a tree out in a viewport of the given width, as the body of a page would hold it;
// words maps the ids of text nodes to their measured words ({words, space, lineHeight}).
export function layOut(taffy, root, width, words) {
    const built = buildTree(taffy, root);
    const space = { width, height: 'max-content' };
    if (!words) {
        built.tree.computeLayout(built.rootId, space);
    } else {
        built.tree.computeLayoutWithMeasure(built.rootId, space, (known, available, node, context, style) => {
            style.free();
            const measured = context && words[context.id];
            return measured ? measureText(measured, known, available) : { width: 0, height: 0 };
        });
    }
    const result = readBoxes(built, root);
    built.tree.free();
    return result;
}

// Gives every node of a tree its id, "n0" for the root, in document order.
export function numbered(root) {
    let next = 0;
    const pending = [root];
    while (pending.length) {
        const node = pending.pop();
        node.id = `n${next++}`;
        node.style = node.style || {};
        node.children = node.children || [];
        for (let i = node.children.length - 1; i >= 0; --i) pending.push(node.children[i]);
    }
    return root;
}

// A generator of numbers in [0, 1) from a fixed seed, so that random trees are the same on
// every run.
export function seededRandom(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// The main of a tree generator: writes OUTDIR/NAME.html for every tree of the map and
// OUTDIR/trees.json = {"NAME.html": root node}; answers the exit status.
export function writeTrees(trees, argv, script) {
    if (argv.length !== 1) {
        console.error(`usage: node ${script} OUTDIR`);
        return 2;
    }
    const folder = argv[0];
    mkdirSync(folder, { recursive: true });
    const description = {};
    for (const [name, root] of trees) {
        writeFileSync(join(folder, `${name}.html`), treeToHtml(root));
        description[`${name}.html`] = root;
    }
    writeFileSync(join(folder, 'trees.json'), JSON.stringify(description));
    return 0;
}
