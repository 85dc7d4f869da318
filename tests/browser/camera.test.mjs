// The camera scanner of the demo page, in headless Chromium with a fake camera that films a
// Code 128 of a demo barcode. The page is opened over HTTPS with the program's own
// certificate authority trusted in the browser profile's certificate store (NSS, through
// certutil), not by ignoring certificate errors: the camera is handed only to a secure page.
// Run once with the browser's own decoder where it has one, and once with BarcodeDetector
// taken away, so that the WebAssembly reader served by the program decodes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ArtifactsDir, RepoDir, closeBrowser, launchBrowser, startServer, stopServer } from './harness.mjs';

const ZxingDir = path.join(RepoDir, 'vendor', 'web', 'node_modules', 'zxing-wasm');

// Batch 24017, material 1, part 2 of the demo data.
const DemoBarcode = '2401701002';
const ScanTimeoutMs = 30000;

// --- the fake camera: one Y4M frame filming a Code 128 ------------------------------------

async function code128Modules(Text) {
  const Writer = await import(path.join(ZxingDir, 'dist', 'es', 'writer', 'index.js'));
  const Wasm = fs.readFileSync(path.join(ZxingDir, 'dist', 'writer', 'zxing_writer.wasm'));
  Writer.prepareZXingModule({ overrides: { wasmBinary: Wasm.buffer.slice(Wasm.byteOffset, Wasm.byteOffset + Wasm.byteLength) } });
  const Written = await Writer.writeBarcode(Text, { format: 'Code128', scale: 1, addQuietZones: false });
  assert.equal(Written.error, '');
  // One row of the symbol: 0 is a bar, 255 a space.
  return Array.from(Written.symbol.data.slice(0, Written.symbol.width), (Value) => Value === 0);
}

// A 640 x 480 picture in YUV 4:2:0: white paper with the bars, 4 pixels a module, a quiet
// zone around them, as a phone held over a label would see it.
function y4mOf(Bars) {
  const Width = 640, Height = 480, Module = 4;
  const Luma = Buffer.alloc(Width * Height, 235);
  const Left = Math.floor((Width - Bars.length * Module) / 2);
  for (let Y = 140; Y < 340; ++Y) {
    Bars.forEach((Bar, I) => {
      if (Bar) Luma.fill(16, Y * Width + Left + I * Module, Y * Width + Left + (I + 1) * Module);
    });
  }
  const Chroma = Buffer.alloc((Width / 2) * (Height / 2), 128);
  const Frame = Buffer.concat([Buffer.from('FRAME\n'), Luma, Chroma, Chroma]);
  return Buffer.concat([Buffer.from(`YUV4MPEG2 W${Width} H${Height} F10:1 Ip A1:1 C420jpeg\n`), Frame, Frame]);
}

// --- the browser, trusting the program's authority in its profile -------------------------

// Chromium on Linux keeps its certificate store in $HOME/.pki/nssdb: a home of the test's own.
function trustingHome(AuthorityFile) {
  const Home = fs.mkdtempSync(path.join(os.tmpdir(), 'zivazu-camera-home-'));
  const Store = path.join(Home, '.pki', 'nssdb');
  fs.mkdirSync(Store, { recursive: true });
  execFileSync('certutil', ['-N', '-d', `sql:${Store}`, '--empty-password']);
  execFileSync('certutil', ['-A', '-d', `sql:${Store}`, '-n', 'ZIVAZU test authority', '-t', 'C,,', '-i', AuthorityFile]);
  return Home;
}

// Chromium with a fake camera, which films VideoFile (Y4M) or, without one, Chromium's own
// moving test picture; the page is granted it without asking.
function launchCameraBrowser(Home, VideoFile, Viewport, ExtraArgs = []) {
  const Args = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
  if (VideoFile) Args.push(`--use-file-for-fake-video-capture=${VideoFile}`);
  return launchBrowser({ args: [...Args, ...ExtraArgs], home: Home, viewport: Viewport });
}

// Opens the look-up page over HTTPS, starts the camera and waits for the part's page.
async function scanWithCamera(Page, Running) {
  const Response = await Page.goto(`${Running.HttpsUrl}/index.htm`);
  assert.equal(Response.status(), 200);
  assert.equal(await Page.evaluate(() => window.isSecureContext), true);
  const Button = Page.locator('#camera-scan');
  await Button.waitFor({ state: 'visible', timeout: 10000 });
  assert.equal(await Page.locator('#camera-https').isVisible(), false);
  await Promise.all([
    Page.waitForURL(new RegExp(`index\\.htm\\?PartBC=${DemoBarcode}$`), { timeout: ScanTimeoutMs }),
    Button.click(),
  ]);
  assert.equal((await Page.locator('.part-bc').textContent()).trim(), DemoBarcode);
  assert.equal((await Page.locator('.part-id').textContent()).trim(), '2');
}

