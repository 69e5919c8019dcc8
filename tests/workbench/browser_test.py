#!/usr/bin/env python3
"""The workbench page in headless Chromium driven by Selenium.

usage: browser_test.py QUASPECT SOURCE_DIR [SCREENSHOT.png]

Serves a directory holding the sample image, a QTX file and a damaged image, then checks that
the page lists the file's swatches, that a click on a swatch, a Lab number typed in and an sRGB
colour picked each change the recoloured image to exactly what `quaspect render` makes of that
colour given in the same form (the render URL names the colour as the user chose it), that a
click on the image picks the object under the pointer, and that a damaged image shows its error
on the page. With SCREENSHOT, a
picture of the page is written there. Exits 77 (skipped) only when Chromium or its driver is not
installed.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import zlib

SKIPPED = 77
CHROMEDRIVER = "/usr/bin/chromedriver"


def png_pixels(data):
    """Width, height and the 8-bit RGBA rows of a non-interlaced 8-bit RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, b"".join(rows)


def wait_for(what, condition, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def start_server(tool, home, served):
    server = subprocess.Popen([tool, "--home", home, "serve", served, "--port", "0"],
                              stderr=subprocess.PIPE, text=True)
    told = ""
    while True:
        line = server.stderr.readline()
        if not line:
            raise AssertionError("the server ended before it listened: " + told)
        told += line
        match = re.search(r"http://127\.0\.0\.1:[0-9]+/", line)
        if match:
            return server, match.group(0)


def make_driver(chromium, profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1400,1000",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def check_page(driver, tool, home, url, served, screenshot):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By

    def image_src():
        return driver.find_element(By.CSS_SELECTOR, "img[data-test=image]").get_attribute("src")

    driver.get(url + "?image=cloth.lch")
    swatches = wait_for("the swatches",
                        lambda: driver.find_elements(By.CSS_SELECTOR, "[data-test=swatch]"))
    assert len(swatches) == 3, "%d swatches for a file of 3 colours" % len(swatches)
    first = wait_for("the first render", lambda: "/api/render?" in (image_src() or "") and
                     image_src())
    for name in ("lab-L", "lab-a", "lab-b"):
        assert driver.find_element(By.CSS_SELECTOR, "[data-test=%s]" % name).get_attribute(
            "value"), name + " shows no value"

    def field(name):
        return driver.find_element(By.CSS_SELECTOR, "[data-test=%s]" % name)

    def renders_like_the_tool(src, form):
        served_png = urllib.request.urlopen(src).read()
        made = os.path.join(home, "tool.png")
        subprocess.run([tool, "--home", home, "render", os.path.join(served, "cloth.lch")] +
                       form + ["--output", made], check=True, stdout=subprocess.DEVNULL)
        with open(made, "rb") as f:
            expected = png_pixels(f.read())
        assert png_pixels(served_png) == expected, "the page's image differs from quaspect " \
            "render " + " ".join(form)

    # A swatch click renders that colour of the file: the same pixels as the tool's render of it.
    swatches[1].click()
    second = wait_for("the swatch's render", lambda: image_src() != first and image_src())
    query = urllib.parse.parse_qs(urllib.parse.urlparse(second).query)
    assert query.get("colour") == ["colours.qtx"] and query.get("index") == ["1"], second
    renders_like_the_tool(second, ["--colour", os.path.join(served, "colours.qtx"), "--index", "1"])
    gamut = wait_for("the share in gamut", lambda: field("gamut").text.endswith("%"))
    assert gamut
    # The fields show the swatch's Lab as the server translates it (a dark blue).
    shown = wait_for("the swatch's Lab", lambda: float(field("lab-L").get_attribute("value")) < 40
                     and [float(field(n).get_attribute("value")) for n in ("lab-a", "lab-b")])
    assert shown[1] < -20, shown

    # A Lab number typed in renders lab=L,a,b.
    field("lab-L").clear()
    field("lab-L").send_keys("60")
    typed = wait_for("the typed Lab's render", lambda: "lab=60.0%2C" in image_src() and
                     image_src())
    lab = urllib.parse.parse_qs(urllib.parse.urlparse(typed).query)["lab"][0].split(",")
    renders_like_the_tool(typed, ["--lab"] + lab)

    # An sRGB colour picked renders srgb=rrggbb, and the Lab fields follow it.
    driver.execute_script("const picker = document.getElementById('srgb');"
                          "picker.value = '#c06040';"
                          "picker.dispatchEvent(new Event('input'));")
    chosen_srgb = wait_for("the picked sRGB's render",
                           lambda: "srgb=c06040" in image_src() and image_src())
    renders_like_the_tool(chosen_srgb, ["--srgb", "#c06040"])
    wait_for("the picked colour's Lab", lambda: field("lab-L").get_attribute("value") == "51.8")

    if screenshot:
        time.sleep(1)
        driver.save_screenshot(screenshot)

    # A click near the top-left corner lands on the backdrop, not on the principal cloth.
    image = driver.find_element(By.CSS_SELECTOR, "img[data-test=image]")
    principal = driver.find_element(By.CSS_SELECTOR, "[data-test=object]").get_attribute("value")
    ActionChains(driver).move_to_element_with_offset(
        image, -image.size["width"] // 2 + 4, -image.size["height"] // 2 + 4).click().perform()
    picked = wait_for("the picked object", lambda: "object=" in image_src() and image_src())
    chosen = driver.find_element(By.CSS_SELECTOR, "[data-test=object]").get_attribute("value")
    assert chosen != principal, "the click chose the principal object again"
    assert "object=" + chosen in picked, picked
    corner = urllib.request.urlopen(url + "api/object?image=cloth.lch&x=2&y=2").read()
    assert ('"object":' + chosen).encode() in corner, corner

    # A damaged image: the page says what is wrong with it.
    driver.get(url + "?image=damaged.lch")
    error = wait_for("the error", lambda: driver.find_element(
        By.CSS_SELECTOR, "[data-test=error]").text)
    assert "damaged.lch" in error, error


def main():
    tool, source = sys.argv[1], sys.argv[2]
    screenshot = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium or not os.path.exists(CHROMEDRIVER):
        print("skipped: chromium or chromedriver is not installed (scripts/setup.sh installs them)")
        return SKIPPED

    home = tempfile.mkdtemp(prefix="quaspect-browser-")
    served = os.path.join(home, "served")
    os.mkdir(served)
    server = driver = None
    try:
        subprocess.run([tool, "--home", home, "sample", os.path.join(served, "cloth.lch")],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(source, "samples", "colours.qtx"), served)
        with open(os.path.join(served, "cloth.lch"), "rb") as f:
            whole = f.read()
        with open(os.path.join(served, "damaged.lch"), "wb") as f:
            f.write(whole[:len(whole) // 2])
        server, url = start_server(tool, home, served)
        driver = make_driver(chromium, os.path.join(home, "profile"))
        check_page(driver, tool, home, url, served, screenshot)
    finally:
        if driver:
            driver.quit()
        if server:
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=60)
        shutil.rmtree(home, ignore_errors=True)
    print("the page loads, lists the swatches, renders like the tool, picks objects and shows "
          "errors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
