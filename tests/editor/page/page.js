// The tests' page: says it is ready, keeps what the program sends, reports the first state
// message through the UI text, and lets the test speak through the bridge as a face would.
(function () {
  var backend = window.__JUCE__.backend;
  var status = document.getElementById("status");
  var seen = { count: 0, withUi: 0 };

  function send(event) {
    backend.emitEvent("ob", event);
  }

  function typeOf(value) {
    if (value === null) return "null";
    if (Array.isArray(value)) return "array";
    if (typeof value === "number" && Number.isInteger(value)) return "integer";
    return typeof value;
  }

  function typesOf(object) {
    var types = {};
    Object.keys(object).forEach(function (key) { types[key] = typeOf(object[key]); });
    return types;
  }

  backend.addEventListener("obState", function (d) {
    seen.count += 1;
    if ("ui" in d) seen.withUi += 1;
    seen.last = d;

    if (seen.count === 1) {
      status.textContent = "state received";
      send({ t: "ui", v: JSON.stringify({
        keys: Object.keys(d), types: typesOf(d), p: d.p, pTypes: typesOf(d.p), x: Object.keys(d.x),
        clip: d.clip, sr: d.sr, standalone: d.standalone, ui: d.ui
      }) });
    }
  });

  window.testPage = {
    send: send,
    seen: seen,
    // Answers through the UI text, so the test knows this page still runs the bridge.
    ping: function (tag) { send({ t: "ui", v: tag }); },
    // Many edits at once, as a fast drag with a wheel would make.
    flood: function (count) {
      for (var i = 0; i < count; i += 1) {
        send({ t: "set", id: "thr", v: -60 + (i % 60) });
        send({ t: "set", id: "bypass", v: i % 2 === 0 });
        send({ t: "grab", id: "att", v: i % 3 === 0 });
        send({ t: "msg", v: { type: "set", k: "listen", v: false } });
        send({ t: "set", id: "nope", v: i });
      }
      send({ t: "grab", id: "att", v: false });
    }
  };

  localStorage.setItem("bridge-test", "kept");
  send({ t: "ready" });
})();
