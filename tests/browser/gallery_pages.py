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
    holds what is typed, and shows them all again when it is emptied;
  - on the pages but the index (and on both pages of a supplier whose page goes on to a second),
    the filter shows the entries whose code, description, reference or file name holds what is
    typed, and of those only what needs work when that is chosen; the sections without one are
    hidden, the count says how many are shown, a line says when none is, and emptying it shows
    everything again;
  - read without script, no page shows a control, and every page shows every entry;
  - every link within a page leads to an element of it;
  - opening a page fetches none of the pictures themselves; a card's picture opens its view,
    which fetches it and fits it in the viewport; next and previous follow the cards in order,
    none past the ends; back (and Escape) returns to the card; the arrow keys move; a picture
    that cannot be shown opens a view of why, with a link to the file; and with the script off
    (a second browser) the views open and link all the same.

On a database of its own, its tables written by the test-data writer dbfwrite (two suppliers'
items, pictures found, missing, unused and a near miss, texts with markup characters and a byte
above 127), the pages are loaded at 1280 px, and:
  - the index's totals row counts what the CSV form lists with every picture decoded (items,
    with a picture that can be shown, cannot be shown, without, near misses), as the JSON
    summary does, and what the text and JSON forms count (unused pictures, other files,
    leftover copies);
  - the to-photograph page lists the picture that cannot be shown, with why, apart from the
    items without one;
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
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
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


