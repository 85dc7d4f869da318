// The camera scanner of the demo page, in headless Chromium with a fake camera that films a
// Code 128 of a demo barcode. The page is opened over HTTPS with the program's own
// certificate authority trusted in the browser profile's certificate store (NSS, through
// certutil), not by ignoring certificate errors: the camera is handed only to a secure page.
// Run once with the browser's own decoder where it has one, and once with BarcodeDetector
// taken away, so that the WebAssembly reader served by the program decodes. Chromium on
// Linux has no BarcodeDetector, no torch and no vibration motor: stand-ins of the test's own
// give the page these, as a phone's browser would, to test what the page does with them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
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

// --- stand-ins for what a phone has and Chromium on Linux has not --------------------------
// Each is installed by addInitScript, before the page's own script runs, and keeps what the
// page asked of it in sessionStorage, which outlives the page's sending of the form.

// The browser's own BarcodeDetector (the standard interface, as Chrome on Android has it).
// It reads a Code 128 only where the picture it is handed shows the symbol: the widths of
// the bars and spaces across the middle row, in units of the narrowest module, must be
// those of Bars. Supported: what getSupportedFormats() answers; null makes it fail.
function installDetector({ Bars, Code, Supported }) {
  const note = (Change) => {
    const Seen = JSON.parse(sessionStorage.getItem('detector') || '{"made":[],"looks":[],"found":0}');
    Change(Seen);
    sessionStorage.setItem('detector', JSON.stringify(Seen));
  };
  const runs = (Values) => {
    const Runs = [];
    let Last;
    for (const Value of Values) {
      if (Runs.length && Value === Last) ++Runs[Runs.length - 1];
      else Runs.push(1);
      Last = Value;
    }
    return Runs;
  };
  const Expected = runs(Bars);
  // The symbol's left and right end where the middle row of Source shows it, else null.
  function symbolIn(Source) {
    const Width = Source.videoWidth || Source.width || 0;
    const Height = Source.videoHeight || Source.height || 0;
    if (!Width || !Height) return null;
    const Canvas = document.createElement('canvas');
    Canvas.width = Width;
    Canvas.height = Height;
    const Context = Canvas.getContext('2d', { willReadFrequently: true });
    Context.drawImage(Source, 0, 0);
    const Row = Context.getImageData(0, Height >> 1, Width, 1).data;
    const Dark = [];
    for (let X = 0; X < Width; ++X) Dark.push(Row[4 * X] + Row[4 * X + 1] + Row[4 * X + 2] < 3 * 128);
    const Left = Dark.indexOf(true);
    const Right = Dark.lastIndexOf(true) + 1;
    if (Left < 0) return null;
    const Unit = (Right - Left) / Bars.length;
    const Seen = runs(Dark.slice(Left, Right));
    if (Seen.length !== Expected.length || Seen.some((Run, I) => Math.round(Run / Unit) !== Expected[I])) return null;
    return { Left, Right, Y: Height >> 1 };
  }
  class BarcodeDetector {
    static getSupportedFormats() {
      return Supported ? Promise.resolve([...Supported]) : Promise.reject(new DOMException('no detector', 'NotSupportedError'));
    }
    constructor(Options = {}) {
      this.formats = [...(Options.formats || [])];
      note((Seen) => Seen.made.push(this.formats));
    }
    async detect(Source) {
      const Found = this.formats.includes('code_128') ? symbolIn(Source) : null;
      note((Seen) => {
        const Look = `${Source.constructor.name} ${Source.width}x${Source.height}`;
        if (!Seen.looks.includes(Look)) Seen.looks.push(Look);
        if (Found) ++Seen.found;
      });
      if (!Found) return [];
      const { Left, Right, Y } = Found;
      return [{
        rawValue: Code,
        format: 'code_128',
        boundingBox: new DOMRectReadOnly(Left, Y, Right - Left, 1),
        cornerPoints: [{ x: Left, y: Y }, { x: Right, y: Y }, { x: Right, y: Y + 1 }, { x: Left, y: Y + 1 }],
      }];
    }
  }
  Object.defineProperty(window, 'BarcodeDetector', { value: BarcodeDetector, configurable: true, writable: true });
}

// navigator.vibrate as a phone has it ('vibrates'), as it throws where it is not allowed
// ('refuses'), or missing, as on iOS ('absent').
function installVibration(Mode) {
  if (Mode === 'absent') {
    delete Navigator.prototype.vibrate;
    return;
  }
  Object.defineProperty(Navigator.prototype, 'vibrate', {
    configurable: true,
    writable: true,
    value(Pattern) {
      const Calls = JSON.parse(sessionStorage.getItem('vibrate') || '[]');
      Calls.push(Pattern);
      sessionStorage.setItem('vibrate', JSON.stringify(Calls));
      if (Mode === 'refuses') throw new DOMException('not allowed', 'NotAllowedError');
      return true;
    },
  });
}

