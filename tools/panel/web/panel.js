// The panel's page: every change goes to the JSON API at once, the channel
// comes back as the instrument reads it, with its modes as sent, and what it
// holds is shown beneath a field only where it differs from what was typed.
// The server checks every value with the driver's limits and messages; the
// page shows them in each channel's one message place.
'use strict';

// The driver's names and facts for the chosen instrument (GET .../names):
// the names of each code set, the ranges, the user stores.
let names = null;

// ---- The token: taken from the address once, then kept for the tab only.

function takeToken() {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem('vq42xx-panel-token', match[1]);
    history.replaceState(null, '', location.pathname + location.search);
    return match[1];
  }
  return sessionStorage.getItem('vq42xx-panel-token') || '';
}

const token = takeToken();

// ---- The API, on the instrument chosen in the picker

class ApiError extends Error {
  constructor(message, httpStatus) {
    super(message);
    this.httpStatus = httpStatus;
  }
}

let instrumentBase = '/api';  // '/api/instruments/{name}' once the picker has chosen

async function api(method, path, body) {
  const init = {method, headers: {}};
  if (method !== 'GET') {
    init.headers['X-Panel-Token'] = token;
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body || {});
  }
  const response = await fetch(path, init);
  const text = await response.text();
  let reply;
  try {
    reply = JSON.parse(text);
  } catch (error) {
    reply = {error: text || response.statusText};
  }
  if (!response.ok) {
    if (response.status === 502 || response.status === 503) refreshStatus();
    throw new ApiError(reply.error || response.statusText, response.status);
  }
  return reply;
}

// A request to the chosen instrument: `path` after its base, "/channels/1".
function onInstrument(method, path, body) {
  return api(method, instrumentBase + path, body);
}

// ---- Numbers as the command line shows them: six digits, an SI prefix.

const PREFIXES = {'-12': 'p', '-9': 'n', '-6': 'u', '-3': 'm', '0': '', '3': 'k', '6': 'M', '9': 'G'};

function scaled(value, exponent) {
  return exponent < 0 ? value * 10 ** -exponent : value / 10 ** exponent;
}

function quantity(value, unit) {
  if (value === null || value === undefined) return '-';
  const separator = unit ? ' ' : '';
  if (!unit || unit === '%' || unit === 'deg' || value === 0 || !isFinite(value)) {
    return `${Number(value.toPrecision(6))}${separator}${unit || ''}`;
  }
  let exponent = Math.min(9, Math.max(-12, Math.floor(Math.log10(Math.abs(value)) / 3) * 3));
  let mantissa = Number(scaled(value, exponent).toPrecision(6));
  if (Math.abs(mantissa) >= 1000 && exponent < 9) {
    exponent += 3;
    mantissa = Number(scaled(value, exponent).toPrecision(6));
  }
  return `${mantissa}${separator}${PREFIXES[exponent]}${unit}`;
}

// A number as typed, with an optional SI prefix and unit ("1.5k", "500 mV");
// NaN for anything else.
function parseSi(text) {
  const match = /^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)\s*([pnumkMG]?)[A-Za-z%]*\s*$/.exec(text);
  if (!match) return NaN;
  const exponents = {p: -12, n: -9, u: -6, m: -3, '': 0, k: 3, M: 6, G: 9};
  return Number(match[1]) * 10 ** exponents[match[2]];
}

function sameNumber(a, b) {
  return Math.abs(a - b) <= 1e-9 * Math.max(Math.abs(a), Math.abs(b)) + 1e-12;
}

function say(element, text, done) {
  element.textContent = text;
  element.classList.toggle('done', Boolean(done));
}

// ---- The channels

// The settings a wave may have, their units, in the order the read-back gives them.
const UNITS = {
  frequency: 'Hz', amplitude: 'V', offset: 'V', phase: 'deg', duty: '%', symmetry: '%', delay: 's', stdev: 'V',
  mean: 'V',
};