def real_picture(source, db, path, fixture=None):
    """A small picture from tests/data/pictures below images/ssr ("4001/AB12.png"): a PNG for
    .png, else a JPEG, unless `fixture` names one; the name in Windows-1252 bytes, as the tables
    spell it."""
    fixture = fixture or ("small.png" if path.lower().endswith(".png") else "small.jpg")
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
    one of a stock item), one found that cannot be shown (a PNG named .jpg), an item without, an
    unused picture. Supplier 4002: a near miss, an item whose description would end a script,
    and MANY items without, past its first page."""
    db = os.path.join(root, "tables-db")
    os.makedirs(db)
    write_tables(dbfwrite, db, {
        "imerch": [
            ["1400001", "Garden Bench", "1.00", "0", "T", "", "GB-1", "4001"],
            ["1400002", ODD_DESCRIPTION, "1.00", "0", "T", "", ODD_REFERENCE, "4001"],
            ["1400003", "No picture", "1.00", "0", "T", "", "NP-1", "4001"],
            ["1400004", "Capital extension", "1.00", "0", "T", "", "CE-1", "4002"],
            ["1400005", SCRIPT_DESCRIPTION, "1.00", "0", "T", "", "SC-1", "4002"],
            ["1400006", "Plant label", "1.00", "0", "T", "", "PL-1", "4001"],
        ] + [[many_code(k), "Spare part %d" % k, "1.00", "0", "T", "", "SP-%d" % k, "4002"]
             for k in range(MANY)],
        "istock": [["AB---12", "Hex Bolt", "0.35", "0", "HB-M8", "4001"]],
    })
    for path in ("4001/GB-1.png", "4001/" + ODD_REFERENCE + ".jpg", "4001/HB-M8.jpg",
                 "4001/spare.jpg", "4002/CE-1.JPG"):
        real_picture(source, db, path)
    real_picture(source, db, "4001/PL-1.jpg", "small.png")
    return db


def report(program, *arguments):
    """What vorlix-pictures writes to standard output; a failure when it fails or complains."""
    run = subprocess.run([program, *arguments], capture_output=True)
    check(run.returncode == 0 and not run.stderr,
          "vorlix-pictures %s: exit code %d, %r" % (" ".join(arguments), run.returncode,
                                                     run.stderr))
    return run.stdout.decode("latin-1")


def expected_totals(program, db):
    """The totals the other forms give, every picture decoded: items, with a picture (one that
    can be shown), cannot be shown, without and near misses as the CSV lists them, unused
    pictures as the text counts them, other files and leftovers as the JSON does; the JSON
    summary's own counts agree with the CSV's."""
    reader = csv.DictReader(io.StringIO(report(program, "--csv", "--verify", db), newline=""))
    rows = list(reader)
    check_equal(reader.fieldnames, ["table", "record", "code", "deleted", "supplier", "reference",
                                    "picture", "status", "hint", "viewable", "viewable_why"],
                "the CSV form's header")
    found = [r for r in rows if r.get("status") == "found"]
    totals = {
        "items": len(rows),
        "with": sum(r.get("viewable") == "yes" for r in found),
        "cannot": sum(r.get("viewable") == "no" for r in found),
        "without": len(rows) - len(found),
        "near": sum(bool(r.get("hint")) for r in rows),
    }
    unused = re.search(r"(\d+) unused picture", report(program, db))
    check(unused is not None, "the text form counts no unused pictures")
    totals["unused"] = int(unused[1]) if unused else None
    summary = json.loads(report(program, "--json", "--verify", db))["summary"]
    check_equal({"items": summary["items"], "with": summary["with_picture"],
                 "cannot": summary["cannot_be_shown"], "without": summary["without_picture"],
                 "near": summary["near_misses"]},
                {k: totals[k] for k in ("items", "with", "cannot", "without", "near")},
                "the JSON form's summary against the CSV form")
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


def check_cannot_apart(driver, site):
    """The to-photograph page lists the picture that cannot be shown, with why, apart from the
    items without one."""
    load(driver, os.path.join(site, "to-photograph.html"))
    rows = driver.execute_script(
        "return [...document.querySelectorAll('section')].map((s) => [s.querySelector('h2')"
        ".textContent, [...s.querySelectorAll('[data-f]')].map((r) => [r.dataset.k,"
        " r.querySelector('.code').textContent, r.querySelector('.why').textContent])])")
    check_equal([r for r in rows if r[0].startswith("Supplier 4001 ")], [
        ["Supplier 4001 folder images\\ssr\\4001: 1 picture that cannot be shown",
         [["cannot", "1400006", "PNG content under a .jpg name"]]],
        ["Supplier 4001 folder images\\ssr\\4001: 1 item without a picture",
         [["photo", "1400003", "no file: NP-1.jpg"]]],
    ], "to-photograph.html: the sections and their rows")


def check_tables_site(driver, program, dbfwrite, source, root):
    """The gallery of the database written table by table, against the other forms' counts."""
    db = make_tables_database(dbfwrite, source, root)
    expected = expected_totals(program, db)
    check_equal((expected["with"], expected["cannot"]), (3, 1),
                "the CSV form: pictures that can be shown, and that cannot")
    site = os.path.join(root, "tables-site")
    report(program, "--html", site, db)
    # The owner reads the counts on a phone as on a desktop.
    for width in WIDTHS:
        set_width(driver, width)
        check_totals(driver, site, expected, ["supplier-4001.html", "supplier-4002.html"])
    set_width(driver, 1280)
    page = os.path.join(site, "supplier-4001.html")
    check_thumbnails_decode(driver, page, 4)  # three found, one unused; none of PL-1.jpg
    check_texts(driver, page, "ref", [ODD_REFERENCE, "NP-1"])
    check_texts(driver, page, "desc", [ODD_DESCRIPTION])
    check_cannot_apart(driver, site)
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


def check_index_without_script(driver, site):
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


def browser(profile, *more):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in (*more, "--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,900",
                     *more):
        options.add_argument(argument)
    # The requests the pages make, file:// ones among them (fetched()).
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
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


# The kinds of entry that need work: a picture that cannot be shown, a near miss, an item to
# photograph, one of a blank reference (not a picture found, not one no item uses).
NEEDS_WORK = {"cannot", "near", "photo", "blank"}
COUNT_WORDS = re.compile(r"(\d+) of (\d+) (items?|pictures?|items and pictures) shown( on this page)?")


def filter_state(driver):
    """What a page shows of its filter and entries: each entry as (kind, its words, shown), each
    section as (shown, how many of its entries are shown), whether each of the words about the
    whole page is shown, the count's and the no-match line's words (None when not shown)."""
    return driver.execute_script("""
        const shown = (e) => e.offsetParent !== null;
        const words = (id) => {
          const e = document.getElementById(id);
          return e && shown(e) ? e.textContent : null;
        };
        return {
          entries: [...document.querySelectorAll('[data-f]')].map((e) => [e.dataset.k,
            [...e.querySelectorAll('.code,.desc,.ref,.name')].map((p) => p.textContent).join(' '),
            shown(e)]),
          sections: [...document.querySelectorAll('section')].map((s) => [shown(s),
            [...s.querySelectorAll('[data-f]')].filter(shown).length]),
          notes: [...document.querySelectorAll('[data-unfiltered]')].map(shown),
          images: document.images.length,
          count: words('filter-count'),
          none: words('filter-none'),
        };""")


