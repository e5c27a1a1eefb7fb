// The panel's page: every change goes to the JSON API at once, and what the
// instrument reads back is shown beside it, marked where it differs from what
// was sent. The server checks every value with the command line's limits and
// messages; the page shows its messages as they come.
'use strict';

const STORE_POINTS = 16384;
const FULL_SCALE = 8191;
const FIRST_STORE_INDEX = 49;  // user store n is waveform 49 + n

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

// ---- The API

class ApiError extends Error {
  constructor(message, httpStatus) {
    super(message);
    this.httpStatus = httpStatus;
  }
}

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

function sameNumber(a, b) {
  return Math.abs(a - b) <= 1e-9 * Math.max(Math.abs(a), Math.abs(b)) + 1e-12;
}

function say(element, text, done) {
  element.textContent = text;
  element.classList.toggle('done', Boolean(done));
}

// ---- The channels

// Each setting of the basic waveform: its key in the read-back and its unit.
const BASIC = {
  wave: {readback: 'function'},
  freq: {readback: 'freq', unit: 'Hz'},
  amp: {readback: 'ampl', unit: 'V'},
  offset: {readback: 'offset', unit: 'V'},
  phase: {readback: 'phase', unit: 'deg'},
  delay: {readback: 'phase', unit: 's'},
  duty: {readback: 'duty', unit: '%'},
  output: {readback: 'state'},
};

const channels = {};

function part(card, name) {
  return card.querySelector(`[data-part="${name}"]`);
}

// Gives every control of a form its id, "ch1-freq" or "ch1-sweep-start", and
// its label the matching for.
function nameControls(form, prefix) {
  for (const control of form.querySelectorAll('[data-setting], [data-mode]')) {
    control.id = `${prefix}-${control.dataset.setting || control.dataset.mode}`;
  }
  for (const label of form.querySelectorAll('label[data-for]')) label.htmlFor = `${prefix}-${label.dataset.for}`;
  for (const span of form.querySelectorAll('[data-readback]')) {
    span.id = `${prefix}-${span.dataset.readback}-readback`;
    form.querySelector(`[data-setting="${span.dataset.readback}"]`).setAttribute('aria-describedby', span.id);
  }
}

function setRowHidden(form, key, hidden) {
  for (const element of form.querySelectorAll(`[data-for="${key}"], [data-setting="${key}"], [data-readback="${key}"]`)) {
    element.hidden = hidden;
  }
}

function labelFor(form, key, text) {
  form.querySelector(`label[data-for="${key}"]`).textContent = text;
}

// The read-back value of `key` for the wave read back: the pulse's phase is its delay.
function readValue(readback, key) {
  if (key === 'phase' && readback.function === 'pulse') return null;
  if (key === 'delay') return readback.function === 'pulse' ? readback.phase : null;
  if (key === 'output') return readback.state ? 'on' : 'off';
  return readback[BASIC[key].readback];
}

// A value as the page shows it; `precise` shows every digit, for a read-back
// that differs from what was sent in digits beyond the sixth.
function shown(key, value, precise) {
  if (key === 'wave' || key === 'output') return value;
  return precise ? `${value} ${BASIC[key].unit}` : quantity(value, BASIC[key].unit);
}

function showReadback(n, readback, sent) {
  const channel = channels[n];
  const form = channel.basic;
  const wave = readback.function;
  labelFor(form, 'amp', wave === 'noise' ? 'Standard deviation, V' : 'Amplitude, Vpp');
  labelFor(form, 'offset', wave === 'noise' ? 'Mean, V' : 'Offset, V');
  labelFor(form, 'duty', wave === 'ramp' ? 'Symmetry, %' : 'Duty cycle, %');
  for (const key of Object.keys(BASIC)) {
    const value = readValue(readback, key);
    setRowHidden(form, key, value === null);
    if (value === null) continue;
    const control = form.querySelector(`[data-setting="${key}"]`);
    if (control !== document.activeElement || (sent && key in sent)) {
      control.value = key === 'wave' || key === 'output' ? value : shown(key, value);
    }
    const span = form.querySelector(`[data-readback="${key}"]`);
    const differs = sent && key in sent &&
      (typeof value === 'number' ? !sameNumber(value, sent[key]) : value !== sent[key]);
    span.textContent = differs ? `reads ${shown(key, value, true)}, sent ${shown(key, sent[key], true)}`
      : `reads ${shown(key, value)}`;
    span.classList.toggle('mismatch', Boolean(differs));
  }
}

async function readChannel(n) {
  showReadback(n, await api('GET', `/api/channels/${n}`));
}

