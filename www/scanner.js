// Scanning with the phone's camera on the look-up page. The page works without this
// script: the field takes what a hand scanner types. Where the browser may use a camera
// (a secure context with a camera present), a button opens the rear camera and scans
// continuously; a code found fills the field and sends the form, exactly as typing it and
// pressing Enter would. On a plain-HTTP page the camera is not offered; a link leads to
// the same page over HTTPS instead, when the server has it.
//
// Decoding: the browser's own BarcodeDetector where it reads the formats below, else
// ZXing-C++ as WebAssembly (vendor/zxing-wasm/, loaded only when needed, served by this
// server: it works without the internet).
// The file is ASCII: a script without a Content-Type is read in the page's Windows-1250,
// so its Czech texts are written as escapes.
(function () {
  "use strict";

  var NativeFormats = ["code_128", "code_39", "ean_13", "itf", "qr_code", "data_matrix"];
  var WasmFormats = ["Code128", "Code39", "EAN13", "ITF", "QRCode", "DataMatrix"];
  var WasmScript = "vendor/zxing-wasm/zxing-reader.js";
  var WasmBinary = "vendor/zxing-wasm/zxing_reader.wasm";
  var FrameInterval = 120;  // ms between two looks at the picture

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

  // ---- Decoders: each answers a function from a canvas to the text found, or null.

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
        return detector.detect(canvas).then(function (codes) { return codes.length ? codes[0].rawValue : null; });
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
      var options = { formats: WasmFormats, tryHarder: true, maxNumberOfSymbols: 1 };
      return function (canvas) {
        var image = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
        return zxing.readBarcodes(image, options).then(function (codes) {
          return codes.length && codes[0].isValid ? codes[0].text : null;
        });
      };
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
    status.textContent = "Nami\u0159te kameru na \u010d\u00e1rov\u00fd k\u00f3d d\u00edlu.";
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
    return { root: root, video: video, status: status, torch: torch, close: close,
             canvas: document.createElement("canvas"), stream: null, timer: 0, torchOn: false, busy: false };
  }

  function stop() {
    if (!view) return;
    clearTimeout(view.timer);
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

  function look(decode) {
    if (!view) return;
    var video = view.video;
    if (video.readyState >= 2 && video.videoWidth > 0 && !view.busy) {
      var canvas = view.canvas;
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      canvas.getContext("2d", { willReadFrequently: true }).drawImage(video, 0, 0);
      view.busy = true;
      decode(canvas).then(function (text) {
        if (!view) return;
        view.busy = false;
        if (text) found(text);
      }, function () {
        if (view) view.busy = false;
      });
    }
    if (view) view.timer = setTimeout(function () { look(decode); }, FrameInterval);
  }

  function start() {
    if (view) return;
    button.disabled = true;
    view = buildView();
    view.close.onclick = stop;
    var constraints = { audio: false, video: { facingMode: { ideal: "environment" }, width: { ideal: 1280 }, height: { ideal: 720 } } };
    Promise.all([navigator.mediaDevices.getUserMedia(constraints), decoder()]).then(function (ready) {
      if (!view) {
        ready[0].getTracks().forEach(function (track) { track.stop(); });
        return;
      }
      view.stream = ready[0];
      view.video.srcObject = ready[0];
      var played = view.video.play();
      if (played && played.catch) played.catch(function () {});
      offerTorch(ready[0].getVideoTracks()[0]);
      look(ready[1]);
    }, function (error) {
      if (!view) return;
      view.status.textContent = error && error.name === "NotAllowedError"
        ? "Prohl\u00ed\u017ee\u010d nepovolil kameru. Povolte ji v nastaven\u00ed str\u00e1nky."
        : "Kameru nelze spustit.";
    });
  }

  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") stop();
  });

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
