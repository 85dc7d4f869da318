// The demo page of a fresh build, driven in headless Chromium with scripts switched off,
// the way a shop-floor browser with a barcode scanner uses it.
//
// The server runs from a temporary copy of build/bin (executable, WWWRoot, Demodata)
// with a zivazu.ini that asks for a free port; the first line it prints names the port.
// Set ZIVAZU_BIN_DIR to use another build, ZIVAZU_UPDATE_DOCS=1 to refresh the README
// pictures under docs/ from this run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const Here = path.dirname(fileURLToPath(import.meta.url));
const RepoDir = path.resolve(Here, '..', '..');
const BinDir = process.env.ZIVAZU_BIN_DIR || path.join(RepoDir, 'build', 'bin');
const ArtifactsDir = path.join(Here, 'artifacts');
const ChromiumPath = process.env.ZIVAZU_CHROMIUM || '/usr/bin/chromium';

// Parts of the demo data (demodata/tools/generate_demodata.py): batch 24017, material 1
// holds parts 1 to 6 with barcodes 2401701001 to 2401701006.
const DemoPart = { barcode: '2401701002', batch: '24017', mat: '1', part: '2', prev: '1', next: '3' };

const StartTimeoutMs = 15000;

// --- the server ------------------------------------------------------------------------

function copyBuildTo(AppDir) {
  fs.copyFileSync(path.join(BinDir, 'zivazu'), path.join(AppDir, 'zivazu'));
  fs.chmodSync(path.join(AppDir, 'zivazu'), 0o755);
  for (const Folder of ['WWWRoot', 'Demodata']) {
    fs.cpSync(path.join(BinDir, Folder), path.join(AppDir, Folder), { recursive: true });
  }
  fs.writeFileSync(path.join(AppDir, 'zivazu.ini'), '[Server]\r\nPort=0\r\n');
}

// Resolves with the port named on the first line of standard output.
function readPort(Server) {
  return new Promise((resolve, reject) => {
    let ErrorText = '';
    Server.stderr.on('data', (Chunk) => { ErrorText += Chunk; });
    const Timer = setTimeout(() => reject(new Error('the server printed no address in time')), StartTimeoutMs);
    const Lines = readline.createInterface({ input: Server.stdout });
    Lines.once('line', (Line) => {
      clearTimeout(Timer);
      const Match = /:(\d+)\s*$/.exec(Line);
      if (Match) resolve(Number(Match[1]));
      else reject(new Error(`first line names no port: ${Line}`));
    });
    Server.once('exit', (Code) => {
      clearTimeout(Timer);
      reject(new Error(`the server ended with ${Code}: ${ErrorText.trim()}`));
    });
  });
}

async function startServer() {
  const AppDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zivazu-browser-'));
  copyBuildTo(AppDir);
  const Server = spawn(path.join(AppDir, 'zivazu'), ['--headless'], { cwd: AppDir, stdio: ['ignore', 'pipe', 'pipe'] });
  const Running = { AppDir, Server, BaseUrl: '' };
  try {
    Running.BaseUrl = `http://127.0.0.1:${await readPort(Server)}`;
    return Running;
  } catch (Error) {
    await stopServer(Running);
    throw Error;
  }
}

async function stopServer(Running) {
  if (!Running) return;
  if (Running.Server.exitCode === null) {
    const Ended = new Promise((resolve) => Running.Server.once('exit', resolve));
    Running.Server.kill('SIGTERM');
    await Ended;
  }
  fs.rmSync(Running.AppDir, { recursive: true, force: true });
}

// --- the browser -----------------------------------------------------------------------

async function launchBrowser() {
  const ProfileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zivazu-chromium-'));
  const Args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic'];
  if (process.getuid && process.getuid() === 0) Args.push('--no-sandbox');
  const Context = await chromium.launchPersistentContext(ProfileDir, {
    executablePath: ChromiumPath,
    headless: true,
    args: Args,
    javaScriptEnabled: false,
    viewport: { width: 1000, height: 760 },
  });
  return { Context, ProfileDir };
}

async function closeBrowser(Browser) {
  if (!Browser) return;
  await Browser.Context.close();
  fs.rmSync(Browser.ProfileDir, { recursive: true, force: true });
}

// --- what the page shows ---------------------------------------------------------------

async function shownPart(Page) {
  const Text = async (Selector) => (await Page.locator(Selector).textContent()).trim();
  return {
    part: await Text('.part-id'),
    barcode: await Text('.part-bc'),
    batch: await Text('.batch'),
    mat: await Text('.mat-id'),
  };
}

