// A screenshot of the page at a frame with the study view on, for a person
// to look at: node tests/web/shot.mjs FRAME OUT.png [written]
import {Clock, launchBrowser, openPage, servePage} from './harness.mjs';

const [frame, out, written] = process.argv.slice(2);
const server = await servePage();
const browser = await launchBrowser({width: 1500, height: 980});
const {page, errors} = await openPage(browser.context);
await page.goto(`${server.url}?clock=${Clock}&frame=${frame}&paused`);
await page.waitForFunction(() => window.zenoflux.state().frame > 0);
await page.keyboard.press('i');
if (written) await page.keyboard.press('w');
await page.waitForFunction(() => { const s = window.zenoflux.study(); return s && s.timeline; }, null, {timeout: 30000});
await page.waitForTimeout(300);
await page.screenshot({path: out});
console.log(JSON.stringify(await page.evaluate(() => window.zenoflux.study().figures)));
if (errors.length) console.log(errors.join('\n'));
await browser.close();
await server.close();
