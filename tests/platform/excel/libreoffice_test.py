#!/usr/bin/python3
"""LibreOffice, where it is installed, opens the workbooks the workbook layer
writes (new, with a sheet added, with a sheet overwritten) and converts every
sheet to CSV with the values expected, formulas of moved cells recalculated.
Exits 77 (skipped) without soffice.

    libreoffice_test.py EXCEL_TOOL
"""

import csv
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import workbook_support as ws
from workbook_test import REPORT

SOFFICE = shutil.which("soffice")


def convert(path, folder, shown=False):
    """Every sheet of the workbook as rows of CSV texts, by sheet name; with
    `shown` the texts as the cells show them (their number formats applied)."""
    out = os.path.join(folder, "csv")
    os.makedirs(out, exist_ok=True)
    profile = "file://" + os.path.join(folder, "profile")
    # 44 ',' 34 '"' 76 UTF-8; the ninth field: as shown; the last field -1: one file per sheet.
    options = "44,34,76,1,,0,false,true,%s,false,false,-1" % ("true" if shown else "false")
    done = subprocess.run([SOFFICE, "--headless", "-env:UserInstallation=" + profile, "--convert-to",
                           "csv:Text - txt - csv (StarCalc):" + options,
                           "--outdir", out, path], capture_output=True, text=True, timeout=120)
    base = os.path.splitext(os.path.basename(path))[0]
    sheets = {}
    for name in glob.glob(os.path.join(out, base + "-*.csv")):
        with open(name, encoding="utf-8", newline="") as f:
            sheets[os.path.basename(name)[len(base) + 1:-4]] = list(csv.reader(f))
    if done.returncode != 0 or not sheets:
        raise AssertionError("LibreOffice did not convert %s: %s %s" % (path, done.stdout, done.stderr))
    return sheets


class LibreOffice(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tallyon-xlsx-lo-")
        self.addCleanup(shutil.rmtree, self.folder)

    def check_report(self, rows, first):
        self.assertEqual(rows[0][0], "Title: sales")
        self.assertEqual(rows[3][:5], ["Region", "Media", "Spots", "Spend", "Note"])
        self.assertEqual(rows[4][:5], ["North", "TV", "1234", "1234.5", "  padded text "])
        self.assertEqual(rows[5][4], "é ü ß 日本")
        self.assertEqual(rows[6][4], "tab\there\nline")
        self.assertEqual(rows[7][4], "clips/press.jpg")
        self.assertGreaterEqual(len(rows), first)

    def test_new_added_and_overwritten_sheets_open(self):
        new = os.path.join(self.folder, "new.xlsx")
        ws.run_tool(dict(REPORT, file=new))
        self.check_report(convert(new, self.folder)["Report"], 8)

        added = os.path.join(self.folder, "added.xlsx")
        ws.make_existing(added)
        ws.run_tool(dict(REPORT, file=added))
        sheets = convert(added, self.folder)
        self.assertEqual(sorted(sheets), ["Data", "Notes", "Report"])
        self.assertEqual(sheets["Data"][3][1], "42")
        self.check_report(sheets["Report"], 8)

        over = os.path.join(self.folder, "over.xlsx")
        ws.make_existing(over, report_sheet=True)
        ws.run_tool(dict(REPORT, file=over, overwrite=True))
        rows = convert(over, self.folder)["Report"]
        self.check_report(rows, 24)
        # F2 = 41 moved to F6: G6 = F6 + 1 and H6 = SUM(F5:F6) & F6, recalculated.
        self.assertEqual(rows[5][5:8], ["41", "42", "4141"])
        self.assertEqual(rows[23][0], "below")

    def test_parts_with_a_namespace_prefix(self):
        path = os.path.join(self.folder, "prefixed.xlsx")
        ws.make_existing(path, report_sheet=True, chart=False)
        ws.prefix_parts(path)
        ws.run_tool(dict(REPORT, file=path, overwrite=True))
        ws.run_tool(dict(REPORT, file=path, sheet="Added"))
        sheets = convert(path, self.folder)
        self.assertEqual(sorted(sheets), ["Added", "Data", "Notes", "Report"])
        self.check_report(sheets["Report"], 24)
        self.assertEqual(sheets["Report"][5][5:8], ["41", "42", "4141"])
        self.check_report(sheets["Added"], 8)


if __name__ == "__main__":
    ws.TOOL = sys.argv.pop(1)
    if not SOFFICE:
        print("soffice is not installed: skipped")
        sys.exit(77)
    unittest.main(verbosity=1)