// Waits until the part picture has loaded or failed, then answers its natural size.
async function pictureSize(Page) {
  const Picture = Page.locator('img.scheme');
  await Picture.scrollIntoViewIfNeeded();
  for (let Try = 0; Try < 100; ++Try) {
    const State = await Picture.evaluate((Img) => ({ done: Img.complete, width: Img.naturalWidth, height: Img.naturalHeight }));
    if (State.done) return { width: State.width, height: State.height };
    await Page.waitForTimeout(100);
  }
  throw new Error('the part picture did not finish loading');
}

function pngSize(Bytes) {
  assert.equal(Bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'PNG signature');
  return { width: Bytes.readUInt32BE(16), height: Bytes.readUInt32BE(20) };
}

async function scan(Page, Barcode) {
  await Page.keyboard.type(Barcode);
  await Promise.all([Page.waitForURL(/PartBC=/), Page.keyboard.press('Enter')]);
}

// Pictures the README shows.
const DocsPictures = new Set(['demo_page.png', 'part_picture.png']);

function keep(Name, Bytes) {
  fs.mkdirSync(ArtifactsDir, { recursive: true });
  fs.writeFileSync(path.join(ArtifactsDir, Name), Bytes);
  if (process.env.ZIVAZU_UPDATE_DOCS && DocsPictures.has(Name)) {
    fs.mkdirSync(path.join(RepoDir, 'docs'), { recursive: true });
    fs.writeFileSync(path.join(RepoDir, 'docs', Name), Bytes);
  }
}

// --- the tests -------------------------------------------------------------------------