const channels = {};

function part(card, name) {
  return card.querySelector(`[data-part="${name}"]`);
}

// Gives every control of a form its id, "ch1-frequency" or "ch1-sweep-start",
// and its label the matching for.
function nameControls(form, prefix) {
  for (const control of form.querySelectorAll('[data-setting], [data-mode]')) {
    control.id = `${prefix}-${control.dataset.setting || control.dataset.mode}`;
  }
  for (const label of form.querySelectorAll('label[data-for]')) label.htmlFor = `${prefix}-${label.dataset.for}`;
  for (const note of form.querySelectorAll('[data-readback]')) {
    note.id = `${prefix}-${note.dataset.readback}-readback`;
    form.querySelector(`[data-setting="${note.dataset.readback}"]`).setAttribute('aria-describedby', note.id);
  }
}

function shown(key, value) {
  return key in UNITS ? quantity(value, UNITS[key]) : String(value);
}

// Where a value was typed, the read-back shows beneath it only when the
// instrument holds another; every other field shows what it holds.
function showReadback(n, readback, typed) {
  const channel = channels[n];
  channel.readback = readback;
  const form = channel.basic;
  for (const field of form.querySelectorAll('[data-key]')) {
    const key = field.dataset.key;
    const value = readback[key];
    field.hidden = value === undefined;
    if (value === undefined) continue;
    const control = field.querySelector('[data-setting]');
    const note = field.querySelector('[data-readback]');
    const sent = typed && key in typed ? typed[key] : undefined;
    const differs = sent !== undefined && (typeof value === 'number' ? !sameNumber(value, sent) : value !== sent);
    note.hidden = !differs;
    note.textContent = differs ? `the instrument holds ${typeof value === 'number' ? `${value} ${UNITS[key]}` : value}` : '';
    if (control !== document.activeElement || sent !== undefined) control.value = shown(key, value);
  }
  showOutput(n, readback.output);
  if (readback.modes) showModes(n, readback.modes);
  drawPicture(n);
}

function showOutput(n, on) {
  const button = channels[n].output;
  button.setAttribute('aria-checked', on ? 'true' : 'false');
  part(button, 'output-state').textContent = on ? 'on' : 'off';
}

function describeMode(name, mode) {
  if (mode.state !== 'on') return `${name} ${mode.state}`;
  if (name === 'modulation') return `modulation ${mode.type} on`;
  if (name === 'sweep') return `sweep on, ${quantity(mode.start, 'Hz')} to ${quantity(mode.stop, 'Hz')}`;
  return `burst ${mode.kind} on`;
}

// The indicators of the modes as this session sent them.
function showModes(n, modes) {
  const card = channels[n].card;
  for (const name of ['modulation', 'sweep', 'burst']) {
    const lamp = part(card, `${name}-state`);
    lamp.textContent = describeMode(name, modes[name]);
    lamp.classList.toggle('on', modes[name].state === 'on');
    lamp.title = 'as sent by this panel: the instrument answers no query for it';
    card.querySelector(`[data-off="${name}"]`).disabled = modes[name].state === 'off';
  }
}

// A message in the channel's one place; a success clears it.
function tell(n, text) {
  say(channels[n].message, text);
}

async function readChannel(n) {
  showReadback(n, await onInstrument('GET', `/channels/${n}`));
}

// Sends `body` to the channel's route `path`, then shows the channel as the
// answer reads it back; `typed` are the values typed, to compare.
async function sendChannel(n, path, body, typed) {
  try {
    const reply = await onInstrument('POST', `/channels/${n}${path}`, body);
    tell(n, '');
    showReadback(n, reply, typed);
    return reply;
  } catch (error) {
    tell(n, error.message);
    readChannel(n).catch(() => {});
    return null;
  }
}

