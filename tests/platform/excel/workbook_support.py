"""Helpers of the workbook tests: running the workbook layer's driver, making
existing workbooks with openpyxl, and reading back what a sheet holds."""

import json
import os
import subprocess
import tempfile
import zipfile

import openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

TOOL = None  # set by each test script from its command line


def run_tool(spec, expect_ok=True, preexec=None):
    """Runs the driver on `spec`; returns (exit code, output)."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8") as f:
        json.dump(spec, f)
        f.flush()
        done = subprocess.run([TOOL, f.name], capture_output=True, text=True, preexec_fn=preexec)
    if expect_ok and done.returncode != 0:
        raise AssertionError("excel_tool failed: %s %s" % (done.stdout, done.stderr))
    return done.returncode, done.stdout


def parts(path):
    """Every zip entry of a workbook with its bytes."""
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in z.namelist()}


def changed_parts(before, after):
    """The entries that differ, appeared or went away between two `parts` results."""
    return sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))


def snapshot(ws):
    """What a sheet holds, as the export's readers see it."""
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style and c.hyperlink is None:
                continue
            b = c.border
            cells[c.coordinate] = (
                c.value, type(c.value).__name__, c.number_format, bool(c.font.b),
                c.font.color.rgb if c.font.color is not None and c.font.color.type == "rgb" else None,
                c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None,
                c.alignment.horizontal,
                (b.left.style, b.right.style, b.top.style, b.bottom.style),
                c.hyperlink.target if c.hyperlink else None)
    columns = {k: (round(d.width, 4), bool(d.hidden)) for k, d in ws.column_dimensions.items()
               if d.customWidth or d.hidden}
    return {"cells": cells, "columns": columns, "freeze": ws.freeze_panes,
            "titles": ws.print_title_rows, "merged": sorted(str(r) for r in ws.merged_cells.ranges)}


def make_existing(path, report_sheet=False, chart=True):
    """A workbook of two sheets ("Data" with a formula, a merged range and styles;
    "Notes" with a link), optionally a third, "Report", with old cells to move,
    and a chart over Data."""
    wb = openpyxl.Workbook()
    data = wb.active
    data.title = "Data"
    data["A1"] = "Region"
    data["A1"].font = Font(bold=True, color="FFC00000")
    data["A2"], data["B2"] = "North", 12
    data["A3"], data["B3"] = "South", 30
    data["B4"] = "=SUM(B2:B3)"
    data["A2"].fill = PatternFill("solid", fgColor="FFFFFF00")
    data["B2"].number_format = "0.00%"
    data.merge_cells("D1:E2")
    data["D1"] = "merged"
    data["D1"].alignment = Alignment(horizontal="center")
    data.column_dimensions["A"].width = 18
    notes = wb.create_sheet("Notes")
    notes["A1"] = "see"
    notes["A1"].hyperlink = "http://example.com/notes"
    notes["B2"] = "=Data!B4*2"
    if chart:
        from openpyxl.chart import BarChart, Reference
        bars = BarChart()
        bars.add_data(Reference(data, min_col=2, min_row=1, max_row=3), titles_from_data=True)
        data.add_chart(bars, "G2")
    if report_sheet:
        report = wb.create_sheet("Report")
        report["A1"] = "inside the block"
        report["F1"] = "beside"
        report["F2"] = 41
        report["G2"] = "=F2+1"
        report["H2"] = "=SUM(F1:F2)&Report!F2"
        report["A20"] = "below"
        report["A20"].font = Font(italic=True)
        report.merge_cells("F5:G6")
        report["F8"] = "old link"
        report["F8"].hyperlink = "http://example.com/old"
        report["B1"].hyperlink = "http://example.com/gone"
        report.column_dimensions["F"].width = 30
        report.freeze_panes = "B2"
        report.print_title_rows = "1:1"
    wb.save(path)


def prefix_parts(path):
    """Rewrites the spreadsheet parts of a workbook with the main namespace under
    the prefix "x:" (<x:worksheet xmlns:x=...>), as some producers write them."""
    import xml.etree.ElementTree as ET
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    ET.register_namespace("x", main)
    ET.register_namespace("r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships")
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for info, data in entries:
            if info.filename.startswith("xl/") and main.encode() in data[:300]:
                data = ET.tostring(ET.fromstring(data), encoding="UTF-8", xml_declaration=True)
            out.writestr(info, data)
