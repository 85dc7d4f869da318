// The demo page of a fresh build, driven in headless Chromium with scripts switched off,
// the way a shop-floor browser with a barcode scanner uses it (the camera scanner, which
// needs its script, is camera.test.mjs).
//
// The server runs from a temporary copy of build/bin (harness.mjs). Set ZIVAZU_UPDATE_DOCS=1
// to refresh the README pictures under docs/ from this run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ArtifactsDir, RepoDir, closeBrowser, launchBrowser, startServer, stopServer } from './harness.mjs';

// Parts of the demo data (demodata/tools/generate_demodata.py): batch 24017, material 1
// holds parts 1 to 6 with barcodes 2401701001 to 2401701006.
const DemoPart = { barcode: '2401701002', batch: '24017', mat: '1', part: '2', prev: '1', next: '3' };

// The screens the page is made for.
const Screens = [
  { name: 'phone_portrait', width: 360, height: 740 },
  { name: 'phone_landscape', width: 740, height: 360 },
  { name: 'tablet', width: 800, height: 1280 },
  { name: 'desktop', width: 1280, height: 800 },
];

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

// Text as shown, with no-break spaces as plain ones and runs of white space as one.
const shown = (Text) => Text.replace(/\u00a0/g, ' ').replace(/\s+/g, ' ').trim();

// Where an element lies on the screen (viewport coordinates, CSS pixels).
async function box(Page, Selector) {
  return Page.locator(Selector).first().evaluate((E) => {
    const R = E.getBoundingClientRect();
    return { left: R.left, top: R.top, right: R.right, bottom: R.bottom, width: R.width, height: R.height };
  });
}

async function fontPx(Page, Selector) {
  return Page.locator(Selector).first().evaluate((E) => parseFloat(getComputedStyle(E).fontSize));
}

async function onScreen(Page, Selector, Screen) {
  const B = await box(Page, Selector);
  return B.width > 0 && B.height > 0 && B.left >= 0 && B.top >= 0 && B.right <= Screen.width + 0.5 && B.bottom <= Screen.height + 0.5;
}

async function scan(Page, Barcode) {
  // A scanner types into whatever has the focus: wait until the page has put it on the field,
  // as a worker waits for the page to appear before scanning.
  // Asked from here, not by waitForFunction: with scripts off its polling inside the page
  // does not run again, so a first look that comes before the focus is set waits forever.
  for (let Try = 0; !(await Page.evaluate(() => document.activeElement && document.activeElement.name === 'PartBC')); ++Try) {
    if (Try === 100) throw new Error('the page did not put the focus on the barcode field');
    await Page.waitForTimeout(100);
  }
  await Page.keyboard.type(Barcode);
  await Promise.all([Page.waitForURL(/PartBC=/), Page.keyboard.press('Enter')]);
}