async function applySetting(n, key, control) {
  control.classList.remove('refused');
  if (control.value.trim() === '') {
    readChannel(n).catch((error) => tell(n, error.message));
    return;
  }
  const typed = key === 'wave' ? {wave: control.value} : {};
  if (key !== 'wave' && isFinite(parseSi(control.value))) typed[key] = parseSi(control.value);
  const reply = await sendChannel(n, '', {[key]: control.value}, typed);
  if (!reply) control.classList.add('refused');
  if (reply && key === 'wave' && control.value !== 'arb') channels[n].playing = null;
}

// The values of the visible controls of a mode's form.
function modeValues(form) {
  const values = {};
  for (const control of form.querySelectorAll('[data-mode]')) {
    if (!control.closest('.field').hidden) values[control.dataset.mode] = control.value;
  }
  return values;
}

function showOnly(form, attribute, chosen) {
  for (const element of form.querySelectorAll(`[${attribute}]`)) {
    element.hidden = !element.getAttribute(attribute).split(' ').includes(chosen);
  }
}

// ---- The waveform picture: two periods of the read-back, in volts

// The trace takes the top `height` units, its label the line below.
const PICTURE = {width: 320, height: 100, pad: 10, label: 113};

// One period's values at `count` points of phase 0..1, in volts.
function onePeriod(readback, count, stored) {
  const amplitude = readback.amplitude ?? 0;
  const offset = readback.offset ?? readback.mean ?? 0;
  const high = offset + amplitude / 2;
  const low = offset - amplitude / 2;
  const values = [];
  for (let i = 0; i < count; ++i) {
    const t = i / count;
    switch (readback.wave) {
      case 'sine': values.push(offset + amplitude / 2 * Math.sin(2 * Math.PI * t)); break;
      case 'square': values.push(t < readback.duty / 100 ? high : low); break;
      case 'pulse': values.push(t < readback.duty / 100 ? high : low); break;
      case 'ramp': {
        const rise = readback.symmetry / 100;
        const level = t < rise ? t / rise : (1 - t) / (1 - rise);
        values.push(low + amplitude * (isFinite(level) ? level : 1));
        break;
      }
      case 'noise': {
        const u = Math.max(1e-9, Math.random());
        const gauss = Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * Math.random());
        values.push(readback.mean + readback.stdev * Math.max(-3, Math.min(3, gauss)));
        break;
      }
      case 'arb':
        values.push(stored ? offset + stored[Math.floor(t * stored.length)] * amplitude / 2 : offset);
        break;
      default: values.push(offset);
    }
  }
  return values;
}

// The volts the picture spans: the wave's own extremes and 0 V.
function pictureRange(values) {
  let low = Math.min(0, ...values);
  let high = Math.max(0, ...values);
  if (high - low < 1e-9) { high += 0.5; low -= 0.5; }
  return {low, high};
}

function drawPicture(n) {
  const channel = channels[n];
  const readback = channel.readback;
  const svg = channel.picture;
  svg.replaceChildren();
  if (!readback) return;
  const period = onePeriod(readback, 200, readback.wave === 'arb' ? channel.playing : null);
  const values = period.concat(period);
  const {low, high} = pictureRange(values);
  const {width, height, pad} = PICTURE;
  const y = (volts) => pad + (high - volts) / (high - low) * (height - 2 * pad);
  svg.dataset.top = high;
  svg.dataset.bottom = low;
  svg.append(svgElement('line', {class: 'zero', x1: 0, x2: width, y1: y(0), y2: y(0)}));
  const points = values.map((volts, i) => `${(i / (values.length - 1) * width).toFixed(2)},${y(volts).toFixed(2)}`);
  svg.append(svgElement('polyline', {class: readback.output ? 'trace' : 'trace off', points: points.join(' ')}));
  const label = readback.wave === 'arb' && !channel.playing ? 'arb (store not known)' : readback.wave;
  svg.append(svgElement('text', {x: 6, y: PICTURE.label}, `${label}, two periods, ${quantity(high, 'V')} to ${quantity(low, 'V')}`));
  svg.setAttribute('aria-label', `Channel ${n}: ${label} over two periods, from ${quantity(low, 'V')} to ` +
    `${quantity(high, 'V')}, output ${readback.output ? 'on' : 'off'}`);
}