async function applySetting(n, key, control) {
  const message = channels[n].message;
  control.classList.remove('refused');
  say(message, '');
  if (control.value.trim() === '') {
    readChannel(n).catch((error) => say(message, error.message));
    return;
  }
  try {
    const reply = await api('POST', `/api/channels/${n}`, {[key]: control.value});
    showReadback(n, reply.readback, reply.sent);
    say(message, `${key} sent; shown as the instrument reads it back`, true);
  } catch (error) {
    control.classList.add('refused');
    say(message, error.message);
    readChannel(n).catch(() => {});
  }
}

// The values of the visible controls of a mode's form.
function modeValues(form) {
  const values = {};
  for (const control of form.querySelectorAll('[data-mode]')) {
    if (!control.hidden) values[control.dataset.mode] = control.value;
  }
  return values;
}

function showOnly(form, attribute, chosen) {
  for (const element of form.querySelectorAll(`[${attribute}]`)) {
    element.hidden = !element.getAttribute(attribute).split(' ').includes(chosen);
  }
}

function describeSent(sent) {
  return Object.entries(sent).map(([key, value]) => `${key} ${value}`).join(', ');
}

async function sendMode(n, path, body, what) {
  const message = channels[n].modeMessage;
  say(message, '');
  try {
    const reply = await api('POST', `/api/channels/${n}/${path}`, body);
    say(message, `${what} sent: ${describeSent(reply.sent)}`, true);
    if (reply.readback) showReadback(n, reply.readback);
  } catch (error) {
    say(message, error.message);
  }
}