// A camera's torch: the video track reports it among its capabilities, and applyConstraints
// switches it ('switches') or fails ('refuses'). 'torch: false': a track that reports having
// none; 'no getCapabilities': a browser whose tracks do not report their capabilities at
// all. Any other mode leaves Chromium's fake camera as it is (it has no torch).
function installTorch(Mode) {
  const Prototype = MediaStreamTrack.prototype;
  if (Mode === 'no getCapabilities') {
    delete Prototype.getCapabilities;
    return;
  }
  if (!['switches', 'refuses', 'torch: false'].includes(Mode)) return;
  const Capabilities = Prototype.getCapabilities;
  Prototype.getCapabilities = function () {
    const Answer = Capabilities.call(this);
    return this.kind === 'video' ? { ...Answer, torch: Mode !== 'torch: false' } : Answer;
  };
  window.torchConstraints = [];
  Prototype.applyConstraints = function (Constraints) {
    window.torchConstraints.push(JSON.parse(JSON.stringify(Constraints)));
    return Mode === 'refuses' ? Promise.reject(new DOMException('no torch', 'OverconstrainedError')) : Promise.resolve();
  };
}

const fromSession = (Page, Key) => Page.evaluate((Name) => JSON.parse(sessionStorage.getItem(Name) || 'null'), Key);

// Every request of the page to the WebAssembly reader.
function wasmRequests(Page) {
  const Requests = [];
  Page.on('request', (Request) => {
    const Path = new URL(Request.url()).pathname;
    if (Path.startsWith('/vendor/zxing-wasm/')) Requests.push(Path);
  });
  return Requests;
}