function makeChannel(n) {
  const card = document.getElementById('channel-template').content.firstElementChild.cloneNode(true);
  card.id = `ch${n}`;
  card.setAttribute('aria-labelledby', `ch${n}-title`);
  const title = part(card, 'title');
  title.id = `ch${n}-title`;
  title.textContent = `Channel ${n}`;
  const channel = {
    card,
    basic: part(card, 'basic'),
    message: part(card, 'message'),
    output: part(card, 'output'),
    picture: part(card, 'picture'),
    readback: null,
    playing: null,  // the samples of the store the channel was last told to play, -1..1
  };
  channels[n] = channel;
  nameControls(channel.basic, `ch${n}`);
  for (const name of ['modulation', 'sweep', 'burst', 'arb']) nameControls(part(card, name), `ch${n}-${name}`);
  channel.message.id = `ch${n}-message`;
  channel.output.id = `ch${n}-output`;
  channel.picture.id = `ch${n}-picture`;
  for (const name of ['modulation', 'sweep', 'burst']) {
    part(card, `${name}-state`).id = `ch${n}-${name}-state`;
    const off = card.querySelector(`[data-off="${name}"]`);
    off.id = `ch${n}-${name}-off`;
    off.setAttribute('aria-label', `Switch channel ${n}'s ${name} off`);
    off.addEventListener('click', () => sendChannel(n, `/${name}`, {state: 'off'}));
  }

  channel.basic.addEventListener('submit', (event) => event.preventDefault());
  for (const control of channel.basic.querySelectorAll('[data-setting]')) {
    control.addEventListener('change', () => applySetting(n, control.dataset.setting, control));
  }
  channel.output.addEventListener('click', () => {
    const on = channel.output.getAttribute('aria-checked') !== 'true';
    sendChannel(n, '', {output: on});
  });
  part(card, 'refresh').id = `ch${n}-refresh`;
  part(card, 'refresh').addEventListener('click', () => readChannel(n).catch((e) => tell(n, e.message)));

  const modulation = part(card, 'modulation');
  const type = modulation.querySelector('[data-mode="type"]');
  type.addEventListener('change', () => showOnly(modulation, 'data-types', type.value));
  showOnly(modulation, 'data-types', type.value);
  modulation.addEventListener('submit', (event) => {
    event.preventDefault();
    sendChannel(n, '/modulation', modeValues(modulation));
  });

  const sweep = part(card, 'sweep');
  sweep.addEventListener('submit', (event) => {
    event.preventDefault();
    sendChannel(n, '/sweep', modeValues(sweep));
  });
  const triggerSweep = part(card, 'trigger-sweep');
  triggerSweep.id = `ch${n}-trigger-sweep`;
  triggerSweep.addEventListener('click', () => sendChannel(n, '/trigger', {mode: 'sweep'}));

  const burst = part(card, 'burst');
  const kind = burst.querySelector('[data-mode="kind"]');
  kind.addEventListener('change', () => showOnly(burst, 'data-kinds', kind.value));
  showOnly(burst, 'data-kinds', kind.value);
  burst.addEventListener('submit', (event) => {
    event.preventDefault();
    sendChannel(n, '/burst', modeValues(burst));
  });
  const triggerBurst = part(card, 'trigger-burst');
  triggerBurst.id = `ch${n}-trigger-burst`;
  triggerBurst.addEventListener('click', () => sendChannel(n, '/trigger', {mode: 'burst'}));

  const arb = part(card, 'arb');
  arb.addEventListener('submit', (event) => {
    event.preventDefault();
    channel.playing = null;
    sendChannel(n, '/arb', modeValues(arb));
  });
  for (const [name, box] of [['modulation', 'modulation-box'], ['sweep', 'sweep-box'], ['burst', 'burst-box'],
    ['arb', 'arb-box']]) {
    part(card, box).id = `ch${n}-${name}-box`;
    part(card, name).querySelector('button[type="submit"]').id = `ch${n}-${name}-apply`;
  }
  document.getElementById('channels').append(card);
}

