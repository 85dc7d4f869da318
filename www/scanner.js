// Scanning with the phone's camera on the look-up page. The page works without this
// script: the field takes what a hand scanner types. Where the browser may use a camera
// (a secure context with a camera present), a button opens the rear camera and scans
// continuously; a code found fills the field and sends the form, exactly as typing it and
// pressing Enter would. On a plain-HTTP page the camera is not offered; a link leads to
// the same page over HTTPS instead, when the server has it.
//
// Decoding: the browser's own BarcodeDetector where it reads the formats below, else
// ZXing-C++ as WebAssembly (vendor/zxing-wasm/, loaded only when needed, served by this
// server: it works without the internet). A code is sent only once two looks at different
// pictures read it: a single read may be wrong, and one look more costs less than a
// wrong part opened.
// The file is ASCII: a script without a Content-Type is read in the page's Windows-1250,
// so its Czech texts are written as escapes.
(function () {
  "use strict";

  var NativeFormats = ["code_128", "code_39", "ean_13", "itf", "qr_code", "data_matrix"];
  var WasmFormats = ["Code128", "Code39", "EAN13", "ITF", "QRCode", "DataMatrix"];
  var WasmScript = "vendor/zxing-wasm/zxing-reader.js";
  var WasmBinary = "vendor/zxing-wasm/zxing_reader.wasm";
  var FrameInterval = 60;     // ms between two checks for a new picture where the browser cannot tell
  var ConfirmLooks = 6;       // a code is sent once it was read twice within this many looks
  var CropMaxWidth = 1200;    // px: the aiming region is scaled down to this, so a phone keeps its pace
  var CropMargin = 0.1;       // of the aiming frame's width, added on each side of it
  var HintAfter = 2500;       // ms without a read before the hint to come closer
  var SymbolsPerLook = 4;     // several codes in view: the one nearest the middle is taken
  var LengthsKey = "zivazu.codeLengths";

  // The looks take turns: the aiming frame (with a margin) reads well wherever the label's
  // surroundings throw the adaptive threshold, the fixed threshold reads slight defocus there,
  // and the whole frame keeps steep angles and small codes. The browser's own detector has no
  // binarizer to choose and reads the aiming frame twice in a round.
  var Turns = [
    { region: "aim", binarizer: "LocalAverage" },
    { region: "aim", binarizer: "FixedThreshold" },
    { region: "whole", binarizer: "LocalAverage" }
  ];

  var AimText = "Nami\u0159te kameru na \u010d\u00e1rov\u00fd k\u00f3d d\u00edlu.";
  var HintText = "P\u0159ibli\u017ete kameru ke \u0161t\u00edtku.";

  var form = document.querySelector("form.scan");
  var field = document.getElementById("PartBC");
  var button = document.getElementById("camera-scan");
  var httpsLink = document.getElementById("camera-https");
  if (!form || !field || !button) return;

  function offerHttps() {
    var port = httpsLink && httpsLink.getAttribute("data-port");
    if (!port || !/^[0-9]+$/.test(port)) return;
    httpsLink.href = "https://" + location.hostname + ":" + port + location.pathname + location.search;
    httpsLink.hidden = false;
  }

  function hasCamera() {
    if (!navigator.mediaDevices || !navigator.mediaDevices.enumerateDevices) return Promise.resolve(false);
    return navigator.mediaDevices.enumerateDevices().then(function (devices) {
      return devices.some(function (device) { return device.kind === "videoinput"; });
    }, function () { return false; });
  }

  // ---- What is sent

  // Labels and readers add characters around a code: blanks and control characters, the
  // start and stop stars of Code 39, a symbology prefix such as "]C0". The server finds a
  // part by the cleaned code too; the page sends it clean.
  function cleanCode(text) {
    var code = String(text).replace(/^[\s\x00-\x1f\x7f]+|[\s\x00-\x1f\x7f]+$/g, "");
    if (code.length >= 2 && code.charAt(0) === "*" && code.charAt(code.length - 1) === "*") code = code.slice(1, -1);
    return code.replace(/^\][A-Za-z][0-9]/, "");
  }

  // ITF has no check digit, and a reader that loses the label's end returns a shorter code
  // that is valid ITF. The page remembers the lengths of the codes of parts it has shown
  // (kept by the browser for this server), and takes no ITF read shorter than the shortest.
  function knownLengths() {
    try {
      var lengths = JSON.parse(localStorage.getItem(LengthsKey) || "[]");
      return Array.isArray(lengths) ? lengths.filter(function (length) { return length > 0; }) : [];
    } catch (error) {
      return [];
    }
  }

  function rememberShownPart() {
    var result = document.querySelector("main.result");
    if (!result || !result.getAttribute("data-part")) return;
    var length = cleanCode(result.getAttribute("data-bc") || "").length;
    var lengths = knownLengths();
    if (!length || lengths.indexOf(length) >= 0) return;
    lengths.push(length);
    try { localStorage.setItem(LengthsKey, JSON.stringify(lengths)); } catch (error) { /* storage off */ }
  }

  function shortestItf() {
    var lengths = knownLengths();
    return lengths.length ? Math.min.apply(null, lengths) : 0;
  }

  // A read as the decoders answer it: { text, format, x, y }, x and y its middle in the
  // pixels of the picture decoded. Answers the code to take from it, or "".
  function accepted(read) {
    var code = cleanCode(read.text || "");
    if (/^itf/i.test(read.format || "") && code.length < shortestItf()) return "";
    return code;
  }

  // The code nearest to the point (x, y) among those read.
  function nearest(reads, x, y) {
    var best = "", bestDistance = Infinity;
    reads.forEach(function (read) {
      var code = accepted(read);
      var distance = (read.x - x) * (read.x - x) + (read.y - y) * (read.y - y);
      if (code && distance < bestDistance) {
        best = code;
        bestDistance = distance;
      }
    });
    return best;
  }

  // A single read may be wrong (EAN-13's check digit lets about one garbled read in ten
  // through, ITF has none): a code counts once two looks at different pictures, within
  // the last few, read it.
  function confirmer() {
    var recent = [];
    return function (code) {
      var confirmed = !!code && recent.indexOf(code) >= 0;
      recent.push(code);
      if (recent.length >= ConfirmLooks) recent.shift();
      return confirmed;
    };
  }

  // ---- Decoders: each answers a function from a canvas and a turn to the reads found.

  function middle(points) {
    return {
      x: points.reduce(function (sum, point) { return sum + point.x; }, 0) / points.length,
      y: points.reduce(function (sum, point) { return sum + point.y; }, 0) / points.length
    };
  }

  function nativeDecoder() {
    if (typeof window.BarcodeDetector !== "function" || !window.BarcodeDetector.getSupportedFormats) {
      return Promise.resolve(null);
    }
    return window.BarcodeDetector.getSupportedFormats().then(function (supported) {
      // A detector that misses one of the formats would leave such labels unread, where
      // the WebAssembly reader reads them all.
      if (!NativeFormats.every(function (format) { return supported.indexOf(format) >= 0; })) return null;
      var detector = new window.BarcodeDetector({ formats: NativeFormats });
      return function (canvas) {
        return detector.detect(canvas).then(function (codes) {
          return codes.map(function (code) {
            var box = code.boundingBox || { x: 0, y: 0, width: 0, height: 0 };
            var centre = code.cornerPoints && code.cornerPoints.length
              ? middle(code.cornerPoints) : { x: box.x + box.width / 2, y: box.y + box.height / 2 };
            return { text: code.rawValue, format: code.format, x: centre.x, y: centre.y };
          });
        });
      };
    }, function () { return null; });
  }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement("script");
      script.src = src;
      script.onload = resolve;
      script.onerror = function () { reject(new Error("cannot load " + src)); };
      document.head.appendChild(script);
    });
  }

  function wasmDecoder() {
    return Promise.all([
      loadScript(WasmScript),
      fetch(WasmBinary).then(function (response) {
        if (!response.ok) throw new Error("cannot load " + WasmBinary);
        return response.arrayBuffer();
      })
    ]).then(function (loaded) {
      var zxing = window.ZXingWASM;
      zxing.prepareZXingModule({ overrides: { wasmBinary: loaded[1] } });
      function decode(canvas, turn) {
        var image = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
        var options = { formats: WasmFormats, tryHarder: true, maxNumberOfSymbols: SymbolsPerLook, binarizer: turn.binarizer };
        return zxing.readBarcodes(image, options).then(function (codes) {
          return codes.filter(function (code) { return code.isValid; }).map(function (code) {
            var position = code.position;
            var centre = middle([position.topLeft, position.topRight, position.bottomRight, position.bottomLeft]);
            return { text: code.text, format: code.format, x: centre.x, y: centre.y };
          });
        });
      }
      // The reader's first decode compiles and sets it up: done now, while the camera starts.
      var blank = document.createElement("canvas");
      blank.width = blank.height = 16;
      return decode(blank, Turns[0]).then(function () { return decode; }, function () { return decode; });
    });
  }

  var decoderPromise = null;
  function decoder() {
    if (!decoderPromise) {
      decoderPromise = nativeDecoder().then(function (native) { return native || wasmDecoder(); });
    }
    return decoderPromise;
  }

  // ---- The camera view

  var view = null;

  function buildView() {
    var root = document.createElement("div");
    root.className = "camera-view";
    root.setAttribute("role", "dialog");
    root.setAttribute("aria-label", "Skenov\u00e1n\u00ed kamerou");
    var video = document.createElement("video");
    video.setAttribute("playsinline", "");
    video.muted = true;
    var frame = document.createElement("div");
    frame.className = "camera-frame";
    var status = document.createElement("p");
    status.className = "camera-status";
    status.setAttribute("aria-live", "polite");
    status.textContent = AimText;
    var tools = document.createElement("div");
    tools.className = "camera-tools";
    var torch = document.createElement("button");
    torch.type = "button";
    torch.className = "camera-torch";
    torch.textContent = "Sv\u00edtilna";
    torch.hidden = true;
    var close = document.createElement("button");
    close.type = "button";
    close.className = "camera-close";
    close.textContent = "Zav\u0159\u00edt";
    tools.appendChild(torch);
    tools.appendChild(close);
    root.appendChild(video);
    root.appendChild(frame);
    root.appendChild(status);
    root.appendChild(tools);
    document.body.appendChild(root);
    return { root: root, video: video, frame: frame, status: status, torch: torch, close: close,
             aimCanvas: document.createElement("canvas"), wholeCanvas: document.createElement("canvas"),
             stream: null, timer: 0, frameRequest: 0, torchOn: false, turn: 0, lastTime: -1,
             confirms: confirmer(), lastRead: 0 };
  }

  function stop() {
    if (!view) return;
    clearTimeout(view.timer);
    if (view.frameRequest && view.video.cancelVideoFrameCallback) view.video.cancelVideoFrameCallback(view.frameRequest);
    if (view.stream) view.stream.getTracks().forEach(function (track) { track.stop(); });
    view.root.remove();
    view = null;
    button.disabled = false;
  }

  function offerTorch(track) {
    var capabilities = track.getCapabilities ? track.getCapabilities() : {};
    if (!capabilities.torch) return;
    view.torch.hidden = false;
    view.torch.onclick = function () {
      var on = !view.torchOn;
      track.applyConstraints({ advanced: [{ torch: on }] }).then(function () {
        if (!view) return;
        view.torchOn = on;
        view.torch.classList.toggle("on", on);
      }, function () {});
    };
  }

  function found(text) {
    if (navigator.vibrate) {
      try { navigator.vibrate(120); } catch (error) { /* not allowed here */ }
    }
    stop();
    field.value = text;
    if (form.requestSubmit) {
      form.requestSubmit();
    } else {
      form.submit();
    }
  }

  // The aiming frame plus a margin, in the camera picture's pixels, and the frame's middle
  // (middleX, middleY). The video covers its box (object-fit: cover), so the picture is
  // scaled by the larger of the two ratios and centred.
  function aimRegion(video, frame) {
    var width = video.videoWidth, height = video.videoHeight;
    var whole = { x: 0, y: 0, width: width, height: height, middleX: width / 2, middleY: height / 2 };
    var box = video.getBoundingClientRect(), aim = frame.getBoundingClientRect();
    var scale = Math.max(box.width / width, box.height / height);
    if (!(scale > 0) || aim.width <= 0 || aim.height <= 0) return whole;
    var left = box.left + (box.width - width * scale) / 2;
    var top = box.top + (box.height - height * scale) / 2;
    var margin = aim.width * CropMargin;
    var x0 = Math.max(0, Math.floor((aim.left - margin - left) / scale));
    var y0 = Math.max(0, Math.floor((aim.top - margin - top) / scale));
    var x1 = Math.min(width, Math.ceil((aim.right + margin - left) / scale));
    var y1 = Math.min(height, Math.ceil((aim.bottom + margin - top) / scale));
    if (x1 - x0 < 16 || y1 - y0 < 16) return whole;
    return { x: x0, y: y0, width: x1 - x0, height: y1 - y0,
             middleX: (aim.left + aim.width / 2 - left) / scale, middleY: (aim.top + aim.height / 2 - top) / scale };
  }

  // Draws the turn's part of the camera picture; answers the canvas and the middle of the
  // aiming frame in its pixels.
  function picture(turn) {
    var video = view.video;
    var aim = aimRegion(video, view.frame);
    var region = turn.region === "aim" ? aim : { x: 0, y: 0, width: video.videoWidth, height: video.videoHeight };
    var scale = turn.region === "aim" ? Math.min(1, CropMaxWidth / region.width) : 1;
    var canvas = turn.region === "aim" ? view.aimCanvas : view.wholeCanvas;
    var width = Math.round(region.width * scale), height = Math.round(region.height * scale);
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    canvas.getContext("2d", { willReadFrequently: true })
      .drawImage(video, region.x, region.y, region.width, region.height, 0, 0, width, height);
    return { canvas: canvas, x: (aim.middleX - region.x) * scale, y: (aim.middleY - region.y) * scale };
  }

  // The next look waits for a picture the camera has not shown before: two reads of one
  // picture would confirm nothing.
  function nextLook(current, decode) {
    if (view !== current) return;
    var video = current.video;
    if (video.requestVideoFrameCallback) {
      current.frameRequest = video.requestVideoFrameCallback(function () { look(current, decode); });
    } else {
      current.timer = setTimeout(function () {
        if (video.currentTime === current.lastTime) {
          nextLook(current, decode);
          return;
        }
        current.lastTime = video.currentTime;
        look(current, decode);
      }, FrameInterval);
    }
  }

  function noteRead(current, read) {
    var now = Date.now();
    if (read) current.lastRead = now;
    current.status.textContent = now - current.lastRead >= HintAfter ? HintText : AimText;
  }

  // One look: decode the turn's picture, and only when it is done schedule the next one.
  function look(current, decode) {
    if (view !== current) return;
    var video = current.video;
    if (video.readyState < 2 || !video.videoWidth) {
      nextLook(current, decode);
      return;
    }
    if (!current.lastRead) current.lastRead = Date.now();
    var turn = Turns[current.turn++ % Turns.length];
    var shown = picture(turn);
    var settled = function (reads) {
      if (view !== current) return;
      var code = nearest(reads || [], shown.x, shown.y);
      noteRead(current, code);
      if (current.confirms(code)) {
        found(code);
        return;
      }
      nextLook(current, decode);
    };
    // A decoder that throws (a picture it cannot take) only loses this look.
    Promise.resolve().then(function () { return decode(shown.canvas, turn); }).then(settled, function () { settled([]); });
  }

  function start() {
    if (view) return;
    button.disabled = true;
    view = buildView();
    view.close.onclick = stop;
    var current = view;
    var constraints = { audio: false, video: { facingMode: { ideal: "environment" }, width: { ideal: 1920 }, height: { ideal: 1080 } } };
    Promise.all([navigator.mediaDevices.getUserMedia(constraints), decoder()]).then(function (ready) {
      if (view !== current) {
        ready[0].getTracks().forEach(function (track) { track.stop(); });
        return;
      }
      view.stream = ready[0];
      view.video.srcObject = ready[0];
      var played = view.video.play();
      if (played && played.catch) played.catch(function () {});
      offerTorch(ready[0].getVideoTracks()[0]);
      nextLook(current, ready[1]);
    }, function (error) {
      if (view !== current) return;
      view.status.textContent = error && error.name === "NotAllowedError"
        ? "Prohl\u00ed\u017ee\u010d nepovolil kameru. Povolte ji v nastaven\u00ed str\u00e1nky."
        : "Kameru nelze spustit.";
    });
  }

  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") stop();
  });

  rememberShownPart();
  if (!window.isSecureContext) {
    offerHttps();
    return;
  }
  hasCamera().then(function (present) {
    if (!present) return;
    button.hidden = false;
    button.addEventListener("click", start);
  });
})();
