// The page around the canvas, through Chromium's DevTools protocol (a small client of its own:
// Node's WebSocket, no packages): the canvas fills the page without scrollbars, the loading line
// goes at the first frame, the log stays hidden unless asked for or an error happened, and the
// canvas's pixels follow the page when it is resized or its pixel ratio changes.
//   node --experimental-websocket canvas_page.mjs BASE_URL CHROMIUM
// Exit 0 when every check holds, 1 otherwise (each failure printed).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [base, chromium] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), 'ringfire-canvas-'));
const browser = spawn(chromium, ['--headless=new', '--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--no-first-run', '--no-default-browser-check', '--disable-extensions',
  '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank'], { stdio: 'ignore' });
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let failures = 0;
const check = (ok, what) => { console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`); if (!ok) ++failures; };

// The browser writes its port once it listens.
async function browserSocket() {
  for (let i = 0; i < 300; ++i) {
    try {
      const [port, path] = readFileSync(join(profile, 'DevToolsActivePort'), 'utf8').split('\n');
      if (port && path) return `ws://127.0.0.1:${port}${path}`;
    } catch {}
    await sleep(100);
  }
  throw new Error('chromium did not open its DevTools port');
}

const socket = new WebSocket(await browserSocket());
await new Promise((done, fail) => { socket.onopen = done; socket.onerror = fail; });
let next = 0;
const waiting = new Map();
socket.onmessage = (m) => {
  const reply = JSON.parse(m.data);
  if (reply.id === undefined || !waiting.has(reply.id)) return;
  const { done, fail } = waiting.get(reply.id);
  waiting.delete(reply.id);
  reply.error ? fail(new Error(JSON.stringify(reply.error))) : done(reply.result);
};
const send = (method, params = {}, sessionId) => new Promise((done, fail) => {
  const id = ++next;
  waiting.set(id, { done, fail });
  socket.send(JSON.stringify({ id, method, params, sessionId }));
});

async function open(query) {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  await send('Emulation.setDeviceMetricsOverride', { width: 800, height: 450, deviceScaleFactor: 1, mobile: false },
    sessionId);
  await send('Page.navigate', { url: `${base}/index.html?${query}` }, sessionId);
  const page = {
    targetId,
    metrics: (width, height, deviceScaleFactor) =>
      send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor, mobile: false }, sessionId),
    value: async (expression) => {
      const r = await send('Runtime.evaluate', { expression, returnByValue: true }, sessionId);
      return r.result.value;
    },
    // Polls until the expression is true; false after about 30 s.
    until: async (expression) => {
      for (let i = 0; i < 300; ++i) {
        if (await page.value(`(() => { try { return !!(${expression}); } catch (e) { return false; } })()`)) return true;
        await sleep(100);
      }
      return false;
    },
  };
  return page;
}

const canvasSize = 'document.getElementById("canvas").width + "x" + document.getElementById("canvas").height';
const logShown = 'getComputedStyle(document.getElementById("log")).display !== "none"';
try {
  const game = await open('offline&scene=room_game&seed=3');
  check(await game.until('document.getElementById("loading").textContent === "" && document.title === "Ringfire"'),
    'the loading line goes at the first frame');
  check(await game.value(canvasSize) === '800x450', `the canvas has the page's pixels (${await game.value(canvasSize)})`);
  check(await game.value('document.documentElement.scrollWidth <= innerWidth && document.documentElement.scrollHeight <= innerHeight'),
    'the page has nothing to scroll');
  check(!await game.value(logShown), 'the log is hidden');
  // A narrower page on a denser screen: the canvas follows both.
  await game.metrics(500, 700, 3);
  check(await game.until(`${canvasSize} === "1500x2100"`), `the canvas follows a resize and a pixel ratio of 3 (${await game.value(canvasSize)})`);
  await game.metrics(1000, 400, 1);
  check(await game.until(`${canvasSize} === "1000x400"`), `and back (${await game.value(canvasSize)})`);
  await send('Target.closeTarget', { targetId: game.targetId });

  // When the log shows: asked for, or the run failed.
  const cases = [
    ['offline&scene=room_game&seed=3&seconds=0.2&log', true, 'asked for with "log"'],
    ['offline&scene=no_such_scene', true, 'after an error (an unknown scene)'],
    ['offline&scene=room_game&seed=3&seconds=0.2', false, 'not after a run that ended well'],
  ];
  for (const [query, shown, what] of cases) {
    const page = await open(query);
    check(await page.until('document.title.startsWith("Ringfire (")'), `the run ends (${query})`);
    check(await page.value(logShown) === shown, `the log is ${shown ? 'shown' : 'hidden'} ${what}`);
    await send('Target.closeTarget', { targetId: page.targetId });
  }
} catch (e) {
  check(false, String(e));
} finally {
  socket.close();
  browser.kill();
  await new Promise((done) => browser.exitCode !== null ? done() : browser.on('exit', done));
  // Chromium's helper processes may still write into the profile for a moment after the browser
  // itself has exited: retry, and a folder left in the temporary directory is no failure of the page.
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  } catch (e) {
    console.log(`note: the browser profile ${profile} was left behind (${e.code})`);
  }
}
process.exit(failures ? 1 : 0);
