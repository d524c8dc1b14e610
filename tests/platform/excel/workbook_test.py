#!/usr/bin/python3
"""Workbooks the workbook layer writes, read back by openpyxl: a new workbook,
a sheet added to an existing workbook and a sheet overwritten in one, from the
same description; the other parts of an existing workbook stay byte-identical.

    workbook_test.py EXCEL_TOOL
"""

import os
import shutil
import sys
import tempfile
import unittest
import zipfile

import openpyxl

import workbook_support as ws

STYLES = {
    "int": {"format": "#,###", "align": "right"},
    "dec": {"format": "#,###.00"},
    "total": {"bold": True, "back": "C0C0C0", "fore": "0000FF", "format": "#,###"},
    "black": {"fore": "000000", "align": "left"},
    "head": {"bold": True, "align": "center"},
}
BLOCK = [
    ["North", "TV", {"v": 1234, "s": "int"}, {"v": 1234.5, "s": "dec"}, "  padded text "],
    ["", "Radio", {"v": -5, "s": "int"}, {"v": 0.125, "s": "dec"}, "é ü ß 日本"],
    [{"v": "Total", "s": "total"}, {"v": None, "s": "total"}, {"v": 1229, "s": "total"},
     {"v": 1234.625, "s": "dec"}, "tab\there\nline"],
    ["South", {"v": "Press", "s": "black"}, {"v": 1e15, "s": "int"}, 3, None],
]
# The export's shape: two title lines, two header rows over the block, the last
# header row bordered, panes frozen below it, title and header rows printed on
# every page, links on cells of the block.
REPORT = {
    "sheet": "Report", "styles": STYLES, "block": BLOCK,
    "widthsTwips": {"1": 1440, "2": 960, "3": 2000, "4": 1200, "5": 3000}, "hidden": [4],
    "insert": [[1, 1], [2, 1], [3, 2]],
    "cells": [[1, 1, "Title: sales"], [2, 1, "Filter: Year = 2024"], [3, 3, "2024", "head"],
              [4, 1, "Region", "head"], [4, 2, "Media", "head"], [4, 3, "Spots", "head"],
              [4, 4, "Spend", "head"], [4, 5, "Note", "head"]],
    "borders": [[4, 1, 4, 5]], "freeze": 5, "printTitles": [1, 4],
    "links": [[5, 2, "/data/clips/tv #1.pdf"], [6, 2, "C:\\clips\\radio spot.mp3"],
              [8, 5, "clips/press.jpg"], [7, 3, "/data/total.pdf"]],
}
ROWS = 4  # title and header rows above the block

# What may change when a sheet is added to a workbook.
LISTING_PARTS = {"[Content_Types].xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml"}


