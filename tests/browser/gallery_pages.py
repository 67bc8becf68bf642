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

On a database of its own, its tables written by the test-data writer dbfwrite (two suppliers'
items, pictures found, missing, unused and a near miss, texts with markup characters and a byte
above 127), the pages are loaded at 1280 px, and:
  - the index's totals row counts what the CSV form lists (items, found, without, near misses)
    and what the text and JSON forms count (unused pictures, other files, leftover copies);
  - the supplier rows add up to the totals and link to the supplier pages in order;
  - a supplier page shows a thumbnail for each picture found or unused, and each decodes;
  - the references and descriptions read from the table are shown as the characters they are in
    its code page (Windows-1252), markup characters as text;
  - at both widths, the index's search of the catalogue finds an item by its code on a later page
    of a supplier that is not the first, and its hit leads to the item's row, scrolled into view;
    it finds items by description and by file name, stops at a screenful with more to show, says
    when nothing matches, and reads each part of its data once, only when a search needs it.

Usage: gallery_pages.py VORLIX-PICTURES SOURCE-DIR [DBFWRITE]
DBFWRITE: the built dbfwrite; without it, the one on PATH.
Exit code 0: passed, 1: failed, 77: skipped (the reason on the last line).
"""
import csv
import io
import json
import os
import re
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


def check_equal(actual, expected, what):
    if isinstance(actual, dict) and isinstance(expected, dict):
        # Counts by what they count: only those that differ, by name.
        check(actual == expected, "%s: %s" % (what, "; ".join(
            "%s expected %r, got %r" % (k, expected.get(k), actual.get(k))
            for k in sorted(expected.keys() | actual.keys()) if expected.get(k) != actual.get(k))))
    else:
        check(actual == expected, "%s: expected %r, got %r" % (what, expected, actual))


# Texts as the tables hold them, in Windows-1252: markup characters, and 0xE9, an e acute.
ODD_REFERENCE = "Q\"<1\u00e9"
ODD_DESCRIPTION = "Bolts & <b>Nuts</b> \u00e9"

# The tables as the business database keeps them: name, index, key field, fields.
TABLES = {
    "supplrs": ("supnum", "SUPNUM", ["SUPNUM C 4", "LAST_NAME C 30", "ADDRESS C 30",
                                     "SUBURB C 20", "CITY C 20", "CODE C 8"]),
    "customer": ("cusnum", "CUSNUM", ["CUSNUM C 5", "LAST_NAME C 30", "ADDRESS C 30",
                                      "SUBURB C 20", "CITY C 20", "CODE C 8"]),
    "imerch": ("imercode", "CODE", ["CODE C 7", "DESC C 25", "PRICE N 12 2", "DOLL_PRICE N 12 2",
                                    "IN_STOCK L 1", "DATE_SOLD D 8", "SUPSTKREF C 20",
                                    "SUPPLR N 5"]),
    "iraw": ("irawcode", "CODE", ["CODE C 5", "DESC C 25", "PRICE_UNIT N 10 2",
                                  "DOLL_PRICE N 10 2", "UNIT_DEF C 10"]),
    "istock": ("istkcode", "CODE", ["CODE C 7", "DESC C 25", "PRICE N 12 2", "DOLL_PRICE N 12 2",
                                    "SUPSTKREF C 20", "SUPPLR N 5"]),
    "ilookup": ("ilookup", "PROD_CODE", ["PROD_CODE C 10", "CODE C 10"]),
}


def dbf_value(text):
    """A value as dbfwrite's description spells it: its Windows-1252 bytes, those above 127 as
    \\xHH."""
    spelled = ""
    for byte in text.encode("cp1252"):
        if byte > 127:
            spelled += "\\x%02X" % byte
        else:
            spelled += {"|": "\\|", "\\": "\\\\"}.get(chr(byte), chr(byte))
    return spelled


def write_tables(dbfwrite, db, records):
    """Every table of TABLES into db, with the records given by table name, the others empty."""
    lines = []
    for name, (index, key, fields) in TABLES.items():
        lines += ["table " + name] + ["field " + f for f in fields] + ["index %s %s" % (index, key)]
        lines += ["record " + "|".join(map(dbf_value, r)) for r in records.get(name, [])]
    run = subprocess.run([dbfwrite, "-", db], input="\n".join(lines) + "\n",
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit("dbfwrite failed: " + run.stderr)


def real_picture(source, db, path):
    """A small picture from tests/data/pictures below images/ssr ("4001/AB12.png"): a PNG for
    .png, else a JPEG; the name in Windows-1252 bytes, as the tables spell it."""
    fixture = "small.png" if path.lower().endswith(".png") else "small.jpg"
    to = os.path.join(db.encode(), b"images", b"ssr", path.encode("cp1252"))
    os.makedirs(os.path.dirname(to), exist_ok=True)
    shutil.copyfile(os.path.join(source, "tests", "data", "pictures", fixture), to)


# Supplier 4002's items without a picture: enough for numbered pages of its own, and for the
# search's data to come in more than one part.
MANY = 2000
SCRIPT_DESCRIPTION = "</script><i>Odd</i>"


def many_code(k):
    return "15%05d" % k


def make_tables_database(dbfwrite, source, root):
    """Supplier 4001: three pictures found (a PNG and two JPEGs, one named by the odd reference,
    one of a stock item), an item without, an unused picture. Supplier 4002: a near miss, an item
    whose description would end a script, and MANY items without, past its first page."""
    db = os.path.join(root, "tables-db")
    os.makedirs(db)
    write_tables(dbfwrite, db, {
        "imerch": [
            ["1400001", "Garden Bench", "1.00", "0", "T", "", "GB-1", "4001"],
            ["1400002", ODD_DESCRIPTION, "1.00", "0", "T", "", ODD_REFERENCE, "4001"],
            ["1400003", "No picture", "1.00", "0", "T", "", "NP-1", "4001"],
            ["1400004", "Capital extension", "1.00", "0", "T", "", "CE-1", "4002"],
            ["1400005", SCRIPT_DESCRIPTION, "1.00", "0", "T", "", "SC-1", "4002"],
        ] + [[many_code(k), "Spare part %d" % k, "1.00", "0", "T", "", "SP-%d" % k, "4002"]
             for k in range(MANY)],
        "istock": [["AB---12", "Hex Bolt", "0.35", "0", "HB-M8", "4001"]],
    })
    for path in ("4001/GB-1.png", "4001/" + ODD_REFERENCE + ".jpg", "4001/HB-M8.jpg",
                 "4001/spare.jpg", "4002/CE-1.JPG"):
        real_picture(source, db, path)
    return db


def report(program, *arguments):
    """What vorlix-pictures writes to standard output; a failure when it fails or complains."""
    run = subprocess.run([program, *arguments], capture_output=True)
    check(run.returncode == 0 and not run.stderr,
          "vorlix-pictures %s: exit code %d, %r" % (" ".join(arguments), run.returncode,
                                                     run.stderr))
    return run.stdout.decode("latin-1")


def expected_totals(program, db):
    """The totals the other forms give: items, found, without and near misses as the CSV lists
    them, unused pictures as the text counts them, other files and leftovers as the JSON does."""
    reader = csv.DictReader(io.StringIO(report(program, "--csv", db), newline=""))
    rows = list(reader)
    check_equal(reader.fieldnames, ["table", "record", "code", "deleted", "supplier", "reference",
                                    "picture", "status", "hint"], "the CSV form's header")
    totals = {
        "items": len(rows),
        "found": sum(r.get("status") == "found" for r in rows),
        "without": sum(r.get("status") != "found" for r in rows),
        "near": sum(bool(r.get("hint")) for r in rows),
    }
    unused = re.search(r"(\d+) unused picture", report(program, db))
    check(unused is not None, "the text form counts no unused pictures")
    totals["unused"] = int(unused[1]) if unused else None
    summary = json.loads(report(program, "--json", db))["summary"]
    totals["other"] = summary["other_files"]
    totals["leftovers"] = summary["leftovers"]
    return totals


def counts_of(driver, row):
    """The count cells of the row element given, by what each counts."""
    return driver.execute_script(
        "return Object.fromEntries([...arguments[0].querySelectorAll('[data-count]')]"
        ".map((td) => [td.dataset.count, Number(td.textContent)]))", row)


def check_totals(driver, site, expected, pages):
    """The index's totals row says `expected`; the supplier rows, linking to `pages` in order, add
    up to it."""
    load(driver, os.path.join(site, "index.html"))
    check_equal(counts_of(driver, driver.find_element(By.ID, "all")), expected,
                "index.html: the totals row")
    summed = {}
    linked = []
    for row in driver.find_elements(By.CSS_SELECTOR, "tr[data-f]"):
        links = row.find_elements(By.CSS_SELECTOR, "th > a.code")
        if not links:
            continue  # the blank references' row is not a supplier's
        linked.append(links[0].get_dom_attribute("href"))
        for what, n in counts_of(driver, row).items():
            summed[what] = summed.get(what, 0) + n
    check_equal(linked, pages, "index.html: the supplier pages linked")
    check_equal(summed, expected, "index.html: the supplier rows added up")


def check_thumbnails_decode(driver, page, count):
    """`page` shows `count` thumbnails, every one decoded."""
    load(driver, page)
    widths = driver.execute_script(
        "return [...document.images].map((i) => [i.getAttribute('src'), i.naturalWidth])")
    check_equal(len(widths), count, os.path.basename(page) + ": the thumbnails")
    for src, width in widths:
        check(width > 0, "%s: the thumbnail %s did not decode" % (os.path.basename(page), src))


def check_texts(driver, page, kind, texts):
    """Among the `kind` elements of the loaded `page` (ref, desc), one reads each of `texts`,
    code point by code point (shown as ASCII escapes, so that U+00E9 is told from its UTF-8
    bytes)."""
    shown = driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)",
        "." + kind)
    for text in texts:
        check(text in shown, "%s: no .%s reads %s; they read %s" %
              (os.path.basename(page), kind, ascii(text), ", ".join(map(ascii, shown))))


def check_tables_site(driver, program, dbfwrite, source, root):
    """The gallery of the database written table by table, against the other forms' counts."""
    db = make_tables_database(dbfwrite, source, root)
    expected = expected_totals(program, db)
    check_equal(expected["found"], 3, "the CSV form: pictures found")
    site = os.path.join(root, "tables-site")
    report(program, "--html", site, db)
    check_totals(driver, site, expected, ["supplier-4001.html", "supplier-4002.html"])
    page = os.path.join(site, "supplier-4001.html")
    check_thumbnails_decode(driver, page, 4)  # three found, one unused
    check_texts(driver, page, "ref", [ODD_REFERENCE, "NP-1"])
    check_texts(driver, page, "desc", [ODD_DESCRIPTION])
    return site


