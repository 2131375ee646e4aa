// The show's web page in headless Chromium, served from 127.0.0.1: the
// picture on the canvas against the native program's picture of the same
// frame, the rate at which frames advance, exact seeks by the page's keys and
// buttons, the trace of every frame against the golden trace, the panel of
// the keys, what the page says of settings it cannot use and when it is
// opened from a file, and a console without errors.
//
//   node --test tests/web/page.test.mjs   (after the web and default presets are built)
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {
  Clock, goldenTrace, launchBrowser, nativeLook, nativePicture, nativeProgram, openPage, pageDir, pagePicture,
  pageScreen, servePage,
} from './harness.mjs';

// Frames per second in mode 13h: 25.175 MHz / (800 × 449).
const Rate13h = 25175000 / (800 * 449);
const golden = goldenTrace();
let server, browser;

before(async () => {
  server = await servePage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// A port of 127.0.0.1 that nothing listens on.
function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function open(query) {
  const {page, errors} = await openPage(browser.context);
  await page.goto(`${server.url}?clock=${Clock}${query}`);
  return {page, errors};
}

const state = (page) => page.evaluate(() => zenoflux.state());

// Waits until the picture has come to rest on `frame` after a seek or step.
async function landsOn(page, frame) {
  await page.waitForFunction((k) => {
    const s = zenoflux.state();
    return !s.seeking && s.shown.frame === k;
  }, frame, {timeout: 30000, polling: 10});
  const s = await state(page);
  assert.equal(`${s.shown.frame} ${s.shown.mode === 0x12 ? '12h' : '13h'} ${s.shown.hash}`, golden[frame - 1],
               `frame ${frame} on the page is the frame of an uninterrupted run`);
  return s;
}

// The page's picture is, pixel for pixel, the native program's picture of the
// frame the page says it shows.
async function showsNativePicture(page) {
  const shown = await pagePicture(page);
  const native = nativePicture(shown.frame);
  assert.deepEqual([shown.width, shown.height], [native.width, native.height], `frame ${shown.frame}: its size`);
  let differing = 0;
  for (let i = 0; i < native.rgb.length; i += 3) {
    if (shown.rgb[i] !== native.rgb[i] || shown.rgb[i + 1] !== native.rgb[i + 1] ||
        shown.rgb[i + 2] !== native.rgb[i + 2]) {
      ++differing;
    }
  }
  assert.equal(differing, 0, `frame ${shown.frame}: pixels that differ from the native picture`);
  return shown;
}

test('plays at the VGA frame rate, showing the native pictures', async () => {
  const {page, errors} = await open('');
  await page.waitForFunction(() => zenoflux.stats().firstFrameMs !== null, null, {timeout: 30000});
  await page.waitForTimeout(4000);

  const shown = await showsNativePicture(page);
  const now = shown.now;
  const {firstFrameMs, presents} = await page.evaluate((until) => ({
    firstFrameMs: zenoflux.stats().firstFrameMs, presents: zenoflux.presents.filter(([t]) => t <= until),
  }), now);
  // Frame 1 came with the first picture; at each animation frame after it
  // the page showed the newest frame due, the one on the screen too.
  for (const [, f, t] of presents.slice(1)) {
    const due = 1 + Math.floor(((t - firstFrameMs) * Rate13h) / 1000);
    assert.ok(Math.abs(f - due) <= 1, `frame ${f} shown at ${(t - firstFrameMs).toFixed(1)} ms, ${due} due`);
  }
  assert.ok(presents.some(([, f]) => f === shown.frame), `frame ${shown.frame} was presented`);

  // The rate at which the frame number advances: the slope of frame against
  // time over the last three seconds.
  const recent = presents.filter(([t]) => t >= now - 3000);
  assert.ok(recent.length >= 60, `${recent.length} pictures in three seconds`);
  const n = recent.length;
  const mt = recent.reduce((s, [, , t]) => s + t, 0) / n, mf = recent.reduce((s, [, f]) => s + f, 0) / n;
  let stf = 0, stt = 0;
  for (const [, f, t] of recent) {
    stf += (t - mt) * (f - mf);
    stt += (t - mt) * (t - mt);
  }
  const rate = (1000 * stf) / stt;
  assert.ok(Math.abs(rate - Rate13h) <= 1, `frames advance at ${rate.toFixed(3)} Hz`);
  for (let i = 1; i < presents.length; ++i) assert.ok(presents[i][1] > presents[i - 1][1], 'frames go forward');

  // The canvas shows each pixel as a block of device pixels: the centre of
  // every block has the pixel's own colour.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => zenoflux.state().paused);
  const held = await pagePicture(page);
  const screen = await pageScreen(page);
  assert.equal(screen.frame, held.frame);
  assert.ok(screen.width >= 2 * held.width && screen.height >= 2 * held.height, 'the screen is large enough');
  let blurred = 0;
  for (let y = 0; y < held.height; ++y) {
    const sy = Math.floor(((y + 0.5) * screen.height) / held.height);
    for (let x = 0; x < held.width; ++x) {
      const sx = Math.floor(((x + 0.5) * screen.width) / held.width);
      const a = 3 * (y * held.width + x), b = 3 * (sy * screen.width + sx);
      if (held.rgb[a] !== screen.rgb[b] || held.rgb[a + 1] !== screen.rgb[b + 1] ||
          held.rgb[a + 2] !== screen.rgb[b + 2]) {
        ++blurred;
      }
    }
  }
  assert.equal(blurred, 0, 'pixels whose block centre on the screen has another colour');

  // The picture keeps the monitor's 4:3 shape, with crisp pixels.
  const box = await page.locator('#canvas').boundingBox();
  assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `the canvas is ${box.width}×${box.height}`);
  assert.equal(await page.$eval('#canvas', (c) => getComputedStyle(c).imageRendering), 'pixelated');
  assert.deepEqual(errors, []);
  await page.close();
});

test('pauses, steps and seeks exactly, by keys, buttons, the scene list and the slider', async () => {
  const {page, errors} = await open('');
  await page.waitForFunction(() => zenoflux.state().shown.frame > 10, null, {timeout: 30000});

  // Paused, the picture and the emulated PC stand still, and the overlay says where.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => zenoflux.state().paused);
  const held = await state(page);
  await page.waitForTimeout(400);
  const later = await state(page);
  assert.deepEqual([later.shown.frame, later.runFrame], [held.shown.frame, held.runFrame]);
  assert.match(await page.textContent('#overlay-where'),
               new RegExp(`^frame ${held.shown.frame} · 0:0\\d\\.\\d\\d · paused$`));
  assert.ok(await page.$eval('#overlay', (o) => o.classList.contains('shown')));

  // Forward to the start of scene 5, then back to the start of scene 2 (a
  // fresh run of the emulated PC), then single frames on either side.
  for (let i = 0; i < 4; ++i) await page.keyboard.press('PageDown');
  await landsOn(page, 2436);
  await showsNativePicture(page);
  assert.equal(await page.textContent('#overlay-scene'), '5 · Star sky and grid floor');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('PageUp');
  await landsOn(page, 363);
  assert.equal(await page.textContent('#overlay-where'), 'frame 363 · 0:05.17 · paused');
  await page.keyboard.press('.');
  await landsOn(page, 364);
  await page.keyboard.press(',');
  await page.keyboard.press(',');
  await landsOn(page, 362);

  // The buttons: 5 s is 125875000 dot-clock ticks, frame 362 starts at
  // 361 × 359200; tick 255546200 is nearest the start of frame 712 (711 ×
  // 359200), and 5 s before that start, tick 129516200, nearest the start of
  // frame 362 again.
  await page.click('#forward');
  await landsOn(page, 712);
  await page.click('#back');
  await landsOn(page, 362);
  await page.click('#step-forward');
  await landsOn(page, 363);
  await page.click('#next-scene');
  await landsOn(page, 1079);

  // The scene list and the slider.
  await page.selectOption('#scenes', '9');
  await landsOn(page, 5309);
  await page.$eval('#position', (p) => {
    p.value = '8000';
    p.dispatchEvent(new Event('input', {bubbles: true}));
    p.dispatchEvent(new Event('change', {bubbles: true}));
  });
  await landsOn(page, 8000);

  // Playing on from there, then to the end of the show in mode 12h.
  await page.click('#play');
  await page.waitForFunction(() => zenoflux.state().shown.frame > 8030);
  const playing = await state(page);
  assert.ok(!playing.paused);
  assert.equal(`${playing.shown.frame} 13h ${playing.shown.hash}`, golden[playing.shown.frame - 1]);
  await page.keyboard.press('End');
  await landsOn(page, 11333);
  await page.waitForFunction(() => zenoflux.state().ended);
  await showsNativePicture(page);

  // Full screen by key, in the 4:3 shape, and back.
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === document.getElementById('player'));
  const box = await page.locator('#canvas').boundingBox();
  assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `the canvas is ${box.width}×${box.height}`);
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the trace of every frame equals the native trace', async () => {
  const {page, errors} = await open('&trace&paused&frame=11333');
  await page.waitForFunction(() => zenoflux.state().shown.frame === 11333, null, {timeout: 60000, polling: 50});
  const trace = await page.evaluate(() => zenoflux.trace.slice());
  assert.equal(trace.length, golden.length);
  for (let k = 1; k <= golden.length; ++k) assert.equal(trace[k - 1], golden[k - 1], `frame ${k}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('opened from a file, it says that it must be served, with the command that serves it', async () => {
  const {page, errors} = await openPage(browser.context);
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
  await page.waitForFunction(() => document.querySelector('#message code') !== null);
  assert.match(await page.textContent('#message'), /has to be served, not opened as a file/);
  const command = await page.textContent('#message code');
  assert.equal(command, `python3 -m http.server 8000 --bind 127.0.0.1 --directory '${pageDir}'`);
  assert.equal(await page.evaluate(() => zenoflux.stats().firstFrameMs), null, 'nothing was loaded');
  assert.deepEqual(errors, []);
  await page.close();

  // The command serves the page (on a port of the test's own): a browser
  // that opens it plays the show.
  const port = await freePort();
  const [program, ...args] = command.replace(' 8000 ', ` ${port} `).replace(/'/g, '').split(' ');
  const served = spawn(program, args, {stdio: 'ignore'});
  try {
    let response = null;
    for (let i = 0; i < 100 && response === null; ++i) {
      response = await fetch(`http://127.0.0.1:${port}/`).catch(() => null);
      if (response === null) await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(response?.ok, 'the folder is served');
    const shown = await openPage(browser.context);
    await shown.page.goto(`http://127.0.0.1:${port}/?paused`);
    await shown.page.waitForFunction(() => zenoflux.state().shown.frame === 1, null, {timeout: 30000});
    assert.deepEqual(shown.errors, []);
    await shown.page.close();
  } finally {
    served.kill();
  }
});

