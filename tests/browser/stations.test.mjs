// The stations in headless Chromium: a device chooses its station on the look-up page, a
// scan is recorded once and can be taken back, and the foreman's page shows how far each
// batch is; at phone, desktop and print sizes. Set ZIVAZU_UPDATE_DOCS=1 to refresh the
// README pictures under docs/ from this run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ArtifactsDir, RepoDir, closeBrowser, launchBrowser, startServer, stopServer } from './harness.mjs';

const Stations = '[Stations]\r\n1=Pila\r\n2=Olepovačka\r\n3=Vrtání\r\n4=Montáž\r\n';
const Phone = { width: 360, height: 740 };
const Desktop = { width: 1280, height: 860 };

const DocsPictures = new Set(['stations_choice_phone.png', 'stations_scan_phone.png', 'stations_scan_desktop.png',
  'foreman_phone.png', 'foreman_print.png']);

function keep(Name, Bytes) {
  fs.mkdirSync(ArtifactsDir, { recursive: true });
  fs.writeFileSync(path.join(ArtifactsDir, Name), Bytes);
  if (process.env.ZIVAZU_UPDATE_DOCS && DocsPictures.has(Name)) {
    fs.writeFileSync(path.join(RepoDir, 'docs', Name), Bytes);
  }
}

async function scans(Running) {
  const Answer = await fetch(`${Running.HttpUrl}/api/v1/scans?after=0`);
  assert.equal(Answer.status, 200);
  return (await Answer.json()).scans;
}

async function typeCode(Page, Code) {
  await Page.locator('#PartBC').fill(Code);
  await Promise.all([Page.waitForURL(/PartBC=/), Page.locator('#PartBC').press('Enter')]);
}