def set_filter(driver, word, needs_work):
    """Types `word` into the page's filter box (the box emptied first) and sets the choice of
    only what needs work, where there is one."""
    box = driver.find_element(By.ID, "filter")
    box.clear()
    box.send_keys(word or " ")  # an input event; a blank narrows nothing
    choice = driver.find_elements(By.ID, "needs-work")
    if choice and choice[0].is_selected() != needs_work:
        choice[0].click()


def check_page_filter(driver, page, width, choice, label, cases):
    """On `page`, the filter's box says `label`, its choice of what needs work is offered when
    `choice`, and for each case (word, needs work, the count's words and the no-match line's,
    None for any) the
    entries that hold the word (and need work) are shown and no other, each section only while
    it shows one, the count tells how many, and the no-match line is there when none is; the
    box emptied and the choice undone, everything is shown again."""
    where = "%s at %d px" % (os.path.basename(page), width)
    load(driver, page)
    before = filter_state(driver)
    check(all(e[2] for e in before["entries"]) and all(s[0] for s in before["sections"]),
          where + ": not everything is shown before filtering")
    check(before["count"] is None and before["none"] is None,
          where + ": a count or the no-match line before filtering")
    shown_label = driver.execute_script(
        "const l = document.querySelector('label[for=filter]'); return l && l.textContent")
    check_equal(shown_label, label, where + ": the filter box's words")
    offered = driver.find_elements(By.ID, "needs-work")
    check(bool(offered) == choice and all(c.is_displayed() for c in offered),
          "%s: the choice of what needs work %s" % (where, "is missing" if choice else
                                                    "is offered, and changes nothing"))
    for word, needs_work, count_words, none_words in cases:
        what = "%s: %r%s" % (where, word, " needing work" if needs_work else "")
        set_filter(driver, word, needs_work)
        state = filter_state(driver)
        expected = [word.lower() in text.lower() and (kind in NEEDS_WORK or not needs_work)
                    for kind, text, _ in before["entries"]]
        check_equal([e[2] for e in state["entries"]], expected, what + ": the entries shown")
        shown = sum(expected)
        count = COUNT_WORDS.fullmatch(state["count"] or "")
        check(count is not None and int(count[1]) == shown and
              int(count[2]) == len(before["entries"]),
              "%s: the count says %r, %d of %d are shown" % (what, state["count"], shown,
                                                            len(before["entries"])))
        if count_words is not None:
            check_equal(state["count"], count_words, what + ": the count's words")
        if none_words is not None:
            check_equal(state["none"], none_words, what + ": the no-match line")
        check((state["none"] is not None) == (shown == 0),
              "%s: the no-match line is %r with %d shown" % (what, state["none"], shown))
        check(all(s[0] == (s[1] > 0) for s in state["sections"]),
              "%s: sections shown without a match or hidden with one: %r" % (
                  what, state["sections"]))
        check(not any(state["notes"]), what + ": words about the whole page are shown")
        scroll = driver.execute_script("return document.documentElement.scrollWidth")
        check(scroll <= width, "%s: scrolls sideways (scrollWidth %d)" % (what, scroll))
        check(state["images"] == before["images"],
              what + ": what was typed made a picture")
    set_filter(driver, "", False)
    check_equal(filter_state(driver), before, where + ": the filter emptied")