function makeChannel(n) {
  const card = document.getElementById('channel-template').content.firstElementChild.cloneNode(true);
  card.id = `ch${n}`;
  card.setAttribute('aria-labelledby', `ch${n}-title`);
  const title = part(card, 'title');
  title.id = `ch${n}-title`;
  title.textContent = `Channel ${n}`;
  const channel = {
    basic: part(card, 'basic'),
    message: part(card, 'message'),
    modeMessage: part(card, 'mode-message'),
  };
  channels[n] = channel;
  nameControls(channel.basic, `ch${n}`);
  for (const name of ['modulation', 'sweep', 'burst', 'arb']) nameControls(part(card, name), `ch${n}-${name}`);
  part(card, 'message').id = `ch${n}-message`;
  part(card, 'mode-message').id = `ch${n}-mode-message`;

  channel.basic.addEventListener('submit', (event) => event.preventDefault());
  for (const control of channel.basic.querySelectorAll('[data-setting]')) {
    control.addEventListener('change', () => applySetting(n, control.dataset.setting, control));
  }
  part(card, 'refresh').id = `ch${n}-refresh`;
  part(card, 'refresh').addEventListener('click', () => readChannel(n).catch((e) => say(channel.message, e.message)));

  const modulation = part(card, 'modulation');
  const type = modulation.querySelector('[data-mode="type"]');
  type.addEventListener('change', () => showOnly(modulation, 'data-types', type.value));
  showOnly(modulation, 'data-types', type.value);
  modulation.addEventListener('submit', (event) => {
    event.preventDefault();
    sendMode(n, 'modulation', modeValues(modulation), 'modulation');
  });

  const sweep = part(card, 'sweep');
  sweep.addEventListener('submit', (event) => {
    event.preventDefault();
    sendMode(n, 'sweep', modeValues(sweep), 'sweep');
  });
  const triggerSweep = part(card, 'trigger-sweep');
  triggerSweep.id = `ch${n}-trigger-sweep`;
  triggerSweep.addEventListener('click', () => sendMode(n, 'trigger', {mode: 'sweep'}, 'trigger'));

  const burst = part(card, 'burst');
  const kind = burst.querySelector('[data-mode="kind"]');
  kind.addEventListener('change', () => showOnly(burst, 'data-kinds', kind.value));
  showOnly(burst, 'data-kinds', kind.value);
  burst.addEventListener('submit', (event) => {
    event.preventDefault();
    sendMode(n, 'burst', modeValues(burst), 'burst');
  });
  const triggerBurst = part(card, 'trigger-burst');
  triggerBurst.id = `ch${n}-trigger-burst`;
  triggerBurst.addEventListener('click', () => sendMode(n, 'trigger', {mode: 'burst'}, 'trigger'));

  const arb = part(card, 'arb');
  arb.addEventListener('submit', (event) => {
    event.preventDefault();
    sendMode(n, 'arb', modeValues(arb), 'waveform selection');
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
  const body = {amp: value('upload-amp'), offset: value('upload-offset')};
  if (uploadSource() === 'file') {
    body.file = upload.fileText;
    body.filename = upload.fileName;
    body.volts = document.getElementById('upload-volts').checked;
    return body;
  }
  body.shape = value('shape');
  body.cycles = value('shape-cycles');
  for (const element of document.querySelectorAll('#shape-fields input[data-shapes]')) {
    if (!element.hidden) body[element.id.replace('shape-', '')] = element.value;
  }
  return body;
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
    plot(svg, reply.codes, {low: -FULL_SCALE, high: FULL_SCALE, yUnit: '', span: STORE_POINTS, xUnit: ''});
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
  body.freq = document.getElementById('upload-freq').value;
  const name = document.getElementById('upload-name').value;
  if (name !== '') body.name = name;
  if (body.file === null) {
    say(message, 'Choose a file first.');
    return;
  }
  say(message, 'Uploading\u2026', true);
  try {
    const reply = await api('POST', `/api/stores/${store}`, body);
    say(message, `store ${reply.store} "${reply.name}": ${describeWaveform(reply)}`, true);
    document.getElementById('download-store').value = store;
    updateDownloadLinks();
  } catch (error) {
    say(message, error.message);
  }
}

function setUpUpload() {
  for (const id of ['upload-store', 'download-store']) {
    const select = document.getElementById(id);
    for (let store = 1; store <= 10; ++store) select.append(new Option(`${store} (waveform ${FIRST_STORE_INDEX + store})`, store));
  }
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
  codes.href = `/api/stores/${store}/file`;
  codes.download = `store-${store}.csv`;
  volts.href = `/api/stores/${store}/file?volts=1`;
  volts.download = `store-${store}-volts.csv`;
}

async function download(event) {
  event.preventDefault();
  const message = document.getElementById('download-message');
  const info = document.getElementById('download-info');
  const store = document.getElementById('download-store').value;
  say(message, '');
  try {
    const reply = await api('GET', `/api/stores/${store}`);
    const volts = reply.codes.map((code) => reply.offset + code / FULL_SCALE * reply.amplitude / 2);
    const period = reply.frequency ? 1 / reply.frequency : STORE_POINTS;
    plot(document.getElementById('download-plot'), volts,
      {low: reply.offset - reply.amplitude / 2, high: reply.offset + reply.amplitude / 2, yUnit: 'V', span: period,
        xUnit: reply.frequency ? 's' : ''});
    const low = Math.min(...reply.codes);
    const high = Math.max(...reply.codes);
    say(info, `store ${reply.store} "${reply.name}": ${reply.codes.length} points from ${low} to ${high}; ` +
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
      try {
        const reply = await api('POST', `/api/channels/${n}/arb`, {index: FIRST_STORE_INDEX + store});
        showReadback(n, reply.readback);
        say(message, `channel ${n} plays waveform ${reply.sent.index} (user store ${store}) when its wave is arb`, true);
      } catch (error) {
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
    const reply = await api('GET', `/api/traffic?after=${traffic.last}`);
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

// ---- Connection

let connected = null;

async function refreshStatus() {
  const identity = document.getElementById('identity');
  const state = document.getElementById('connection');
  try {
    const status = await api('GET', '/api/status');
    if (status.identity) {
      const id = status.identity;
      identity.textContent = `${id.maker} ${id.model}, serial ${id.serial}, firmware ${id.firmware}, ` +
        `up to ${quantity(id.max_frequency, 'Hz')}; ${id.resource}`;
    }
    state.textContent = status.connected ? 'connected' : `disconnected: ${status.error}`;
    state.className = `connection ${status.connected ? 'up' : 'down'}`;
    if (status.connected && connected !== true) {
      for (const n of [1, 2]) readChannel(n).catch(() => {});
    }
    connected = status.connected;
  } catch (error) {
    state.textContent = 'the panel cannot be reached';
    state.className = 'connection down';
    connected = false;
  }
}

async function reconnect() {
  const state = document.getElementById('connection');
  state.textContent = 'connecting\u2026';
  try {
    await api('POST', '/api/connection');
  } catch (error) {
    // The status line shows the reason.
  }
  connected = null;
  refreshStatus();
}

function start() {
  document.getElementById('token-missing').hidden = token !== '';
  makeChannel(1);
  makeChannel(2);
  setUpUpload();
  setUpDownload();
  document.getElementById('reconnect').addEventListener('click', reconnect);
  document.getElementById('traffic-clear').addEventListener('click', () => traffic.list.replaceChildren());
  refreshStatus();
  pollTraffic();
  setInterval(refreshStatus, 3000);
  setInterval(pollTraffic, 1000);
}

start();
