#!/usr/bin/python3
"""What the workbook layer refuses, and that a refusal or a failure on the way
leaves the file as it was: old-format and damaged files, sheets whose content
cannot be moved down, sheet names Excel does not take, a disk that fills up
while the workbook is written.

    package_safety_test.py EXCEL_TOOL
"""

import os
import resource
import shutil
import signal
import sys
import tempfile
import unittest
import zipfile

import openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import PatternFill

import workbook_support as ws

SMALL = {"sheet": "Report", "block": [["a", 1]], "insert": [[1, 1]], "cells": [[1, 1, "Title"]], "freeze": 2}


class Refusals(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tallyon-xlsx-")
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def refused(self, name, spec=SMALL, **changes):
        """Runs the driver on an existing file; returns its message after checking
        that the file and the folder are as they were."""
        path = self.path(name)
        before = read(path)
        listing = sorted(os.listdir(self.folder))
        code, out = ws.run_tool(dict(spec, file=path, **changes), expect_ok=False)
        self.assertEqual(code, 1, out)
        self.assertEqual(read(path), before)
        self.assertEqual(sorted(os.listdir(self.folder)), listing)  # no temporary file left
        return out

    def test_old_format_and_damaged_files(self):
        old = self.path("old.xls")
        with open(old, "wb") as f:
            f.write(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 504)
        out = self.refused("old.xls")
        self.assertIn('error 1004: The file "%s" is an Excel 97-2003 workbook (.xls)' % old, out)

        good = self.path("good.xlsx")
        ws.make_existing(good)
        data = read(good)
        cases = {
            "truncated.xlsx": data[: len(data) // 2],
            "text.xlsx": b"Region;Sales\nNorth;12\n",
        }
        for name, content in cases.items():
            with open(self.path(name), "wb") as f:
                f.write(content)
        # Parts that are not well-formed or break the package's rules.
        for name, part, replace in [
            ("badxml.xlsx", "xl/workbook.xml", lambda x: x.replace(b"</sheets>", b"</sheet>")),
            ("dtd.xlsx", "xl/workbook.xml", lambda x: b'<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa">]>' + x),
            ("nostyles.xlsx", "xl/styles.xml", lambda x: b"<styleSheet/>"),
            ("badsheet.xlsx", "xl/worksheets/sheet1.xml", lambda x: x.replace(b'r="B2"', b'r="B1"')),
            # 65 MB of blanks after the workbook (well-formed, a few kB packed): past the bound.
            ("bomb.xlsx", "xl/workbook.xml", lambda x: x + b" " * (65 << 20)),
        ]:
            rewrite(good, self.path(name), part, replace)
            cases[name] = None
        for name in cases:
            spec = dict(SMALL, sheet="Data", overwrite=True) if name == "badsheet.xlsx" else SMALL
            out = self.refused(name, spec)
            self.assertIn('The file "%s" is damaged or is not an .xlsx workbook' % self.path(name), out)
            self.assertIn("it was left as it was", out)

    def test_sheets_whose_content_cannot_move(self):
        path = self.path("book.xlsx")
        wb = openpyxl.Workbook()
        s = wb.active
        s.title = "Report"
        s["A1"] = 1
        s.conditional_formatting.add("A1:A9", CellIsRule(operator="greaterThan", formula=["5"],
                                                         fill=PatternFill("solid", fgColor="FFFF0000")))
        cut = wb.create_sheet("Merged")
        cut.merge_cells("A2:C3")
        prot = wb.create_sheet("Locked")
        prot.protection.sheet = True
        wb.save(path)
        out = self.refused("book.xlsx", overwrite=True)
        self.assertIn('The worksheet "Report" holds conditional formatting, which cannot be moved down', out)
        # The block of two columns at A1 would cut through A2:C3 after one row.
        out = self.refused("book.xlsx", dict(SMALL, block=[["a", 1], ["b", 2]]), sheet="Merged", overwrite=True)
        self.assertIn("cut through the merged cells A2:C3", out)
        out = self.refused("book.xlsx", sheet="Locked", overwrite=True)
        self.assertIn('"Locked" holds a protection', out)

    def test_sheet_names_excel_refuses(self):
        path = self.path("book.xlsx")
        ws.make_existing(path)
        for name, message in [("data", 'already has a worksheet named "Data"'), ("a/b", "holds the character /"),
                              ("x" * 32, "longer than 31 characters"), ("'q", "apostrophe")]:
            self.assertIn(message, self.refused("book.xlsx", sheet=name))
        # Nothing at all for a new file.
        code, out = ws.run_tool(dict(SMALL, file=self.path("new.xlsx"), sheet="a[1]"), expect_ok=False)
        self.assertEqual(code, 1)
        self.assertIn("holds the character [", out)
        self.assertFalse(os.path.exists(self.path("new.xlsx")))

    def test_read_only_and_missing_places(self):
        path = self.path("locked.xlsx")
        ws.make_existing(path)
        os.chmod(path, 0o444)
        self.assertIn('error 70: The workbook "%s" is read-only.' % path, self.refused("locked.xlsx"))
        code, out = ws.run_tool(dict(SMALL, file=self.path("no/such/folder.xlsx")), expect_ok=False)
        self.assertIn('error 76: The workbook "%s" cannot be written' % self.path("no/such/folder.xlsx"), out)

    def test_a_link_to_the_workbook_stays_a_link(self):
        real = self.path("real.xlsx")
        ws.make_existing(real)
        os.symlink(real, self.path("link.xlsx"))
        ws.run_tool(dict(SMALL, file=self.path("link.xlsx")))
        self.assertTrue(os.path.islink(self.path("link.xlsx")))
        self.assertIn("Report", openpyxl.load_workbook(real).sheetnames)

    def test_bad_links_stop_the_links_not_the_workbook(self):
        path = self.path("links.xlsx")
        spec = dict(SMALL, file=path, links=[[2, 1, "/ok.pdf"], [2, 2, "http://example.com/x"], [3, 1, "/late.pdf"]])
        code, out = ws.run_tool(spec)
        self.assertIn('link error 1004: The link target "http://example.com/x" is not a file path', out)
        s = openpyxl.load_workbook(path)["Report"]
        self.assertEqual(s["A2"].hyperlink.target, "file:///ok.pdf")
        self.assertIsNone(s["B2"].hyperlink)
        self.assertIsNone(s["A3"].hyperlink)


class FailureWhileWriting(unittest.TestCase):
    """A file size limit makes the disk fill up part way through the workbook."""

    LIMIT = 64 * 1024
    BIG = {"sheet": "Big", "generate": {"rows": 20000, "cols": 10}, "insert": [[1, 2]],
           "cells": [[1, 1, "Title"]], "freeze": 3}

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tallyon-xlsx-")
        self.addCleanup(shutil.rmtree, self.folder)

    def limited(self):
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (self.LIMIT, self.LIMIT))

    def test_an_existing_workbook_stays_as_it_was(self):
        path = os.path.join(self.folder, "book.xlsx")
        ws.make_existing(path)
        before = read(path)
        for spec in [dict(self.BIG), dict(self.BIG, sheet="Notes", overwrite=True)]:
            code, out = ws.run_tool(dict(spec, file=path), expect_ok=False, preexec=self.limited)
            self.assertEqual(code, 1, out)
            self.assertRegex(out, r'error (61|75|1004): The workbook "%s.*" cannot be written' % self.folder)
            self.assertEqual(read(path), before)
            self.assertEqual(os.listdir(self.folder), ["book.xlsx"])
        # Without the limit the same change goes through.
        ws.run_tool(dict(self.BIG, file=path))
        self.assertEqual(openpyxl.load_workbook(path, read_only=True)["Big"].max_row, 20002)

    def test_a_new_workbook_is_not_left_half_written(self):
        path = os.path.join(self.folder, "new.xlsx")
        code, out = ws.run_tool(dict(self.BIG, file=path), expect_ok=False, preexec=self.limited)
        self.assertEqual(code, 1, out)
        self.assertIn("cannot be written", out)
        self.assertEqual(os.listdir(self.folder), [])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def rewrite(source, target, part, change):
    """A copy of the workbook `source` with one part changed."""
    with zipfile.ZipFile(source) as z, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for info in z.infolist():
            data = z.read(info.filename)
            out.writestr(info, change(data) if info.filename == part else data)


if __name__ == "__main__":
    ws.TOOL = sys.argv.pop(1)
    unittest.main(verbosity=1)
