// What the page's tests share: the page served from 127.0.0.1, Debian's
// Chromium driven headless as a closed network needs it, the native
// program's pictures and the golden trace.
//
// The page is build-web/page (the web preset) and the native program
// build/zenoflux.exe (the default preset); ZENOFLUX_PAGE and ZENOFLUX_NATIVE
// name others.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {chromium} from 'playwright-core';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pageDir = process.env.ZENOFLUX_PAGE || path.join(sourceDir, 'build-web/page');
export const nativeProgram = process.env.ZENOFLUX_NATIVE || path.join(sourceDir, 'build/zenoflux.exe');
// The clock at power-on of the golden trace.
export const Clock = '21:30:00.00';

const ContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.exe': 'application/octet-stream',
};

// A static server of the page's folder on a free port of 127.0.0.1.
export async function servePage(dir = pageDir) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(dir, name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, {'content-type': 'text/plain'});
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'content-type': ContentTypes[path.extname(file)] || 'application/octet-stream',
      'cache-control': 'no-store',
    });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r))};
}

function onPath(program) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir, program);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${program} is not on PATH (scripts/setup-web installs it)`);
}

// Chromium headless in a fresh profile, with nothing that reaches out to the
// network on its own; `deviceScaleFactor` device pixels to a CSS pixel.
// (Headless Chromium has WebGL 2 through ANGLE on SwiftShader, a GPU that
// runs on the processor.)
export async function launchBrowser(viewport = {width: 1280, height: 900}, deviceScaleFactor = 1) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zenoflux-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: onPath('chromium'),
    headless: true,
    args,
    viewport,
    deviceScaleFactor,
  });
  return {
    context,
    profile,
    close: async () => {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// A page of the context that keeps every console error and page error.
export async function openPage(context) {
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  return {page, errors};
}

export function goldenTrace() {
  return fs.readFileSync(path.join(sourceDir, 'tests/golden/show-trace.txt'), 'utf8').trimEnd().split('\n');
}

// Frame K of the native program at the golden trace's clock, as RGB24.
export function nativePicture(frame) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zenoflux-native-'));
  try {
    const png = path.join(dir, 'frame.png');
    execFileSync(nativeProgram, ['--headless', '--clock', Clock, '--screenshot', String(frame), png],
                 {cwd: path.dirname(nativeProgram), stdio: ['ignore', 'ignore', 'inherit']});
    return decodePng(fs.readFileSync(png));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// Frame K of the native program with the monitor's look drawn by processor
// at W x H (even sizes), as RGB24.
export function nativeLook(frame, W, H) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zenoflux-native-'));
  try {
    const png = path.join(dir, 'frame.png');
    execFileSync(nativeProgram, ['--headless', '--clock', Clock, '--screenshot', String(frame), png, '--look', 'crt',
                                 '--size', `${W}x${H}`],
                 {cwd: path.dirname(nativeProgram), stdio: ['ignore', 'ignore', 'inherit']});
    return decodePng(fs.readFileSync(png));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// An 8-bit RGB PNG without interlacing, as the native program writes them.
export function decodePng(bytes) {
  let at = 8, width = 0, height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error('not an 8-bit RGB PNG');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = v & 0xFF;
    }
  }
  return {width, height, rgb};
}

function rgbOf({width, height, rgba}) {
  const bytes = Buffer.from(rgba, 'base64');
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    rgb[3 * i] = bytes[4 * i];
    rgb[3 * i + 1] = bytes[4 * i + 1];
    rgb[3 * i + 2] = bytes[4 * i + 2];
  }
  return rgb;
}

// The picture of the frame on the page, at its own size, as RGB24, with the
// frame the page says it is and the page's clock, read in one go so that they
// belong together.
export async function pagePicture(page) {
  const p = await page.evaluate(() => zenoflux.picture());
  return {...p, rgb: rgbOf(p)};
}

// What the page's canvas shows, enlarged to the screen's box, as RGB24.
export async function pageScreen(page) {
  const p = await page.evaluate(() => zenoflux.screen());
  return {...p, rgb: rgbOf(p)};
}