describe('stations in a browser', () => {
  let Running;
  before(async () => { Running = await startServer({ more: Stations }); });
  after(async () => { await stopServer(Running); });

  test('a phone chooses its station once, records a scan once, and takes it back with Zpět', async () => {
    const Browser = await launchBrowser({ viewport: Phone });
    try {
      const Page = Browser.Context.pages()[0] || await Browser.Context.newPage();
      await Page.goto(`${Running.HttpUrl}/index.htm`);
      const Choice = Page.locator('.station-choice li a');
      assert.equal(await Choice.count(), 4);
      const Target = await Choice.nth(1).boundingBox();
      assert.ok(Target.height >= 48 && Target.width >= 150, `a big touch target: ${JSON.stringify(Target)}`);
      keep('stations_choice_phone.png', await Page.screenshot());
      await Promise.all([Page.waitForURL(/Station=2/), Choice.nth(1).click()]);
      assert.equal((await Page.locator('.station-name').textContent()).trim(), 'Olepovačka');

      // The browser remembers the station: the page opened plainly goes on to it.
      await Page.goto(`${Running.HttpUrl}/index.htm`);
      await Page.waitForURL(/Station=2/);
      assert.equal(await Page.locator('.station-name').count(), 1);

      await typeCode(Page, '2401701002');
      await Page.locator('.scan-state.recorded').waitFor();
      assert.match(await Page.locator('.scan-state').textContent(), /Zaznamenáno: Olepovačka/);
      assert.equal((await Page.locator('.part-id').textContent()).trim(), '2');
      keep('stations_scan_phone.png', await Page.screenshot());
      // The same page on a desktop, and printed: the station's name stays, its buttons go.
      await Page.setViewportSize(Desktop);
      assert.equal(await Page.locator('.station-name').isVisible(), true);
      keep('stations_scan_desktop.png', await Page.screenshot());
      await Page.emulateMedia({ media: 'print' });
      assert.equal(await Page.locator('.station-name').isVisible(), true);
      assert.equal(await Page.locator('.station-change').isVisible(), false);
      assert.equal(await Page.locator('form.undo button').isVisible(), false);
      keep('stations_scan_print.png', await Page.screenshot());
      await Page.emulateMedia({ media: 'screen' });
      await Page.setViewportSize(Phone);
      assert.equal((await scans(Running)).length, 1);

      await Promise.all([Page.waitForNavigation(), Page.locator('form.undo button').click()]);
      assert.match(await Page.locator('.scan-state').textContent(), /Sken byl vzat zpět/);
      const After = await scans(Running);
      assert.equal(After.length, 2);
      assert.equal(After[0].undone, true);
      assert.equal(After[1].undoes, After[0].id);

      // A reload and the link to the next part record nothing.
      await typeCode(Page, '2401701006');
      await Page.locator('.scan-state.recorded').waitFor();
      await Page.reload();
      assert.match(await Page.locator('.scan-state').textContent(), /Už zaznamenáno/);
      await Promise.all([Page.waitForURL(/PartID=5/), Page.locator('a.prev').click()]);
      assert.match(Page.url(), /Station=2/);
      assert.equal(await Page.locator('.scan-state').count(), 0);
      assert.equal((await scans(Running)).length, 3);

      // A remembered station the server no longer has is shown as unknown once, then forgotten.
      await Page.evaluate(() => window.localStorage.setItem('zivazu.station', '9'));
      await Page.goto(`${Running.HttpUrl}/index.htm`);
      await Page.waitForURL(/Station=9/);
      await Page.locator('.station-bar.unknown').waitFor();
      assert.equal(await Page.evaluate(() => window.localStorage.getItem('zivazu.station')), null);
      await Page.goto(`${Running.HttpUrl}/index.htm`);
      assert.equal(await Page.locator('.station-choice li a').count(), 4);
    } finally {
      await closeBrowser(Browser);
    }
  });

  test('without script a bookmark of the station works and an unknown station records nothing', async () => {
    const Browser = await launchBrowser({ viewport: Phone, javaScriptEnabled: false });
    try {
      const Page = Browser.Context.pages()[0] || await Browser.Context.newPage();
      const Before = (await scans(Running)).length;
      await Page.goto(`${Running.HttpUrl}/index.htm?Station=Pila`);
      assert.equal((await Page.locator('.station-name').textContent()).trim(), 'Pila');
      await typeCode(Page, '2401701003');
      assert.match(await Page.locator('.scan-state').textContent(), /Zaznamenáno: Pila/);
      await typeCode(Page, 'NENI-V-DAVCE');
      assert.match(await Page.locator('.scan-state').textContent(), /Zaznamenáno: Pila/);
      assert.equal(await Page.locator('.notfound').isVisible(), true);
      await Page.goto(`${Running.HttpUrl}/index.htm?Station=Lakovna`);
      assert.match(await Page.locator('.station-bar.unknown').textContent(), /Neznámé stanoviště „Lakovna“/);
      await typeCode(Page, '2401701004');
      assert.equal(await Page.locator('.scan-state').count(), 0);
      const All = await scans(Running);
      assert.equal(All.length, Before + 2);
      assert.equal(All.at(-1).found, false);
      assert.equal(All.at(-1).code, 'NENI-V-DAVCE');
    } finally {
      await closeBrowser(Browser);
    }
  });

  test('the foreman sees each batch\'s progress, one batch in full, and prints it', async () => {
    // Batch 24017 part way through: four parts sawn (one by the test before),
    // three edged (one by the first test).
    for (const [Station, Code] of [['1', '2401701001'], ['1', '2401701004'], ['1', '2401701005'], ['2', '2401701001'],
      ['2', '2401701004']]) {
      const Answer = await fetch(`${Running.HttpUrl}/index.htm?Station=${Station}&Scan=f${Station}${Code}&PartBC=${Code}`);
      assert.equal(Answer.status, 200);
    }
    const Browser = await launchBrowser({ viewport: Desktop });
    try {
      const Page = Browser.Context.pages()[0] || await Browser.Context.newPage();
      const Errors = [];
      Page.on('pageerror', (E) => Errors.push(E.message));
      await Page.goto(`${Running.HttpUrl}/vedouci.htm`);
      await Page.locator('#parts tbody tr').first().waitFor();
      const Batches = await Page.locator('#batch-list li .number').allTextContents();
      assert.deepEqual(Batches, ['Dávka 24021', 'Dávka 24018', 'Dávka 24017']);
      await Page.locator('#batch-list li button', { hasText: '24017' }).click();
      await Page.waitForFunction(() => document.getElementById('batch-title').textContent === 'Dávka 24017');
      const Progress = await Page.locator('#batch-progress').textContent();
      assert.match(Progress, /Pila\s*4 \/ 9/);  // parts 1, 3, 4 and 5
      assert.match(await Page.locator('#batch-progress').textContent(), /Olepovačka\s*3 \/ 9/);
      await Page.locator('#missing-at').selectOption('2');
      const Missing = await Page.locator('#parts tbody tr td:nth-child(4)').allTextContents();
      assert.ok(!Missing.includes('2401701001') && !Missing.includes('2401701004'), Missing.join());
      assert.ok(Missing.includes('2401701005'));
      await Page.locator('#missing-at').selectOption('');
      assert.match(await Page.locator('#unknown').textContent(), /NENI-V-DAVCE/);
      await Page.waitForLoadState('networkidle');
      keep('foreman_desktop.png', await Page.screenshot({ fullPage: true }));

      await Page.locator('#query').fill('2401702003');
      await Page.locator('#query').press('Enter');
      await Page.waitForFunction(() => document.getElementById('filter').value === '2401702003');
      assert.equal(await Page.locator('#parts tbody tr').count(), 1);
      await Page.locator('#filter').fill('');
      await Page.locator('#filter').dispatchEvent('input');

      await Page.setViewportSize({ width: 794, height: 1123 });  // A4 at 96 DPI
      await Page.emulateMedia({ media: 'print' });
      assert.equal(await Page.locator('#print').isVisible(), false);
      assert.equal(await Page.locator('#parts').isVisible(), true);
      keep('foreman_print.png', await Page.screenshot({ fullPage: true }));
      await Page.emulateMedia({ media: 'screen' });

      await Page.setViewportSize(Phone);
      keep('foreman_phone.png', await Page.screenshot());

      // The page follows the workshop without a reload: a new scan shows on the next refresh.
      await Page.goto(`${Running.HttpUrl}/vedouci.htm?BatchNumber=24017&refresh=1`);
      await Page.waitForFunction(() => /Vrtání\s*0 \/ 9/.test(document.getElementById('batch-progress').textContent));
      const Scan = await fetch(`${Running.HttpUrl}/index.htm?Station=3&Scan=refresh&PartBC=2401701001`);
      assert.equal(Scan.status, 200);
      await Page.waitForFunction(() => /Vrtání\s*1 \/ 9/.test(document.getElementById('batch-progress').textContent),
        null, { timeout: 10000 });
      assert.deepEqual(Errors, []);
    } finally {
      await closeBrowser(Browser);
    }
  });
});
