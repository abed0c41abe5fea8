// Opens a Vorn HTML report in headless Chromium with the network off and prints what a user would
// see, one tab-separated record a line:
//   problem <what> <text>       a console error, an uncaught exception or a request that left the disk
//   pixels <count>              pixels of the 3D view other than its white background
//   row <member> <name> <text>  each alignment row as drawn, after every block was scrolled into view
//   click <column> <class>      the first core column, clicked in the alignment
//   shown <member> <residue> <highlighted atoms> <atoms of that residue>   read back from the viewer
//   stray <count>               highlighted atoms outside the clicked column
//   picked <column> <locked cells>   after a click on an atom in the 3D view: the column it locked
// usage: node check_report.cjs PAGE.html SCREENSHOT.png   (CHROMIUM names the browser binary)
'use strict';
const path = require('path');
const puppeteer = require('puppeteer-core');

function out(...fields) {
  process.stdout.write(fields.map((f) => String(f).replace(/[\t\n]/g, ' ')).join('\t') + '\n');
}

async function main() {
  const [page, screenshot] = process.argv.slice(2);
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
           '--proxy-server=127.0.0.1:9', '--window-size=1280,1000'],
  });
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: 1280, height: 1000 });
    await tab.setRequestInterception(true);
    tab.on('request', (request) => {
      const url = request.url();
      if (/^(file|data|blob):/.test(url)) {
        request.continue();
      } else {
        out('problem', 'request', url);
        request.abort();
      }
    });
    tab.on('console', (message) => {
      if (message.type() === 'error') out('problem', 'console', message.text());
    });
    tab.on('pageerror', (error) => out('problem', 'exception', error.message));
    await tab.goto('file://' + path.resolve(page), { waitUntil: 'load' });
    await tab.waitForFunction(() => window.vornReport && window.vornReport.ready, { timeout: 30000 });

    out('pixels', await tab.evaluate(async () => {
      const viewer = window.vornReport.viewer;
      if (!viewer) return 0;
      const image = new Image();
      image.src = viewer.pngURI();
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i + 3] > 0 && (pixels[i] < 250 || pixels[i + 1] < 250 || pixels[i + 2] < 250)) ++count;
      }
      return count;
    }));

    // Blocks are drawn when they come into view: scroll through them as a reader would.
    const blockCount = await tab.evaluate(() => document.querySelectorAll('#alignment-blocks .block').length);
    for (let b = 0; b < blockCount; ++b) {
      await tab.evaluate((index) => document.querySelectorAll('#alignment-blocks .block')[index].scrollIntoView(), b);
      await tab.waitForFunction((index) => !document.querySelectorAll('#alignment-blocks .block')[index]
        .classList.contains('pending'), { timeout: 10000 }, b);
    }
    const rows = await tab.evaluate(() => {
      const result = [];
      for (const row of document.querySelectorAll('#alignment-blocks .row')) {
        const m = Number(row.dataset.m);
        const name = row.querySelector('.name').textContent.trimEnd();
        const cells = Array.from(row.querySelectorAll('span[data-c]'), (cell) => cell.textContent).join('');
        if (!result[m]) result[m] = [name, ''];
        result[m][1] += cells;
      }
      return result;
    });
    rows.forEach(([name, text], m) => out('row', m, name, text));

    const column = await tab.evaluate(() => {
      const cell = document.querySelector('#alignment-blocks span.core[data-c]');
      return cell ? Number(cell.dataset.c) : -1;
    });
    if (column >= 0) {
      await tab.evaluate((c) => document.querySelector('#alignment-blocks span[data-c="' + c + '"]').scrollIntoView({ block: 'center' }), column);
      await tab.click('#alignment-blocks span[data-c="' + column + '"]');
      out('click', column, await tab.evaluate((c) => window.vornReport.columnClass(c), column));
      const shown = await tab.evaluate((c) => {
        const report = window.vornReport;
        const lit = (atom) => Boolean(atom.style && (atom.style.stick || atom.style.sphere));
        const records = [];
        let stray = 0;
        report.models.forEach((model, m) => {
          const k = report.residueAt(m, c);
          const atoms = model.selectedAtoms({});
          const mine = atoms.filter((atom) => atom.vornResidue === k);
          records.push([m, k, mine.filter(lit).length, mine.length]);
          stray += atoms.filter((atom) => atom.vornResidue !== k && lit(atom)).length;
        });
        return { records, stray };
      }, column);
      for (const record of shown.records) out('shown', ...record);
      out('stray', shown.stray);
    }

    // The reverse way: a click on a C-alpha atom in the 3D view locks its column in the alignment.
    await tab.evaluate(() => document.getElementById('viewer').scrollIntoView({ block: 'center' }));
    // Atoms of the front may hide the one aimed at; a few C-alpha atoms of member 0 are tried.
    const targets = await tab.evaluate(() => {
      const report = window.vornReport;
      if (!report.viewer) return [];
      const atoms = report.models[0].selectedAtoms({ atom: 'CA' });
      // The viewer gives page coordinates; the mouse takes them in the window.
      const points = [];
      for (let i = 1; i <= 8; ++i) {
        const atom = atoms[Math.floor((atoms.length * i) / 9)];
        if (!atom) continue;
        const point = report.viewer.modelToScreen({ x: atom.x, y: atom.y, z: atom.z });
        points.push({ x: point.x - window.scrollX, y: point.y - window.scrollY });
      }
      return points;
    });
    let picked = [-1, 0];
    for (const target of targets) {
      await tab.mouse.click(target.x, target.y);
      await new Promise((resolve) => setTimeout(resolve, 300));
      picked = await tab.evaluate(() => [window.vornReport.lockedColumn(),
        document.querySelectorAll('#alignment-blocks span.locked').length]);
      if (picked[0] >= 0) break;
    }
    if (targets.length) out('picked', ...picked);
    await tab.screenshot({ path: screenshot, fullPage: false });
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  out('problem', 'driver', error && error.stack ? error.stack : error);
  process.exitCode = 1;
});
