"use strict";

// The workbench page: every view is a render URL of the server, so each image shown can be
// shared as a link. Colours travel as CIE XYZ under D65 and the 1931 observer (white Y = 100).

const D65 = [95.047, 100.0, 108.883];

const state = {
  image: null, // the chosen image's entry of /api/images
  XYZ: [0, 0, 0],
  object: null, // the object recoloured; null for the principal one
  swatch: null,
};

const $ = (id) => document.getElementById(id);

// CIELab from XYZ and back, relative to the D65 white (CIE 15).
function labFromXYZ(XYZ) {
  const f = (t) => (t > 0.008856 ? Math.cbrt(t) : 7.787 * t + 16 / 116);
  const [fx, fy, fz] = XYZ.map((v, i) => f(v / D65[i]));
  return [116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)];
}

function XYZFromLab([L, a, b]) {
  const fy = (L + 16) / 116;
  const inverse = (t) => (t * t * t > 0.008856 ? t * t * t : (t - 16 / 116) / 7.787);
  return [inverse(fy + a / 500), inverse(fy), inverse(fy - b / 200)].map((v, i) =>
    Math.max(0, v * D65[i]));
}

// sRGB (IEC 61966-2-1) from XYZ and back.
function hexFromXYZ(XYZ) {
  const [X, Y, Z] = XYZ.map((v) => v / 100);
  const linear = [
    3.2406 * X - 1.5372 * Y - 0.4986 * Z,
    -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
    0.0557 * X - 0.204 * Y + 1.057 * Z,
  ];
  return "#" + linear.map((v) => {
    const c = Math.min(1, Math.max(0, v));
    const s = c <= 0.0031308 ? 12.92 * c : 1.055 * Math.pow(c, 1 / 2.4) - 0.055;
    return Math.round(s * 255).toString(16).padStart(2, "0");
  }).join("");
}

function XYZFromHex(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const s = parseInt(hex.substr(i, 2), 16) / 255;
    return s <= 0.04045 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
  });
  return [
    (0.4124 * r + 0.3576 * g + 0.1805 * b) * 100,
    (0.2126 * r + 0.7152 * g + 0.0722 * b) * 100,
    (0.0193 * r + 0.1192 * g + 0.9505 * b) * 100,
  ];
}

// Numbers in URLs: a few decimals are far below what a display shows.
const plain = (v) => String(Math.round(v * 10000) / 10000);

function viewQuery() {
  const q = new URLSearchParams();
  q.set("image", state.image.name);
  if ($("device").value !== "monitor") q.set("device", $("device").value);
  if ($("adapt").checked) q.set("adapt", "1");
  if ($("mark").checked) q.set("mark", "1");
  return q;
}

function renderURL() {
  const q = viewQuery();
  const xyz = state.swatch ? [state.swatch.X, state.swatch.Y, state.swatch.Z].map(String)
                           : state.XYZ.map(plain);
  q.set("X", xyz[0]);
  q.set("Y", xyz[1]);
  q.set("Z", xyz[2]);
  if (state.object !== null) q.set("object", String(state.object));
  return "/api/render?" + q.toString();
}

function showError(message) {
  $("error").textContent = message;
  $("error").hidden = !message;
}

async function errorOf(response) {
  try {
    return (await response.json()).error;
  } catch (e) {
    return "the server answered " + response.status;
  }
}

let pending = null;

// The render's numbers come from its headers; the image element then shows the same response
// from the browser's cache.
async function render() {
  if (!state.image || state.image.error) return;
  const url = renderURL();
  if (pending) pending.abort();
  const controller = new AbortController();
  pending = controller;
  try {
    const response = await fetch(url, { signal: controller.signal });
    if (!response.ok) {
      showError(await errorOf(response));
      return;
    }
    await response.blob();
    showError("");
    $("recoloured").src = url;
    $("download").href = url;
    $("download").download = state.image.name.replace(/\.lch$/i, "") + "-recoloured.png";
    $("gamut").textContent = response.headers.get("X-Percent-In-Gamut") + " %";
    $("caption").style.color = response.headers.get("X-Caption-Colour");
  } catch (e) {
    if (e.name !== "AbortError") showError("the server cannot be reached: " + e.message);
  }
}

let scheduled = null;
function scheduleRender() {
  clearTimeout(scheduled);
  scheduled = setTimeout(render, 60);
}

function showOriginal() {
  if (!state.image || state.image.error) return;
  $("original").src = "/api/original?" + viewQuery().toString();
}

