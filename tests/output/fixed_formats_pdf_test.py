#!/usr/bin/python3
"""The three fixed-format reports on the sample data, printed to PDF by the
probe as the command line runs them and read back with poppler's tools:
every group's header lines and totals against what dbfread reads from the
same tables, the pages and the paper.

    fixed_formats_pdf_test.py --probe PATH --samples DIR
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

import dbfread

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
    return condition


def run_probe(probe, argument, pdf, scratch):
    env = dict(os.environ, TMPDIR=scratch, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([probe, "--pdf", pdf, argument], env=env, capture_output=True, text=True,
                            timeout=600)
    found = re.search(r"REPORT pages=(\d+) orientation=(\w+)", result.stderr)
    if result.returncode != 0 or not found:
        sys.exit("probe failed on %s:\n%s" % (argument, result.stderr))
    return int(found.group(1)), found.group(2)


def pdf_paper(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts \(A4\)", info)
    landscape = bool(size) and float(size.group(1)) > float(size.group(2))
    return pages, bool(size), landscape


def pdf_pages(pdf):
    """The lines of every page; ligatures (the "ff" of "Offer") read as their letters."""
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
    return [unicodedata.normalize("NFKC", page).splitlines() for page in text.split("\f")]


def records(path):
    return [{k.lower(): (v.rstrip() if isinstance(v, str) else v) for k, v in r.items()}
            for r in dbfread.DBF(path, char_decode_errors="strict")]


def number(text):
    return float(text.replace(",", ""))


def close(a, b):
    return abs(a - b) < 0.005


def in_order(line, parts):
    """Whether the texts stand in the line one after the other. A column shows
    the words of its text that fit its width, the first one at least."""
    at = 0
    for part in parts:
        words = part.split()
        shown = next((" ".join(words[:n]) for n in range(len(words), 0, -1)
                      if line.find(" ".join(words[:n]), at) >= 0), None) if words else ""
        if shown is None:
            return False
        at = line.find(shown, at) + len(shown)
    return True


# ---- formats 1 and 3 ----------------------------------------------------------------------

PAGE_HEAD = re.compile(r"^\s*(Kelvora|Page\s+\d|Markets:|BRAND\s|Date\s+Ad\.)")
TOTALS = re.compile(r"Total Spots\s*:?\s+(\d+)\s+Total USD\s*:?\s+(\S+)\s+Total Space Units\s*:?\s+(\S+)")


def advertising_groups(rows, keys):
    groups = {}
    for r in rows:
        key = tuple(r[k] for k in keys)
        g = groups.setdefault(key, [0, 0.0, 0.0])
        g[0] += 1
        g[1] += r["amt_usd"] or 0
        g[2] += r["space"] or 0
    return [(key, groups[key]) for key in sorted(groups)]


def printed_advertising_groups(pages):
    """(media, manufacturer, third header line, totals) of every group, in print order."""
    groups, current, want_third = [], None, False
    for page in pages:
        for line in page:
            if not line.strip() or PAGE_HEAD.match(line):
                continue
            media = re.match(r"^Media\s+(.*\S)", line)
            maker = re.match(r"^Manufacture\s+(.*\S)", line)
            totals = TOTALS.search(line)
            if media:
                current = {"media": media.group(1), "maker": None, "third": None}
            elif maker and current:
                current["maker"] = maker.group(1)
                want_third = True
            elif want_third and current:
                current["third"] = line
                want_third = False
            elif totals and current:
                current["totals"] = (int(totals.group(1)), number(totals.group(2)), number(totals.group(3)))
                groups.append(current)
                current = None
    return groups


def check_advertising(name, pages, rows, keys, third):
    expected = advertising_groups(rows, keys)
    printed = printed_advertising_groups(pages)
    check(len(printed) == len(expected), "%s: %d groups printed, %d expected" % (name, len(printed), len(expected)))
    for (key, (count, usd, space)), got in zip(expected, printed):
        values = dict(zip(keys, key))
        where = "%s group %s" % (name, " / ".join(key))
        check(got["media"] == values["medianame"], "%s: media %r" % (where, got["media"]))
        check(got["maker"] == values["manufact"], "%s: manufacturer %r" % (where, got["maker"]))
        check(got["third"] is not None and in_order(got["third"], [values[k] for k in third]),
              "%s: header line %r" % (where, got["third"]))
        spots, printed_usd, printed_space = got["totals"]
        check(spots == count, "%s: Total Spots %d, expected %d" % (where, spots, count))
        check(close(printed_usd, usd), "%s: Total USD %s, expected %.2f" % (where, printed_usd, usd))
        check(close(printed_space, space), "%s: Total Space Units %s, expected %.2f" % (where, printed_space, space))


# ---- the programme log --------------------------------------------------------------------

DETAIL_TEXTS = ["product", "brand", "addesc", "timebrk", "adtp", "lang"]
FOOTER = re.compile(r"(Stationwise|Programwise)\s+Breaks\s*:?\s+(\d+)\s+Total\s*:?(.*)$")
REPORT_TOTAL = re.compile(r"Total Breaks\s*:?\s+(\d+)(.*)$")


def programme_header(r):
    return "%s - %s [ %s - %s ] %s" % (r["prog_name"], r["typology"], r["timestart"], r["timeend"], r["time_durn"])


def counted(r):
    """A record counts when its detail fields are not all blank or zero."""
    return any(r[k] for k in DETAIL_TEXTS) or bool(r["reel_durn"]) or bool(r["pricedoll"])


def programme_log_events(rows):
    """The programme headers and the footers (kind, count, duration, price) in print order."""
    rows = sorted(rows, key=lambda r: (r["date"], r["media_name"], r["timest"], r["prog_name"], r["timebrk"]))
    headers, footers, stations = [], [], []
    totals = {"S": [0, 0, 0.0], "P": [0, 0, 0.0]}
    everything = [0, 0, 0.0]

    def close_level(kind):
        count, reel, price = totals[kind]
        if count > 0:
            footers.append((kind, count, reel, price))
        totals[kind] = [0, 0, 0.0]

    previous = None
    for r in rows:
        station = (r["date"], r["media_name"])
        programme = station + (r["prog_name"],)
        if previous is not None and programme != previous[1]:
            close_level("P")
        if previous is not None and station != previous[0]:
            close_level("S")
        if previous is None or station != previous[0]:
            stations.append((r["date"].strftime("%d/%m/%Y"), r["media_name"]))
        if previous is None or programme != previous[1]:
            headers.append(programme_header(r))
        for t in (totals["S"], totals["P"], everything):
            t[0] += counted(r)
            t[1] += r["reel_durn"] or 0
            t[2] += r["pricedoll"] or 0
        previous = (station, programme)
    close_level("P")
    close_level("S")
    return headers, footers, stations, tuple(everything)


def sums(rest):
    """The duration and price after "Total :"; a zero price prints blank."""
    values = [number(v) for v in rest.split()]
    return values[0], values[1] if len(values) > 1 else 0.0


def check_programme_log(pages, rows):
    headers, footers, stations, everything = programme_log_events(rows)
    lines = [line for page in pages for line in page]
    # The page header's "." spacer line, 50 twips high, reads as part of the line below it.
    header = re.compile(r"^[\s.]*(\S.* - .* \[ \d\d:\d\d:\d\d - \d\d:\d\d:\d\d \] \d\d:\d\d:\d\d)\s*$")
    printed_headers = [m.group(1) for m in map(header.match, lines) if m]
    check(printed_headers == headers, "programme log: %d programme headers printed, %d expected; first difference %s"
          % (len(printed_headers), len(headers),
             next(((a, b) for a, b in zip(printed_headers, headers) if a != b), None)))
    printed = []
    for line in lines:
        m = FOOTER.search(line)
        if m:
            reel, price = sums(m.group(3))
            printed.append(("S" if m.group(1) == "Stationwise" else "P", int(m.group(2)), reel, price))
    check(len(printed) == len(footers), "programme log: %d footers printed, %d expected" % (len(printed), len(footers)))
    for n, (want, got) in enumerate(zip(footers, printed)):
        ok = want[0] == got[0] and want[1] == got[1] and close(want[2], got[2]) and close(want[3], got[3])
        check(ok, "programme log footer %d: printed %s, expected %s" % (n + 1, got, want))
    report = [REPORT_TOTAL.search(line) for line in lines]
    report = [m for m in report if m]
    if check(len(report) == 1, "programme log: %d report totals" % len(report)):
        reel, price = sums(report[0].group(2))
        check((int(report[0].group(1)), close(reel, everything[1]), close(price, everything[2])) ==
              (everything[0], True, True), "programme log: report total %s, expected %s" % (report[0].group(0),
                                                                                             everything))
    # Every date and station starts a page of its own, headed with them.
    tops = []
    for page in pages:
        text = "\n".join(page)
        period = re.search(r"Period\s+(\d\d/\d\d/\d{4})", text)
        station = re.search(r"Station\s+(.*\S)", text)
        if period and station:
            top = (period.group(1), station.group(1))
            if not tops or tops[-1] != top:
                tops.append(top)
    check(tops == stations, "programme log: pages head %d dates and stations, %d expected" % (len(tops), len(stations)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    ads = os.path.join(args.samples, "ads", "ADS.DBF")
    log = os.path.join(args.samples, "proglog", "PROGLOG.DBF")
    with tempfile.TemporaryDirectory() as scratch:
        for number_, table, orientation in ((1, ads, "portrait"), (3, ads, "portrait"), (2, log, "landscape")):
            pdf = os.path.join(scratch, "format%d.pdf" % number_)
            pages, printed_orientation = run_probe(args.probe, "%s,%d" % (table, number_), pdf, scratch)
            pdf_pages_count, a4, landscape = pdf_paper(pdf)
            check(pdf_pages_count == pages, "format %d: %d pages in the PDF, %d built" % (number_, pdf_pages_count,
                                                                                         pages))
            check(a4 and landscape == (orientation == "landscape") and printed_orientation == orientation,
                  "format %d: not A4 %s" % (number_, orientation))
            text = pdf_pages(pdf)
            rows = records(table)
            if number_ == 1:
                keys = ["medianame", "manufact", "brand", "subbrand", "product", "group"]
                check_advertising("format 1", text, rows, keys, ["brand", "subbrand", "product", "group"])
            elif number_ == 3:
                keys = ["medianame", "manufact", "brand", "subbrand", "product", "category", "sector"]
                check_advertising("format 3", text, rows, keys, ["brand", "subbrand", "product", "sector", "category"])
            else:
                check_programme_log(text, rows)
    for failure in FAILURES[:40]:
        print(failure)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("the three fixed-format reports match the tables")
    return 0


if __name__ == "__main__":
    sys.exit(main())