test('settings of the address it cannot use are said on the page, and it starts where it can', async () => {
  const cases = [
    {query: '?clock=25:00:00&frame=99999&paused', frame: 1,
     says: ['?clock= takes a time of day HH:MM:SS or HH:MM:SS.hh', '?frame= takes a frame from 1 to 11333']},
    {query: `?clock=${Clock}&scene=13&paused`, frame: 1, says: ['?scene= takes a scene from 1 to 12']},
    {query: `?clock=${Clock}&frame=two&paused`, frame: 1, says: ['?frame= takes a frame from 1 to 11333']},
    {query: '?clock=21:30:00&scene=5&paused', frame: 2436, says: []},
    {query: `?clock=${Clock}&scene=99&frame=abc&paused`, frame: 1,
     says: ['?scene= takes a scene from 1 to 12', '?frame= takes a frame from 1 to 11333']},
    {query: `?clock=${Clock}&scene=5&frame=700&paused`, frame: 2436,
     says: ['?scene= and ?frame= are both given; the show starts at the scene.']},
  ];
  for (const c of cases) {
    const {page, errors} = await openPage(browser.context);
    await page.goto(`${server.url}${c.query}`);
    await page.waitForFunction((k) => zenoflux.state().shown.frame === k, c.frame, {timeout: 30000});
    const notice = await page.$eval('#notice', (n) => (n.hidden ? '' : n.textContent));
    for (const text of c.says) assert.ok(notice.includes(text), `${c.query}: "${notice}" says ${text}`);
    if (c.says.length === 0) assert.equal(notice, '', c.query);
    assert.deepEqual(errors, [], c.query);
    await page.close();
  }
});