// ---- Plots

const SVG = 'http://www.w3.org/2000/svg';
const PLOT = {width: 640, height: 240, left: 64, right: 28, top: 12, bottom: 30};

function svgElement(name, attributes, text) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  if (text !== undefined) element.textContent = text;
  return element;
}

// Draws `values` over [low, high], the x axis from 0 to `span`; where there
// are more points than columns, each column draws its lowest and highest point.
function plot(svg, values, {low, high, yUnit, span, xUnit}) {
  svg.replaceChildren();
  const width = PLOT.width - PLOT.left - PLOT.right;
  const height = PLOT.height - PLOT.top - PLOT.bottom;
  const y = (value) => PLOT.top + (high - value) / (high - low) * height;
  for (let i = 0; i <= 4; ++i) {
    const level = low + (high - low) * i / 4;
    svg.append(svgElement('line', {class: 'grid', x1: PLOT.left, x2: PLOT.left + width, y1: y(level), y2: y(level)}));
    const label = yUnit ? quantity(level, yUnit) : String(Math.round(level));
    svg.append(svgElement('text', {x: PLOT.left - 6, y: y(level) + 4, 'text-anchor': 'end'}, label));
    const x = PLOT.left + width * i / 4;
    svg.append(svgElement('line', {class: 'grid', x1: x, x2: x, y1: PLOT.top, y2: PLOT.top + height}));
    svg.append(svgElement('text', {x, y: PLOT.top + height + 18, 'text-anchor': 'middle'},
      quantity(span * i / 4, xUnit)));
  }
  svg.append(svgElement('rect', {class: 'axis', x: PLOT.left, y: PLOT.top, width, height, fill: 'none'}));
  const points = [];
  const columns = Math.min(width, values.length);
  for (let column = 0; column < columns; ++column) {
    const first = Math.floor(column * values.length / columns);
    const last = Math.max(first + 1, Math.floor((column + 1) * values.length / columns));
    const slice = values.slice(first, last);
    const x = (PLOT.left + column * width / Math.max(1, columns - 1)).toFixed(1);
    points.push(`${x},${y(Math.max(...slice)).toFixed(1)}`, `${x},${y(Math.min(...slice)).toFixed(1)}`);
  }
  svg.append(svgElement('polyline', {class: 'trace', points: points.join(' ')}));
}

// ---- Uploads

const upload = {
  form: document.getElementById('upload'),
  fileText: null,
  fileName: '',
  previewTimer: 0,
  previews: 0,
};

function uploadSource() {
  return document.getElementById('source-shape').checked ? 'shape' : 'file';
}

function showShapeParameters() {
  const shape = document.getElementById('shape').value;
  for (const element of document.querySelectorAll('#shape-fields [data-shapes]')) {
    element.hidden = !element.dataset.shapes.split(' ').includes(shape);
  }
}

// The waveform's part of a preview or upload request.
function waveformBody() {
  const value = (id) => document.getElementById(id).value;
  const body = {amplitude: value('upload-amplitude'), offset: value('upload-offset')};
  if (uploadSource() === 'file') {
    body.file = upload.fileText;
    body.filename = upload.fileName;
    body.volts = document.getElementById('upload-volts').checked;
    return body;
  }
  body.shape = value('shape');
  body.cycles = value('shape-cycles');
  for (const field of document.querySelectorAll('#shape-fields .field[data-shapes]')) {
    const input = field.querySelector('input');
    if (!field.hidden) body[input.id.replace('shape-', '')] = input.value;
  }
  return body;
}