def search_for(driver, words):
    """Types `words` in the index's box, emptied first; once the search has stopped, its hits
    and what it says."""
    box = driver.find_element(By.ID, "filter")
    driver.execute_script(
        "arguments[0].value = ''; arguments[0].dispatchEvent(new Event('input'))", box)
    box.send_keys(words)
    return search_result(driver)


def search_result(driver):
    deadline = time.time() + 20
    said = ""
    while time.time() < deadline:
        said = driver.execute_script(
            "const f = document.getElementById('found'); return f ? f.textContent : ''")
        if said and "still searching" not in said:
            break
        time.sleep(0.05)
    hits = driver.execute_script(
        "return [...document.querySelectorAll('#hits li')].map((li) => Object.fromEntries("
        "[['href', li.querySelector('a').getAttribute('href')], ['text', li.textContent]].concat("
        "[...li.children].map((e) => [e.className, e.textContent]))))")
    return said, hits


def watch_scripts(driver):
    """From now on, every script the loaded page adds is noted, in order, by its src as written."""
    driver.execute_script(
        "window.addedScripts = []; new MutationObserver((changes) => { for (const c of changes)"
        " for (const n of c.addedNodes) if (n.tagName === 'SCRIPT')"
        " addedScripts.push(n.getAttribute('src')); })"
        ".observe(document, {childList: true, subtree: true})")


