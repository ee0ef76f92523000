// The gallery in Debian's chromium, driven by puppeteer-core, opened from file:// as a user
// opens it. Every request the page makes is recorded; one that leaves the machine fails.
//
//   node gallery.cjs test FIXTURE WORK          the timeline of a small gallery (months,
//                                               counts, names as text, data-recording, filter),
//                                               its map (a footprint per placed pass, choosing
//                                               one, the projected picture, names as text in
//                                               the popup, filters) and a 50,000-card one opened
//                                               and scrolled to its end
//   node gallery.cjs measure FIXTURE WORK [N]   time to the first card, memory, and the time
//                                               to scroll N cards (50,000) to the end; prints
//                                               them, asserts nothing about them
//   node gallery.cjs measure-map FIXTURE WORK [N]
//                                               the same N cards with footprints: the timeline
//                                               as above, then the time to the map's footprints
//                                               and memory with them drawn
//   node gallery.cjs screenshot FIXTURE WORK DIR  timeline.png, map.png, map-chosen.png (a pass
//                                               chosen) and map-chosen-near.png (zoomed to it)
//
// FIXTURE is pellmark-gallery-fixture; WORK a folder for the galleries and the profile.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const [mode, fixture, work, extra] = process.argv.slice(2);
if (!['test', 'measure', 'measure-map', 'screenshot'].includes(mode) || !fixture || !work) {
  console.error('usage: node gallery.cjs test|measure|measure-map|screenshot FIXTURE WORK [COUNT|DIR]');
  process.exit(2);
}
const chromium = process.env.PELLMARK_CHROMIUM || '/usr/bin/chromium';

function makeGallery(kind, count, footprints) {
  const folder = path.join(work, count ? `${kind}-${count}` : kind);
  fs.rmSync(folder, { recursive: true, force: true });
  const args = count ? [kind, folder, String(count)] : [kind, folder];
  execFileSync(fixture, footprints ? [...args, 'footprints'] : args, { stdio: 'inherit' });
  return 'file://' + path.join(folder, 'gallery', 'index.html');
}

async function launch() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    defaultViewport: { width: 1100, height: 760 },
  });
}

// A page whose every request is recorded; anything but a local file is refused as well.
async function openPage(browser) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    requests.push(request.url());
    if (request.url().startsWith('file://') || request.url().startsWith('data:')) request.continue();
    else request.abort();
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  return { page, requests, errors };
}

// data: addresses are the browser's own icons (the date fields' calendar), made in memory.
function assertLocal(requests, errors) {
  assert.deepEqual(requests.filter((url) => !url.startsWith('file://') && !url.startsWith('data:')), [],
                   'a request left the machine');
  assert.deepEqual(errors, [], 'the page raised errors');
}

