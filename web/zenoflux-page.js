// The show's page: fetches zenoflux.exe (the program's module with its data
// block), puts it into the emulated PC's current directory and starts the
// program; draws the frames the player presents onto the canvas; holds the
// controls, the keys and the overlay, and the queue of commands the player
// takes (web/player.h). The commands, the keys and the buttons that give them
// come from the module's key map (player/controls.h); so do the overlay's
// text and the time in the show.
//
// The address takes a few settings: ?clock=HH:MM:SS or HH:MM:SS.hh (the time
// of day at power-on; by default the local time), ?scene=N or ?frame=K (where
// to start), ?paused (start paused) and ?trace (keep the trace line of every
// frame the emulated PC shows, in zenoflux.trace). A setting that cannot be
// used is said on the page, and the show starts as it would without it.
//
// Opened from a file, the page cannot fetch the show: it says so, with the
// command that serves its folder.
'use strict';

(() => {
  // The player's commands by name, each standing for itself (Command.Play is
  // 'Play'), and their numbers in the module, as the module says them.
  const Command = {};
  const commandKinds = {};
  const DosFolder = '/dos';  // the emulated current directory (web/main.cpp)
  const OverlayAfterSeekMs = 2200;
  const IdleMs = 2500;       // full screen: the controls fade after this
  const PresentLogSize = 4096;

  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const player = $('player'), stage = $('stage'), screen = $('screen'), canvas = $('canvas');
  const overlay = $('overlay'), message = $('message'), position = $('position'), sceneList = $('scenes');
  const playButton = $('play');
  const notice = $('notice'), keysPanel = $('keys-panel');
  // The monitor's look is drawn by WebGL 2 on a canvas of its own, shown in
  // the sharp canvas's place while it draws the monitor.
  const lookCanvas = $('look-canvas');
  // The emulated display's picture at its own size, as the player presents
  // it; the canvas on the page shows it enlarged to the screen's box.
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d', {alpha: false});
  const enlarged = document.createElement('canvas');
  const enlargedContext = enlarged.getContext('2d', {alpha: false});
  const screenContext = canvas.getContext('2d', {alpha: false});
  let image = null;

  const scenes = [];  // {firstFrame, seconds, name}
  let status = {frame: 0, seconds: 0, paused: false, ended: false, seeking: true, target: 1, runFrame: 0,
                landed: false, notShown: 0, exitCode: -1, title: '', detail: '', time: ''};
  let shown = {frame: 0, mode: 0, width: 0, height: 0, hash: ''};
  const trace = [];
  // The latest presented frames: [time, frame, time of the animation frame
  // that the player served when it presented it].
  const presents = [];
  let animationTime = 0;
  const stats = {firstFrameMs: null, presented: 0, busyMs: 0, busyFrames: 0};
  let consoleText = '';

  // --- settings --------------------------------------------------------------
  // A message over the foot of the picture about the address's settings.
  function say(text) {
    notice.textContent = notice.textContent ? `${notice.textContent} ${text}` : text;
    notice.hidden = false;
  }
  function clockSetting() {
    const text = params.get('clock');
    const m = text && /^(\d{2}):(\d{2}):(\d{2})(?:\.(\d{2}))?$/.exec(text);
    if (m && +m[1] < 24 && +m[2] < 60 && +m[3] < 60) {
      return ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 100 + +(m[4] || 0);
    }
    if (text !== null) say('?clock= takes a time of day HH:MM:SS or HH:MM:SS.hh; the local time is used.');
    const now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100;
  }
  // A whole number from 1 on; 0 when the address has none, -1 when it has
  // something else (the module says what it takes).
  function numberSetting(name) {
    if (!params.has(name)) return 0;
    const text = params.get(name);
    return /^\d+$/.test(text) && Number(text) > 0 ? Number(text) : -1;
  }
  const settings = {
    clock: clockSetting(),
    frame: numberSetting('frame'),
    scene: numberSetting('scene'),
    paused: params.has('paused') ? 1 : 0,
    trace: params.has('trace') ? 1 : 0,
  };

  // --- commands ----------------------------------------------------------------
  // Commands wait in the queue by name until the player takes them.
  const queue = [];
  let wake = null;
  function give(command, value = 0) {
    // A newer position from the slider replaces one not yet taken.
    const last = queue[queue.length - 1];
    if (command === 'SeekFrame' && last && last.command === 'SeekFrame') queue.pop();
    queue.push({command, value});
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }

  // --- the program's time on the thread ------------------------------------
  // The program runs from the moment one of its waits ends until it waits
  // again; that time, while it plays, is its processor time per frame.
  let resumedAt = null, resumedFrame = 0;
  function suspended() {
    if (resumedAt !== null && !status.seeking && !status.paused) {
      stats.busyMs += performance.now() - resumedAt;
      stats.busyFrames += status.runFrame - resumedFrame;
    }
    resumedAt = null;
  }
  function resumed() {
    resumedAt = performance.now();
    resumedFrame = status.runFrame;
  }
  const channel = new MessageChannel();
  let breath = null;
  channel.port1.onmessage = () => {
    const b = breath;
    breath = null;
    resumed();
    b();
  };

  // --- the canvas and the controls ------------------------------------------
  function formatTime(seconds) {
    const s = Math.max(0, seconds);
    const minutes = Math.floor(s / 60);
    const rest = s - minutes * 60;
    return `${minutes}:${rest.toFixed(2).padStart(5, '0')}`;
  }
  function sceneOf(frame) {
    let n = 0;
    while (n + 1 < scenes.length && scenes[n + 1].firstFrame <= frame) ++n;
    return n;
  }

  function fitScreen() {
    const style = getComputedStyle(stage);
    const panel = $('study-panel');
    const beside = panel.hidden ? 0 : panel.offsetWidth + 16;
    const width = stage.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - beside;
    const height = stage.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    const dpr = window.devicePixelRatio || 1;
    // The largest 4:3 box in whole device pixels.
    let h = Math.floor(Math.min(height, width * 3 / 4) * dpr);
    let w = Math.round(h * 4 / 3);
    if (w > width * dpr) {
      w = Math.floor(width * dpr);
      h = Math.round(w * 3 / 4);
    }
    w = Math.max(w, 4);
    h = Math.max(h, 3);
    screen.style.width = `${w / dpr}px`;
    screen.style.height = `${h / dpr}px`;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = lookCanvas.width = w;
      canvas.height = lookCanvas.height = h;
      drawScreen();
    }
  }

  // --- the monitor's look ---------------------------------------------------
  // The look chosen (sharp, crt or auto, as the module names them), kept in
  // the browser for the next visit. Auto draws the monitor where the canvas
  // has enough device pixels for the scan lines of the mode on the screen,
  // as the module's plan says; the module also gives the look's shader and
  // the values of its uniforms, the window's own.
  const LookStorage = 'zenoflux.look';
  let look = 'auto';
  let drawing = 'sharp';  // what the screen shows: 'sharp', or the look by 'shader' or by 'processor'
  let gl = null, glProgram = null, glTexture = null, glUniforms = [], glFailed = false;
  let rgbaShown = null;  // the presented picture's RGBA bytes
  const lookPlans = new Map();
  const drawStats = {sharpMs: 0, sharpDraws: 0, monitorMs: 0, monitorDraws: 0};
  // A call of the module's look functions (web/main.cpp), with the look's
  // name for them to read, if any.
  function lookCall(name, text, ...numbers) {
    if (text !== null) Module.stringToUTF8(text, Module._zfLookBuffer(), 64);
    return Module.UTF8ToString(Module[`_${name}`](...numbers));
  }
  const moduleReady = () => !!(window.Module && Module._zfLookBuffer && Module.UTF8ToString);
  function lookReady() {
    let remembered = null;
    try {
      remembered = localStorage.getItem(LookStorage);
    } catch {
      // no storage in this browser: the look is for this visit only
    }
    const named = remembered !== null ? lookCall('zfLookText', remembered) : '';
    look = named || 'auto';
    showLookChoice();
  }
  function showLookChoice() {
    const button = $('look');
    $('look-name').textContent = look.replace(/\+.*/, '');
    button.title = `Look: ${look} (L)`;
    button.setAttribute('aria-label', `Look: ${look}`);
  }
  function cycleLook() {
    if (!moduleReady()) return;
    look = lookCall('zfNextLook', look);
    try {
      localStorage.setItem(LookStorage, look);
    } catch {
      // kept for this visit only
    }
    showLookChoice();
    drawScreen();
  }
  function lookPlan(w, h, W, H) {
    const key = `${look} ${w} ${h} ${W} ${H}`;
    let plan = lookPlans.get(key);
    if (!plan) {
      if (lookPlans.size > 64) lookPlans.clear();
      plan = JSON.parse(lookCall('zfLookPlan', look, w, h, W, H));
      lookPlans.set(key, plan);
    }
    return plan;
  }
  // The WebGL 2 context with the look's program, made the first time it is
  // needed; null where WebGL 2 or the shader cannot be had.
  function webGl() {
    if (gl || glFailed) return gl;
    if (!moduleReady()) return null;
    const context = lookCanvas.getContext('webgl2', {alpha: false, antialias: false, depth: false, stencil: false});
    if (!context) {
      glFailed = true;
      return null;
    }
    const stage = (type, vertex) => {
      const shader = context.createShader(type);
      context.shaderSource(shader, lookCall('zfLookShader', null, vertex ? 1 : 0));
      context.compileShader(shader);
      if (!context.getShaderParameter(shader, context.COMPILE_STATUS)) {
        console.warn(`The look's shader does not compile: ${context.getShaderInfoLog(shader)}`);
        return null;
      }
      return shader;
    };
    const vertex = stage(context.VERTEX_SHADER, true), fragment = stage(context.FRAGMENT_SHADER, false);
    const program = context.createProgram();
    if (vertex && fragment) {
      context.attachShader(program, vertex);
      context.attachShader(program, fragment);
      context.linkProgram(program);
    }
    if (!vertex || !fragment || !context.getProgramParameter(program, context.LINK_STATUS)) {
      glFailed = true;
      return null;
    }
    glTexture = context.createTexture();
    context.bindTexture(context.TEXTURE_2D, glTexture);
    for (const [name, value] of [['TEXTURE_MIN_FILTER', 'NEAREST'], ['TEXTURE_MAG_FILTER', 'NEAREST'],
                                 ['TEXTURE_WRAP_S', 'CLAMP_TO_EDGE'], ['TEXTURE_WRAP_T', 'CLAMP_TO_EDGE']]) {
      context.texParameteri(context.TEXTURE_2D, context[name], context[value]);
    }
    context.bindVertexArray(context.createVertexArray());
    // Each uniform is set by the type the shader gives it.
    const setters = {
      [context.INT]: (at, v) => context.uniform1i(at, v),
      [context.SAMPLER_2D]: (at, v) => context.uniform1i(at, v),
      [context.FLOAT]: (at, v) => context.uniform1f(at, v),
      [context.INT_VEC2]: (at, v) => context.uniform2iv(at, v),
      [context.INT_VEC4]: (at, v) => context.uniform4iv(at, v),
    };
    glUniforms = [];
    for (let i = 0; i < context.getProgramParameter(program, context.ACTIVE_UNIFORMS); ++i) {
      const u = context.getActiveUniform(program, i);
      glUniforms.push({name: u.name, at: context.getUniformLocation(program, u.name), set: setters[u.type]});
    }
    glProgram = program;
    gl = context;
    return gl;
  }
  function drawMonitor(plan) {
    const W = lookCanvas.width, H = lookCanvas.height;
    gl.viewport(0, 0, W, H);
    gl.useProgram(glProgram);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, glTexture);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, picture.width, picture.height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                  rgbaShown);
    for (const u of glUniforms) {
      if (u.name in plan.uniforms && u.set) u.set(u.at, plan.uniforms[u.name]);
    }
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }
  // The look by the module's processor path, onto the sharp canvas.
  function drawMonitorByProcessor() {
    const W = canvas.width, H = canvas.height, w = picture.width, h = picture.height;
    const into = Module._zfLookPicture(w, h);  // the module's memory may grow here
    Module.HEAPU8.set(rgbaShown, into);
    Module.stringToUTF8(look, Module._zfLookBuffer(), 64);
    const at = Module._zfLookDraw(w, h, W, H);
    screenContext.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, W * H * 4), W, H), 0, 0);
  }
  // How the look is drawn: by the shader where WebGL 2 runs on a GPU, else
  // (no WebGL 2, or WebGL 2 on the processor, as SwiftShader runs it, where
  // the shader is many times slower) by the module's processor path.
  // ?lookby=shader or ?lookby=processor asks for one (for tests).
  let softwareGl = null;
  function lookBy() {
    const asked = params.get('lookby');
    if (asked === 'shader' || asked === 'processor') return asked === 'shader' && !webGl() ? 'processor' : asked;
    if (!webGl()) return 'processor';
    if (softwareGl === null) {
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
      softwareGl = /SwiftShader|llvmpipe|softpipe|Software/i.test(name);
    }
    return softwareGl ? 'processor' : 'shader';
  }
  function show(what) {
    drawing = what;
    canvas.hidden = what === 'shader';
    lookCanvas.hidden = what !== 'shader';
  }

  // Crisp enlargement, as the window of the native player does it: each
  // pixel becomes a block of device pixels, and only the one row or column of
  // device pixels where two blocks meet is blended, so rows and columns keep
  // even widths in both modes. The picture is enlarged by whole numbers
  // without smoothing to at least the screen's size, then reduced to it by
  // less than half with smoothing, which blends no more than that one row.
  function drawScreen() {
    if (image === null) return;
    const W = canvas.width, H = canvas.height, w = picture.width, h = picture.height;
    const start = performance.now();
    if (moduleReady() && lookPlan(w, h, W, H).monitor) {
      const by = lookBy();
      if (by === 'shader') {
        drawMonitor(lookPlan(w, h, W, H));
      } else {
        drawMonitorByProcessor();
      }
      show(by);
      drawStats.monitorMs += performance.now() - start;
      ++drawStats.monitorDraws;
      return;
    }
    show('sharp');
    drawSharp();
    drawStats.sharpMs += performance.now() - start;
    ++drawStats.sharpDraws;
  }
  function drawSharp() {
    const W = canvas.width, H = canvas.height, w = picture.width, h = picture.height;
    const nx = Math.max(1, Math.ceil(W / w)), ny = Math.max(1, Math.ceil(H / h));
    if (nx * w === W && ny * h === H) {
      screenContext.imageSmoothingEnabled = false;
      screenContext.drawImage(picture, 0, 0, W, H);
      return;
    }
    if (enlarged.width !== nx * w || enlarged.height !== ny * h) {
      enlarged.width = nx * w;
      enlarged.height = ny * h;
    }
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(picture, 0, 0, enlarged.width, enlarged.height);
    screenContext.imageSmoothingEnabled = true;
    screenContext.imageSmoothingQuality = 'low';
    screenContext.drawImage(enlarged, 0, 0, W, H);
  }

  let overlayTimer = null;
  function showOverlay() {
    $('overlay-scene').textContent = status.title;
    $('overlay-where').textContent = status.detail;
    overlay.classList.add('shown');
  }
  function updateOverlay() {
    if (!scenes.length) return;
    if (status.seeking) {
      showOverlay();
      clearTimeout(overlayTimer);
      overlayTimer = null;
      return;
    }
    if (status.frame === 0) return;
    showOverlay();
    if (status.overlayHeld) {
      clearTimeout(overlayTimer);
      overlayTimer = null;
    } else if (status.landed) {
      clearTimeout(overlayTimer);
      overlayTimer = setTimeout(() => {
        overlayTimer = null;
        if (!status.overlayHeld) overlay.classList.remove('shown');
      }, OverlayAfterSeekMs);
    } else if (overlayTimer === null) {
      overlay.classList.remove('shown');
    }
  }

  let dragging = false;
  // --- the study view ------------------------------------------------------
  const speedNames = {1: '\u00bc\u00d7', 2: '\u00bd\u00d7', 4: '1\u00d7', 8: '2\u00d7'};
  let studyShown = false;
  let panelData = null;
  function lines(id, texts) {
    const box = $(id);
    box.replaceChildren(...texts.map((t) => {
      const div = document.createElement('div');
      div.textContent = t;
      return div;
    }));
  }
  function drawPanel() {
    const p = panelData;
    if (!p) return;
    lines('study-place', p.place);
    lines('study-adapter', p.adapter);
    lines('study-counts', p.counts);
    lines('study-registers', p.registers.length ? p.registers : ['none']);
    // Mode 12h: the sixteen pixel values, each with the entry it selects.
    $('study-sixteen').hidden = !p.sixteen;
    $('study-legend').hidden = !p.sixteen;
    $('study-colours-head').textContent = p.sixteen ? 'colour table' : 'colour table, changed entries framed';
    const level = (v) => (v << 2) | (v >> 4);
    const rgb = (e, dim) => {
      const k = dim ? 0.3 : 1;
      return `rgb(${level(p.colours[3 * e]) * k},${level(p.colours[3 * e + 1]) * k},${level(p.colours[3 * e + 2]) * k})`;
    };
    $('study-values').replaceChildren(...p.values.map((label, v) => {
      const e = p.entryOfValue[v];
      const [value, entry] = label.split(' ');
      const item = document.createElement('div');
      item.className = 'value';
      const swatch = document.createElement('span');
      swatch.className = p.changed[e] === '1' ? 'swatch changed' : 'swatch';
      swatch.style.background = rgb(e, false);
      const number = document.createElement('span');
      number.className = 'number';
      number.textContent = value;
      const name = document.createElement('span');
      name.className = 'entry';
      name.textContent = entry;
      item.append(swatch, number, ' ', name);
      return item;
    }));
    // 16 x 16 cells of 12 pixels, a swatch of 10 in each: changed entries
    // framed in white, written ones in grey; in 16 colours the entries that
    // the values select ringed in blue inside the frame, the others dimmed.
    const c = $('study-colours'), g = c.getContext('2d');
    c.height = 16 * 12 + 1;
    g.fillStyle = '#0b0e14';
    g.fillRect(0, 0, c.width, c.height);
    for (let e = 0; e < 256; ++e) {
      const x = (e % 16) * 12, y = Math.floor(e / 16) * 12;
      if (p.changed[e] === '1' || p.written[e] === '1') {
        g.fillStyle = p.changed[e] === '1' ? '#fff' : '#6f7a8c';
        g.fillRect(x, y, 12, 12);
      }
      const selected = p.sixteen && p.selected[e] === '1';
      if (selected) {
        g.fillStyle = '#7fb4ff';
        g.fillRect(x + 1, y + 1, 10, 10);
      }
      g.fillStyle = rgb(e, p.sixteen && !selected);
      if (selected) g.fillRect(x + 2, y + 2, 8, 8);
      else g.fillRect(x + 1, y + 1, 10, 10);
    }
  }
  function showStudy(on) {
    if (on === studyShown) return;
    studyShown = on;
    $('study-panel').hidden = !on;
    // With the view the timeline grows a band of its own for the counts,
    // over the slider, which seeks where it is clicked or dragged.
    $('timeline').classList.toggle('study', on);
    fitScreen();
    drawCounts();
  }
  // The counts of the whole show as three strips, scaled by the logarithm.
  let counts = null;
  function drawCounts() {
    const c = $('counts');
    const w = Math.max(1, Math.round(c.clientWidth * (window.devicePixelRatio || 1)));
    const h = Math.max(1, Math.round(c.clientHeight * (window.devicePixelRatio || 1)));
    if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
    const g = c.getContext('2d');
    g.clearRect(0, 0, w, h);
    if (!counts) return;
    const colours = ['#5b8fd9', '#d9825b', '#6fae7d'];
    const strip = h / 3;
    counts.forEach((series, k) => {
      let most = 1;
      for (const v of series) most = Math.max(most, v);
      const scale = Math.log1p(most);
      g.fillStyle = colours[k];
      const n = series.length;
      for (let x = 0; x < w; ++x) {
        let v = 0;
        for (let f = Math.floor(x / w * n); f < Math.max(Math.floor(x / w * n) + 1, Math.floor((x + 1) / w * n)) && f < n; ++f) v = Math.max(v, series[f]);
        if (!v) continue;
        const bar = Math.max(1, Math.log1p(v) / scale * (strip - 1));
        g.fillRect(x, k * strip + strip - bar, 1, bar);
      }
    });
  }
  new ResizeObserver(drawCounts).observe($('counts'));
  // The frame at a point of the counts' band, as the player core maps the
  // seek bars (the scene marks stand where it places their first frames).
  function countsFrame(event) {
    const box = $('counts').getBoundingClientRect();
    return Module._zfSeekBarFrame((event.clientX - box.left) / Math.max(1, box.width));
  }
  let countsDragging = false;
  $('counts').addEventListener('pointerdown', (event) => {
    countsDragging = true;
    $('counts').setPointerCapture(event.pointerId);
    give('SeekFrame', countsFrame(event));
  });
  $('counts').addEventListener('pointermove', (event) => {
    if (countsDragging) give('SeekFrame', countsFrame(event));
  });
  for (const end of ['pointerup', 'pointercancel']) {
    $('counts').addEventListener(end, () => { countsDragging = false; });
  }

  function updateControls() {
    const paused = status.paused || status.ended;
    $('speed').textContent = speedNames[status.speed] || '1\u00d7';
    $('study').setAttribute('aria-pressed', String(!!status.study));
    $('written').setAttribute('aria-pressed', String(!!status.written));
    showStudy(!!status.study);
    playButton.classList.toggle('paused', paused);
    playButton.setAttribute('aria-label', status.ended ? 'Play again' : paused ? 'Play' : 'Pause');
    const frame = status.seeking ? status.target : Math.max(status.frame, 1);
    if (!dragging) position.value = String(frame);
    if (scenes.length) {
      $('time-now').textContent = status.time;
      const n = sceneOf(frame);
      if (sceneList.selectedIndex !== n) sceneList.selectedIndex = n;
    }
    updateOverlay();
    if (status.ended && status.exitCode > 0) {
      showMessage(`The program ended with exit code ${status.exitCode}. ${consoleText.trim()}`, true);
    } else if (status.seeking && status.frame > 0) {
      // Long seeks say how far they have come.
      const done = Math.min(99, Math.floor(100 * status.runFrame / status.target));
      message.textContent = `Seeking to frame ${status.target}… ${done}%`;
      message.className = '';
      message.hidden = !(status.target - status.runFrame > 350);
    } else if (stats.firstFrameMs !== null) {
      message.hidden = true;
    }
  }
  function showMessage(text, error) {
    message.textContent = text;
    message.className = error ? 'error' : '';
    message.hidden = false;
  }

  // --- the module's side ----------------------------------------------------
  function start(bytes) {
    window.Module = {
      wasmBinary: bytes,
      preRun: [() => {
        Module.FS.mkdir(DosFolder);
        Module.FS.writeFile(`${DosFolder}/zenoflux.exe`, new Uint8Array(bytes));
      }],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => showMessage(`The show stopped: ${what}`, true),

      zfSetting: (name) => settings[name] || 0,
      zfNotice: say,
      zfHelpLine(keys, does) {
        const row = document.createElement('tr');
        for (const text of [keys, does]) {
          const cell = document.createElement('td');
          cell.textContent = text;
          row.appendChild(cell);
        }
        $('keys-list').appendChild(row);
      },
      zfLookReady: lookReady,
      zfScene(index, firstFrame, seconds, name) {
        scenes[index] = {firstFrame, seconds, name};
        const option = document.createElement('option');
        option.value = String(index + 1);
        option.textContent = `${index + 1}. ${name}  ${formatTime(seconds).replace(/\.\d\d$/, '')}`;
        sceneList.appendChild(option);
      },
      zfShowLength(frames, seconds) {
        position.max = String(frames);
        $('time-total').textContent = formatTime(seconds);
        const marks = $('scene-marks');
        for (const s of scenes.slice(1)) {
          const mark = document.createElement('span');
          mark.style.left = `${100 * Module._zfSeekBarFraction(s.firstFrame)}%`;
          marks.appendChild(mark);
        }
      },
      zfAnimationFrame() {
        suspended();
        return new Promise((resolve) => requestAnimationFrame((time) => {
          animationTime = time;
          resumed();
          resolve(time);
        }));
      },
      zfBreathe() {
        suspended();
        return new Promise((resolve) => {
          breath = resolve;
          channel.port2.postMessage(0);
        });
      },
      zfWaitForCommand() {
        suspended();
        if (queue.length) return Promise.resolve().then(resumed);
        return new Promise((resolve) => {
          wake = () => {
            resumed();
            resolve();
          };
        });
      },
      zfCommand(kind, name) {
        Command[name] = name;
        commandKinds[name] = kind;
      },
      zfBinding(key, button, kind, value, repeats) {
        const command = Object.keys(commandKinds).find((name) => commandKinds[name] === kind);
        // So are the look, full screen and the keys' panel; every other
        // command goes to the player.
        const action = command === 'FullScreen' ? toggleFullscreen
            : command === 'CycleLook' ? cycleLook
            : command === 'Help' ? toggleHelp
            : () => give(command, value);
        if (key !== null) keys[key] = {action, repeats};
        if (button !== null) $(button).addEventListener('click', action);
      },
      zfTakeCommand() {
        while (queue.length) {
          const {command, value} = queue.shift();
          if (command in commandKinds) return {kind: commandKinds[command], value};
        }
        return null;
      },
      zfPresent(frame, mode, width, height, hash, rgba) {
        if (picture.width !== width || picture.height !== height || image === null) {
          picture.width = width;
          picture.height = height;
          image = pictureContext.createImageData(width, height);
        }
        image.data.set(rgba);
        rgbaShown = image.data;
        pictureContext.putImageData(image, 0, 0);
        drawScreen();
        const now = performance.now();
        shown = {frame, mode, width, height, hash};
        ++stats.presented;
        presents.push([now, frame, animationTime]);
        if (presents.length > PresentLogSize) presents.splice(0, presents.length - PresentLogSize);
        if (stats.firstFrameMs === null) {
          stats.firstFrameMs = now;
          message.hidden = true;
        }
      },
      zfPublish(s) {
        status = s;
        updateControls();
      },
      zfStudy(panel) {
        panelData = panel;
        drawPanel();
      },
      zfTimeline(memory, colours, ports) {
        counts = [memory, colours, ports];
        drawCounts();
      },
      zfTrace: (line) => trace.push(line),
      zfConsole(text) {
        consoleText += text;
        console.log(text);
      },
    };
    const script = document.createElement('script');
    script.src = 'zenoflux.js';
    script.onerror = () => showMessage('zenoflux.js could not be loaded.', true);
    document.body.appendChild(script);
  }

  // --- keys, buttons, full screen -------------------------------------------
  function toggleHelp() {
    keysPanel.hidden = !keysPanel.hidden;
  }
  keysPanel.addEventListener('click', toggleHelp);
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else player.requestFullscreen().catch(() => {});
  }
  // The keys by the browser's names, from the module's key map: {action, repeats}.
  const keys = {};
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const key = keys[event.key.length === 1 ? event.key.toLowerCase() : event.key];
    if (!key) return;
    event.preventDefault();
    // Held down, only the seeks and steps ask again.
    if (event.repeat && !key.repeats) return;
    key.action();
    wakeControls();
  }, true);

  canvas.addEventListener('click', () => give('TogglePause'));
  canvas.addEventListener('dblclick', toggleFullscreen);

  position.addEventListener('input', () => {
    dragging = true;
    give('SeekFrame', Number(position.value));
  });
  position.addEventListener('change', () => {
    dragging = false;
    position.blur();
  });
  sceneList.addEventListener('change', () => {
    give('Scene', Number(sceneList.value));
    sceneList.blur();
  });

  let idleTimer = null;
  function wakeControls() {
    player.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      if (document.fullscreenElement && !status.paused && !status.ended) player.classList.add('idle');
    }, IdleMs);
  }
  document.addEventListener('pointermove', wakeControls);
  document.addEventListener('fullscreenchange', () => {
    wakeControls();
    fitScreen();
  });
  new ResizeObserver(fitScreen).observe(stage);
  fitScreen();

  // A canvas's pixels as base64 RGBA (the look's drawn again to be read,
  // rows from the top).
  function pixelsOf(c) {
    let rgba;
    if (c === lookCanvas) {
      drawScreen();
      const W = c.width, H = c.height, bottomUp = new Uint8Array(W * H * 4);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
      rgba = new Uint8Array(W * H * 4);
      for (let y = 0; y < H; ++y) rgba.set(bottomUp.subarray((H - 1 - y) * W * 4, (H - y) * W * 4), y * W * 4);
    } else {
      rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    }
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
    return {width: c.width, height: c.height, rgba: btoa(text)};
  }

  // What tests and the curious can read.
  window.zenoflux = {
    // The picture of the frame on the screen, at its own size, and what the
    // canvas on the page shows, with the frame and the page's clock.
    picture: () => ({...pixelsOf(picture), frame: shown.frame, hash: shown.hash, now: performance.now()}),
    screen: () => ({...pixelsOf(drawing === 'shader' ? lookCanvas : canvas), frame: shown.frame, drawing,
                    now: performance.now()}),
    // The look chosen, what the screen draws with it, whether this browser
    // has WebGL 2 for it (and whose), and the time spent drawing.
    look: () => {
      const context = webGl();
      const info = context && context.getExtension('WEBGL_debug_renderer_info');
      return {look, drawing, width: canvas.width, height: canvas.height, webgl2: !!context,
              renderer: context ? context.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : context.RENDERER) : null,
              ...drawStats};
    },
    cycleLook,
    Command,
    give,
    trace,
    presents,
    state: () => ({...status, shown: {...shown}, settings: {...settings}}),
    stats: () => ({...stats, busyPerFrameMs: stats.busyFrames ? stats.busyMs / stats.busyFrames : null}),
    scenes: () => scenes.map((s) => ({...s})),
    // The study view's panel of the frame on the screen, and whether the
    // counts of the whole show are in.
    study: () => (panelData ? {...panelData, shown: studyShown, timeline: counts !== null} : null),
  };

  // Opened from a file: a page may not fetch files beside it, so it has to
  // be served. The command serves the page's own folder on this machine.
  if (location.protocol === 'file:') {
    const folder = decodeURIComponent(location.pathname.replace(/\/[^/]*$/, '')) || '/';
    const command = `python3 -m http.server 8000 --bind 127.0.0.1 --directory '${folder.replace(/'/g, "'\\''")}'`;
    message.textContent = '';
    message.className = 'error';
    const text = document.createElement('div');
    text.textContent = 'This page has to be served, not opened as a file: a page opened from a file ' +
        'may not load the show beside it. Serve its folder with';
    const code = document.createElement('code');
    code.textContent = command;
    const then = document.createElement('div');
    then.textContent = 'then open http://127.0.0.1:8000/';
    message.append(text, code, then);
    message.hidden = false;
    window.zenoflux.served = false;
    return;
  }

  fetch('zenoflux.exe')
      .then((response) => {
        if (!response.ok) throw new Error(`zenoflux.exe: ${response.status} ${response.statusText}`);
        return response.arrayBuffer();
      })
      .then(start)
      .catch((error) => showMessage(`The show could not be loaded (${error.message}).`, true));
})();
