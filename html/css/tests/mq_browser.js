// Asks the browser's matchMedia about every query in every environment, for
// MediaQueryBrowserTest.
//
// Usage: node mq_browser.js <folder holding node_modules/playwright-core> <input.json>
// The input is {"queries": [text...], "viewports": [[width, height]...],
// "schemes": ["light" | "dark"...]}. One headless browser and one page (about:blank, no
// navigation) answer all of it; the test runs this script in a network namespace of its
// own, and the browser talks to the driver over a pipe. Output, one line each:
//   browser <version>
//   env <width> <height> <scheme> <innerWidth> <innerHeight> <screen.width> <screen.height> <devicePixelRatio> <colorDepth>
//   matches <width> <height> <scheme> <one 0 or 1 per query, in input order>
'use strict';

const fs = require('fs');
const path = require('path');

const [cache, inputPath] = process.argv.slice(2);
if (!cache || !inputPath) {
  process.stderr.write('usage: node mq_browser.js <cache folder> <input.json>\n');
  process.exit(2);
}
const { chromium } = require(path.join(cache, 'node_modules', 'playwright-core'));
const input = JSON.parse(fs.readFileSync(inputPath, 'utf8'));

async function main() {
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    chromiumSandbox: !isRoot,
    // Nothing may leave the machine: every host name resolves to nothing.
    args: ['--host-resolver-rules=MAP * ~NOTFOUND', '--no-proxy-server', '--disable-component-update',
           ...(isRoot ? ['--no-sandbox'] : [])],
  });
  try {
    const context = await browser.newContext({ deviceScaleFactor: 1, hasTouch: false, isMobile: false });
    const page = await context.newPage();
    const lines = [`browser ${browser.version()}`];
    for (const [width, height] of input.viewports) {
      for (const scheme of input.schemes) {
        await page.setViewportSize({ width, height });
        await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'no-preference' });
        const answer = await page.evaluate((queries) => ({
          env: [innerWidth, innerHeight, screen.width, screen.height, devicePixelRatio, screen.colorDepth],
          bits: queries.map((q) => (matchMedia(q).matches ? '1' : '0')).join(''),
        }), input.queries);
        lines.push(`env ${width} ${height} ${scheme} ${answer.env.join(' ')}`);
        lines.push(`matches ${width} ${height} ${scheme} ${answer.bits}`);
      }
    }
    process.stdout.write(lines.join('\n') + '\n');
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  process.stderr.write(`${error && error.stack ? error.stack : error}\n`);
  process.exit(1);
});