// Shows the target in every control except the one being edited.
function showTarget(except) {
  const lab = labFromXYZ(state.XYZ);
  ["L", "a", "b"].forEach((name, i) => {
    const value = (Math.round(lab[i] * 10) / 10).toFixed(1);
    if (except !== "lab-" + name) $("lab-" + name).value = value;
    if (except !== "slider-" + name) $("slider-" + name).value = value;
  });
  const hex = hexFromXYZ(state.XYZ);
  if (except !== "srgb") $("srgb").value = hex;
  $("target").style.background = hex;
  $("xyz").textContent = "X " + plain(state.XYZ[0]) + "  Y " + plain(state.XYZ[1]) +
    "  Z " + plain(state.XYZ[2]);
  const q = new URLSearchParams({ X: plain(state.XYZ[0]), Y: plain(state.XYZ[1]),
                                  Z: plain(state.XYZ[2]) });
  $("curve").src = "/api/curve?" + q.toString();
  document.querySelectorAll("[data-test=swatch]").forEach((b) =>
    b.classList.toggle("current", state.swatch !== null && b.swatch === state.swatch));
}

function setTarget(XYZ, except, swatch = null) {
  state.XYZ = XYZ;
  state.swatch = swatch;
  showTarget(except);
  scheduleRender();
}

function labEdited(source) {
  const read = (name) => Number($(source + name).value);
  const lab = [read("L"), read("a"), read("b")];
  if (lab.some((v) => !Number.isFinite(v))) return;
  setTarget(XYZFromLab(lab), source + (document.activeElement.id.slice(-1)));
}

function showObjects() {
  const select = $("object");
  select.textContent = "";
  for (const object of state.image.objects) {
    const option = document.createElement("option");
    option.value = String(object.id);
    option.textContent = object.id + (object.name ? " " + object.name : "") +
      (object.principal ? " (principal)" : "") + (object.displayed ? "" : " (hidden)");
    select.append(option);
  }
  const chosen = state.object ?? state.image.principal;
  select.value = String(chosen);
  const object = state.image.objects.find((o) => o.id === chosen);
  $("object-name").textContent = "object " + chosen + (object && object.name ? " " + object.name : "");
}

function chooseObject(id) {
  state.object = id === state.image.principal ? null : id;
  showObjects();
  scheduleRender();
}

async function pickObject(event) {
  if (!state.image || state.image.error) return;
  const img = event.currentTarget;
  const x = Math.floor(event.offsetX * img.naturalWidth / img.clientWidth);
  const y = Math.floor(event.offsetY * img.naturalHeight / img.clientHeight);
  const q = new URLSearchParams({ image: state.image.name, x: String(x), y: String(y) });
  const response = await fetch("/api/object?" + q.toString());
  if (!response.ok) {
    showError(await errorOf(response));
    return;
  }
  const answer = await response.json();
  if (answer.object !== null) chooseObject(answer.object);
}

function showImages(images, chosen) {
  const list = $("images");
  list.textContent = "";
  for (const image of images) {
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = "/?image=" + encodeURIComponent(image.name);
    link.textContent = image.name;
    link.dataset.test = "image-link";
    if (image === chosen) link.classList.add("current");
    item.append(link);
    if (image.error) {
      const problem = document.createElement("span");
      problem.className = "problem";
      problem.textContent = "cannot be shown";
      item.append(problem);
    }
    list.append(item);
  }
}

function showSwatches(answer) {
  const box = $("swatches");
  box.textContent = "";
  for (const swatch of answer.colours) {
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.test = "swatch";
    button.title = (swatch.name || "colour " + swatch.index) + " (" + swatch.file + ")";
    button.style.background = swatch.hex;
    button.swatch = swatch;
    button.addEventListener("click", () =>
      setTarget([swatch.X, swatch.Y, swatch.Z], null, swatch));
    box.append(button);
  }
  $("colour-problems").textContent =
    answer.problems.map((p) => p.file + ": " + p.error).join("; ");
}

async function getJSON(path) {
  const response = await fetch(path);
  if (!response.ok) throw new Error(await errorOf(response));
  return response.json();
}

async function start() {
  for (const source of ["lab-", "slider-"])
    for (const name of ["L", "a", "b"])
      $(source + name).addEventListener("input", () => labEdited(source));
  $("srgb").addEventListener("input", () => setTarget(XYZFromHex($("srgb").value), "srgb"));
  $("object").addEventListener("change", () => chooseObject(Number($("object").value)));
  for (const id of ["device", "adapt", "mark"])
    $(id).addEventListener("change", () => {
      showOriginal();
      scheduleRender();
    });
  $("recoloured").addEventListener("click", pickObject);

  try {
    const [images, colours] = await Promise.all([getJSON("/api/images"), getJSON("/api/colours")]);
    const wanted = new URLSearchParams(location.search).get("image");
    const list = images.images;
    state.image = list.find((i) => i.name === wanted) || list.find((i) => !i.error) || null;
    showImages(list, state.image);
    showSwatches(colours);
    if (wanted && (!state.image || state.image.name !== wanted))
      showError("no image \"" + wanted + "\" in the served directory");
    else if (!state.image)
      showError("no LCh image in the served directory");
    else if (state.image.error)
      showError(state.image.error);
    else
      showObjects();
    setTarget(XYZFromLab([50, 20, -30]), null);
    showOriginal();
  } catch (e) {
    showError(e.message);
  }
}

start();