class Base(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tallyon-xlsx-")
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def export(self, name, **changes):
        spec = dict(REPORT, file=self.path(name), **changes)
        ws.run_tool(spec)
        return self.path(name)


class NewWorkbook(Base):
    def setUp(self):
        super().setUp()
        self.book = openpyxl.load_workbook(self.export("new.xlsx"))
        self.sheet = self.book["Report"]

    def test_one_sheet_with_titles_headers_and_the_block_below(self):
        self.assertEqual(self.book.sheetnames, ["Report"])
        s = self.sheet
        self.assertEqual([s["A1"].value, s["A2"].value, s["C3"].value], ["Title: sales", "Filter: Year = 2024", "2024"])
        self.assertEqual([c.value for c in s[4]], ["Region", "Media", "Spots", "Spend", "Note"])
        self.assertEqual([c.value for c in s[5]], ["North", "TV", 1234, 1234.5, "  padded text "])
        self.assertIsNone(s["A6"].value)  # an empty text is an empty cell
        self.assertEqual(s["E6"].value, "é ü ß 日本")
        self.assertEqual(s["E7"].value, "tab\there\nline")
        self.assertEqual(s["C8"].value, 1e15)
        self.assertEqual(s.max_row, 8)

    def test_numbers_are_numbers_with_their_formats(self):
        s = self.sheet
        for ref, value, fmt in [("C5", 1234, "#,###"), ("D5", 1234.5, "#,###.00"), ("C6", -5, "#,###"),
                                ("D6", 0.125, "#,###.00"), ("C7", 1229, "#,###"), ("D8", 3, "General")]:
            self.assertIsInstance(s[ref].value, (int, float), ref)
            self.assertEqual((s[ref].value, s[ref].number_format), (value, fmt), ref)
        self.assertIsInstance(s["C3"].value, str)  # a header text stays text

    def test_looks(self):
        s = self.sheet
        self.assertTrue(s["A7"].font.b and s["B7"].font.b and s["A4"].font.b)
        self.assertFalse(s["A5"].font.b)
        self.assertEqual(s["A7"].fill.fill_type, "solid")
        self.assertEqual(s["A7"].fill.fgColor.rgb, "FFC0C0C0")
        self.assertEqual(s["B7"].fill.fgColor.rgb, "FFC0C0C0")  # a formatted cell without a value
        self.assertEqual(s["A7"].font.color.rgb, "FF0000FF")
        self.assertEqual(s["B8"].font.color.rgb, "FF000000")  # black is a colour too
        self.assertEqual([s["C5"].alignment.horizontal, s["A4"].alignment.horizontal, s["B8"].alignment.horizontal],
                         ["right", "center", "left"])

    def test_the_last_header_row_alone_has_borders(self):
        s = self.sheet
        for row in s.iter_rows(min_row=1, max_row=8, max_col=5):
            for c in row:
                edges = (c.border.left.style, c.border.right.style, c.border.top.style, c.border.bottom.style)
                self.assertEqual(edges, ("thin",) * 4 if c.row == 4 else (None,) * 4, c.coordinate)

    def test_columns(self):
        s = self.sheet
        # The file stores a width as pixels over the 7 pixels of a digit (15 twips a pixel):
        # 1440 twips are 96 pixels, 13 characters, 960 twips the default width of 8.43.
        for col, twips in [("A", 1440), ("B", 960), ("C", 2000), ("E", 3000)]:
            self.assertAlmostEqual(s.column_dimensions[col].width, twips / 15 / 7, delta=0.1, msg=col)
            self.assertFalse(s.column_dimensions[col].hidden, col)
        self.assertTrue(s.column_dimensions["D"].hidden)

    def test_frozen_rows_print_titles_and_links(self):
        s = self.sheet
        self.assertEqual(s.freeze_panes, "A5")
        self.assertEqual(s.print_title_rows.replace("$", ""), "1:4")
        links = {c.coordinate: (c.value, c.hyperlink.target) for row in s.iter_rows() for c in row if c.hyperlink}
        self.assertEqual(links, {
            "B5": ("TV", "file:///data/clips/tv%20%231.pdf"),
            "B6": ("Radio", "file:///C:/clips/radio%20spot.mp3"),
            "C7": (1229, "file:///data/total.pdf"),
            "E8": ("clips/press.jpg", "clips/press.jpg"),  # an empty cell shows the path
        })


class ExistingWorkbook(Base):
    def reference(self):
        return ws.snapshot(openpyxl.load_workbook(self.export("new.xlsx"))["Report"])

    def test_added_sheet_comes_last_reads_as_a_new_one_and_nothing_else_changes(self):
        path = self.path("old.xlsx")
        ws.make_existing(path)
        before = ws.parts(path)
        self.export("old.xlsx")
        after = ws.parts(path)
        added = [n for n in after if n not in before]
        self.assertEqual(sorted(added), ["xl/worksheets/_rels/sheet3.xml.rels", "xl/worksheets/sheet3.xml"])
        self.assertEqual(set(ws.changed_parts(before, after)) - set(added), LISTING_PARTS)
        book = openpyxl.load_workbook(path)
        self.assertEqual(book.sheetnames, ["Data", "Notes", "Report"])
        self.assertEqual(ws.snapshot(book["Report"]), self.reference())
        data = book["Data"]
        self.assertEqual((data["B4"].value, data["B2"].number_format, data["A1"].font.color.rgb),
                         ("=SUM(B2:B3)", "0.00%", "FFC00000"))
        self.assertEqual(ws.snapshot(book["Data"])["merged"], ["D1:E2"])

    def test_added_sheet_goes_before_trailing_chart_sheets(self):
        path = self.path("chartsheet.xlsx")
        wb = openpyxl.Workbook()
        wb.active.title = "Data"
        wb.active["A1"] = 3
        from openpyxl.chart import BarChart, Reference
        bars = BarChart()
        bars.add_data(Reference(wb.active, min_col=1, min_row=1, max_row=1))
        wb.create_chartsheet("Chart").add_chart(bars)
        wb.active.print_title_rows = "1:2"
        wb.save(path)
        self.export("chartsheet.xlsx")
        book = openpyxl.load_workbook(path)
        self.assertEqual(book.sheetnames, ["Data", "Report", "Chart"])
        self.assertEqual(book["Report"].print_title_rows.replace("$", ""), "1:4")
        self.assertEqual(book["Data"].print_title_rows.replace("$", ""), "1:2")

    def test_overwritten_sheet_keeps_old_cells_moved_down(self):
        path = self.path("old.xlsx")
        ws.make_existing(path, report_sheet=True)
        before = ws.parts(path)
        self.export("old.xlsx", overwrite=True)
        after = ws.parts(path)
        self.assertEqual(set(ws.changed_parts(before, after)),
                         LISTING_PARTS | {"xl/worksheets/sheet3.xml", "xl/worksheets/_rels/sheet3.xml.rels"})
        book = openpyxl.load_workbook(path)
        self.assertEqual(book.sheetnames, ["Data", "Notes", "Report"])
        s = book["Report"]
        new = self.reference()
        got = ws.snapshot(s)
        for ref, cell in new["cells"].items():
            self.assertEqual(got["cells"][ref], cell, ref)
        # Old cells outside the block, moved down by the four rows; the one inside it is gone.
        self.assertEqual([s["F5"].value, s["F6"].value, s["A24"].value], ["beside", 41, "below"])
        self.assertTrue(s["A24"].font.i)
        self.assertNotIn("inside", str(s["A5"].value))
        self.assertEqual([s["G6"].value, s["H6"].value], ["=F6+1", "=SUM(F5:F6)&Report!F6"])
        self.assertEqual(got["merged"], ["F9:G10"])
        self.assertEqual(s["F12"].hyperlink.target, "http://example.com/old")
        self.assertEqual(s["B5"].hyperlink.target, "file:///data/clips/tv%20%231.pdf")
        self.assertAlmostEqual(s.column_dimensions["F"].width, 30, delta=0.01)
        self.assertEqual((s.freeze_panes, s.print_title_rows.replace("$", "")), ("A5", "1:4"))
        self.assertEqual(book["Notes"]["B2"].value, "=Data!B4*2")

    def test_exporting_twice_moves_the_first_export_down_again(self):
        path = self.path("twice.xlsx")
        self.export("twice.xlsx")
        self.export("twice.xlsx", overwrite=True, block=[["short"]], links=[])
        s = openpyxl.load_workbook(path)["Report"]
        self.assertEqual([s["A5"].value, s["B5"].value], ["short", None])  # block A1 pasted over the old title
        self.assertEqual(s["A6"].value, "Filter: Year = 2024")  # the old rows below the new block
        self.assertEqual([c.value for c in s[9]][:3], ["North", "TV", 1234])
        self.assertEqual(s["B9"].hyperlink.target, "file:///data/clips/tv%20%231.pdf")

    def test_a_stale_calculation_chain_goes_when_formulas_move(self):
        path = self.path("calc.xlsx")
        ws.make_existing(path, report_sheet=True, chart=False)
        add_calc_chain(path)
        self.export("calc.xlsx", sheet="Fresh")  # no formula moves: the chain stays
        self.assertIn("xl/calcChain.xml", ws.parts(path))
        self.export("calc.xlsx", overwrite=True)
        after = ws.parts(path)
        self.assertNotIn("xl/calcChain.xml", after)
        self.assertNotIn(b"calcChain", after["[Content_Types].xml"])
        self.assertNotIn(b"calcChain", after["xl/_rels/workbook.xml.rels"])
        openpyxl.load_workbook(path)


def add_calc_chain(path):
    """Adds the calculation chain Excel writes for the Report sheet's formulas."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/xl/calcChain.xml" ContentType="application/'
                                    b'vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
            if info.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rId99" Type="http://schemas.openxml'
                                    b'formats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"'
                                    b'/></Relationships>')
            z.writestr(info, data)
        z.writestr("xl/calcChain.xml", b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><calcChain xmlns="'
                   b'http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="G2" i="3"/><c r="H2"/>'
                   b'<c r="B4" i="1"/></calcChain>')


if __name__ == "__main__":
    ws.TOOL = sys.argv.pop(1)
    unittest.main(verbosity=1)