// The store's scale as typed, for the preview; NaN where a field holds
// more than a plain number (the upload's answer checks it).
function uploadScale() {
  const number = (id) => parseSi(document.getElementById(id).value);
  return {amplitude: number('upload-amplitude'), offset: number('upload-offset'),
    frequency: number('upload-frequency')};
}

function describeWaveform(reply) {
  const parts = [`${reply.points} points`];
  if (reply.header !== null) parts.push(`header line "${reply.header}" skipped`);
  if (reply.resampled) parts.push(`resampled from ${reply.points_read} points by linear interpolation`);
  return parts.join('; ');
}

// Shows what will be uploaded; only the latest preview's answer is shown.
async function preview() {
  const note = document.getElementById('upload-preview-note');
  const svg = document.getElementById('upload-plot');
  const asked = ++upload.previews;
  if (uploadSource() === 'file' && upload.fileText === null) {
    say(note, 'Choose a file to see what will be uploaded.', true);
    svg.replaceChildren();
    return;
  }
  try {
    const reply = await api('POST', '/api/waveforms/preview', waveformBody());
    if (asked !== upload.previews) return;
    const {amplitude, offset, frequency} = uploadScale();
    const low = isFinite(offset) && isFinite(amplitude) ? offset - amplitude / 2 : Math.min(...reply.volts);
    const high = isFinite(offset) && isFinite(amplitude) ? offset + amplitude / 2 : Math.max(...reply.volts);
    plot(svg, reply.volts, {low, high, yUnit: 'V', span: frequency ? 1 / frequency : reply.points,
      xUnit: frequency ? 's' : ''});
    say(note, describeWaveform(reply), true);
  } catch (error) {
    if (asked !== upload.previews) return;
    svg.replaceChildren();
    say(note, error.message);
  }
}

function schedulePreview() {
  clearTimeout(upload.previewTimer);
  upload.previewTimer = setTimeout(preview, 150);
}

async function sendUpload(event) {
  event.preventDefault();
  const message = document.getElementById('upload-message');
  const store = document.getElementById('upload-store').value;
  const body = waveformBody();
  body.frequency = document.getElementById('upload-frequency').value;
  const name = document.getElementById('upload-name').value;
  if (name !== '') body.name = name;
  if (body.file === null) {
    say(message, 'Choose a file first.');
    return;
  }
  say(message, 'Uploading\u2026', true);
  try {
    const reply = await onInstrument('POST', `/stores/${store}`, body);
    say(message, `store ${reply.store} "${reply.name}": ${describeWaveform(reply)}`, true);
    document.getElementById('download-store').value = store;
    updateDownloadLinks();
  } catch (error) {
    say(message, error.message);
  }
}

function setUpUpload() {
  document.getElementById('upload-file').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    upload.fileText = file ? await file.text() : null;
    upload.fileName = file ? file.name : '';
    preview();
  });
  for (const radio of document.querySelectorAll('input[name="source"]')) {
    radio.addEventListener('change', () => {
      document.getElementById('file-fields').hidden = uploadSource() !== 'file';
      document.getElementById('shape-fields').hidden = uploadSource() !== 'shape';
      preview();
    });
  }
  document.getElementById('shape').addEventListener('change', showShapeParameters);
  upload.form.addEventListener('input', (event) => {
    if (event.target.type !== 'file') schedulePreview();
  });
  upload.form.addEventListener('change', (event) => {
    if (event.target.type !== 'file' && event.target.type !== 'radio') schedulePreview();
  });
  upload.form.addEventListener('submit', sendUpload);
  showShapeParameters();
  preview();
}

// ---- Downloads

function updateDownloadLinks() {
  const store = document.getElementById('download-store').value;
  const codes = document.getElementById('download-codes');
  const volts = document.getElementById('download-volts');
  codes.href = `${instrumentBase}/stores/${store}/file`;
  codes.download = `store-${store}-codes.csv`;
  volts.href = `${instrumentBase}/stores/${store}/file?volts=1`;
  volts.download = `store-${store}-volts.csv`;
}