async function smallTimeline(browser) {
  const url = makeGallery('small');
  const { page, requests, errors } = await openPage(browser);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('figure.card');

  // The groups and their counts as the user sees them.
  const groups = await page.$$eval('section.year', (years) => years.map((y) => ({
    year: y.querySelector('h2').textContent,
    months: [...y.querySelectorAll('section.month')].map((m) => m.querySelector('h3').textContent),
  })));
  assert.deepEqual(groups, [
    { year: '2019 3', months: ['June 2', 'July 1'] },
    { year: '2020 2', months: ['January 2'] },
  ]);
  // Each month shows its own cards, in time order.
  const byMonth = await page.$$eval('section.month', (months) => months.map((m) => [
    m.dataset.month, [...m.querySelectorAll('figure.card b')].map((b) => b.textContent)]));
  assert.deepEqual(byMonth, [
    ['2019-06', ['2019-06-15 12:35', '2019-06-15 12:40']],
    ['2019-07', ['2019-07-01 14:05']],
    ['2020-01', ['2020-01-02 10:00', '2020-01-02 11:30']],
  ]);

  // Every card names its recording relative to the archive.
  const recordings = await page.$$eval('figure.card', (cards) => cards.map((c) => c.getAttribute('data-recording')));
  const hostile = '06151240 <img src=x onerror="window.pwned=1"> & <b>bold';
  assert.deepEqual(recordings, ['2019/06151235.wav', `2019/${hostile}.wav`, '2019/07011405.wav',
                                '2020/01021000.wav', '2020/01021130.wav']);

  // The hostile name and note are text: no element came from them and no script of theirs ran.
  const inert = await page.evaluate(() => ({
    pwned: window.pwned === undefined ? 'none' : String(window.pwned),
    stray: document.querySelectorAll('img[src="x"]').length,
    bold: document.querySelectorAll('figure.card b').length,
    scripts: document.scripts.length,
    link: [...document.querySelectorAll('figure.card')][1].querySelector('figcaption a').textContent,
    note: [...document.querySelectorAll('figure.card')][1].querySelector('.notes li').textContent,
    alt: [...document.querySelectorAll('figure.card')][1].querySelector('img').alt,
  }));
  assert.deepEqual(inert, {
    pwned: 'none', stray: 0, bold: 5, scripts: 4, link: `${hostile}.png`, alt: `${hostile}.png`,
    note: 'note </script><script>window.pwned=2</script>',
  });

  // The first card links its products and map by what they are, shows a thumbnail of each
  // (loaded: a picture, not a broken link) and the decoder's notes.
  await page.evaluate(() => Promise.all([...document.querySelector('figure.card').querySelectorAll('img')]
    .map((img) => img.decode().catch(() => {}))));
  const first = await page.$eval('figure.card', (card) => ({
    links: [...card.querySelectorAll('figcaption a')].map((a) => [a.textContent, a.getAttribute('href')]),
    products: [...card.querySelectorAll('.products a')].map((a) => [a.title, a.getAttribute('href'),
                                                                   a.querySelector('img').naturalWidth > 0]),
    notes: [...card.querySelectorAll('.notes li')].map((li) => li.textContent),
    thumbnail: card.querySelector('img').naturalWidth > 0,
  }));
  assert.deepEqual(first, {
    links: [['06151235.png', '../images/06151235.png'], ['thermal', '../images/06151235-thermal.png'],
            ['colour', '../images/06151235-colour.png'], ['map', '../images/06151235-map.png']],
    products: [['thermal', '../images/06151235-thermal.png', true], ['colour', '../images/06151235-colour.png', true],
               ['map', '../images/06151235-map.png', true]],
    notes: ['calibration: default set', 'map: placed by the coastline, 2 px east'],
    thumbnail: true,
  });

  // Choosing a satellite regroups: only its passes, their months and counts.
  await page.select('#satellite', 'NOAA 19');
  const chosen = await page.evaluate(() => ({
    shown: document.getElementById('shown').textContent,
    years: [...document.querySelectorAll('section.year:not([hidden]) h2')].map((h) => h.textContent),
    months: [...document.querySelectorAll('section.month:not([hidden]) h3')].map((h) => h.textContent),
    cards: [...document.querySelectorAll('figure.card')].map((c) => c.dataset.satellite),
  }));
  assert.deepEqual(chosen, { shown: '2', years: ['2019 1', '2020 1'], months: ['June 1', 'January 1'],
                             cards: ['NOAA 19', 'NOAA 19'] });

  assert.ok(requests.some((url) => url.includes('/thumbs/')), 'the thumbnails were not loaded');
  assertLocal(requests, errors);
  await page.close();
}

const hostileRecording = '2019/06151240 <img src=x onerror="window.pwned=1"> & <b>bold.wav';

// The footprints drawn, by the recordings they carry, in the order of the page.
function footprints(page) {
  return page.$$eval('path.footprint', (paths) => paths.map((p) => p.getAttribute('data-recording')));
}

// Clicks the middle of an element as a user does (the map takes real pointer events).
// The map may still be panning (a popup moves it into view): the box is taken once it stays put
// from one frame to the next.
async function clickMiddle(page, selector) {
  const box = await page.$eval(selector, async (element) => {
    const where = () => JSON.stringify(element.getBoundingClientRect());
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    for (let last = ''; where() !== last;) {
      last = where();
      await frame();
      await frame();
    }
    const b = element.getBoundingClientRect();
    return { x: b.x, y: b.y, width: b.width, height: b.height };
  });
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  return box;
}

