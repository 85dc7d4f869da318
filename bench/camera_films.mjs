// The camera scanner on the shop floor's films of the browser test, for the record: how long
// each film takes to land, how many looks that takes, what a look costs, and what is sent.
//   node bench/camera_films.mjs                     the web root's scanner.js, 5 runs a film
//   node bench/camera_films.mjs --runs 3 --scanner /path/to/scanner.js
//                                                   another scanner.js (say, an older one)
// Needs a build (scripts/build) and tests/browser's packages (npm ci there). The second table,
// the cost of a look, comes from scans that start again at once wherever a code is sent,
// until CostLooks looks were made; its figures are the medians of each kind of look.
import fs from 'node:fs';
import path from 'node:path';
import { closeBrowser, launchBrowser, startServer, stopServer, trustingHome } from '../tests/browser/harness.mjs';
import { countLooks, extendIndex, shopFloorFilms, y4mOf } from '../tests/browser/films.mjs';

const Args = process.argv.slice(2);
const option = (Name, Default) => (Args.includes(Name) ? Args[Args.indexOf(Name) + 1] : Default);
const Runs = Number(option('--runs', 5));
const Scanner = option('--scanner', '');
const GiveUpMs = Number(option('--give-up', 10000));
const CostLooks = Number(option('--cost-looks', 60));

const median = (Values) => {
  if (!Values.length) return NaN;
  const Sorted = [...Values].sort((A, B) => A - B);
  return Sorted[Sorted.length >> 1];
};

async function runFilm(Running, Home, Film) {
  const Browser = await launchBrowser({ home: Home,
    args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-video-capture=${Film.File}`] });
  try {
    const Page = await Browser.Context.newPage();
    await Page.addInitScript(countLooks);
    await Page.goto(`${Running.HttpsUrl}/index.htm?PartBC=2401701001`);
    await Page.goto(`${Running.HttpsUrl}/index.htm`);
    const Sent = [];
    Page.on('request', (Request) => {
      const Url = new URL(Request.url());
      if (Request.isNavigationRequest() && Url.searchParams.has('PartBC')) Sent.push(Url.searchParams.get('PartBC'));
    });
    await Page.locator('#camera-scan').click();
    const Started = Date.now();
    let LandedMs = null;
    try {
      await Page.waitForURL(/PartBC=/, { timeout: GiveUpMs });
      LandedMs = Date.now() - Started;
    } catch { /* nothing sent in time */ }
    const Looks = (await Page.evaluate(() => JSON.parse(sessionStorage.getItem('looks') || '[]')))
      .filter((Look) => Look.size !== '16x16');
    return { Sent, LandedMs, Looks };
  } finally {
    await closeBrowser(Browser);
  }
}

// Looks at the film until Count were made: a code found starts the camera again instead of
// sending the form.
async function lookAtFilm(Running, Home, Film, Count) {
  const Browser = await launchBrowser({ home: Home,
    args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-video-capture=${Film.File}`] });
  try {
    const Page = await Browser.Context.newPage();
    await Page.addInitScript(countLooks);
    await Page.addInitScript(() => {
      const again = () => setTimeout(() => document.getElementById('camera-scan').click(), 0);
      HTMLFormElement.prototype.requestSubmit = again;
      HTMLFormElement.prototype.submit = again;
    });
    await Page.goto(`${Running.HttpsUrl}/index.htm?PartBC=2401701001`);
    await Page.goto(`${Running.HttpsUrl}/index.htm`);
    await Page.locator('#camera-scan').click();
    await Page.waitForFunction((Wanted) => JSON.parse(sessionStorage.getItem('looks') || '[]').length > Wanted, Count, { timeout: 120000 });
    return (await Page.evaluate(() => JSON.parse(sessionStorage.getItem('looks') || '[]'))).filter((Look) => Look.size !== '16x16');
  } finally {
    await closeBrowser(Browser);
  }
}

const Running = await startServer({ https: true });
const Home = trustingHome(Running.Authority);
try {
  extendIndex(Running);
  if (Scanner) fs.copyFileSync(Scanner, path.join(Running.AppDir, 'WWWRoot', 'scanner.js'));
  const Films = await shopFloorFilms();
  console.log(`scanner: ${Scanner || 'the build\'s'}; ${Runs} runs a film; given up after ${GiveUpMs} ms\n`);
  console.log('| film | right / wrong / none | time to land, median (range) | looks, median | decode per look, median |');
  console.log('|---|---|---|---|---|');
  const Costs = [];
  for (const [I, Film] of Films.entries()) {
    Film.File = path.join(Home, `film${I}.y4m`);
    fs.writeFileSync(Film.File, y4mOf(Film.Shots, { Seed: I + 1 }));
    const Kinds = new Map();
    for (const Look of await lookAtFilm(Running, Home, Film, CostLooks)) {
      const Kind = `${Look.size} ${Look.binarizer}`;
      if (!Kinds.has(Kind)) Kinds.set(Kind, []);
      Kinds.get(Kind).push(Look.ms);
    }
    Costs.push(`| ${Film.Name} | ${[...Kinds].map(([Kind, Times]) => `${Kind}: ${median(Times).toFixed(1)} ms (${Times.length})`).join('; ')} |`);
    const Results = [];
    for (let Run = 0; Run < Runs; ++Run) Results.push(await runFilm(Running, Home, Film));
    const Right = Results.filter((Result) => Film.Code && Result.Sent[0] === Film.Code);
    const Wrong = Results.filter((Result) => Result.Sent.length && Result.Sent[0] !== Film.Code);
    const Times = Right.map((Result) => Result.LandedMs);
    const Looks = Results.map((Result) => Result.Looks.length);
    const Decode = Results.flatMap((Result) => Result.Looks.map((Look) => Look.ms));
    const WrongCodes = [...new Set(Wrong.map((Result) => Result.Sent[0]))].join(', ');
    console.log(`| ${Film.Name} | ${Right.length} / ${Wrong.length}${WrongCodes ? ` (${WrongCodes})` : ''} / ${Runs - Right.length - Wrong.length} | ` +
      `${Times.length ? `${median(Times)} ms (${Math.min(...Times)}–${Math.max(...Times)})` : '–'} | ${median(Looks)} | ${median(Decode).toFixed(0)} ms |`);
    fs.rmSync(Film.File);
  }
  console.log('\n| film | decode per look, median, by picture and binarizer (looks) |\n|---|---|');
  for (const Line of Costs) console.log(Line);
} finally {
  await stopServer(Running);
  fs.rmSync(Home, { recursive: true, force: true });
}