test('the controls keep to the width of the window, every button in reach', async () => {
  for (const width of [800, 1024, 1280]) {
    const b = await launchBrowser({width, height: 800});
    try {
      const {page, errors} = await openPage(b.context);
      await page.goto(`${server.url}?clock=${Clock}&frame=2000&paused`);
      await landsOn(page, 2000);
      const [scrolled, inner, outside] = await page.evaluate(() => [
        document.documentElement.scrollWidth, window.innerWidth,
        [...document.querySelectorAll('#buttons button, #buttons select')]
            .filter((e) => e.getBoundingClientRect().right > window.innerWidth).map((e) => e.id || e.title),
      ]);
      assert.equal(scrolled, inner, `${width}: the page is no wider than the window`);
      assert.deepEqual(outside, [], `${width}: controls past the window's edge`);
      assert.deepEqual(errors, [], `${width}`);
    } finally {
      await b.close();
    }
  }
});

test('? and H show the keys over the picture, from the key map', async () => {
  const {page, errors} = await open('&paused');
  await page.waitForFunction(() => zenoflux.state().shown.frame === 1, null, {timeout: 30000});
  const panel = page.locator('#keys-panel');
  assert.ok(await panel.isHidden());
  await page.keyboard.press('?');
  await panel.waitFor({state: 'visible'});
  const rows = await page.$$eval('#keys-list tr', (trs) => trs.map((tr) => tr.innerText.replace(/\s+/g, ' ')));
  assert.ok(rows.includes('Space or K pause and play on'), rows.join('\n'));
  assert.ok(rows.includes('? or H show the keys, and hide them'), rows.join('\n'));
  assert.ok(rows.some((r) => r.startsWith('F full screen')), 'the page has F alone for full screen');
  assert.ok(!rows.some((r) => r.startsWith('S ') || r.startsWith('Q ')), 'no keys that are not the page\'s');
  await page.keyboard.press('h');
  await panel.waitFor({state: 'hidden'});
  await page.click('#help');
  await panel.waitFor({state: 'visible'});
  assert.equal((await state(page)).shown.frame, 1, 'the panel moves nothing');
  assert.deepEqual(errors, []);
  await page.close();
});

