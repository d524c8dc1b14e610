#!/usr/bin/python3
"""The exports of the sample reports as the probe runs them (the toolbar's
routines, the dialogs answered), read back by openpyxl and, where LibreOffice
is installed, converted by it: a new workbook, a sheet added to a workbook
openpyxl made (its other parts byte-identical), a sheet overwritten (old cells
moved down), and the text file checked against the grid.

    export_probe_test.py PROBE SAMPLES
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import zipfile

import openpyxl
from openpyxl.styles import Font, PatternFill

# LibreOffice's conversion, as the workbook layer's tests run it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "excel"))
from libreoffice_test import SOFFICE, convert  # noqa: E402

PROBE = SAMPLES = None
CROSS, DETAIL = "Media_Spend.STR", "Ad_Details.DTR"
# What may change when a sheet is added to a workbook, besides the sheet's own parts.
LISTING_PARTS = {"[Content_Types].xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml"}


def unescape(text):
    return re.sub(r"\\([trn])", lambda m: {"t": "\t", "r": "\r", "n": "\n"}[m.group(1)], text)


class Grid:
    """The probe's grid: per row its kind (H, T, S, D) and its cells from column 1."""

    def __init__(self, stdout):
        lines = stdout.splitlines()
        self.fixed = int(re.search(r"fixed_rows=(\d+)", lines[0]).group(1))
        self.kinds, self.rows = [], []
        for line in lines[1:]:
            fields = [unescape(f) for f in line.split("\t")]
            self.kinds.append(fields[1])
            self.rows.append(fields[5:])


def parts(path):
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in z.namelist()}