async function download(event) {
  event.preventDefault();
  const message = document.getElementById('download-message');
  const info = document.getElementById('download-info');
  const store = document.getElementById('download-store').value;
  say(message, '');
  try {
    const reply = await onInstrument('GET', `/stores/${store}`);
    const period = reply.frequency ? 1 / reply.frequency : reply.samples.length;
    plot(document.getElementById('download-plot'), reply.volts,
      {low: reply.offset - reply.amplitude / 2, high: reply.offset + reply.amplitude / 2, yUnit: 'V', span: period,
        xUnit: reply.frequency ? 's' : ''});
    const low = Math.min(...reply.samples);
    const high = Math.max(...reply.samples);
    say(info, `store ${reply.store} "${reply.name}": ${reply.samples.length} points from ${low} to ${high}; ` +
      `${quantity(reply.frequency, 'Hz')}, ${quantity(reply.amplitude, 'V')} peak to peak, offset ` +
      `${quantity(reply.offset, 'V')}`);
  } catch (error) {
    say(message, error.message);
  }
}

function setUpDownload() {
  document.getElementById('download').addEventListener('submit', download);
  document.getElementById('download-store').addEventListener('change', updateDownloadLinks);
  for (const n of [1, 2]) {
    document.getElementById(`play-${n}`).addEventListener('click', async () => {
      const message = document.getElementById('download-message');
      const store = Number(document.getElementById('download-store').value);
      say(message, '');
      try {
        const stored = await onInstrument('GET', `/stores/${store}`);
        // The store's shape, from -1 to 1 over its own scale.
        channels[n].playing = stored.volts.map((volts) => (volts - stored.offset) / (stored.amplitude / 2));
        const reply = await onInstrument('POST', `/channels/${n}/play`, {store});
        tell(n, '');
        showReadback(n, reply);
        say(message, `channel ${n} plays user store ${store}`, true);
      } catch (error) {
        channels[n].playing = null;
        say(message, error.message);
      }
    });
  }
  updateDownloadLinks();
}

// ---- Traffic

const traffic = {list: document.getElementById('traffic'), last: 0, kept: 1000};

async function pollTraffic() {
  try {
    const reply = await onInstrument('GET', `/traffic?after=${traffic.last}`);
    const list = traffic.list;
    const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
    for (const line of reply.lines) {
      const item = document.createElement('li');
      item.value = line.number;
      item.textContent = line.text;
      list.append(item);
    }
    while (list.children.length > traffic.kept) list.firstElementChild.remove();
    if (atEnd) list.scrollTop = list.scrollHeight;
    traffic.last = reply.last;
  } catch (error) {
    // The status line says when the panel cannot be reached.
  }
}

// ---- Connection and the picker

let connected = null;

async function refreshStatus() {
  const identity = document.getElementById('identity');
  const state = document.getElementById('connection');
  try {
    const status = await onInstrument('GET', '/status');
    if (status.identity) {
      const id = status.identity;
      identity.textContent = `${id.maker} ${id.model}, serial ${id.serial}, firmware ${id.firmware}, ` +
        `up to ${quantity(id.max_frequency, 'Hz')}; ${id.resource}`;
    }
    state.textContent = status.connected ? 'connected' : `disconnected: ${status.error}`;
    state.className = `connection ${status.connected ? 'up' : 'down'}`;
    document.getElementById('reconnect').hidden = status.connected;
    if (status.connected && connected !== true) {
      for (const n of [1, 2]) readChannel(n).catch(() => {});
    }
    connected = status.connected;
  } catch (error) {
    state.textContent = 'the panel cannot be reached';
    state.className = 'connection down';
    document.getElementById('reconnect').hidden = false;
    connected = false;
  }
}

