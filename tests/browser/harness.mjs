// What the browser tests share: the server, run from a temporary copy of build/bin
// (executable, WWWRoot, Demodata) with a zivazu.ini of its own, and headless Chromium in a
// profile of its own. Set ZIVAZU_BIN_DIR to use another build, ZIVAZU_CHROMIUM another
// browser.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const Here = path.dirname(fileURLToPath(import.meta.url));
export const RepoDir = path.resolve(Here, '..', '..');
export const BinDir = process.env.ZIVAZU_BIN_DIR || path.join(RepoDir, 'build', 'bin');
export const ArtifactsDir = path.join(Here, 'artifacts');
export const ChromiumPath = process.env.ZIVAZU_CHROMIUM || '/usr/bin/chromium';

const StartTimeoutMs = 15000;

export function freePort() {
  return new Promise((resolve, reject) => {
    const Server = net.createServer();
    Server.once('error', reject);
    Server.listen(0, '127.0.0.1', () => {
      const { port } = Server.address();
      Server.close(() => resolve(port));
    });
  });
}

// Starts the server on a free port of 127.0.0.1, with HTTPS beside HTTP when asked, and a
// data folder of its own (where it keeps its certificates). Resolves once it has printed
// its addresses: { HttpUrl, HttpsUrl, Authority (the authority's certificate file) }.
// More settings (the lines of further groups, such as "[Stations]") follow group [Server].
export async function startServer({ https = false, more = '' } = {}) {
  const AppDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zivazu-browser-'));
  fs.copyFileSync(path.join(BinDir, 'zivazu'), path.join(AppDir, 'zivazu'));
  fs.chmodSync(path.join(AppDir, 'zivazu'), 0o755);
  for (const Folder of ['WWWRoot', 'Demodata']) {
    fs.cpSync(path.join(BinDir, Folder), path.join(AppDir, Folder), { recursive: true });
  }
  const HttpsPort = https ? await freePort() : 0;
  fs.writeFileSync(path.join(AppDir, 'zivazu.ini'),
    `\ufeff[Server]\r\nPort=0\r\nIP=127.0.0.1\r\n${https ? `HTTPSPort=${HttpsPort}\r\n` : ''}${more}`);
  const DataHome = path.join(AppDir, 'data');
  const Env = { ...process.env, XDG_DATA_HOME: DataHome };
  delete Env.STATE_DIRECTORY;
  const Server = spawn(path.join(AppDir, 'zivazu'), ['--headless'], { cwd: AppDir, env: Env, stdio: ['ignore', 'pipe', 'pipe'] });
  const Running = { AppDir, Server, HttpUrl: '', HttpsUrl: '', Authority: path.join(DataHome, 'zivazu', 'zivazu-ca.crt') };
  try {
    // Standard output starts with one address a line: HTTP first, then HTTPS.
    const Lines = await readLines(Server, https ? 2 : 1);
    assert.match(Lines[0], /^http:\/\/127\.0\.0\.1:\d+$/);
    Running.HttpUrl = Lines[0];
    if (https) {
      assert.equal(Lines[1], `https://127.0.0.1:${HttpsPort}`);
      Running.HttpsUrl = Lines[1];
    }
    return Running;
  } catch (Error) {
    await stopServer(Running);
    throw Error;
  }
}

function readLines(Server, Count) {
  return new Promise((resolve, reject) => {
    let ErrorText = '';
    const Lines = [];
    Server.stderr.on('data', (Chunk) => { ErrorText += Chunk; });
    const Timer = setTimeout(() => reject(new Error(`the server printed no addresses in time: ${ErrorText}`)), StartTimeoutMs);
    readline.createInterface({ input: Server.stdout }).on('line', (Line) => {
      Lines.push(Line.trim());
      if (Lines.length === Count) {
        clearTimeout(Timer);
        resolve(Lines);
      }
    });
    Server.once('exit', (Code) => {
      clearTimeout(Timer);
      reject(new Error(`the server ended with ${Code}: ${ErrorText.trim()}`));
    });
  });
}

export async function stopServer(Running) {
  if (!Running) return;
  if (Running.Server.exitCode === null) {
    const Ended = new Promise((resolve) => Running.Server.once('exit', resolve));
    Running.Server.kill('SIGTERM');
    await Ended;
  }
  fs.rmSync(Running.AppDir, { recursive: true, force: true });
}

// Headless Chromium in a fresh profile. Home: the $HOME it runs with (its certificate
// store lives there).
export async function launchBrowser({ args = [], home, viewport, javaScriptEnabled = true } = {}) {
  const ProfileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zivazu-chromium-'));
  const Args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic', ...args];
  if (process.getuid && process.getuid() === 0) Args.push('--no-sandbox');
  const Context = await chromium.launchPersistentContext(ProfileDir, {
    executablePath: ChromiumPath,
    headless: true,
    args: Args,
    env: home ? { ...process.env, HOME: home } : process.env,
    javaScriptEnabled,
    viewport: viewport || { width: 1000, height: 760 },
  });
  return { Context, ProfileDir };
}

export async function closeBrowser(Browser) {
  if (!Browser) return;
  await Browser.Context.close();
  fs.rmSync(Browser.ProfileDir, { recursive: true, force: true });
}

// Chromium on Linux keeps its certificate store in $HOME/.pki/nssdb: a home of the test's own.
export function trustingHome(AuthorityFile) {
  const Home = fs.mkdtempSync(path.join(os.tmpdir(), 'zivazu-camera-home-'));
  const Store = path.join(Home, '.pki', 'nssdb');
  fs.mkdirSync(Store, { recursive: true });
  execFileSync('certutil', ['-N', '-d', `sql:${Store}`, '--empty-password']);
  execFileSync('certutil', ['-A', '-d', `sql:${Store}`, '-n', 'ZIVAZU test authority', '-t', 'C,,', '-i', AuthorityFile]);
  return Home;
}