def check_page_filters(driver, site, numbered, width):
    """The filters of the sample's pages, and of a numbered supplier page's first and last."""
    load(driver, os.path.join(site, "supplier-1234.html"))
    check_equal(filter_state(driver)["notes"], [True],
                "supplier-1234.html: the words on the unused pictures shown beside their items")
    label = "Find by code, description, supplier\u2019s reference or file name"
    check_page_filter(driver, os.path.join(site, "supplier-1234.html"), width, True, label, [
        ("zq-nothing", False, "0 of 7 items and pictures shown",
         "Nothing here holds \u201czq-nothing\u201d."),
        ("", True, "1 of 7 items and pictures shown", None),
        ("jpg", False, None, None),
        ("jpg", True, None, None),
        ("TEAK", False, None, None),
        ("teak", True, None, "Nothing here that needs work holds \u201cteak\u201d."),
        ("</b>", False, None, "Nothing here holds \u201c</b>\u201d."),
        ("<img src=x onerror=this.id=1>", False, None,
         "Nothing here holds \u201c<img src=x onerror=this.id=1>\u201d."),
        ("a-long-word-of-a-reference-with-no-place-to-break-it-at-all", False, None, None),
    ])
    check_page_filter(driver, os.path.join(site, "supplier-2701.html"), width, False, label, [
        ("tall", False, "1 of 1 picture shown", None),
        ("zq-nothing", False, None, None),
    ])
    check_page_filter(driver, os.path.join(site, "supplier-2710.html"), width, False, label, [
        ("bolt", False, "1 of 2 items shown", None),
    ])
    check_page_filter(driver, os.path.join(site, "to-photograph.html"), width, False, label, [
        ("zq-nothing", False, "0 of 1 item shown", None),
    ])
    label = "Find on this page by code, description, supplier\u2019s reference or file name"
    check_page_filter(driver, os.path.join(numbered, "supplier-4003.html"), width, True, label, [
        ("", True, "249 of 250 items shown on this page", None),
        ("P-10", False, None, None),
        ("spare", False, None, "Nothing on this page holds \u201cspare\u201d."),
    ])
    check_page_filter(driver, os.path.join(numbered, "supplier-4003.p2.html"), width, True,
                      label, [
        ("", True, "1 of 2 items and pictures shown on this page", None),
        ("P-0", False, "0 of 2 items and pictures shown on this page", None),
    ])


def check_without_script(root, pages):
    """Read without script, at both widths, every page shows every entry and no control."""
    driver = browser(os.path.join(root, "profile-without-script"),
                     "--blink-settings=scriptEnabled=false")
    try:
        for width in WIDTHS:
            set_width(driver, width)
            for page in pages:
                where = "%s at %d px without script" % (os.path.basename(page), width)
                driver.get("file://" + urllib.parse.quote(page))
                controls = [e.get_attribute("outerHTML") for e in driver.find_elements(
                    By.CSS_SELECTOR, "input, select, button, textarea") if e.is_displayed()]
                check(not controls, "%s: controls shown: %r" % (where, controls))
                entries = driver.find_elements(By.CSS_SELECTOR, "[data-f]")
                check(all(e.is_displayed() for e in entries), where + ": an entry is hidden")
    finally:
        driver.quit()


def make_numbered_site(program, dbfwrite, source, root):
    """A supplier of a picture found, one found that cannot be shown, 249 items to photograph
    and a picture no item uses: its page, of 252 entries, goes on to a second. The site's
    folder."""
    db = os.path.join(root, "numbered-db")
    os.makedirs(db)
    write_tables(dbfwrite, db, {"imerch": [
        ["%07d" % (1500000 + k), "Stool %d" % k, "1.00", "0", "T", "", "P-%d" % k, "4003"]
        for k in range(251)]})
    for path in ("4003/P-0.jpg", "4003/spare.jpg"):
        real_picture(source, db, path)
    with open(os.path.join(db, "images", "ssr", "4003", "P-1.jpg"), "wb") as f:
        f.write(b"a note, no picture")
    site = os.path.join(root, "numbered-site")
    report(program, "--html", site, db)
    return site


def fetched(driver):
    """The URLs the browser asked for since the last call, those of file:// included."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(urllib.parse.unquote(message["params"]["request"]["url"]))
    return urls


def shown_views(driver):
    """The ids of the pictures' views that are shown."""
    return driver.execute_script(
        "return [...document.querySelectorAll('.view')]"
        ".filter((v) => getComputedStyle(v).display !== 'none').map((v) => v.id)")


def originals(driver):
    """The pictures themselves that the page's views show, as absolute URLs."""
    return [urllib.parse.unquote(u) for u in driver.execute_script(
        "return [...document.querySelectorAll('.view .full')].map((e) => new URL("
        "e.style.getPropertyValue('--picture').trim().replace(/^url\\('(.*)'\\)$/, '$1'),"
        " document.baseURI).href)")]


