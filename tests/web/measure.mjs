// Measures the web page (not a test): its size as served with gzip, its time
// to the first frame, the time of a seek to the last frame, and its processor
// time per frame while it plays, against the native program running the same
// frames headless; then, on a canvas about 1420x1066, its time per frame
// sharp and with the monitor's look (WebGL 2, which headless Chromium runs
// on SwiftShader, on the processor).
//
//   node tests/web/measure.mjs [SECONDS]   (default 10 s of playing per scene)
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {Clock, launchBrowser, nativeProgram, openPage, pageDir, servePage} from './harness.mjs';

const seconds = Number(process.argv[2] || 10);

// Processor time of a process and its descendants, in ms, from /proc.
function treeCpuMs(root) {
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = fields[1];
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({pid, ticks: Number(fields[11]) + Number(fields[12])});
    } catch {
      // gone meanwhile
    }
  }
  const hz = 100;
  let total = 0;
  const walk = (pid) => {
    for (const c of children.get(String(pid)) || []) {
      total += c.ticks;
      walk(c.pid);
    }
  };
  const own = fs.readFileSync(`/proc/${root}/stat`, 'utf8');
  const fields = own.slice(own.lastIndexOf(')') + 2).split(' ');
  total += Number(fields[11]) + Number(fields[12]);
  walk(root);
  return (total * 1000) / hz;
}

const files = fs.readdirSync(pageDir).sort();
let raw = 0, gzip = 0;
console.log('page files (bytes, gzip -9):');
for (const f of files) {
  const bytes = fs.readFileSync(path.join(pageDir, f));
  const z = zlib.gzipSync(bytes, {level: 9}).length;
  raw += bytes.length;
  gzip += z;
  console.log(`  ${f.padEnd(20)} ${String(bytes.length).padStart(8)} ${String(z).padStart(8)}`);
}
console.log(`  ${'all'.padEnd(20)} ${String(raw).padStart(8)} ${String(gzip).padStart(8)}`);

const server = await servePage();
const browser = await launchBrowser();
try {
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const {page} = await openPage(browser.context);
    await page.goto(`${server.url}?clock=${Clock}`);
    await page.waitForFunction(() => zenoflux.stats().firstFrameMs !== null);
    firsts.push(await page.evaluate(() => zenoflux.stats().firstFrameMs));
    await page.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`time to the first frame (from navigation, 127.0.0.1): median ${firsts[2].toFixed(0)} ms, ` +
              `${firsts[0].toFixed(0)}–${firsts[4].toFixed(0)} ms`);

  {
    const {page} = await openPage(browser.context);
    await page.goto(`${server.url}?clock=${Clock}&paused`);
    await page.waitForFunction(() => zenoflux.state().shown.frame === 1);
    const took = await page.evaluate(() => new Promise((resolve) => {
      const start = performance.now();
      zenoflux.give(zenoflux.Command.SeekFrame, 11333);
      const poll = () => (zenoflux.state().shown.frame === 11333 ? resolve(performance.now() - start)
                                                                 : setTimeout(poll, 5));
      poll();
    }));
    console.log(`seek from frame 1 to frame 11333 (all of the show, headless): ${took.toFixed(0)} ms, ` +
                `${(took / 11332).toFixed(3)} ms a frame`);
    await page.close();
  }
  const t0 = process.hrtime.bigint();
  execFileSync(nativeProgram, ['--headless', '--clock', Clock], {cwd: path.dirname(nativeProgram)});
  const native = Number(process.hrtime.bigint() - t0) / 1e6;
  console.log(`native, the whole show headless: ${native.toFixed(0)} ms, ${(native / 11333).toFixed(3)} ms a frame`);

  const browserPid = fs.readdirSync('/proc').find((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(`--user-data-dir=${browser.profile}`);
    } catch {
      return false;
    }
  });
  for (const scene of [1, 5, 9, 12]) {
    const {page} = await openPage(browser.context);
    await page.goto(`${server.url}?clock=${Clock}&scene=${scene}`);
    await page.waitForFunction(() => zenoflux.state().shown.frame > 0 && !zenoflux.state().seeking);
    await page.waitForTimeout(500);
    const before = await page.evaluate(() => ({...zenoflux.stats(), frame: zenoflux.state().runFrame}));
    const cpuBefore = treeCpuMs(browserPid);
    await page.waitForTimeout(seconds * 1000);
    const after = await page.evaluate(() => ({...zenoflux.stats(), frame: zenoflux.state().runFrame}));
    const cpuAfter = treeCpuMs(browserPid);
    const frames = after.frame - before.frame;
    const busy = (after.busyMs - before.busyMs) / (after.busyFrames - before.busyFrames);
    const shown = after.presented - before.presented;
    console.log(`scene ${scene}: ${frames} frames in ${seconds} s (${shown} shown); the program ` +
                `${busy.toFixed(3)} ms a frame on the page's thread; Chromium (all processes) ` +
                `${((cpuAfter - cpuBefore) / frames).toFixed(2)} ms a frame`);
    await page.close();
  }
} finally {
  await browser.close();
}

const large = await launchBrowser({width: 1500, height: 1180});
try {
  // The browser's own process: the first of those with its profile.
  const browserPid = fs.readdirSync('/proc').filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(`--user-data-dir=${large.profile}`);
    } catch {
      return false;
    }
  }).map(Number).sort((a, b) => a - b)[0];
  for (const look of ['sharp', 'crt']) {
    for (const scene of [2, 12]) {
      const {page} = await openPage(large.context);
      const address = `${server.url}?clock=${Clock}&scene=${scene}`;
      await page.goto(address);
      await page.evaluate((l) => localStorage.setItem('zenoflux.look', l), look);
      await page.goto(address);
      await page.waitForFunction(() => zenoflux.state().shown.frame > 0 && !zenoflux.state().seeking);
      await page.waitForTimeout(500);
      const before = await page.evaluate(() => ({...zenoflux.look(), ...zenoflux.stats(), frame: zenoflux.state().runFrame}));
      const cpuBefore = treeCpuMs(browserPid);
      await page.waitForTimeout(seconds * 1000);
      const after = await page.evaluate(() => ({...zenoflux.look(), ...zenoflux.stats(), frame: zenoflux.state().runFrame}));
      const cpuAfter = treeCpuMs(browserPid);
      const frames = after.frame - before.frame;
      const shown = after.presented - before.presented;
      const draws = after.sharpDraws + after.monitorDraws - before.sharpDraws - before.monitorDraws;
      const drawMs = after.sharpMs + after.monitorMs - before.sharpMs - before.monitorMs;
      console.log(`${look}, scene ${scene}, canvas ${after.width}x${after.height} (${after.drawing}): ${frames} ` +
                  `frames in ${seconds} s (${shown} shown); drawing ${(drawMs / Math.max(draws, 1)).toFixed(2)} ms ` +
                  `a picture on the page's thread; Chromium (all processes) ` +
                  `${((cpuAfter - cpuBefore) / frames).toFixed(2)} ms a frame`);
      await page.close();
    }
  }
} finally {
  await large.close();
  await server.close();
}
