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
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { ArtifactsDir, RepoDir, closeBrowser, launchBrowser, startServer, stopServer, trustingHome } from './harness.mjs';
import { barsOf, countLooks, extendIndex, shopFloorFilms, y4mOf as filmOf } from './films.mjs';

// Batch 24017, material 1, part 2 of the demo data.
const DemoBarcode = '2401701002';
const ScanTimeoutMs = 30000;

// --- the fake camera: one Y4M frame filming a Code 128 ------------------------------------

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
// those of Bars. Supported: what getSupportedFormats() answers; null makes it fail. What it
// answers for the symbol: Code, or, where Reads is given, its reads in turn ([text, format]
// each, the last one again after the end), as a detector that misreads some pictures.
function installDetector({ Bars, Code, Supported, Reads }) {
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
      const Count = JSON.parse(sessionStorage.getItem('detector')).found;
      const [Text, Format] = Reads ? Reads[Math.min(Count, Reads.length) - 1] : [Code, 'code_128'];
      return [{
        rawValue: Text,
        format: Format,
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

// Every code the page sends, in order, from the moment this is called.
function sentCodes(Page) {
  const Sent = [];
  Page.on('request', (Request) => {
    const Url = new URL(Request.url());
    if (Request.isNavigationRequest() && Url.pathname === '/index.htm' && Url.searchParams.has('PartBC')) {
      Sent.push(Url.searchParams.get('PartBC'));
    }
  });
  return Sent;
}

// Before the look-up page opens the camera, it showed a part of the index: a phone that has
// been used before (the page learns there how long the index's codes are).
async function openAfterAPart(Page, Running) {
  await Page.goto(`${Running.HttpsUrl}/index.htm?PartBC=2401701001`);
  assert.equal((await Page.locator('.part-id').textContent()).trim(), '1');
  await Page.goto(`${Running.HttpsUrl}/index.htm`);
}

// The looks at the camera's pictures (not the reader's warming up on a blank 16 x 16).
async function looksOf(Page) {
  return ((await fromSession(Page, 'looks')) || []).filter((Look) => Look.size !== '16x16');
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
    Bars = await barsOf(DemoBarcode);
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

  test('a browser that cannot call back on each picture looks on a timer', async () => {
    const Browser = await launchCameraBrowser(Home, VideoFile);
    Browsers.push(Browser);
    const Page = await Browser.Context.newPage();
    await Page.addInitScript(() => {
      delete HTMLVideoElement.prototype.requestVideoFrameCallback;
      delete HTMLVideoElement.prototype.cancelVideoFrameCallback;
    });
    await Page.addInitScript(countLooks);
    await scanWithCamera(Page, Running);
    assert.ok((await fromSession(Page, 'looks')).length >= 2);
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
    // A phone held upright over a label whose bars are no code, so the view stays open.
    const NoCode = Array.from({ length: 90 }, (_, I) => [1, 2, 3, 5, 6, 9, 10, 13, 17, 20, 21, 24].includes(I % 26));
    const Film = path.join(Home, 'no-code.y4m');
    fs.writeFileSync(Film, filmOf(Array.from({ length: 4 }, () => ({ Width: 720, Height: 1280, Bars: NoCode, Share: 0.6, Turn: 4, Noise: 6 }))));
    const Browser = await launchCameraBrowser(Home, Film, { width: 360, height: 740 });
    Browsers.push(Browser);
    const Page = await Browser.Context.newPage();
    await Page.addInitScript(installTorch, 'switches');
    await Page.goto(`${Running.HttpsUrl}/index.htm`);
    await Page.locator('#camera-scan').click();
    await Page.waitForFunction(() => {
      const Video = document.querySelector('.camera-view video');
      return Video && Video.readyState >= 2;
    }, null, { timeout: 10000 });
    // The script's Czech texts survive the page's Windows-1250.
    assert.equal(await Page.locator('.camera-status').innerText(), 'Namiřte kameru na čárový kód dílu.');
    assert.equal(await Page.locator('.camera-close').innerText(), 'Zavřít');
    // Seconds without a read: the hint asks to come closer, since the page can set neither
    // zoom nor focus.
    await Page.waitForFunction(() => document.querySelector('.camera-status').textContent === 'Přibližte kameru ke štítku.',
      null, { timeout: 10000 });
    // "Zavřít" and the torch lie at the bottom of the screen, where a thumb reaches.
    for (const Button of ['.camera-close', '.camera-torch']) {
      const Box = await Page.locator(Button).boundingBox();
      assert.ok(Box.y + Box.height <= 740 && Box.y >= 740 * 0.8 && Box.height >= 44, `${Button}: ${JSON.stringify(Box)}`);
    }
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
        // Handed canvases of the aiming region: the film's full width (640), part of its
        // height (480), where the aiming frame and its margin lie.
        assert.ok(Seen.looks.length >= 1 && Seen.looks.every((Look) => /^HTMLCanvasElement 640x\d+$/.test(Look)), `${Case.name}: ${Seen.looks}`);
        assert.ok(Seen.looks.some((Look) => Number(Look.split('x')[1]) < 480), `${Case.name}: the aiming region: ${Seen.looks}`);
        assert.deepEqual(Wasm, [], `${Case.name}: the WebAssembly reader is not loaded`);
      } else {
        assert.equal(Seen, null, `${Case.name}: no detector made`);
        assert.ok(Wasm.includes('/vendor/zxing-wasm/zxing_reader.wasm'), `${Case.name}: WebAssembly reader loaded: ${Wasm.join(' ')}`);
      }
      await Page.close();
    }
  });

  test('the browser\'s own detector: a code is sent once two pictures read it, cleaned of what labels add', async () => {
    const Cases = [
      { name: 'a garbled first read', reads: [['0987233123457', 'ean_13'], [DemoBarcode, 'code_128']], sent: DemoBarcode },
      { name: 'reads that never agree', reads: Array.from({ length: 30 }, (_, I) => [`24017010${10 + I}`, 'code_128']), sent: null },
      { name: 'an ITF read that lost four digits, in turns with the whole', reads: [['240170', 'itf'], [DemoBarcode, 'itf'], ['240170', 'itf'], [DemoBarcode, 'itf']], sent: DemoBarcode },
      ...[` ${DemoBarcode}`, `${DemoBarcode} `, `${DemoBarcode}\r`, `${DemoBarcode}\r\n`, `${DemoBarcode}\t`, `*${DemoBarcode}*`,
        `]C0${DemoBarcode}`, `\u0002]C0${DemoBarcode}\u0003`].map((Raw) => ({ name: `read as ${JSON.stringify(Raw)}`, reads: [[Raw, 'code_128']], sent: DemoBarcode })),
    ];
    const Six = ['code_128', 'code_39', 'data_matrix', 'ean_13', 'itf', 'qr_code'];
    const Browser = await launchCameraBrowser(Home, VideoFile);
    Browsers.push(Browser);
    for (const Case of Cases) {
      const Page = await Browser.Context.newPage();
      await Page.addInitScript(installDetector, { Bars, Supported: Six, Reads: Case.reads });
      await openAfterAPart(Page, Running);
      const Sent = sentCodes(Page);
      if (Case.sent) {
        await Promise.all([Page.waitForURL(/index\.htm\?PartBC=/, { timeout: ScanTimeoutMs }), Page.locator('#camera-scan').click()]);
        assert.deepEqual(Sent, [Case.sent], Case.name);
        assert.equal((await Page.locator('.part-id').textContent()).trim(), '2', Case.name);
        assert.ok((await fromSession(Page, 'detector')).found >= 2, `${Case.name}: read twice`);
      } else {
        await Page.locator('#camera-scan').click();
        await Page.waitForFunction(() => JSON.parse(sessionStorage.getItem('detector') || '{"found":0}').found >= 14, null, { timeout: ScanTimeoutMs });
        assert.deepEqual(Sent, [], Case.name);
        assert.equal(await Page.locator('.camera-view').count(), 1, `${Case.name}: still looking`);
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

// The films of the shop floor, read by the WebAssembly reader (the reader of Safari, Firefox
// and desktop browsers). Each lands on its part, and nothing else is ever sent; the time to
// land, the looks and the decode time of a look are told for the record, not judged.
describe('camera films of the shop floor, WebAssembly reader', () => {
  let Running;
  let Home;
  let Films;
  const Browsers = [];

  before(async () => {
    Running = await startServer({ https: true });
    extendIndex(Running);
    Home = trustingHome(Running.Authority);
    Films = await shopFloorFilms();
    Films.forEach((Film, I) => {
      Film.File = path.join(Home, `film${I}.y4m`);
      fs.writeFileSync(Film.File, filmOf(Film.Shots, { Seed: I + 1 }));
    });
  });

  after(async () => {
    for (const Browser of Browsers) await closeBrowser(Browser);
    await stopServer(Running);
    if (Home) fs.rmSync(Home, { recursive: true, force: true });
  });

  test('each film lands on its part, and a film of wrong reads opens nothing', async (t) => {
    for (const Film of Films) {
      const Browser = await launchCameraBrowser(Home, Film.File);
      Browsers.push(Browser);
      const Page = await Browser.Context.newPage();
      await Page.addInitScript(countLooks);
      await openAfterAPart(Page, Running);
      const Sent = sentCodes(Page);
      const Started = Date.now();
      if (Film.Code) {
        await Promise.all([Page.waitForURL(/index\.htm\?PartBC=/, { timeout: ScanTimeoutMs }), Page.locator('#camera-scan').click()]);
        assert.deepEqual(Sent, [Film.Code], Film.Name);
        assert.equal((await Page.locator('.part-id').textContent()).trim(), Film.PartID, Film.Name);
      } else {
        await Page.locator('#camera-scan').click();
        await Page.waitForFunction(() => JSON.parse(sessionStorage.getItem('looks') || '[]').filter((Look) => Look.read.length).length >= 35,
          null, { timeout: ScanTimeoutMs });
        assert.deepEqual(Sent, [], Film.Name);
        assert.equal(await Page.locator('.camera-view').count(), 1, `${Film.Name}: still looking`);
      }
      const Looks = await looksOf(Page);
      // The camera gives the film's own size (up to 1920 x 1080); the aiming region is
      // decoded at most about 1,200 pixels wide.
      const Whole = `${Film.Shots[0].Width}x${Film.Shots[0].Height}`;
      assert.ok(Looks.some((Look) => Look.size !== Whole), `${Film.Name}: the aiming region was decoded`);
      assert.ok(Looks.every((Look) => Look.size === Whole || Number(Look.size.split('x')[0]) <= 1200), `${Film.Name}: ${Looks.map((Look) => Look.size)}`);
      const Times = Looks.map((Look) => Look.ms).sort((A, B) => A - B);
      t.diagnostic(`${Film.Name}: ${Film.Code ? `landed after ${Date.now() - Started} ms` : 'nothing sent'}, ${Looks.length} looks, ` +
        `decode median ${Times[Times.length >> 1].toFixed(0)} ms (${Looks.map((Look) => Look.size).filter((Size, I, All) => All.indexOf(Size) === I).join(', ')})`);
      await Browser.Context.close();
    }
  });
});
