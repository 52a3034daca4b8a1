/* The series' fixed-size window: every face is designed at one size and scaled as a whole, never
   reflowed. OBWindow fills the size menu, keeps the user's choice in local storage, applies the
   scale and announces every change with the window event "obwindow". Inside the program the
   bridge client turns the zoom written here into its own transform and the menu's changes into
   window-size requests. */
var OBWindow = (function () {
  "use strict";

  var SIZES = [
    { value: "0.75", label: "75 %" },
    { value: "0.9", label: "90 %" },
    { value: "1", label: "100 %" },
    { value: "1.1", label: "110 %" },
    { value: "1.25", label: "125 %" },
    { value: "1.5", label: "150 %" },
    { value: "fit", label: "Fit" }
  ];

  var STORE_PREFIX = "obwin2.";
  var MARGIN = 16;       // pixels kept free around the face when fitting
  var RESIZE_WAIT = 80;  // ms after the last resize before the scale is applied again

  var CSS =
    "html:has(> body.win), body.win { height: 100%; }\n" +
    // A fixed size larger than the window scrolls, so that every part of the face (its size menu
    // above all) stays within reach; inside the program the bridge client keeps it hidden.
    "body.win { margin: 0 !important; padding: 0 !important; overflow: auto;" +
    " display: grid; place-items: center; }\n" +
    ".app.win { width: var(--w) !important; height: var(--h) !important;" +
    " max-width: none !important; flex: none; overflow: hidden; margin: 0 !important; }\n" +
    ".obWinSize { font: inherit; font-size: 11px; }\n";

  function isSize(value) {
    return SIZES.some(function (s) { return s.value === value; });
  }

  // Local storage may be missing, or throw on every touch (a page from disk, a locked profile).
  function readChoice(key) {
    try {
      var value = window.localStorage.getItem(STORE_PREFIX + key);
      return isSize(value) ? value : "1";
    } catch (e) {
      return "1";
    }
  }

  function storeChoice(key, value) {
    try {
      window.localStorage.setItem(STORE_PREFIX + key, value);
    } catch (e) {
      // The choice is kept only while the page is open.
    }
  }

  function addStyles() {
    if (document.getElementById("obWinCss"))
      return;
    var style = document.createElement("style");
    style.id = "obWinCss";
    style.textContent = CSS;
    document.head.appendChild(style);
  }

  function fillMenu(sel, mode, w, h) {
    while (sel.firstChild)
      sel.removeChild(sel.firstChild);
    sel.classList.add("obWinSize");
    SIZES.forEach(function (s) { sel.appendChild(new Option(s.label, s.value)); });
    sel.value = mode;
    sel.title = "Window size \u2014 designed at " + w + " \u00d7 " + h;
  }

  function init(app, w, h, key, sel) {
    var mode;
    var busy = false;
    var timer = 0;

    function apply() {
      var fit = Math.min(window.innerWidth / (w + MARGIN), window.innerHeight / (h + MARGIN));
      fit = Math.min(2, Math.max(0.5, fit));
      var z = mode === "fit" ? fit : mode === "1" ? Math.min(1, fit) : Number(mode);
      app.style.zoom = String(z);
      // The resize dispatched here must not schedule another application.
      busy = true;
      window.dispatchEvent(new Event("obwindow"));
      window.dispatchEvent(new Event("resize"));
      busy = false;
    }

    addStyles();
    document.body.classList.add("win");
    app.classList.add("win");
    app.style.setProperty("--w", w + "px");
    app.style.setProperty("--h", h + "px");

    mode = readChoice(key);

    var menu = sel || document.getElementById("winSize");
    if (menu) {
      fillMenu(menu, mode, w, h);
      menu.addEventListener("change", function () {
        mode = isSize(menu.value) ? menu.value : "1";
        storeChoice(key, mode);
        apply();
      });
    }

    // A fixed percentage stays as chosen; "100 %" and "Fit" follow the window.
    window.addEventListener("resize", function () {
      if (busy || (mode !== "1" && mode !== "fit"))
        return;
      clearTimeout(timer);
      timer = setTimeout(apply, RESIZE_WAIT);
    });

    apply();
  }

  // For pages built at run time: init once the document has loaded.
  function auto(key, w, h, palette) {
    function start() {
      var app = document.getElementById("app");
      if (!app || app.classList.contains("win"))
        return;
      if (palette && window.OBFinish)
        window.OBFinish.init(key, palette, document.getElementById("finish"));
      init(app, w, h, key);
    }

    if (document.readyState === "complete")
      start();
    else
      window.addEventListener("load", start);
  }

  var me = document.currentScript;
  if (me && me.dataset.auto)
    auto(me.dataset.auto, Number(me.dataset.w) || 1180, Number(me.dataset.h) || 760, me.dataset.palette);

  return { SIZES: SIZES, init: init, auto: auto };
})();