describe('camera scanner over HTTPS', () => {
  let Running;
  let Home;
  let VideoFile;
  const Browsers = [];

  before(async () => {
    Running = await startServer({ https: true });
    Home = trustingHome(Running.Authority);
    VideoFile = path.join(Home, 'code128.y4m');
    fs.writeFileSync(VideoFile, y4mOf(await code128Modules(DemoBarcode)));
  });

  after(async () => {
    for (const Browser of Browsers) await closeBrowser(Browser);
    await stopServer(Running);
    if (Home) fs.rmSync(Home, { recursive: true, force: true });
  });

  test('a code filmed by the camera opens the part, as typing it would', async () => {
    const Browser = await launchCameraBrowser(Home, VideoFile);
    Browsers.push(Browser);
    const Page = await Browser.Context.newPage();
    await scanWithCamera(Page, Running);
  });

  test('without BarcodeDetector the WebAssembly reader of the web root decodes', async () => {
    const Browser = await launchCameraBrowser(Home, VideoFile);
    Browsers.push(Browser);
    const Page = await Browser.Context.newPage();
    await Page.addInitScript(() => {
      delete window.BarcodeDetector;
      delete globalThis.BarcodeDetector;
    });
    const Fetched = [];
    Page.on('requestfinished', (Request) => Fetched.push(new URL(Request.url()).pathname));
    await scanWithCamera(Page, Running);
    assert.ok(Fetched.includes('/vendor/zxing-wasm/zxing_reader.wasm'), Fetched.join(' '));
    assert.ok(Fetched.includes('/vendor/zxing-wasm/zxing-reader.js'), Fetched.join(' '));
  });

  test('the plain-HTTP page offers the same page over HTTPS instead of the camera', async () => {
    // 127.0.0.1 counts as a secure origin even over HTTP: the page is asked for by a name
    // of the shop floor's network, which does not.
    const Browser = await launchCameraBrowser(Home, VideoFile, null, ['--host-resolver-rules=MAP workshop.test 127.0.0.1']);
    Browsers.push(Browser);
    const Page = await Browser.Context.newPage();
    const HttpUrl = Running.HttpUrl.replace('127.0.0.1', 'workshop.test');
    await Page.goto(`${HttpUrl}/index.htm?PartBC=${DemoBarcode}`);
    assert.equal(await Page.evaluate(() => window.isSecureContext), false);
    const Link = Page.locator('#camera-https');
    await Link.waitFor({ state: 'visible', timeout: 10000 });
    assert.equal(await Link.getAttribute('href'),
      `${Running.HttpsUrl.replace('127.0.0.1', 'workshop.test')}/index.htm?PartBC=${DemoBarcode}`);
    assert.equal(await Page.locator('#camera-scan').isVisible(), false);
    // The authority is offered at its address, and the page on trusting it is linked.
    const Authority = await Page.request.get(`${Running.HttpUrl}/zivazu-ca.crt`);
    assert.equal(Authority.status(), 200);
    assert.equal(await Authority.text(), fs.readFileSync(Running.Authority, 'utf8'));
    await Page.goto(`${HttpUrl}/index.htm`);
    await Page.locator('a.trust').click();
    assert.match(await Page.locator('main.guide').innerText(), /Android[\s\S]*iOS/);
  });

  test('a phone-sized picture of the scanner', async () => {
    // Chromium's own moving test picture in place of a label, so the view stays open.
    const Browser = await launchCameraBrowser(Home, null, { width: 360, height: 740 });
    Browsers.push(Browser);
    const Page = await Browser.Context.newPage();
    await Page.goto(`${Running.HttpsUrl}/index.htm`);
    await Page.locator('#camera-scan').click();
    await Page.waitForFunction(() => {
      const Video = document.querySelector('.camera-view video');
      return Video && Video.readyState >= 2;
    }, null, { timeout: 10000 });
    // The script's Czech texts survive the page's Windows-1250.
    assert.equal(await Page.locator('.camera-status').innerText(), 'Namiřte kameru na čárový kód dílu.');
    assert.equal(await Page.locator('.camera-close').innerText(), 'Zavřít');
    await Page.waitForTimeout(500);
    const Shot = await Page.screenshot();
    fs.mkdirSync(ArtifactsDir, { recursive: true });
    fs.writeFileSync(path.join(ArtifactsDir, 'page_phone_camera.png'), Shot);
    if (process.env.ZIVAZU_UPDATE_DOCS) fs.writeFileSync(path.join(RepoDir, 'docs', 'page_phone_camera.png'), Shot);
    await Page.locator('.camera-close').click();
    assert.equal(await Page.locator('.camera-view').count(), 0);
  });
});