def scripts_added(driver):
    return driver.execute_script("return window.addedScripts")


def check_without_script(driver, site):
    """With script off, the index says the search needs it in place of the box, and its supplier
    rows are links still."""
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        driver.get("file://" + urllib.parse.quote(os.path.join(site, "index.html")))
        check(not driver.find_element(By.ID, "filter").is_displayed(),
              "index.html without script: the search box is shown")
        words = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "p.muted")
                 if e.is_displayed()]
        check(any("needs script" in w for w in words),
              "index.html without script: it does not say the search needs script: %r" % words)
        check_equal([a.get_dom_attribute("href")
                     for a in driver.find_elements(By.CSS_SELECTOR, "tr[data-f] a.code")],
                    ["supplier-4001.html", "supplier-4002.html"],
                    "index.html without script: the suppliers linked")
    finally:
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})


def check_search(driver, site, width):
    """The index's search of the whole catalogue, on the tables' gallery."""
    where = "index.html at %d px: the search" % width
    index = os.path.join(site, "index.html")
    load(driver, index)
    box = driver.find_element(By.ID, "filter")
    check(box.is_displayed(), where + ": the box is not shown")
    check("file name" in (box.get_dom_attribute("placeholder") or ""),
          where + ": the box does not say what it matches")
    check_equal(driver.execute_script("return document.querySelectorAll('script[src]').length"),
                0, where + ": scripts on the page before a search")
    parts = ["search/%d.js" % n for n in range(1, int(box.get_dom_attribute("data-parts")) + 1)]
    check(len(parts) >= 2, where + ": its data in %d parts, not more than one" % len(parts))
    watch_scripts(driver)

    # The last of supplier 4002's many items is on its second page.
    code = many_code(MANY - 1)
    said, hits = search_for(driver, code)
    check_equal([h.get("code") for h in hits], [code], where + " by code " + code)
    check_equal(said, "1 item found.", where + " by code: what it says")
    check_equal(scripts_added(driver), parts, where + ": the scripts added, by code")
    if hits:
        hit = hits[0]
        later = re.fullmatch(r"supplier-4002\.p(\d+)\.html#i-imerch-\d+", hit["href"])
        check(later is not None and int(later[1]) >= 2,
              where + ": the hit leads to " + hit["href"])
        check_equal([hit.get("desc"), hit.get("ref"), hit.get("sup")],
                    ["Spare part %d" % (MANY - 1), "SP-%d" % (MANY - 1), "supplier 4002"],
                    where + ": the hit's words")
        check_page(driver, index, width)  # the hit's link among the others, nothing too wide
        driver.find_element(By.CSS_SELECTOR, "#hits a").click()
        anchor = hit["href"].split("#", 1)[1]
        deadline = time.time() + 10
        while time.time() < deadline and not driver.current_url.endswith("#" + anchor):
            time.sleep(0.05)
        check(driver.current_url.endswith("/" + hit["href"]),
              where + ": the hit led to " + driver.current_url)
        shown = driver.execute_script(
            "const e = document.getElementById(arguments[0]); if (!e) return null;"
            "const r = e.getBoundingClientRect();"
            "return [e.querySelector('.code').textContent, r.top >= 0 && r.top < innerHeight]",
            anchor)
        check_equal(shown, [code, True], where + ": the item's row, in view, on the page led to")
        load(driver, index)
        watch_scripts(driver)

    # Every spare part's description holds "spare part": a screenful from the first part alone,
    # then more on asking.
    said, hits = search_for(driver, "SPARE part")
    check_equal((said, len(hits)), ("50 items found; there may be more.", 50),
                where + ": a screenful")
    check_equal(scripts_added(driver), parts[:1], where + ": the scripts added for a screenful")
    driver.find_element(By.CSS_SELECTOR, "#search button").click()
    said, hits = search_result(driver)
    check_equal((said, len(hits)), ("100 items found; there may be more.", 100),
                where + ": a screenful more")

    said, hits = search_for(driver, "<b>nuts")
    check_equal([h.get("desc") for h in hits], [ODD_DESCRIPTION], where + " by description")
    said, hits = search_for(driver, "</script>")
    check_equal([h.get("desc") for h in hits], [SCRIPT_DESCRIPTION],
                where + " for the end of a script")
    said, hits = search_for(driver, "hb-m8.JPG")
    check_equal([(h.get("code"), h.get("name")) for h in hits], [("AB---12", "HB-M8.jpg")],
                where + " by file name")
    check(all(h["href"] == "supplier-4001.html#i-istock-1" for h in hits),
          where + ": the stock item's hit leads to %r" % [h["href"] for h in hits])

    said, hits = search_for(driver, "no such thing")
    check_equal((said, hits), ("No matches in the catalogue.", []), where + " for nothing")
    # However many searches, each part is read once.
    check_equal(scripts_added(driver), parts, where + ": the scripts added")
    # Emptied, the box shows no search.
    driver.execute_script(
        "arguments[0].value = ''; arguments[0].dispatchEvent(new Event('input'))",
        driver.find_element(By.ID, "filter"))
    check(not driver.find_element(By.ID, "search").is_displayed(),
          where + ": still shown when the box is emptied")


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
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    program, source = sys.argv[1:3]
    for path, package in ((CHROMIUM, "chromium"), (DRIVER, "chromium-driver")):
        if not os.path.exists(path):
            skip(package + " is not installed (scripts/test installs it)")
    dbfwrite = sys.argv[3] if len(sys.argv) == 4 else shutil.which("dbfwrite")
    if not dbfwrite:
        sys.exit("no dbfwrite named and none on PATH")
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
            set_width(driver, 1280)  # the tables' gallery, as a desktop shows it
            tables_site = check_tables_site(driver, program, dbfwrite, source, root)
            for width in WIDTHS:
                set_width(driver, width)
                check_search(driver, tables_site, width)
            check_without_script(driver, tables_site)
        finally:
            driver.quit()
        print("%d pages at %s px, and the tables' gallery: %s" % (
            len(pages), " and ".join(map(str, WIDTHS)), "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