class Base(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tallyon-export-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.env = dict(os.environ, TMPDIR=os.path.join(self.folder, "tmp"),
                        TALLYON_HOME=os.path.join(self.folder, "home"))
        os.makedirs(self.env["TMPDIR"])
        os.makedirs(self.env["TALLYON_HOME"])

    def path(self, name):
        return os.path.join(self.folder, name)

    def probe(self, layout, *options):
        """Runs the probe; returns (grid, message lines)."""
        done = subprocess.run([PROBE, *options, os.path.join(SAMPLES, "ads", layout)], capture_output=True,
                              text=True, env=self.env, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        return Grid(done.stdout), [line for line in done.stderr.splitlines() if line.startswith("MSGBOX")]

    def export(self, layout, name, sheet):
        return self.probe(layout, "--xlsx", self.path(name), "--sheet", sheet)


def number_of(text):
    """The number a grid text shows, or None."""
    try:
        return float(text.replace(",", ""))
    except ValueError:
        return None


class CrossTab(Base):
    def setUp(self):
        super().setUp()
        self.grid, messages = self.export(CROSS, "new.xlsx", "Spend")
        self.assertEqual(messages, [])
        self.book = openpyxl.load_workbook(self.path("new.xlsx"))
        self.sheet = self.book["Spend"]

    def test_title_headers_and_rows_in_grid_order(self):
        s, g = self.sheet, self.grid
        self.assertEqual(self.book.sheetnames, ["Spend"])  # a new workbook: the exported sheet alone
        self.assertIsInstance(s["A1"].value, str)
        self.assertIsNone(s["B1"].value)
        top = 2  # one title line
        for r, row in enumerate(g.rows):
            sheet_row = [c.value for c in s[top + r]][: len(row)]
            for c, text in enumerate(row):
                value = sheet_row[c] if c < len(sheet_row) else None
                where = "%s%d" % (openpyxl.utils.get_column_letter(c + 1), top + r)
                if r < g.fixed or c < 2:
                    if c == 0 and r > g.fixed and text and text == g.rows[r - 1][0]:
                        self.assertIsNone(value, where)  # a repeated group label shows once
                    else:
                        self.assertEqual(value or "", text, where)
                elif text:
                    self.assertIn(type(value), (int, float), where)
                    self.assertAlmostEqual(value, number_of(text), places=6, msg=where)
                else:
                    self.assertIsNone(value, where)

    def test_border_panes_and_print_titles(self):
        s, g = self.sheet, self.grid
        last_header = 1 + g.fixed
        cols = len(g.rows[0])
        for r in range(1, last_header + 2):
            for c in range(1, cols + 1):
                edges = s.cell(r, c).border
                bordered = all(e.style == "thin" for e in (edges.left, edges.right, edges.top, edges.bottom))
                self.assertEqual(bordered, r == last_header, (r, c))
        self.assertEqual(s.freeze_panes, "A%d" % (last_header + 1))
        self.assertEqual(s.print_title_rows, "$1:$%d" % last_header)
        self.assertFalse(any(d.hidden for d in s.column_dimensions.values()))


class DetailList(Base):
    def test_ad_type_links_to_the_clip_files(self):
        grid, messages = self.export(DETAIL, "detail.xlsx", "Ads")
        self.assertEqual(messages, [])
        s = openpyxl.load_workbook(self.path("detail.xlsx"))["Ads"]
        headers = [c.value for c in s[2]]
        link_col = headers.index("Ad Type") + 1
        links = [c for row in s.iter_rows() for c in row if c.hyperlink is not None]
        self.assertEqual(len(links), 8)  # the sample's clip files
        for cell in links:
            self.assertEqual(cell.column, link_col)
            target = cell.hyperlink.target
            self.assertTrue(target.startswith("file:///"), target)
            linked = urllib.parse.unquote(target[len("file://"):])
            self.assertTrue(os.path.isfile(linked), target)
            # the user's clip file, not the program's private working copy of it
            self.assertTrue(os.path.realpath(linked).startswith(os.path.realpath(SAMPLES) + os.sep), target)
            text = grid.rows[cell.row - 2][link_col - 1]
            self.assertEqual(cell.value, text or urllib.parse.unquote(target[len("file://"):]))
        last = openpyxl.utils.get_column_letter(len(grid.rows[0]))
        self.assertTrue(s.column_dimensions[last].hidden)  # the clip paths

    def test_text_file_lines_up_with_the_grid(self):
        grid, messages = self.probe(DETAIL, "--txt", self.path("detail.txt"))
        self.assertEqual(messages, [])
        with open(self.path("detail.txt"), "rb") as f:
            data = f.read()
        self.assertFalse(data.startswith(b"\xef\xbb\xbf"))
        self.assertTrue(data.endswith(b"\r\n"))
        lines = data.decode("cp1252").split("\r\n")[:-1]
        self.assertEqual(len(lines), len(grid.rows))
        self.assertEqual(len(set(map(len, lines))), 1)  # the last column is right-justified: one length
        widths = [max(len(row[c].strip()) for row in grid.rows) for c in range(len(grid.rows[0]) - 1)]
        for line, row in zip(lines, grid.rows):
            at = 0
            for c, width in enumerate(widths):
                self.assertEqual(line[at:at + width].strip(), row[c].strip())
                at += width + 1


class ExistingWorkbooks(Base):
    def make_existing(self, path, report=False):
        wb = openpyxl.Workbook()
        data = wb.active
        data.title = "Data"
        data["A1"], data["B1"], data["B2"], data["B3"] = "Region", 12, 30, "=SUM(B1:B2)"
        data["A1"].font = Font(bold=True, color="FFC00000")
        data["B1"].fill = PatternFill("solid", fgColor="FFFFFF00")
        data.merge_cells("D1:E2")
        wb.create_sheet("Notes")["A1"] = "see Data"
        if report:
            old = wb.create_sheet("Report")
            old["A1"], old["Z1"], old["Z2"], old["A500"] = "inside the block", "beside", 41, "below"
        wb.save(path)

    def test_a_sheet_added_last_leaves_the_other_parts_as_they_were(self):
        path = self.path("book.xlsx")
        self.make_existing(path)
        before = parts(path)
        _, messages = self.export(CROSS, "book.xlsx", "Spend")
        self.assertEqual(messages, [])
        after = parts(path)
        changed = {n for n in set(before) | set(after) if before.get(n) != after.get(n)}
        added = set(after) - set(before)
        self.assertTrue(added and all(n.startswith("xl/worksheets/") for n in added), added)
        self.assertLessEqual(changed - added, LISTING_PARTS)
        wb = openpyxl.load_workbook(path)
        self.assertEqual(wb.sheetnames, ["Data", "Notes", "Spend"])
        self.assertEqual(wb["Data"]["B3"].value, "=SUM(B1:B2)")
        self.assertEqual([str(r) for r in wb["Data"].merged_cells.ranges], ["D1:E2"])

    def test_an_overwritten_sheet_keeps_its_old_cells_moved_down(self):
        path = self.path("book.xlsx")
        self.make_existing(path, report=True)
        grid, messages = self.export(CROSS, "book.xlsx", "Report")
        self.assertEqual(messages, ["MSGBOX none Corvex Report: Worksheet Report is already existing. Overwrite?"])
        s = openpyxl.load_workbook(path)["Report"]
        moved = 1 + grid.fixed  # the title line and the header rows
        self.assertEqual(s["Z%d" % (1 + moved)].value, "beside")
        self.assertEqual(s["Z%d" % (2 + moved)].value, 41)
        self.assertEqual(s["A%d" % (500 + moved)].value, "below")
        self.assertEqual(s["A%d" % (1 + moved)].value, grid.rows[grid.fixed][0] or None)  # pasted over


@unittest.skipIf(SOFFICE is None, "LibreOffice is not installed")
class LibreOffice(Base):
    def test_numbers_show_as_the_grid_shows_them(self):
        path = self.path("book.xlsx")
        cross, _ = self.export(CROSS, "book.xlsx", "Spend")
        detail, _ = self.export(DETAIL, "book.xlsx", "Ads")
        sheets = convert(path, self.folder, shown=True)
        for name, grid in (("Spend", cross), ("Ads", detail)):
            rows = sheets[name]
            for r, row in enumerate(grid.rows):
                if r < grid.fixed:
                    continue
                for c, text in enumerate(row[2:], start=2):  # past the label columns
                    shown = rows[1 + r][c] if c < len(rows[1 + r]) else ""
                    if not text and os.path.isfile(shown):
                        continue  # a link on an empty cell shows its file
                    self.assertEqual(shown, text, (name, r, c))


if __name__ == "__main__":
    PROBE, SAMPLES = sys.argv[1], sys.argv[2]
    if not os.path.isfile(os.path.join(SAMPLES, "ads", CROSS)):
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