async function reconnect() {
  const state = document.getElementById('connection');
  state.textContent = 'connecting\u2026';
  try {
    await onInstrument('POST', '/connection');
  } catch (error) {
    // The status line shows the reason.
  }
  connected = null;
  refreshStatus();
}

function describeInstrument(entry) {
  const who = entry.identity ? `${entry.identity.model} ${entry.identity.serial}` : entry.name;
  return entry.resource ? `${who} (${entry.resource})` : who;
}

let chosenInstrument = '';

// The picker: one choice per instrument, with its identity once opened and
// its resource.
async function fillPicker() {
  const picker = document.getElementById('instrument');
  try {
    const list = await api('GET', '/api/instruments');
    if (!chosenInstrument) chosenInstrument = list[0].name;
    const choices = list.map((entry) => {
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'instrument';
      radio.value = entry.name;
      radio.id = `instrument-${entry.name}`;
      radio.checked = entry.name === chosenInstrument;
      radio.addEventListener('change', () => choose(entry.name));
      label.append(radio, ` ${describeInstrument(entry)}`);
      return label;
    });
    picker.replaceChildren(picker.querySelector('legend'), ...choices);
  } catch (error) {
    // The status line says when the panel cannot be reached.
  }
}

// Fills every select of a code set, and the stores, with the driver's names;
// gives the channels' fields their ranges as help on hover.
function applyNames() {
  for (const select of document.querySelectorAll('select[data-codes]')) {
    const chosen = select.value;
    let list = names.codes[select.dataset.codes];
    if (select.dataset.mode === 'type') list = list.filter((name) => name !== 'off');
    select.replaceChildren(...list.map((name) => new Option(name, name)));
    if (list.includes(chosen)) select.value = chosen;
  }
  for (const id of ['upload-store', 'download-store']) {
    const select = document.getElementById(id);
    const chosen = select.value;
    const options = [];
    for (let store = names.stores.first; store <= names.stores.last; ++store) {
      options.push(new Option(`${store} (waveform ${names.stores.index_base + store})`, store));
    }
    select.replaceChildren(...options);
    if (chosen) select.value = chosen;
  }
  for (const range of names.ranges) {
    for (const input of document.querySelectorAll(`input[data-setting="${range.key}"]`)) {
      input.title = `${range.description}: ${quantity(range.min, range.unit)} to ${quantity(range.max, range.unit)}`;
    }
  }
  for (const n of [1, 2]) {
    const part = (name) => channels[n].card.querySelector(`[data-part="${name}"]`);
    showOnly(part('modulation'), 'data-types', part('modulation').querySelector('[data-mode="type"]').value);
    showOnly(part('burst'), 'data-kinds', part('burst').querySelector('[data-mode="kind"]').value);
  }
}

async function loadNames() {
  try {
    names = await onInstrument('GET', '/names');
    applyNames();
  } catch (error) {
    // Kept from the instrument before; the status line says why.
  }
}

// Another instrument chosen: its session opens on the first request.
async function choose(name) {
  chosenInstrument = name;
  instrumentBase = `/api/instruments/${encodeURIComponent(name)}`;
  connected = null;
  traffic.list.replaceChildren();
  traffic.last = 0;
  for (const n of [1, 2]) {
    channels[n].playing = null;
    tell(n, '');
  }
  await loadNames();
  updateDownloadLinks();
  await refreshStatus();
  fillPicker();
}

function start() {
  document.getElementById('token-missing').hidden = token !== '';
  makeChannel(1);
  makeChannel(2);
  setUpUpload();
  setUpDownload();
  document.getElementById('reconnect').addEventListener('click', reconnect);
  document.getElementById('traffic-clear').addEventListener('click', () => traffic.list.replaceChildren());
  fillPicker().then(() => {
    if (chosenInstrument) choose(chosenInstrument);
  });
  setInterval(refreshStatus, 3000);
  setInterval(pollTraffic, 1000);
}

start();
