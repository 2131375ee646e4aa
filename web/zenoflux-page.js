// The show's page: fetches zenoflux.exe (the program's module with its data
// block), puts it into the emulated PC's current directory and starts the
// program; draws the frames the player presents onto the canvas; holds the
// controls, the keys and the overlay, and the queue of commands the player
// takes (web/player.h). The commands, the keys and the buttons that give them
// come from the module's key map (player/controls.h); so do the overlay's
// text and the time in the show.
//
// The address takes a few settings: ?clock=HH:MM:SS.hh (the time of day at
// power-on; by default the local time), ?scene=N or ?frame=K (where to
// start), ?paused (start paused) and ?trace (keep the trace line of every
// frame the emulated PC shows, in zenoflux.trace).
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
  function clockSetting() {
    const text = params.get('clock');
    const m = text && /^(\d{1,2}):(\d{2}):(\d{2})(?:\.(\d{2}))?$/.exec(text);
    if (m && +m[1] < 24 && +m[2] < 60 && +m[3] < 60) {
      return ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 100 + +(m[4] || 0);
    }
    if (text) console.warn(`clock=${text}: the time of day is written HH:MM:SS.hh; the local time is used`);
    const now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100;
  }
  const settings = {
    clock: clockSetting(),
    frame: Math.max(1, parseInt(params.get('frame') || '1', 10) || 1),
    scene: parseInt(params.get('scene') || '0', 10) || 0,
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
      canvas.width = w;
      canvas.height = h;
      drawScreen();
    }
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
    if (status.paused) {
      clearTimeout(overlayTimer);
      overlayTimer = null;
    } else if (status.landed) {
      clearTimeout(overlayTimer);
      overlayTimer = setTimeout(() => {
        overlayTimer = null;
        if (!status.paused) overlay.classList.remove('shown');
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
    $('study-colours-head').textContent =
        p.sixteen ? 'colour table: the 16 pixel values\u2019 entries' : 'colour table, changed entries framed';
    // 16 x 16 cells of 12 pixels, a swatch of 10 in each; changed entries framed in white.
    const c = $('study-colours'), g = c.getContext('2d');
    const rows = p.sixteen ? 17 : 16, top = p.sixteen ? 16 : 0;
    c.height = top + rows * 0 + 16 * 12 + 1;
    g.fillStyle = '#0b0e14';
    g.fillRect(0, 0, c.width, c.height);
    const level = (v) => (v << 2) | (v >> 4);
    const rgb = (e, dim) => {
      const k = dim ? 0.3 : 1;
      return `rgb(${level(p.colours[3 * e]) * k},${level(p.colours[3 * e + 1]) * k},${level(p.colours[3 * e + 2]) * k})`;
    };
    const selected = new Set(p.entryOfValue);
    if (p.sixteen) {
      p.entryOfValue.forEach((e, v) => {
        if (p.changed[e] === '1') { g.fillStyle = '#fff'; g.fillRect(v * 12, 0, 12, 12); }
        g.fillStyle = rgb(e, false);
        g.fillRect(v * 12 + 1, 1, 10, 10);
      });
    }
    for (let e = 0; e < 256; ++e) {
      const x = (e % 16) * 12, y = top + Math.floor(e / 16) * 12;
      if (p.changed[e] === '1' || p.written[e] === '1') {
        g.fillStyle = p.changed[e] === '1' ? '#fff' : '#6f7a8c';
        g.fillRect(x, y, 12, 12);
      }
      g.fillStyle = rgb(e, p.sixteen && !selected.has(e));
      g.fillRect(x + 1, y + 1, 10, 10);
    }
  }
  function showStudy(on) {
    if (on === studyShown) return;
    studyShown = on;
    $('study-panel').hidden = !on;
    fitScreen();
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
          mark.style.left = `${100 * (s.firstFrame - 1) / (frames - 1)}%`;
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
        // Full screen is the page's own; every other command goes to the player.
        const action = command === 'FullScreen' ? toggleFullscreen : () => give(command, value);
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

  // A canvas's pixels as base64 RGBA.
  function pixelsOf(c) {
    const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
    return {width: c.width, height: c.height, rgba: btoa(text)};
  }

  // What tests and the curious can read.
  window.zenoflux = {
    // The picture of the frame on the screen, at its own size, and what the
    // canvas on the page shows, with the frame and the page's clock.
    picture: () => ({...pixelsOf(picture), frame: shown.frame, hash: shown.hash, now: performance.now()}),
    screen: () => ({...pixelsOf(canvas), frame: shown.frame, now: performance.now()}),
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

  fetch('zenoflux.exe')
      .then((response) => {
        if (!response.ok) throw new Error(`zenoflux.exe: ${response.status} ${response.statusText}`);
        return response.arrayBuffer();
      })
      .then(start)
      .catch((error) => showMessage(`The show could not be loaded (${error.message}).`, true));
})();