async function mapView(browser) {
  const url = makeGallery('small');
  const { page, requests, errors } = await openPage(browser);
  await page.goto(url + '#view=map', { waitUntil: 'load' });
  await page.waitForSelector('path.footprint');

  // One footprint per placed pass, each an SVG element carrying its recording; the Meteor pass
  // had no map, so no footprint, and the note says so. The coastlines are drawn under them.
  assert.deepEqual(await footprints(page), ['2019/06151235.wav', hostileRecording, '2020/01021000.wav',
                                            '2020/01021130.wav']);
  assert.equal(await page.$eval('path.footprint', (p) => p.ownerSVGElement !== null), true);
  assert.equal(await page.$eval('#mapnote', (p) => p.textContent),
               '4 footprints; 1 pass has no footprint (no map was made for it)');
  assert.ok(await page.$eval('path.coast', (p) => p.getAttribute('d').length > 10000), 'no coastlines drawn');
  assert.equal(await page.$('#timeline:not([hidden]) figure.card'), null, 'the timeline shows under the map');

  // Choosing the hostile pass: its card beside the map, its names as text in the popup, and no
  // projected picture (none was written for it).
  await clickMiddle(page, `path.footprint[data-recording="${hostileRecording.replace(/"/g, '\\"')}"]`);
  await page.waitForSelector('.leaflet-popup-content');
  const hostile = await page.evaluate(() => ({
    card: document.querySelector('#chosen figure.card').getAttribute('data-recording'),
    popup: document.querySelector('.leaflet-popup-content').textContent,
    popupElements: [...document.querySelector('.leaflet-popup-content').querySelectorAll('*')].map((e) => e.tagName),
    stray: document.querySelectorAll('img[src="x"]').length,
    pwned: window.pwned === undefined ? 'none' : String(window.pwned),
    projected: document.querySelectorAll('img.projected').length,
  }));
  assert.deepEqual(hostile, {
    card: hostileRecording,
    popup: '2019-06-15 12:40NOAA 19 \u00b7 NOAA06151240 <img src=x onerror="window.pwned=1"> & <b>bold.png',
    popupElements: ['DIV', 'B', 'BR', 'BR'], stray: 0, pwned: 'none', projected: 0,
  });

  // Choosing the first: its card and its projected picture, loaded, laid where its footprint is.
  await clickMiddle(page, 'path.footprint[data-recording="2019/06151235.wav"]');
  await page.waitForSelector('img.projected');
  await page.$eval('img.projected', (img) => img.decode());
  // The popup may pan the map: both boxes are taken in one frame once the footprint stays put.
  const chosen = await page.evaluate(async () => {
    const img = document.querySelector('img.projected');
    const path = document.querySelector('path.footprint[data-recording="2019/06151235.wav"]');
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    const where = (e) => JSON.stringify(e.getBoundingClientRect());
    for (let last = ''; where(path) !== last;) {
      last = where(path);
      await frame();
      await frame();
    }
    const rect = (e) => { const b = e.getBoundingClientRect(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    return { card: document.querySelector('#chosen figure.card').getAttribute('data-recording'),
             recording: img.dataset.recording, loaded: img.naturalWidth > 0, src: img.getAttribute('src'),
             box: rect(img), outline: rect(path) };
  });
  const outline = chosen.outline;
  assert.equal(chosen.card, '2019/06151235.wav');
  assert.equal(chosen.recording, '2019/06151235.wav');
  assert.ok(chosen.loaded && /^projected\/[0-9a-f]{16}\.png$/.test(chosen.src), chosen.src);
  // The picture's box is the grid around the swath: it holds the footprint's box, and is not
  // much larger (a misplaced or misscaled picture is neither).
  const within = (a, b) => a.x >= b.x - 2 && a.y >= b.y - 2 && a.x + a.width <= b.x + b.width + 2 &&
    a.y + a.height <= b.y + b.height + 2;
  assert.ok(within(outline, chosen.box), `footprint ${JSON.stringify(outline)} outside ${JSON.stringify(chosen.box)}`);
  assert.ok(chosen.box.width * chosen.box.height < 1.5 * outline.width * outline.height,
            `picture ${JSON.stringify(chosen.box)} far larger than its footprint ${JSON.stringify(outline)}`);

  // Filters: a satellite, a range of days, and a place (every pass whose footprint holds it).
  await page.select('#satellite', 'NOAA 19');
  assert.deepEqual(await footprints(page), [hostileRecording, '2020/01021130.wav']);
  await page.select('#satellite', '');
  await page.$eval('#from', (input) => { input.value = '2020-01-01'; input.dispatchEvent(new Event('change')); });
  assert.deepEqual(await footprints(page), ['2020/01021000.wav', '2020/01021130.wav']);
  await page.$eval('#from', (input) => { input.value = ''; input.dispatchEvent(new Event('change')); });
  await page.click('#chooseplace');
  await page.waitForSelector('#chooseplace[aria-pressed="true"]');
  await clickMiddle(page, 'path.footprint[data-recording="2020/01021000.wav"]');
  assert.deepEqual(await footprints(page), ['2020/01021000.wav']);
  assert.equal(await page.$eval('#shown', (span) => span.textContent), '1');
  // The timeline shows the same choice.
  await page.click('nav button[value="timeline"]');
  await page.waitForSelector('#timeline:not([hidden]) figure.card');
  assert.deepEqual(await page.$$eval('figure.card', (cards) => cards.map((c) => c.dataset.recording)),
                   ['2020/01021000.wav']);
  await page.click('#clearplace');
  assert.equal(await page.$eval('#shown', (span) => span.textContent), '5');

  assert.ok(requests.some((url) => url.endsWith('/lib/leaflet.js')), 'the map library did not come from the folder');
  assertLocal(requests, errors);
  await page.close();
}

// Scrolls to the end of the page until the last card is there; the page makes cards as they
// come into view, so this waits for that event, not for a time.
async function scrollToEnd(page, last) {
  for (;;) {
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const done = await page.waitForFunction(
      (recording, height) => document.querySelector(`figure.card[data-recording="${recording}"]`) !== null ||
        document.documentElement.scrollHeight !== height,
      { timeout: 0 }, last, await page.evaluate(() => document.documentElement.scrollHeight));
    await done.dispose();
    if (await page.$(`figure.card[data-recording="${last}"]`)) return;
  }
}

async function largeTimeline(browser, count, measure, footprints) {
  const url = makeGallery('large', count, footprints);
  const { page, requests, errors } = await openPage(browser);
  const start = Date.now();
  await page.goto(url, { waitUntil: 'domcontentloaded', timeout: 0 });
  await page.waitForSelector('figure.card', { timeout: 0 });
  const firstCard = Date.now() - start;
  const paint = await page.evaluate(() =>
    performance.getEntriesByType('paint').map((entry) => [entry.name, Math.round(entry.startTime)]));
  const atStart = await page.$$eval('figure.card', (cards) => cards.length);
  const months = await page.$$eval('section.month', (sections) => sections.length);
  const total = await page.$eval('#shown', (span) => span.textContent);
  assert.equal(total, String(count));
  assert.equal(months, 120);
  // Only the cards near the view are made.
  assert.ok(atStart > 0 && atStart < 1000, `${atStart} cards made at the start`);

  // Scrolling screen by screen, as a reader does, each screen to its second frame (timed only
  // when measuring): the cards passed are dropped again, so the page stays small.
  const screens = await page.evaluate(async (count) => {
      const times = [];
      for (let i = 0; i < count; ++i) {
        const start = performance.now();
        window.scrollBy(0, innerHeight);
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      return { count, median: times[count >> 1].toFixed(1), worst: times[count - 1].toFixed(1),
               cards: document.querySelectorAll('figure.card').length };
  }, measure ? 2000 : 300);
  assert.ok(screens.cards > 0 && screens.cards < 1000, `${screens.cards} cards in the page after scrolling`);
  const scrollStart = Date.now();
  await scrollToEnd(page, `pass-${count - 1}.wav`);
  const scrolled = Date.now() - scrollStart;
  const atEnd = await page.$$eval('figure.card', (cards) => cards.length);
  // Cards far out of view were dropped again.
  assert.ok(atEnd < 1000, `${atEnd} cards in the page at the end`);
  const metrics = await page.metrics();
  assertLocal(requests, errors);
  if (measure) {
    console.log(`cards ${count}; index.html ${(fs.statSync(new URL(url)).size / 1e6).toFixed(1)} MB`);
    console.log(`first card in the page after ${firstCard} ms; paints ${JSON.stringify(paint)}`);
    console.log(`cards in the page: ${atStart} at the start, ${atEnd} at the end`);
    console.log(`${screens.count} screens scrolled one by one: median ${screens.median} ms, worst ` +
                `${screens.worst} ms to the second frame; ${screens.cards} cards in the page after them`);
    console.log(`jumped to the end, last card there after ${scrolled} ms`);
    console.log(`JS heap used ${(metrics.JSHeapUsedSize / 1e6).toFixed(1)} MB, ` +
                `total ${(metrics.JSHeapTotalSize / 1e6).toFixed(1)} MB; DOM nodes ${metrics.Nodes}`);
  }
  await page.close();
  return url;
}

// The map of a large gallery: time from the switch to the last footprint drawn, and memory.
async function largeMap(browser, url) {
  const { page, requests, errors } = await openPage(browser);
  await page.goto(url, { waitUntil: 'domcontentloaded', timeout: 0 });
  await page.waitForSelector('figure.card', { timeout: 0 });
  const took = await page.evaluate(async () => {
    const start = performance.now();
    document.querySelector('nav button[value="map"]').click();
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return performance.now() - start;
  });
  const drawn = await page.$$eval('path.footprint', (paths) => paths.length);
  const note = await page.$eval('#mapnote', (p) => p.textContent);
  const metrics = await page.metrics();
  assertLocal(requests, errors);
  console.log(`map: ${drawn} footprints drawn ("${note}") ${took.toFixed(0)} ms after the switch, to the ` +
              `second frame; JS heap used ${(metrics.JSHeapUsedSize / 1e6).toFixed(1)} MB; DOM nodes ${metrics.Nodes}`);
  await page.close();
}

async function screenshot(browser, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const url = makeGallery('small');
  const { page, requests, errors } = await openPage(browser);
  const pictures = () => page.evaluate(() => Promise.all([...document.images].map((img) => img.decode().catch(() => {}))));
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('figure.card');
  await pictures();
  await page.screenshot({ path: path.join(folder, 'timeline.png'), fullPage: true });
  await page.click('nav button[value="map"]');
  await page.waitForSelector('path.footprint');
  await page.screenshot({ path: path.join(folder, 'map.png') });
  await clickMiddle(page, 'path.footprint[data-recording="2019/06151235.wav"]');
  await page.waitForSelector('img.projected');
  await pictures();
  await page.screenshot({ path: path.join(folder, 'map-chosen.png') });
  // Near the chosen pass, where its projected picture shows.
  await page.evaluate(() => new Promise((done) => {
    map.once('moveend', done);
    map.fitBounds(document.querySelector('img.projected') && L.latLngBounds(
      footprints.getLayers().find((p) => p.getElement().dataset.recording === '2019/06151235.wav').getLatLngs()));
  }));
  await pictures();
  await page.screenshot({ path: path.join(folder, 'map-chosen-near.png') });
  assertLocal(requests, errors);
}

(async () => {
  fs.mkdirSync(work, { recursive: true });
  const browser = await launch();
  try {
    if (mode === 'test') {
      await smallTimeline(browser);
      await mapView(browser);
      await largeTimeline(browser, 50000, false);
    } else if (mode === 'measure') {
      await largeTimeline(browser, Number(extra || 50000), true);
    } else if (mode === 'measure-map') {
      await largeMap(browser, await largeTimeline(browser, Number(extra || 50000), true, true));
    } else {
      await screenshot(browser, extra || work);
    }
  } finally {
    await browser.close();
  }
  console.log(`gallery ${mode}: ok`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