describe('camera scanner over HTTPS', () => {
  let Running;
  let Home;
  let VideoFile;
  let Bars;
  const Browsers = [];

  before(async () => {
    Running = await startServer({ https: true });
    Home = trustingHome(Running.Authority);
    VideoFile = path.join(Home, 'code128.y4m');
    Bars = await code128Modules(DemoBarcode);
    fs.writeFileSync(VideoFile, y4mOf(Bars));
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

  test('the trust page shows the authority\'s fingerprint over both protocols and offers iOS a profile', async () => {
    const Browser = await launchCameraBrowser(Home, null, { width: 360, height: 740 });
    Browsers.push(Browser);
    const Page = await Browser.Context.newPage();
    const Fingerprint = new crypto.X509Certificate(fs.readFileSync(Running.Authority)).fingerprint256;
    for (const Base of [Running.HttpUrl, Running.HttpsUrl]) {
      await Page.goto(`${Base}/duvera.htm?AuthorityFingerprint=00:11`);
      assert.equal((await Page.locator('.fingerprint code').innerText()).replace(/\s+/g, ''), Fingerprint, Base);
    }
    // Safari saves a file whose link has a download attribute instead of offering to install
    // it; Chrome on Android hands a certificate it is not told to save to an installer that
    // refuses authorities.
    assert.equal(await Page.locator('a', { hasText: 'iPhone' }).getAttribute('download'), null);
    assert.equal(await Page.locator('a', { hasText: 'Android' }).getAttribute('download'), 'zivazu-ca.crt');
    const Download = await Page.request.get(`${Running.HttpUrl}/zivazu-ca.crt`);
    assert.equal(Download.headers()['content-type'], 'application/x-x509-ca-cert');
    const Text = await Page.locator('main.guide').innerText();
    for (const Words of ['Instalace certifikátu', 'Přesto nainstalovat', 'Síť může být monitorována', 'Firefox pro Android',
      'Samsung Internet', 'do 8 minut', 'Důvěryhodné kořenové certifikační autority', 'Vždy důvěřovat']) {
      assert.ok(Text.includes(Words), Words);
    }
    const Shot = await Page.screenshot();
    fs.mkdirSync(ArtifactsDir, { recursive: true });
    fs.writeFileSync(path.join(ArtifactsDir, 'page_phone_trust.png'), Shot);
    if (process.env.ZIVAZU_UPDATE_DOCS) fs.writeFileSync(path.join(RepoDir, 'docs', 'page_phone_trust.png'), Shot);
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

  test('a BarcodeDetector of the browser that reads every format decodes alone; one that misses any is not used', async () => {
    const Six = ['code_128', 'code_39', 'data_matrix', 'ean_13', 'itf', 'qr_code'];
    const Cases = [
      { name: 'a detector of every format and more',
        supported: ['aztec', 'codabar', 'code_128', 'code_39', 'code_93', 'data_matrix', 'ean_13', 'ean_8', 'itf', 'pdf417', 'qr_code', 'upc_a', 'upc_e'],
        asked: Six },
      { name: 'a detector of some of them', supported: ['aztec', 'qr_code', 'ean_8', 'code_128'], asked: null },
      { name: 'a detector of none of them', supported: ['aztec', 'pdf417'], asked: null },
      { name: 'a detector that cannot list its formats', supported: null, asked: null },
    ];
    const Browser = await launchCameraBrowser(Home, VideoFile);
    Browsers.push(Browser);
    for (const Case of Cases) {
      const Page = await Browser.Context.newPage();
      await Page.addInitScript(installDetector, { Bars, Code: DemoBarcode, Supported: Case.supported });
      const Wasm = wasmRequests(Page);
      await scanWithCamera(Page, Running);
      const Seen = await fromSession(Page, 'detector');
      if (Case.asked) {
        assert.deepEqual(Seen.made.map((Formats) => [...Formats].sort()), [Case.asked], `${Case.name}: formats asked for`);
        assert.ok(Seen.found >= 1, `${Case.name}: the detector found the symbol`);
        // Handed whole frames of the camera (the Y4M film is 640 x 480).
        assert.deepEqual(Seen.looks, ['HTMLCanvasElement 640x480'], `${Case.name}: what the detector was shown`);
        assert.deepEqual(Wasm, [], `${Case.name}: the WebAssembly reader is not loaded`);
      } else {
        assert.equal(Seen, null, `${Case.name}: no detector made`);
        assert.ok(Wasm.includes('/vendor/zxing-wasm/zxing_reader.wasm'), `${Case.name}: WebAssembly reader loaded: ${Wasm.join(' ')}`);
      }
      await Page.close();
    }
  });

  test('a code found vibrates the phone where it can, and is sent where it cannot', async () => {
    const Cases = [
      { mode: 'vibrates', calls: 1 },
      { mode: 'refuses', calls: 1 },
      { mode: 'absent', calls: 0 },
    ];
    const Browser = await launchCameraBrowser(Home, VideoFile);
    Browsers.push(Browser);
    for (const Case of Cases) {
      const Page = await Browser.Context.newPage();
      await Page.addInitScript(installVibration, Case.mode);
      await scanWithCamera(Page, Running);
      assert.equal(await Page.evaluate(() => typeof navigator.vibrate), Case.mode === 'absent' ? 'undefined' : 'function');
      const Calls = (await fromSession(Page, 'vibrate')) || [];
      assert.equal(Calls.length, Case.calls, `${Case.mode}: ${JSON.stringify(Calls)}`);
      for (const Pattern of Calls) {
        const Durations = [Pattern].flat();
        assert.ok(Durations.length > 0 && Durations[0] > 0, `${Case.mode}: vibrates for ${JSON.stringify(Pattern)}`);
      }
      await Page.close();
    }
  });

  test('the torch is offered where the camera has one and is switched through the track', async () => {
    const Cases = [
      { mode: 'switches', offered: true, switches: true },
      { mode: 'refuses', offered: true, switches: false },
      { mode: 'fake camera as it is', offered: false },
      { mode: 'torch: false', offered: false },
      { mode: 'no getCapabilities', offered: false },
    ];
    // Chromium's own moving picture, which holds no code: the view stays open.
    const Browser = await launchCameraBrowser(Home, null);
    Browsers.push(Browser);
    for (const Case of Cases) {
      const Page = await Browser.Context.newPage();
      await Page.addInitScript(installTorch, Case.mode);
      await Page.goto(`${Running.HttpsUrl}/index.htm`);
      await Page.locator('#camera-scan').click();
      await Page.waitForFunction(() => {
        const Video = document.querySelector('.camera-view video');
        return Video && Video.readyState >= 2 && Video.videoWidth > 0;
      }, null, { timeout: 10000 });
      const Torch = Page.locator('.camera-torch');
      assert.equal(await Torch.isVisible(), Case.offered, `${Case.mode}: torch offered`);
      if (Case.mode === 'fake camera as it is') {
        // The camera itself has no torch to offer.
        assert.ok(!(await Page.evaluate(() => document.querySelector('.camera-view video').srcObject.getVideoTracks()[0].getCapabilities().torch)));
      }
      if (Case.offered) {
        assert.equal(await Torch.innerText(), 'Svítilna');
        await Torch.click();
        await Page.waitForFunction(() => window.torchConstraints.length === 1);
        if (Case.switches) {
          await Page.waitForFunction(() => document.querySelector('.camera-torch').classList.contains('on'));
          await Torch.click();
          await Page.waitForFunction(() => !document.querySelector('.camera-torch').classList.contains('on'));
        } else {
          // A round trip to the page lets the failed promise settle first.
          await Page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
          assert.equal(await Torch.evaluate((Button) => Button.classList.contains('on')), false, `${Case.mode}: shown as off`);
        }
        assert.deepEqual(await Page.evaluate(() => window.torchConstraints),
          Case.switches ? [{ advanced: [{ torch: true }] }, { advanced: [{ torch: false }] }] : [{ advanced: [{ torch: true }] }],
          `${Case.mode}: constraints applied`);
      }
      await Page.locator('.camera-close').click();
      assert.equal(await Page.locator('.camera-view').count(), 0);
      await Page.close();
    }
  });
});