// Pictures the README shows.
const DocsPictures = new Set(['page_phone_portrait.png', 'page_phone_landscape.png', 'part_picture.png']);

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
    Browser = await launchBrowser({ javaScriptEnabled: false });
    Page = Browser.Context.pages()[0] || await Browser.Context.newPage();
  });

  after(async () => {
    await closeBrowser(Browser);
    await stopServer(Running);
  });

  test('an empty page is HTML with its Czech text, its style, and the barcode field focused', async () => {
    await Page.goto(`${Running.HttpUrl}/`);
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
    const Icon = await Browser.Context.request.get(`${Running.HttpUrl}/favicon.ico`);
    assert.equal(Icon.status(), 200);
    assert.match(Icon.headers()['content-type'], /^image\b/);
    assert.equal((await Icon.body()).subarray(0, 4).toString('hex'), '00000100');
    const Css = await Browser.Context.request.get(`${Running.HttpUrl}/zivazu.css`);
    assert.match(Css.headers()['content-type'], /^text\/css\b/);
  });

  test('a scanned barcode shows the part, its picture and its neighbours', async () => {
    await Page.goto(`${Running.HttpUrl}/index.htm`);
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

    const PictureUrl = new URL(await Page.locator('img.scheme').getAttribute('src'), Page.url());
    const Picture = await Browser.Context.request.get(PictureUrl.href);
    const Bytes = await Picture.body();
    assert.deepEqual(pngSize(Bytes), { width: 420, height: 420 });
    keep('part_picture.png', Bytes);
  });

  test('the next and previous links walk through the parts of the material', async () => {
    await Page.goto(`${Running.HttpUrl}/index.htm?PartBC=${DemoPart.barcode}`);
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
      await Page.goto(`${Running.HttpUrl}/index.htm?PartBC=${Case.barcode}`);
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
      await Page.goto(`${Running.HttpUrl}/index.htm?${Case.query}`);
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
      await Page.goto(`${Running.HttpUrl}/index.htm?PartBC=${Case.barcode}`);
      assert.deepEqual(await pictureSize(Page), { width: 420, height: 420 }, Case.name);
    }
  });

  test('the part is described in words: size first, names, edge bands, grain', async () => {
    const Cases = [
      {
        name: 'part with four edge bands, grain along Y',
        barcode: '2401701002',
        size: '716 × 396 mm', part: 'Dvířka horní', mat: 'Dub Lesní Kamýk 18 mm', grain: 'Směr let: ano, podél 396 mm',
        edges: [
          'Nahoře 716 mm ABS 2/22 Dub Lesní Kamýk, lepeno PUR, zaoblení R2 na viditelných hranách tl. 2',
          'Dole 716 mm ABS 2/22 Dub Lesní Kamýk, lepeno PUR, zaoblení R2 na viditelných hranách tl. 2',
          'Vlevo 396 mm ABS 2/22 Dub Lesní Kamýk tl. 2',
          'Vpravo 396 mm ABS 2/22 Dub Lesní Kamýk tl. 2',
        ],
        batch: '24017 Kuchyň Novákovi',
      },
      {
        name: 'material without grain, edges missing',
        barcode: '2401702002',
        size: '564 × 540 mm', part: 'Korpus strop', mat: 'Bílá Alpská 18 mm', grain: 'Směr let: ne',
        edges: ['Nahoře 564 mm ABS 1/23 Bílá Alpská tl. 1', 'Dole 564 mm ABS 1/23 Bílá Alpská tl. 1',
          'Vlevo 540 mm bez hrany', 'Vpravo 540 mm bez hrany'],
        batch: '24017 Kuchyň Novákovi',
      },
      {
        name: 'decimal size as written, Windows-1250 batch file',
        barcode: '2402101001',
        size: '2400 × 800 mm', part: 'Dveře posuvné', mat: 'Jasan Horský Šedý 18 mm', grain: 'Směr let: ano, podél 800 mm',
        edges: ['Nahoře 2400 mm ABS 2/22 Jasan Horský Šedý tl. 2', 'Dole 2400 mm ABS 2/22 Jasan Horský Šedý tl. 2',
          'Vlevo 800 mm Hrana ŽLUŤOUČKÁ ŘEZANÁ – šíře 23, tloušťka 1 mm, čelní strana tl. 1 mm',
          'Vpravo 800 mm Hrana ŽLUŤOUČKÁ ŘEZANÁ – šíře 23, tloušťka 1 mm, čelní strana tl. 1 mm'],
        batch: '24021 Šatní skříň Kučerovi',
      },
      {
        name: 'square part, grain without a direction',
        barcode: '2401801004',
        size: '450 × 450 mm', part: 'Víko', mat: 'Ořech Karamelový 25 mm', grain: 'Směr let: ano',
        edges: ['Nahoře 450 mm bez hrany', 'Dole 450 mm bez hrany', 'Vlevo 450 mm Masiv Ořech Karamelový 5/26 broušeno, olejováno tl. 5',
          'Vpravo 450 mm bez hrany'],
        batch: '24018 Obývací stěna Dvořákovi',
      },
      {
        name: 'size as written in the file',
        barcode: '2401801001',
        size: '1200.5 × 600 mm', part: 'Deska stolu', mat: 'Ořech Karamelový 25 mm', grain: 'Směr let: ano, podél 1200.5 mm',
      },
    ];
    for (const Case of Cases) {
      await Page.goto(`${Running.HttpUrl}/index.htm?PartBC=${Case.barcode}`);
      const Text = async (Selector) => shown(await Page.locator(Selector).innerText());
      assert.equal(await Text('.size'), Case.size, `${Case.name}: size`);
      assert.equal(await Text('.name'), Case.part, `${Case.name}: part name`);
      assert.equal(await Text('.mat'), Case.mat, `${Case.name}: material`);
      assert.equal(await Text('.grain'), Case.grain, `${Case.name}: grain`);
      if (Case.edges) {
        assert.deepEqual((await Page.locator('.edge').allInnerTexts()).map(shown), Case.edges, `${Case.name}: edges`);
      }
      if (Case.batch) assert.equal(shown(await Page.locator('.ids dd').nth(2).innerText()), Case.batch, `${Case.name}: batch`);
      // The size comes first and is the largest text of the page.
      const Order = await Page.evaluate(() => [...document.querySelectorAll('.part > *')].map((E) => E.className));
      assert.equal(Order[0], 'summary', `${Case.name}: summary first`);
      assert.equal(await Page.evaluate(() => document.querySelector('.summary').firstElementChild.className), 'size');
    }
  });

  test('the page needs no script and its form sends UTF-8', async () => {
    await Page.goto(`${Running.HttpUrl}/index.htm?PartBC=${DemoPart.barcode}`);
    // One script, in a file of its own, only adds the camera; with scripts off, as here,
    // nothing of it shows.
    assert.deepEqual(await Page.locator('script').evaluateAll((All) => All.map((S) => [S.getAttribute('src'), S.text])),
      [['scanner.js', '']]);
    assert.equal(await Page.locator('#camera-scan').isVisible(), false);
    assert.equal(await Page.locator('#camera-https').isVisible(), false);
    const Handlers = await Page.evaluate(() => [...document.querySelectorAll('*')]
      .flatMap((E) => [...E.attributes].map((A) => A.name)).filter((Name) => Name.startsWith('on')));
    assert.deepEqual(Handlers, []);
    assert.equal(await Page.locator('form.scan').getAttribute('accept-charset'), 'UTF-8');
    // The page itself is Windows-1250; the form still sends UTF-8, so letters that a
    // scanner types on a Czech keyboard layout arrive as they were typed.
    assert.equal(await Page.evaluate(() => document.characterSet), 'windows-1250');
    await Page.goto(`${Running.HttpUrl}/index.htm`);
    await scan(Page, 'ěščřžýáíé');
    assert.match(Page.url(), /PartBC=%C4%9B%C5%A1%C4%8D%C5%99%C5%BE%C3%BD%C3%A1%C3%AD%C3%A9$/);
    assert.equal(await Page.locator('.asked').innerText(), 'ěščřžýáíé');
  });

  test('a code with what a barcode reader adds around it lands on its part', async () => {
    for (const Scanned of [` ${DemoPart.barcode}  `, `*${DemoPart.barcode}*`, `]C0${DemoPart.barcode}`]) {
      await Page.goto(`${Running.HttpUrl}/index.htm`);
      await scan(Page, Scanned);
      assert.ok(await Page.locator('.part').isVisible(), `${Scanned}: the part is shown`);
      assert.ok(!(await Page.locator('.notfound').isVisible()), `${Scanned}: no "not found"`);
      assert.equal(await Page.locator('main').getAttribute('data-bc'), DemoPart.barcode, `${Scanned}: the clean code`);
    }
  });

  test('the not-found messages: the code as received in quotes; ids are not to be rescanned', async () => {
    await Page.goto(`${Running.HttpUrl}/index.htm`);
    await scan(Page, ` ${DemoPart.barcode}9  `);
    assert.ok(await Page.locator('.notfound').isVisible());
    // The spaces stay visible between the quotes.
    assert.equal(await Page.locator('.asked-bc p').first().innerText(),
      `Čárový kód „ ${DemoPart.barcode}9  “ není v seznamu dílů ve výrobě.`);
    assert.match(await Page.locator('.asked-bc').innerText(), /naskenujte ho znovu/);
    await Page.goto(`${Running.HttpUrl}/index.htm?BatchNumber=24017&MatID=1&PartID=99`);
    const IdsMessage = await Page.locator('.notfound').innerText();
    assert.match(IdsMessage, /Dávka 24017, materiál 1, díl 99 není v seznamu dílů ve výrobě/);
    assert.doesNotMatch(IdsMessage, /skenujte|čárový kód/i);
  });

  for (const Screen of Screens) {
    test(`on a ${Screen.name.replace('_', ' ')} screen (${Screen.width} x ${Screen.height}) the part is legible and fits`, async () => {
      const View = await Browser.Context.newPage();
      try {
        await View.setViewportSize({ width: Screen.width, height: Screen.height });
        await View.goto(`${Running.HttpUrl}/index.htm?PartBC=${DemoPart.barcode}`);
        await pictureSize(View);
        await View.evaluate(() => window.scrollTo(0, 0));
        const Page = View;
        assert.ok(await Page.evaluate(() => document.documentElement.scrollWidth) <= Screen.width, 'no sideways scrolling');
        // Legible at arm's length: the size large, every text of the part at least 16 px.
        assert.ok(await fontPx(Page, '.size') >= 34, `size at ${await fontPx(Page, '.size')} px`);
        for (const Selector of ['.name', '.mat', '.grain', '.edge dd', '.ids dd', '.walk a']) {
          const Px = await fontPx(Page, Selector);
          assert.ok(Px >= 16, `${Selector} at ${Px} px`);
        }
        const Picture = await box(Page, 'img.scheme');
        // Above the fold, without scrolling: the size, the names, the grain and the picture.
        for (const Selector of ['.size', '.name', '.mat', '.grain', 'img.scheme']) {
          assert.ok(await onScreen(Page, Selector, Screen), `${Selector} on the first screen: ${JSON.stringify(await box(Page, Selector))}`);
        }
        if (Screen.name === 'phone_portrait') {
          // Previous and next: big targets in the lower part of the screen, for a thumb.
          for (const Selector of ['a.prev', 'a.next']) {
            const Link = await box(Page, Selector);
            assert.ok(await onScreen(Page, Selector, Screen), `${Selector} on the screen: ${JSON.stringify(Link)}`);
            assert.ok(Link.top >= Screen.height * 0.75 && Link.height >= 44, `${Selector} at ${JSON.stringify(Link)}`);
          }
          assert.ok(Picture.width >= 300, `picture ${Picture.width} px wide`);
        }
        if (Screen.name === 'phone_landscape') {
          assert.ok(Picture.height >= 250, `picture ${Picture.height} px high`);
          assert.ok(Picture.right <= (await box(Page, '.size')).left, 'picture beside the size');
        }
        if (Screen.name === 'tablet') {
          assert.ok(Picture.width >= Screen.width * 0.9, `picture ${Picture.width} px wide, scaled up to the width`);
        }
        if (Screen.name === 'desktop') {
          assert.ok(Picture.width >= 420 && Picture.right <= (await box(Page, '.size')).left, 'picture beside the size');
        }
        keep(`page_${Screen.name}.png`, await Page.screenshot());

        // The not-found message fits the screen too.
        await Page.goto(`${Running.HttpUrl}/index.htm?PartBC=%20A17%20`);
        assert.ok(await onScreen(Page, '.notfound', Screen), 'not-found message on the first screen');
        assert.ok(await Page.evaluate(() => document.documentElement.scrollWidth) <= Screen.width, 'no sideways scrolling');
        keep(`page_not_found_${Screen.name}.png`, await Page.screenshot());
      } finally {
        await View.close();
      }
    });
  }
});