def check_anchors(driver, page, width):
    """Every link within the page leads to an element of it."""
    missing = driver.execute_script(
        "return [...document.querySelectorAll('a[href^=\"#\"]')]"
        ".map((a) => a.getAttribute('href').slice(1)).filter((id) => !document.getElementById(id))")
    check(not missing, "%s at %d px: links to no element of the page: %s" %
          (os.path.basename(page), width, missing))


def click(driver, selector):
    driver.find_element(By.CSS_SELECTOR, selector).click()


def check_open_view(driver, where, view):
    """`view` alone is shown, its picture (if it has one) asked for and within the viewport, and
    nothing is wider than the screen."""
    check_equal(shown_views(driver), [view], where + ": the views shown")
    box = driver.execute_script(
        "const f = document.querySelector('.view:target .full'); if (!f) return null;"
        "const r = f.getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight]")
    if box is not None:
        left, top, right, bottom, width, height = box
        check(0 <= left < right <= width and 0 <= top < bottom <= height,
              "%s: the picture (%d,%d)-(%d,%d) does not fit the viewport %dx%d" %
              (where, left, top, right, bottom, width, height))
    scroll, client = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
    check(scroll <= client, "%s: scrolls sideways with the view open" % where)


def check_back(driver, where, view):
    """The view's way back led to its card, shown in the viewport, no view open."""
    card = driver.execute_script(
        "return document.querySelector('a.pic[href=\"#' + arguments[0] + '\"]')"
        ".closest('[id]').id", view)
    check_equal(driver.execute_script("return location.hash"), "#" + card, where + ": back")
    check_equal(shown_views(driver), [], where + ": the views shown after back")
    top, bottom, height = driver.execute_script(
        "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
        "return [r.top, r.bottom, innerHeight]", card)
    check(bottom > 0 and top < height, "%s: back to %s, which is not in view" % (where, card))