// The native program's figures of frames, as --stats writes them.
function nativeStats(from, to) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zenoflux-stats-'));
  const file = path.join(dir, 's.csv');
  execFileSync(nativeProgram, ['--headless', '--clock', Clock, '--from', String(from), '--to', String(to),
                               '--stats', file]);
  const [head, ...rows] = fs.readFileSync(file, 'utf8').trimEnd().split('\n').map((l) => l.split(','));
  fs.rmSync(dir, {recursive: true, force: true});
  return new Map(rows.map((r) => [Number(r[0]), Object.fromEntries(head.map((h, i) => [h, r[i]]))]));
}

// The entry each 16-colour pixel value selects as the BIOS sets mode 12h up:
// its attribute palette 00h, 01h, 02h, 03h, 04h, 05h, 14h, 07h, 38h..3Fh,
// colour select 0, the pixel mask FFh. The end scroller changes none of them.
const BiosEntryOfValue = [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                          0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f];
const hex2 = (n) => `${n.toString(16).toUpperCase().padStart(2, '0')}h`;

test('the study view shows the figures of the native program for the frame on the screen', async () => {
  // A slide-in frame of the painting, the next, and an end-scroller frame.
  const {page, errors} = await open('&frame=5320&paused');
  await landsOn(page, 5320);
  await page.keyboard.press('i');
  const figuresOf = async (k) => {
    await page.waitForFunction((f) => zenoflux.study()?.figures.frame === f && zenoflux.study().shown, k,
                               {timeout: 30000, polling: 20});
    return (await page.evaluate(() => zenoflux.study())).figures;
  };
  const Scroller = 10084;
  const native = new Map([...nativeStats(5320, 5321), ...nativeStats(Scroller, Scroller)]);
  for (const k of [5320, 5321, Scroller]) {
    if (k === 5321) await page.keyboard.press('.');
    if (k === Scroller) {
      await page.evaluate((f) => zenoflux.give(zenoflux.Command.SeekFrame, f), k);
      await landsOn(page, k);
    }
    const f = await figuresOf(k);
    const n = native.get(k);
    assert.equal(String(f.start), n.start_address, `frame ${k}: start address`);
    assert.equal(String(f.memoryWrites), n.bytes_written, `frame ${k}: bytes written`);
    assert.equal(String(f.coloursChanged), n.colours_changed, `frame ${k}: colours changed`);
    assert.equal(String(f.portWrites), n.port_writes, `frame ${k}: port writes`);
    assert.equal(String(f.statusReads), n.status_reads, `frame ${k}: status reads`);
    // The pixel values' table and the legend are there in mode 12h alone.
    assert.equal(await page.isVisible('#study-values'), k === Scroller, `frame ${k}: the pixel values`);
    assert.equal(await page.isVisible('#study-legend'), k === Scroller, `frame ${k}: the legend`);
  }
  // In mode 12h each pixel value is labelled with the entry it selects, and
  // in the colour table those sixteen entries, and no others, are ringed.
  const labels = await page.$$eval('#study-values .value', (items) => items.map((i) => i.textContent));
  assert.deepEqual(labels, BiosEntryOfValue.map((e, v) => `${v} ${hex2(e)}`));
  const ringed = await page.evaluate(() => {
    const g = document.getElementById('study-colours').getContext('2d');
    const out = [];
    for (let e = 0; e < 256; ++e) {
      const [r, gr, b] = g.getImageData((e % 16) * 12 + 1, Math.floor(e / 16) * 12 + 1, 1, 1).data;
      if (r === 0x7f && gr === 0xb4 && b === 0xff) out.push(e);
    }
    return out;
  });
  assert.deepEqual(ringed, [...BiosEntryOfValue].sort((x, y) => x - y));
  // The speed control: slower twice, then back, each step in the overlay.
  for (const speed of ['\u00bd\u00d7', '\u00bc\u00d7']) {
    await page.click('#slower');
    await page.waitForFunction((s) => zenoflux.state().detail.endsWith(s), speed);
  }
  await page.click('#faster');
  await page.waitForFunction(() => zenoflux.state().detail.endsWith('\u00bd\u00d7'));
  await page.click('#faster');
  await page.waitForFunction(() => !zenoflux.state().detail.includes('\u00d7'));
  // The timeline's band of counts, once they are in: a click where scene 9's
  // mark stands (frame 5309) seeks there, to within the frames one CSS pixel
  // of the band spans.
  await page.waitForFunction(() => zenoflux.study().timeline, null, {timeout: 30000});
  const band = await page.$eval('#counts', (c) => { const r = c.getBoundingClientRect(); return [r.left, r.width]; });
  assert.ok(band[1] > 300, `the band spans the timeline: ${band[1]} px`);
  await page.mouse.click(band[0] + band[1] * (5309 - 1) / (11333 - 1), (await page.$eval('#counts',
      (c) => c.getBoundingClientRect().top + 20)));
  await page.waitForFunction(() => !zenoflux.state().seeking && zenoflux.state().paused, null, {timeout: 30000});
  const landed = (await state(page)).shown.frame;
  assert.ok(Math.abs(landed - 5309) <= Math.ceil(11332 / band[1]), `the click on scene 9's mark landed on ${landed}`);
  assert.deepEqual(errors, []);
  await page.close();
});

