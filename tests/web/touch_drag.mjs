// The browser build played by hand: on a touch screen a finger dragged on the "Move" stick moves
// the avatar the way it was pushed, on a keyboard W held moves it up, and a click or a tap on a
// button works it. Each run is a seeded
// offline match on the canvas; its report (the page's "ringfire-report" line) gives the avatar's
// place when the run ends, against its place at the start from a run with no input.
// Usage: node touch_drag.mjs BUILD_WEB_DIR   (exit 77 without the browser build, chromium or puppeteer-core)
import { skipUnlessReady, serveSite, openPage } from './browser.mjs';

const site = skipUnlessReady(process.argv[2]);
const seed = 7;
// Long enough for the avatar to cross a good part of the arena once the input is in.
const seconds = 6;
const query = (s) => `offline&scene=room_game&seed=${seed}&seconds=${s}&report`;
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`); };

// The frames after the first: the game has run a step before each, so the sticks show.
async function framesPass(page, n) {
  await page.page.evaluate((count) => new Promise((resolve) => {
    const next = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1)));
    next(count);
  }), n);
}

// A point of the game's reference screen (1280×720, origin bottom-left) in the page's CSS
// pixels, as the canvas scales it (platform/window/ui_scale.h: the reference fills the shorter way).
async function pagePoint(page, screen) {
  const box = await page.page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  const s = Math.min(box.width / 1280, box.height / 720);
  return { x: box.left + screen.x * s, y: box.top + box.height - screen.y * s };
}

async function started(page) {
  await page.waitForLine(/^ringfire-first-frame /, 60000, '"ringfire-first-frame"');
  await framesPass(page, 2);
}

const server = await serveSite(site);
try {
  // Where the avatar stands at the start: a run of the same seed with no input keeps it there.
  const still = await openPage(server, query(seconds), { touch: true });
  const alone = await still.report();
  const before = alone.local;
  await still.close();
  check(alone.scene === 'room_game', `with no input the match goes on (scene ${alone.scene})`);
  check(before && Number.isFinite(before.x) && Number.isFinite(before.y), `the avatar is in the report (${JSON.stringify(before)})`);

  // Touch, on a phone-like page of 640×360 CSS pixels at pixel ratio 2 (a canvas of 1280×720
  // pixels): the finger goes down on the Move stick's centre (190, 250 from the bottom-left, a
  // radius of 100: platform/window/touch_sticks.h) and drags to its right edge, then holds.
  const touched = await openPage(server, query(seconds), { touch: true, width: 640, height: 360, scale: 2 });
  await started(touched);
  const cdp = await touched.cdp();
  const centre = await pagePoint(touched, { x: 190, y: 250 });
  const right = await pagePoint(touched, { x: 190 + 100, y: 250 });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: centre.x, y: centre.y, id: 0 }] });
  for (let i = 1; i <= 5; ++i) {
    const x = centre.x + ((right.x - centre.x) * i) / 5;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: centre.y, id: 0 }] });
  }
  const dragged = await touched.report();
  await touched.close();
  const t = dragged.local;
  check(t && t.x > before.x + 2, `the drag to the right moved the avatar right (x ${before.x} -> ${t && t.x})`);
  check(t && Math.abs(t.y - before.y) < Math.abs(t.x - before.x) / 4, `and hardly up or down (y ${before.y} -> ${t && t.y})`);
  const drawn = dragged.render || {};
  check(drawn.backend === 'webgl' && drawn.pixel_ratio === 2,
    `the run drew on the canvas at pixel ratio 2 (${drawn.backend}, ${drawn.pixel_ratio}, ${JSON.stringify(drawn.window)})`);

  // Keyboard: W held from the start of play moves up (a page without touch plays as a desktop).
  const keyed = await openPage(server, query(seconds));
  await started(keyed);
  await keyed.page.keyboard.down('w');
  const held = await keyed.report();
  await keyed.close();
  const k = held.local;
  check(k && k.y > before.y + 2, `W held moved the avatar up (y ${before.y} -> ${k && k.y})`);
  check(k && Math.abs(k.x - before.x) < Math.abs(k.y - before.y) / 4, `and hardly sideways (x ${before.x} -> ${k && k.x})`);

  // The UI: "Exit" at the top centre (640, 694 from the bottom-left) leaves the match for the room
  // list, clicked with the mouse or tapped with a finger.
  const exits = [
    { what: 'a mouse click', touch: false, press: async (p, at) => { await p.page.mouse.click(at.x, at.y); } },
    { what: 'a finger tap', touch: true, press: async (p, at) => {
      const cdp = await p.cdp();
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 0 }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    } },
  ];
  for (const e of exits) {
    const p = await openPage(server, query(3), { touch: e.touch });
    await started(p);
    await e.press(p, await pagePoint(p, { x: 640, y: 694 }));
    const r = await p.report();
    await p.close();
    check(r.scene === 'room_name', `${e.what} on Exit left the match (scene ${r.scene})`);
  }
} finally {
  await server.close();
}
if (problems.length) {
  console.log(`FAIL: ${problems.length} check(s) failed`);
  process.exit(1);
}
console.log('a touch drag on the Move stick and W held move the avatar, a click and a tap work a button, in the browser');
