#!/usr/bin/python3
"""The gallery in a real browser: Debian's chromium, driven by python3-selenium through
chromium-driver, at a phone's width (400 px) and a desktop's (1280 px).

On a copy of the sample database with real pictures added (found, a near miss, unused, one in
another supplier's folder, and files that cannot be shown), every page vorlix-pictures --html
writes is loaded at both widths, and:
  - nothing is wider than the screen: the document's scrollWidth is at most the viewport's width;
  - every thumbnail decodes (naturalWidth > 0) and is at most 320 pixels long;
  - every link leads to a file that exists: the pictures themselves and the other pages;
  - the filter box narrows the cards and rows to those whose code, description or reference
    holds what is typed, and shows them all again when it is emptied.

Usage: gallery_pages.py VORLIX-PICTURES SOURCE-DIR
Exit code 0: passed, 1: failed, 77: skipped (the reason on the last line).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    skip("python3-selenium is not installed (scripts/test installs it)")

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"
WIDTHS = (400, 1280)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def make_database(source, root):
    """A copy of the sample database with pictures of every kind the gallery shows."""
    db = os.path.join(root, "db")
    shutil.copytree(os.path.join(source, "examples", "db"), db)
    fixtures = os.path.join(source, "tests", "data", "pictures")
    ssr = os.path.join(db, "images", "ssr")
    files = {
        "1234/OS-1.JPG": "large.jpg",  # a near miss of OS-1.jpg, by its extension
        "1234/old-chair.jpg": "small.jpg",  # unused
        "1234/spare.gif": "large.gif",  # unused
        "2701/FC.jpg": "large.jpg",  # in another supplier's folder
        "2701/Tall.png": "large.png",  # unused, transparent
    }
    for to, fixture in files.items():
        os.makedirs(os.path.dirname(os.path.join(ssr, to)), exist_ok=True)
        shutil.copyfile(os.path.join(fixtures, fixture), os.path.join(ssr, to))
    # Files that cannot be shown.
    open(os.path.join(ssr, "1234", "empty.jpg"), "wb").close()
    with open(os.path.join(ssr, "1234", "notes.jpg"), "wb") as f:
        f.write(b"a note, no picture")
    with open(os.path.join(fixtures, "large.jpg"), "rb") as f:
        half = f.read()
    with open(os.path.join(ssr, "1234", "cut.jpg"), "wb") as f:
        f.write(half[: len(half) // 2])
    return db


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,900"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def set_width(driver, width):
    # A phone's width as a phone has it (the page's viewport meta counts), a desktop's as a window.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 600})


def load(driver, path):
    driver.get("file://" + urllib.parse.quote(path))
    # Every thumbnail loaded at once (the pages load them lazily), then waited for.
    driver.execute_script(
        "for (const img of document.images) { img.loading = 'eager'; img.src = img.src; }")
    deadline = time.time() + 30
    while time.time() < deadline:
        if driver.execute_script("return [...document.images].every((i) => i.complete)"):
            return
        time.sleep(0.05)
    check(False, path + ": the thumbnails did not load within 30 s")


def check_page(driver, page, width):
    where = "%s at %d px" % (os.path.basename(page), width)
    # A phone widens its layout to what a page needs (and shrinks it to fit): the width asked
    # for is the screen's.
    scroll, client = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
    check(scroll <= client and scroll <= width,
          "%s: scrolls sideways (scrollWidth %d, viewport %d)" % (where, scroll, min(client, width)))
    for src, natural_width, natural_height in driver.execute_script(
            "return [...document.images].map((i) => [i.getAttribute('src'), i.naturalWidth,"
            " i.naturalHeight])"):
        check(natural_width > 0, "%s: the thumbnail %s did not decode" % (where, src))
        check(max(natural_width, natural_height) <= 320,
              "%s: the thumbnail %s is %dx%d" % (where, src, natural_width, natural_height))
    for href in driver.execute_script(
            "return [...document.querySelectorAll('a[href]')].map((a) => a.href)"):
        url = urllib.parse.urlparse(href)
        check(url.scheme == "file", "%s: a link leaves the files: %s" % (where, href))
        target = urllib.parse.unquote(url.path)
        check(os.path.exists(target), "%s: a link leads nowhere: %s" % (where, href))


def visible(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('[data-f]')].filter((e) => e.offsetParent !== null)"
        ".map((e) => e.textContent)")


def check_filter(driver, page, width, word, matches):
    """Typing `word` leaves the `matches` cards or rows that hold it, emptying the box all."""
    where = "%s at %d px" % (os.path.basename(page), width)
    box = driver.find_element(By.ID, "filter")
    check(box.is_displayed(), where + ": the filter box is not shown")
    everything = visible(driver)
    box.send_keys(word)
    narrowed = visible(driver)
    check(len(narrowed) == matches and len(narrowed) < len(everything),
          "%s: %r leaves %d of %d, not %d" % (where, word, len(narrowed), len(everything),
                                               matches))
    for text in narrowed:
        check(word.lower() in text.lower(), "%s: %r left %r" % (where, word, text))
    box.clear()
    box.send_keys(" ")  # an input event; a blank narrows nothing
    check(len(visible(driver)) == len(everything), where + ": emptying the box does not show all")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, source = sys.argv[1:]
    for path, package in ((CHROMIUM, "chromium"), (DRIVER, "chromium-driver")):
        if not os.path.exists(path):
            skip(package + " is not installed (scripts/test installs it)")
    with tempfile.TemporaryDirectory(prefix="vx-browser-") as root:
        db = make_database(source, root)
        site = os.path.join(root, "site")
        run = subprocess.run([program, "--html", site, db], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stderr)
            return 1
        pages = sorted(os.path.join(site, name) for name in os.listdir(site)
                       if name.endswith(".html"))
        check("supplier-1234.html" in map(os.path.basename, pages), "no page of folder 1234")
        driver = browser(os.path.join(root, "profile"))
        try:
            for width in WIDTHS:
                set_width(driver, width)
                for page in pages:
                    load(driver, page)
                    check_page(driver, page, width)
                load(driver, os.path.join(site, "supplier-1234.html"))
                check_filter(driver, "supplier-1234.html", width, "1203456", 1)
                check_filter(driver, "supplier-1234.html", width, "Oak", 1)
                load(driver, os.path.join(site, "index.html"))
                check_filter(driver, "index.html", width, "widget", 1)
        finally:
            driver.quit()
        print("%d pages at %s px: %s" % (len(pages), " and ".join(map(str, WIDTHS)),
                                         "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