// The peak signal-to-noise ratio of one RGB24 picture against another, in dB.
function psnr(a, b) {
  let sum = 0;
  for (let i = 0; i < b.length; ++i) sum += (a[i] - b[i]) ** 2;
  return sum === 0 ? 99 : 10 * Math.log10(255 * 255 / (sum / b.length));
}

// A page of its own browser, `scale` device pixels to a CSS pixel, paused on
// frame K, its canvas of even device-pixel sizes (as the native program
// draws pictures), the look chosen before it loads remembered as `look`.
async function pausedPage(scale, frame, look, query = '') {
  const b = await launchBrowser({width: 1500, height: 1180}, scale);
  const {page, errors} = await openPage(b.context);
  const address = `${server.url}?clock=${Clock}&frame=${frame}&paused${query}`;
  if (look) {
    await page.goto(address);
    await page.evaluate((l) => localStorage.setItem('zenoflux.look', l), look);
  }
  await page.goto(address);
  await landsOn(page, frame);
  for (let height = 1180; height > 1160; --height) {
    const size = await page.evaluate(() => [zenoflux.look().width, zenoflux.look().height]);
    if (size[0] % 2 === 0 && size[1] % 2 === 0) break;
    await page.setViewportSize({width: 1500, height: height - 1});
    await page.waitForTimeout(100);
  }
  return {browser: b, page, errors};
}

