// The browser tests' shared launcher: the built page served on loopback, Debian's chromium in
// headless mode through puppeteer-core (which never downloads a browser), and the page's console
// lines collected so a test can wait for one. Exit code 77 (skipped) when build-web/, chromium or
// tests/web/node_modules is missing (scripts/build-web, scripts/setup --web).
//
//   import { skipUnlessReady, serveSite, openPage } from './browser.mjs';
//   const site = skipUnlessReady(process.argv[2]);
//   const server = await serveSite(site);
//   const page = await openPage(server, 'offline&scene=room_game&seed=7&seconds=5&report', { touch: true });
//   const report = await page.report();   // the "ringfire-report {...}" line's JSON
//   await page.close(); await server.close();
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const CHROMIUM = process.env.RF_CHROMIUM || '/usr/bin/chromium';
// As tests/web/browser_match.sh starts it: WebGL 2 on software GL, nothing of the user's profile.
export const CHROMIUM_FLAGS = [
  '--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--no-first-run', '--no-default-browser-check', '--disable-extensions',
];
const here = path.dirname(fileURLToPath(import.meta.url));

export function skip(why) {
  console.log(`${why}: skipped`);
  process.exit(77);
}

// The site folder when everything a browser test needs is there; otherwise exits 77.
export function skipUnlessReady(site) {
  if (!site || !fs.existsSync(path.join(site, 'index.html')) || !fs.existsSync(path.join(site, 'ringfire.wasm')))
    skip(`no browser build in ${site} (scripts/build-web)`);
  if (!fs.existsSync(CHROMIUM)) skip(`${CHROMIUM} is not installed (scripts/setup --web)`);
  if (!fs.existsSync(path.join(here, 'node_modules', 'puppeteer-core')))
    skip('tests/web/node_modules has no puppeteer-core (scripts/setup --web)');
  return path.resolve(site);
}

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.png': 'image/png', '.css': 'text/css',
};

// A static server for `root` on 127.0.0.1 and a free port; GET and HEAD only, nothing outside root.
export async function serveSite(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, ''));
    if ((req.method !== 'GET' && req.method !== 'HEAD') || !file.startsWith(root + path.sep)) {
      res.writeHead(req.method === 'GET' || req.method === 'HEAD' ? 403 : 405).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) { res.writeHead(404).end(); return; }
      const type = kTypes[path.extname(file)] || 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type, 'Content-Length': st.size, 'Cache-Control': 'no-store' });
      if (req.method === 'HEAD') { res.end(); return; }
      fs.createReadStream(file).pipe(res);
    });
  });
  await new Promise((resolve, reject) => { server.once('error', reject); server.listen(0, '127.0.0.1', resolve); });
  const { port } = server.address();
  return {
    port,
    url: (query = '') => `http://127.0.0.1:${port}/index.html${query ? '?' + query : ''}`,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}

// Waits (bounded) for a console line matching `pattern` among `lines`, those seen and those to come.
class ConsoleLines {
  constructor() { this.lines = []; this.waiters = []; }
  push(text) {
    this.lines.push(text);
    for (const w of [...this.waiters]) if (w.pattern.test(text)) w.done(text);
  }
  wait(pattern, boundMs, what) {
    const seen = this.lines.find((l) => pattern.test(l));
    if (seen !== undefined) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { pattern };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((x) => x !== w);
        reject(new Error(`no console line ${what || pattern} within ${boundMs} ms; last lines:\n  ` +
          this.lines.slice(-15).join('\n  ')));
      }, boundMs);
      w.done = (text) => { clearTimeout(timer); this.waiters = this.waiters.filter((x) => x !== w); resolve(text); };
      this.waiters.push(w);
    });
  }
}

// A fresh headless chromium showing the page with `query`. Options: touch (a touch screen: the
// page sees touch points), width/height (the viewport, CSS pixels), scale (device pixel ratio).
export async function openPage(server, query, { touch = false, width = 1280, height = 720, scale = 1 } = {}) {
  const { default: puppeteer } = await import('puppeteer-core');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS, protocolTimeout: 120000,
  });
  const lines = new ConsoleLines();
  try {
    const page = await browser.newPage();
    page.on('console', (m) => lines.push(m.text()));
    page.on('pageerror', (e) => lines.push(`Uncaught ${e.message}`));
    await page.setViewport({ width, height, deviceScaleFactor: scale, hasTouch: touch, isMobile: false });
    await page.goto(server.url(query), { waitUntil: 'load' });
    return {
      page, browser, lines: lines.lines,
      cdp: () => page.createCDPSession(),
      waitForLine: (pattern, boundMs = 60000, what) => lines.wait(pattern, boundMs, what),
      // The run's report (the page prints it when the run ends, with "report" in the query).
      async report(boundMs = 120000) {
        const line = await lines.wait(/^ringfire-report /, boundMs, '"ringfire-report {...}"');
        return JSON.parse(line.slice('ringfire-report '.length));
      },
      close: () => browser.close(),
    };
  } catch (e) {
    await browser.close();
    throw e;
  }
}