def check_views(driver, page, width, keys=True):
    """Opening the page fetches none of the pictures themselves; a card's picture opens its view,
    which fetches it; next and previous follow the cards; back returns to the card; with `keys`
    (the script on) the arrow keys and Escape do as much. A picture that cannot be shown opens a
    view of its card's words, not the file."""
    where = "%s at %d px%s" % (os.path.basename(page), width, "" if keys else " without script")
    fetched(driver)
    load(driver, page)
    time.sleep(0.3)
    asked = fetched(driver)
    shown = originals(driver)
    check(len(shown) >= 3, "%s: %d pictures in views" % (where, len(shown)))
    check(not set(shown) & set(asked),
          "%s: opening the page fetched %s" % (where, sorted(set(shown) & set(asked))))
    check(any(b.is_displayed() for b in driver.find_elements(By.ID, "filter")) == keys,
          where + ": the script is " + ("off" if keys else "on"))
    cards = [h[1:] for h in driver.execute_script(
        "return [...document.querySelectorAll('a.pic')].map((a) => a.getAttribute('href'))")]
    check(len(cards) >= 3 and all(c.startswith("v-") for c in cards),
          "%s: the cards do not open views: %s" % (where, cards))
    if len(cards) < 3:
        return
    # The views' chain, by their links, is the cards' order: each next's previous is back where
    # it came from, none before the first or past the last.
    chain = driver.execute_script(
        "const ids = []; let v = document.getElementById(arguments[0]);"
        "if (v && v.querySelector('a.prev')) ids.push('before the first');"
        "while (v && ids.length < 1000) { ids.push(v.id); const n = v.querySelector('a.next');"
        "  if (!n) break; const w = document.getElementById(n.getAttribute('href').slice(1));"
        "  const p = w && w.querySelector('a.prev');"
        "  if (!p || p.getAttribute('href') !== '#' + v.id) ids.push('not back to ' + v.id);"
        "  v = w; }"
        "return ids", cards[0])
    check_equal(chain, cards, where + ": the views' chain")

    first = driver.execute_script(
        "return document.querySelector('a.pic:not(.bad)').getAttribute('href').slice(1)")
    at = cards.index(first)
    click(driver, "a.pic[href='#%s']" % first)
    check_open_view(driver, where + ", " + first, first)
    wanted = driver.execute_script(
        "return getComputedStyle(document.querySelector('.view:target .full')).backgroundImage")
    time.sleep(0.3)
    check(shown[at] in fetched(driver),
          "%s: opening %s did not fetch %s (%s)" % (where, first, shown[at], wanted))
    click(driver, ".view:target a.next")
    check_open_view(driver, where + ", next of " + first, cards[at + 1])
    click(driver, ".view:target a.prev")
    check_open_view(driver, where + ", previous of " + cards[at + 1], first)
    click(driver, ".view:target a.back")
    check_back(driver, where + ", back from " + first, first)
    if keys:
        click(driver, "a.pic[href='#%s']" % cards[0])
        for key, view in ((Keys.ARROW_RIGHT, cards[1]), (Keys.ARROW_RIGHT, cards[2]),
                          (Keys.ARROW_LEFT, cards[1]), (Keys.ARROW_LEFT, cards[0]),
                          (Keys.ARROW_LEFT, cards[0])):
            ActionChains(driver).send_keys(key).perform()
            check_equal(shown_views(driver), [view], where + ": the view after a key")
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        check_back(driver, where + ", Escape from " + cards[0], cards[0])
        click(driver, "a.pic[href='#%s']" % cards[-1])
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        check_equal(shown_views(driver), [cards[-1]], where + ": right from the last view")
        click(driver, ".view:target a.back")

    # A picture that cannot be shown: its card's words, no picture, a link to the file.
    bad, why = driver.execute_script(
        "const a = document.querySelector('a.pic.bad');"
        "return [a.getAttribute('href').slice(1), a.querySelector('.why').textContent]")
    fetched(driver)
    click(driver, "a.pic[href='#%s']" % bad)
    check_open_view(driver, where + ", " + bad, bad)
    words, pictures, files = driver.execute_script(
        "const v = document.querySelector('.view:target');"
        "return [v.innerText, v.querySelectorAll('img, .full').length, "
        "[...v.querySelectorAll('a.file')].map((a) => a.href)]")
    check("cannot be shown" in words and why in words,
          "%s: the view of %s does not say why (%s): %r" % (where, bad, why, words))
    check(pictures == 0 and len(files) == 1,
          "%s: the view of %s has %d pictures and %d links to its file" %
          (where, bad, pictures, len(files)))
    time.sleep(0.2)
    check(not set(files) & set(fetched(driver)), "%s: %s fetched its file" % (where, bad))
    click(driver, ".view:target a.back")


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
        numbered = make_numbered_site(program, dbfwrite, source, root)
        driver = browser(os.path.join(root, "profile"))
        try:
            for width in WIDTHS:
                set_width(driver, width)
                for page in pages:
                    load(driver, page)
                    check_page(driver, page, width)
                    check_anchors(driver, page, width)
                load(driver, os.path.join(site, "supplier-1234.html"))
                check_filter(driver, "supplier-1234.html", width, "1203456", 1)
                check_filter(driver, "supplier-1234.html", width, "Oak", 1)
                load(driver, os.path.join(site, "index.html"))
                check_filter(driver, "index.html", width, "widget", 1)
                check_page_filters(driver, site, numbered, width)
                check_views(driver, os.path.join(site, "supplier-1234.html"), width)
            set_width(driver, 1280)  # the tables' gallery, as a desktop shows it
            tables_site = check_tables_site(driver, program, dbfwrite, source, root)
            for width in WIDTHS:
                set_width(driver, width)
                check_search(driver, tables_site, width)
            check_index_without_script(driver, tables_site)
            # The views are links and CSS: they work with the pages' script off, a fresh browser's
            # (nothing in its cache).
            driver.quit()
            driver = browser(os.path.join(root, "profile-no-script"),
                             "--blink-settings=scriptEnabled=false")
            for width in WIDTHS:
                set_width(driver, width)
                check_views(driver, os.path.join(site, "supplier-1234.html"), width, keys=False)
        finally:
            driver.quit()
        check_without_script(root, pages + [os.path.join(numbered, name) for name in (
            "supplier-4003.html", "supplier-4003.p2.html")])
        print("%d pages at %s px, and the tables' gallery: %s" % (
            len(pages), " and ".join(map(str, WIDTHS)), "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