test('the look on the page is the native processor path\'s, auto choosing by the canvas\'s device pixels', async () => {
  // Auto draws the monitor from 2.5 device pixels a scan line: at one device
  // pixel to a CSS pixel the canvas is about 1420x1066, so 13h (400 lines)
  // has the look and 12h (480) is sharp; at two, 12h has it too, with the
  // shadow mask at that width. The look by the shader (WebGL 2, asked for),
  // and by the module's processor path, which the page takes by itself on
  // the processor's WebGL 2 (SwiftShader) that headless Chromium has.
  const cases = [
    {scale: 1, by: 'shader', frames: [[800, true], [5809, true], [10100, false]]},
    {scale: 2, by: 'shader', frames: [[10100, true]]},
    {scale: 1, by: 'processor', frames: [[5809, true]]},
  ];
  for (const c of cases) {
    const query = c.by === 'shader' ? '&lookby=shader' : '';
    const {browser: b, page, errors} = await pausedPage(c.scale, c.frames[0][0], null, query);
    try {
      for (const [frame, monitor] of c.frames) {
        const what = `frame ${frame} at ${c.scale} device pixels a CSS pixel, by ${c.by}`;
        if (frame !== c.frames[0][0]) {
          await page.evaluate((k) => zenoflux.give(zenoflux.Command.SeekFrame, k), frame);
          await landsOn(page, frame);
        }
        const look = await page.evaluate(() => zenoflux.look());
        assert.equal(look.look, 'auto', what);
        assert.ok(look.webgl2, `headless Chromium has WebGL 2 (${look.renderer})`);
        const screen = await pageScreen(page);
        assert.equal(screen.drawing, monitor ? c.by : 'sharp', what);
        const db = psnr(screen.rgb, nativeLook(frame, screen.width, screen.height).rgb);
        if (monitor) {
          assert.ok(db >= (c.by === 'shader' ? 40 : 60), `${what}: ${db.toFixed(1)} dB from the processor path`);
        } else {
          assert.ok(db < 35, `${what}: sharp, ${db.toFixed(1)} dB from the look`);
        }
      }
      assert.deepEqual(errors, []);
    } finally {
      await b.close();
    }
  }
});

test('the look key and button step through the looks, and the page remembers the choice', async () => {
  const {browser: b, page, errors} = await pausedPage(1, 800, 'crt+curve');
  try {
  const now = () => page.evaluate(() => [zenoflux.look().look, zenoflux.screen().drawing]);
  assert.deepEqual(await now(), ['crt+curve', 'processor'], 'the look remembered from a visit before');
  await page.keyboard.press('l');
  assert.deepEqual(await now(), ['auto+curve', 'processor']);
  await page.click('#look');
  assert.deepEqual(await now(), ['sharp+curve', 'sharp']);
  assert.equal(await page.textContent('#look-name'), 'sharp');
  // Sharp, the canvas is the sharp picture of the frame, as before.
  const screen = await pageScreen(page);
  const frame = nativePicture(800);
  const x = Math.floor(screen.width / 2), y = Math.floor(screen.height / 2);
  const at = (3 * (y * screen.width + x));
  const source = 3 * (Math.floor(y * 200 / screen.height) * 320 + Math.floor(x * 320 / screen.width));
  assert.deepEqual([...screen.rgb.subarray(at, at + 3)], [...frame.rgb.subarray(source, source + 3)]);
  // The next visit starts with it.
  await page.reload();
  await landsOn(page, 800);
  assert.deepEqual(await now(), ['sharp+curve', 'sharp']);
  // A name the page does not know is taken as auto.
  await page.evaluate(() => localStorage.setItem('zenoflux.look', 'bloom'));
  await page.reload();
  await landsOn(page, 800);
  assert.deepEqual(await now(), ['auto', 'processor']);
  assert.deepEqual(errors, []);
  } finally {
    await b.close();
  }
});