describe('demo page in a browser', () => {
  let Running;
  let Browser;
  let Page;

  before(async () => {
    Running = await startServer();
    Browser = await launchBrowser();
    Page = Browser.Context.pages()[0] || await Browser.Context.newPage();
  });

  after(async () => {
    await closeBrowser(Browser);
    await stopServer(Running);
  });

  test('an empty page is HTML with its Czech text, its style, and the barcode field focused', async () => {
    await Page.goto(`${Running.BaseUrl}/`);
    // A page sent without Content-Type is sniffed: it must come out as HTML, not text.
    assert.equal(await Page.evaluate(() => document.contentType), 'text/html');
    assert.equal(await Page.locator('h1').textContent(), 'Vyhledání dílu');
    assert.equal(await Page.locator('.bar').evaluate((E) => getComputedStyle(E).backgroundColor), 'rgb(31, 78, 95)');
    assert.equal(await Page.locator('img.logo').evaluate((Img) => Img.naturalWidth), 128);
    assert.equal(await Page.evaluate(() => document.activeElement.name), 'PartBC');
    assert.ok(await Page.locator('.hint').isVisible(), 'the hint to scan is shown');
    assert.ok(!(await Page.locator('.notfound').isVisible()), 'no "not found" before a search');
    assert.ok(!(await Page.locator('.part').isVisible()), 'no part before a search');
  });

  test('the site icon and the program picture are served as images', async () => {
    const Icon = await Browser.Context.request.get(`${Running.BaseUrl}/favicon.ico`);
    assert.equal(Icon.status(), 200);
    assert.match(Icon.headers()['content-type'], /^image\b/);
    assert.equal((await Icon.body()).subarray(0, 4).toString('hex'), '00000100');
    const Css = await Browser.Context.request.get(`${Running.BaseUrl}/zivazu.css`);
    assert.match(Css.headers()['content-type'], /^text\/css\b/);
  });

  test('a scanned barcode shows the part, its picture and its neighbours', async () => {
    await Page.goto(`${Running.BaseUrl}/index.htm`);
    await scan(Page, DemoPart.barcode);
    assert.deepEqual(await shownPart(Page),
      { part: DemoPart.part, barcode: DemoPart.barcode, batch: DemoPart.batch, mat: DemoPart.mat });
    assert.deepEqual(await pictureSize(Page), { width: 420, height: 420 });
    const Query = `BatchNumber=${DemoPart.batch}&MatID=${DemoPart.mat}&PartID=`;
    assert.equal(await Page.locator('a.prev').getAttribute('href'), `index.htm?${Query}${DemoPart.prev}`);
    assert.equal(await Page.locator('a.next').getAttribute('href'), `index.htm?${Query}${DemoPart.next}`);
    // Ready for the next scan: the field is focused and empty, so a scan does not append.
    assert.equal(await Page.evaluate(() => document.activeElement.name), 'PartBC');
    assert.equal(await Page.locator('#PartBC').inputValue(), '');

    keep('demo_page.png', await Page.screenshot({ fullPage: true }));
    const PictureUrl = new URL(await Page.locator('img.scheme').getAttribute('src'), Page.url());
    const Picture = await Browser.Context.request.get(PictureUrl.href);
    const Bytes = await Picture.body();
    assert.deepEqual(pngSize(Bytes), { width: 420, height: 420 });
    keep('part_picture.png', Bytes);
  });

  test('the next and previous links walk through the parts of the material', async () => {
    await Page.goto(`${Running.BaseUrl}/index.htm?PartBC=${DemoPart.barcode}`);
    await Promise.all([Page.waitForURL(/PartID=3$/), Page.locator('a.next').click()]);
    // Reached by ids alone: the barcode comes from the parts finder index.
    assert.deepEqual(await shownPart(Page), { part: '3', barcode: '2401701003', batch: '24017', mat: '1' });
    assert.deepEqual(await pictureSize(Page), { width: 420, height: 420 });
    await Promise.all([Page.waitForURL(/PartID=2$/), Page.locator('a.prev').click()]);
    assert.deepEqual(await shownPart(Page),
      { part: DemoPart.part, barcode: DemoPart.barcode, batch: DemoPart.batch, mat: DemoPart.mat });
  });

  test('the first and the last part of a material hide the link that leads nowhere', async () => {
    const Cases = [
      { name: 'first part', barcode: '2401701001', prev: false, next: true },
      { name: 'last part', barcode: '2401701006', prev: true, next: false },
      { name: 'only neighbours in its own material', barcode: '2401702001', prev: false, next: true },
    ];
    for (const Case of Cases) {
      await Page.goto(`${Running.BaseUrl}/index.htm?PartBC=${Case.barcode}`);
      assert.equal(await Page.locator('a.prev').isVisible(), Case.prev, `${Case.name}: previous link`);
      assert.equal(await Page.locator('a.next').isVisible(), Case.next, `${Case.name}: next link`);
    }
  });

  test('a part that is not listed gives a clear message and no picture', async () => {
    const Cases = [
      { name: 'unknown barcode', query: 'PartBC=9999999999', shows: '.asked-bc', text: '9999999999' },
      { name: 'unknown part id', query: 'BatchNumber=24017&MatID=1&PartID=99', shows: '.asked-ids', text: '99' },
      { name: 'unknown batch', query: 'BatchNumber=11111&MatID=1', shows: '.asked-ids', text: '11111' },
    ];
    for (const Case of Cases) {
      await Page.goto(`${Running.BaseUrl}/index.htm?${Case.query}`);
      assert.ok(await Page.locator('.notfound').isVisible(), `${Case.name}: message shown`);
      assert.match(await Page.locator(Case.shows).innerText(), new RegExp(Case.text), `${Case.name}: names what was asked`);
      assert.ok(!(await Page.locator('.part').isVisible()), `${Case.name}: no part shown`);
      assert.ok(!(await Page.locator('.hint').isVisible()), `${Case.name}: no hint`);
    }
  });

  test('parts of every shape and of the Windows-1250 batch are drawn', async () => {
    const Cases = [
      { name: 'long and flat, 2000 x 100', barcode: '2401701003' },
      { name: 'narrow and tall, 100 x 2000', barcode: '2401701004' },
      { name: 'material without grain', barcode: '2401702002' },
      { name: 'decimal size, no pattern direction', barcode: '2401801001' },
      { name: 'batch file in Windows-1250', barcode: '2402101001' },
    ];
    for (const Case of Cases) {
      await Page.goto(`${Running.BaseUrl}/index.htm?PartBC=${Case.barcode}`);
      assert.deepEqual(await pictureSize(Page), { width: 420, height: 420 }, Case.name);
    }
  });

  test('on a phone the page fits the screen width', async () => {
    const Phone = await Browser.Context.newPage();
    try {
      await Phone.setViewportSize({ width: 360, height: 740 });
      await Phone.goto(`${Running.BaseUrl}/index.htm?PartBC=${DemoPart.barcode}`);
      const Widths = await Phone.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        picture: document.querySelector('img.scheme').getBoundingClientRect().width,
      }));
      assert.ok(Widths.page <= 360, `page is ${Widths.page} px wide`);
      assert.ok(Widths.picture <= 360 && Widths.picture > 200, `picture is ${Widths.picture} px wide`);
      keep('demo_page_phone.png', await Phone.screenshot({ fullPage: true }));
    } finally {
      await Phone.close();
    }
  });
});
