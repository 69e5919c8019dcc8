"use strict";

// The workbench page: every view is a render URL of the server, so each image shown can be
// shared as a link. The target colour travels in the terms it was chosen in (lab=L,a,b from the
// sliders, srgb=rrggbb from the picker, colour=FILE&index=N from a swatch), under D65 and the
// 1931 observer; the server translates it and tells its XYZ, Lab and sRGB through /api/colour.

const state = {
  image: null, // the chosen image's entry of /api/images
  target: {}, // the query parameters of the target colour
  object: null, // the object recoloured; null for the principal one
  swatch: null,
};

const $ = (id) => document.getElementById(id);

// Numbers in URLs and fields: a tenth is below what a display shows.
const tenth = (v) => (Math.round(v * 10) / 10).toFixed(1);

function viewQuery() {
  const q = new URLSearchParams();
  q.set("image", state.image.name);
  if ($("device").value !== "monitor") q.set("device", $("device").value);
  if ($("adapt").checked) q.set("adapt", "1");
  if ($("mark").checked) q.set("mark", "1");
  return q;
}

const targetQuery = () => new URLSearchParams(state.target);

function renderURL() {
  const q = viewQuery();
  for (const [name, value] of targetQuery()) q.set(name, value);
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

let asked = null;

// Shows the target, as the server translates it, in every control except the one being edited.
async function showTarget(except) {
  const query = targetQuery().toString();
  $("curve").src = "/api/curve?" + query;
  document.querySelectorAll("[data-test=swatch]").forEach((b) =>
    b.classList.toggle("current", state.swatch !== null && b.swatch === state.swatch));
  if (asked) asked.abort();
  const controller = new AbortController();
  asked = controller;
  try {
    const response = await fetch("/api/colour?" + query, { signal: controller.signal });
    if (!response.ok) {
      showError(await errorOf(response));
      return;
    }
    const colour = await response.json();
    ["L", "a", "b"].forEach((name) => {
      const value = tenth(colour[name]);
      if (except !== "lab-" + name) $("lab-" + name).value = value;
      if (except !== "slider-" + name) $("slider-" + name).value = value;
    });
    if (except !== "srgb") $("srgb").value = colour.hex;
    $("target").style.background = colour.hex;
    $("xyz").textContent = ["X", "Y", "Z"].map((name) =>
      name + " " + Math.round(colour[name] * 10000) / 10000).join("  ");
  } catch (e) {
    if (e.name !== "AbortError") showError("the server cannot be reached: " + e.message);
  }
}

function setTarget(target, except, swatch = null) {
  state.target = target;
  state.swatch = swatch;
  showTarget(except);
  scheduleRender();
}

function labEdited(source) {
  const read = (name) => Number($(source + name).value);
  const lab = [read("L"), read("a"), read("b")];
  if (lab.some((v) => !Number.isFinite(v))) return;
  setTarget({ lab: lab.map(tenth).join(",") }, source + (document.activeElement.id.slice(-1)));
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
      setTarget({ colour: swatch.file, index: String(swatch.index) }, null, swatch));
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
  $("srgb").addEventListener("input", () =>
    setTarget({ srgb: $("srgb").value.replace("#", "") }, "srgb"));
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
    setTarget({ lab: "50.0,20.0,-30.0" }, null);
    showOriginal();
  } catch (e) {
    showError(e.message);
  }
}

start();
