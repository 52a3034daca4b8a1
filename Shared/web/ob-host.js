/* The page's side of the bridge to the program. Inside the program's browser view it sends the
   page events under "ob", takes the state message "obState", holds the face's values back until
   the program has spoken, keeps the face scaled to the visible share of the window and, in the
   standalone program, relabels plug-in format names. In an ordinary browser it does nothing. */
var OBHost = (function () {
  "use strict";

  var UI_LIMIT = 8000;   // characters of UI text the program keeps
  var FRESH_MS = 250;    // how long a value the face has sent is not overwritten by the echo
  var MIN_SCALE = 0.05;  // a fit at or below this (a zero-sized window) keeps the last scale
  var CLIP_STEP = 0.004; // changes of the visible share up to this do not lay the page out again
  var CLIP_SLACK = 1e-9; // so that a step of 0.004 between two decimal shares counts as 0.004

  var HOSTED_CSS =
    "body.hosted { background: #050506; }\n" +
    "body.hosted.win { display: block !important; position: fixed; left: 0; top: 0;" +
    " overflow: hidden; min-height: 0; margin: 0; }\n" +
    "html:has(> body.hosted) { overflow: hidden; background: #050506; }\n" +
    "[data-obhost] { zoom: 1 !important; place-self: start !important; margin: 0 !important; }\n" +
    "body.hosted .std { display: none; }\n" +
    ".obHostHide { visibility: hidden !important; }\n" +
    "body.hosted #app { border-radius: 0 !important; }\n" +
    "body.hosted #source, body.hosted #play, body.hosted .mon { display: none !important; }\n";

  // Plug-in format names as the faces of the series write them in their status texts.
  var FORMAT_NAMES = /VST3(?:\s*\u00b7\s*(?:Audio Unit|AU))?|Audio Unit\s*\u00b7\s*VST3/g;

  var juce = window.__JUCE__;

  var H = {
    active: !!(juce && juce.backend),
    clip: 1,
    touched: Object.create(null),
    sr: 0,
    started: false
  };

  function isObject(v) {
    return v !== null && typeof v === "object" && !Array.isArray(v);
  }

  function now() {
    return window.performance.now();
  }

  // Without a bridge, or when the bridge refuses, the event is lost without a word.
  function emit(event) {
    if (!H.active)
      return;
    try {
      window.__JUCE__.backend.emitEvent("ob", event);
    } catch (e) {
      // nothing to tell anyone
    }
  }

  H.set = function (id, v) {
    if (!H.started)
      return;
    H.touched[id] = now();
    emit({ t: "set", id: id, v: v });
  };

  H.grab = function (id, on) {
    emit({ t: "grab", id: id, v: !!on });
  };

  H.saveUi = function (text) {
    if (!H.started)
      return;
    var s;
    try {
      s = String(text);
    } catch (e) {
      return;
    }
    if (s.length > UI_LIMIT) {
      s = s.slice(0, UI_LIMIT);
      // Never leave half of a surrogate pair at the cut.
      if (/[\uD800-\uDBFF]$/.test(s))
        s = s.slice(0, -1);
    }
    emit({ t: "ui", v: s });
  };

  function plain(x) {
    if (x instanceof DataView)
      return Array.from(new Uint8Array(x.buffer, x.byteOffset, x.byteLength));
    return ArrayBuffer.isView(x) ? Array.from(x) : x;
  }

  H.msg = function (v) {
    var copy = {};
    if (v !== null && typeof v === "object")
      for (var k in v)
        copy[k] = plain(v[k]);
    emit({ t: "msg", v: copy });
  };

  H.fresh = function (id) {
    var t = H.touched[id];
    return t === undefined || now() - t > FRESH_MS;
  };

  // ---- Standalone relabelling ----

  function relabelText(node) {
    var text = node.nodeValue;
    if (!text || text.indexOf("VST3") < 0)
      return;
    var relabelled = text.replace(FORMAT_NAMES, "Standalone");
    if (relabelled !== text)
      node.nodeValue = relabelled;
  }

  function relabelTree(root) {
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (var n = walker.nextNode(); n; n = walker.nextNode())
      relabelText(n);
  }

  function startRelabelling() {
    relabelTree(document.body);
    new MutationObserver(function (records) {
      records.forEach(function (r) {
        if (r.type === "characterData")
          relabelText(r.target);
        r.addedNodes.forEach(function (n) {
          if (n.nodeType === Node.TEXT_NODE)
            relabelText(n);
          else if (n.nodeType === Node.ELEMENT_NODE)
            relabelTree(n);
        });
      });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  }

  // ---- The hosted face ----

  // The size menu's value as a window scale; "fit" counts as 100 %.
  function menuScale() {
    var sel = document.getElementById("winSize");
    var value = sel ? sel.value : "";
    if (value === "fit")
      return 1;
    var n = Number(value);
    return n > 0 && isFinite(n) ? n : 1;
  }

  // The face scripts read the root's zoom for their pointer and canvas maths; inside the program
  // the face is scaled with a transform instead (zoom may hold text at a minimum size, so labels
  // would outgrow their boxes in a small window), and the zoom reads that transform's scale.
  function installZoomShim(app, scaleNow) {
    try {
      Object.defineProperty(app.style, "zoom", {
        configurable: true,
        get: function () { return String(scaleNow()); },
        set: function () {}
      });
    } catch (e) {
      // the face then reads the real inline zoom
    }

    var computed = window.getComputedStyle;
    window.getComputedStyle = function (el, pseudo) {
      var style = computed.call(window, el, pseudo);
      if (el !== app)
        return style;
      return new Proxy(style, {
        get: function (target, name) {
          if (name === "zoom")
            return String(scaleNow());
          var value = target[name];
          return typeof value === "function" ? value.bind(target) : value;
        }
      });
    };
  }

  H.attach = function (o) {
    if (!H.active)
      return;

    var app = o.app;
    var width = o.width;
    var height = o.height;
    var onState = typeof o.onState === "function" ? o.onState : null;
    var onUi = typeof o.onUi === "function" ? o.onUi : null;
    var scale = 1;

    var style = document.createElement("style");
    style.textContent = HOSTED_CSS;
    document.head.appendChild(style);
    document.body.classList.add("hosted");

    (Array.isArray(o.hide) ? o.hide : []).forEach(function (selector) {
      try {
        document.querySelectorAll(selector).forEach(function (el) { el.classList.add("obHostHide"); });
      } catch (e) {
        // a selector the browser cannot read hides nothing
      }
    });

    app.style.removeProperty("zoom");
    app.setAttribute("data-obhost", "");
    installZoomShim(app, function () { return scale; });

    function fit() {
      var vw = window.innerWidth * H.clip;
      var vh = window.innerHeight * H.clip;
      var z = Math.min(vw / width, vh / height);
      document.body.style.width = vw + "px";
      document.body.style.height = vh + "px";
      if (z > MIN_SCALE && isFinite(z)) {
        var changed = z !== scale;
        scale = z;
        app.style.transformOrigin = "0 0";
        app.style.transform = "scale(" + z + ")";
        // A new visible share changes the scale without any resize: the face hears of it, so
        // that what it draws at the scale's resolution (a canvas) is laid out again.
        if (changed)
          window.dispatchEvent(new Event("obfit"));
      }
    }

    // Only a change of the menu asks the program for another window size: a window resized by
    // hand, or the size the host saved with its project, is left alone.
    var asked = menuScale();

    // The menu shows the size of the window the program opened, and that size counts as asked,
    // so that every other entry works: the stored choice is one per browser profile (a host
    // program), the window's size one per project and instance, and the two may differ. "Fit"
    // stays, whatever the size; a size that no entry has shows as "Fit".
    function showWindowSize() {
      var sel = document.getElementById("winSize");
      if (!sel)
        return;
      var near = function (v) { return Math.abs(v - scale) * width <= 1; };
      var sized = null;
      var fits = null;
      Array.prototype.forEach.call(sel.options, function (o) {
        if (o.value === "fit")
          fits = o;
        else if (!sized && near(Number(o.value)))
          sized = o;
      });
      asked = sized ? Number(sized.value) : scale;
      if (sel.value === "fit" || near(menuScale()))
        return;
      if (sized || fits)
        sel.value = (sized || fits).value;
    }

    window.addEventListener("obwindow", function () {
      fit();
      var wanted = menuScale();
      if (wanted !== asked) {
        asked = wanted;
        emit({ t: "zoom", v: wanted });
      }
    });
    window.addEventListener("resize", fit);
    if (window.ResizeObserver)
      new ResizeObserver(function () { fit(); }).observe(document.documentElement);

    // Every field is tested before use, and nothing a face throws may stop the stream.
    function onMessage(d) {
      if (!isObject(d))
        return;
      var clip = d.clip;
      if (typeof clip === "number" && clip > 0.2 && clip <= 1 && Math.abs(clip - H.clip) > CLIP_STEP + CLIP_SLACK) {
        H.clip = clip;
        fit();
      }
      if (typeof d.sr === "number" && isFinite(d.sr) && d.sr > 0)
        H.sr = d.sr;
      if (d.standalone === true && !H.standalone) {
        H.standalone = true;
        startRelabelling();
      }
      if (typeof d.ui === "string" && onUi) {
        try {
          onUi(d.ui);
        } catch (e) {
          // dropped: the next message is handled as usual
        }
      }
      if (onState) {
        try {
          onState(d);
        } catch (e) {
          // dropped: the next message is handled as usual
        }
      }
      // By the first message the visible share is known, and with it the window's scale.
      if (!H.started)
        showWindowSize();
      H.started = true;
    }

    try {
      window.__JUCE__.backend.addEventListener("obState", onMessage);
    } catch (e) {
      // no state will come
    }

    fit();
    emit({ t: "ready" });
  };

  // ---- Faces of one knob with two slots ----

  function clamp(v, lo, hi) {
    return Math.max(lo, Math.min(hi, v));
  }

  function isNumber(v) {
    return typeof v === "number" && isFinite(v);
  }

  H.oneKnob = function (o) {
    var S = o.S;
    var sent = {};

    function slot() {
      return S.slots[S.slot];
    }

    function values() {
      var c = slot();
      var v = { amount: c.amt, character: c.preset, bypass: S.bypass };
      var more = typeof o.more === "function" ? o.more() : null;
      if (isObject(more))
        for (var k in more)
          v[k] = more[k];
      return v;
    }

    function push() {
      var v = values();
      for (var k in v) {
        if (sent[k] === v[k])
          continue;
        // Before the program has spoken nothing goes out, so nothing counts as sent.
        if (H.started)
          sent[k] = v[k];
        H.set(k, v[k]);
      }
    }

    function save() {
      var u = { slot: S.slot, slots: S.slots };
      var extra = typeof o.extra === "function" ? o.extra() : null;
      if (isObject(extra))
        for (var k in extra)
          u[k] = extra[k];
      H.saveUi(JSON.stringify(u));
    }

    function onUi(text) {
      var u;
      try {
        u = JSON.parse(text);
      } catch (e) {
        return;
      }
      if (!isObject(u))
        return;
      var slots = isObject(u.slots) ? u.slots : {};
      ["A", "B"].forEach(function (name) {
        var from = slots[name];
        var to = S.slots[name];
        if (!isObject(from) || !isObject(to))
          return;
        if (isNumber(from.amt))
          to.amt = clamp(from.amt, 0, 1);
        if (typeof from.preset === "number" && isNumber(Math.round(from.preset)))
          to.preset = clamp(Math.round(from.preset), 0, o.count - 1);
      });
      if (u.slot === "A" || u.slot === "B")
        S.slot = u.slot;
      if (typeof o.restore === "function")
        o.restore(u);
    }

    function onState(d) {
      if (!isObject(d))
        return;
      var p = isObject(d.p) ? d.p : {};
      var c = slot();
      var changed = typeof d.ui === "string";
      if (isNumber(p.amount) && H.fresh("amount") && Math.abs(p.amount - c.amt) > 0.0001) {
        c.amt = clamp(p.amount, 0, 1);
        changed = true;
      }
      if (isNumber(p.character) && H.fresh("character") && Math.round(p.character) !== c.preset) {
        c.preset = clamp(Math.round(p.character), 0, o.count - 1);
        changed = true;
      }
      if (typeof p.bypass === "boolean" && H.fresh("bypass") && p.bypass !== S.bypass) {
        S.bypass = p.bypass;
        changed = true;
      }
      if (typeof o.take === "function" && o.take(p, d))
        changed = true;
      if (changed) {
        // What the program holds now counts as sent, so nothing is echoed back.
        sent = values();
        if (typeof o.paint === "function")
          o.paint();
      }
    }

    return { push: push, save: save, onUi: onUi, onState: onState };
  };

  return H;
})();
