#!/usr/bin/python3
"""A workbook as openpyxl reads it, as JSON: the sheet names in order, and per
sheet its cells (value, kind, number format, bold, font and fill colours,
horizontal alignment, bordered edges, link target), its columns with a width or
hidden flag of their own, the frozen cell and the print title rows.

    read_workbook.py FILE.xlsx
"""

import json
import sys

import openpyxl


def rgb(color):
    return color.rgb[-6:] if color is not None and color.type == "rgb" and isinstance(color.rgb, str) else None


def cell(c):
    b = c.border
    return {
        "value": c.value,
        "kind": type(c.value).__name__,
        "format": c.number_format,
        "bold": bool(c.font.b),
        "fore": rgb(c.font.color),
        "back": rgb(c.fill.fgColor) if c.fill.fill_type == "solid" else None,
        "align": c.alignment.horizontal,
        "border": "".join(side for side, edge in zip("lrtb", (b.left, b.right, b.top, b.bottom)) if edge.style),
        "link": c.hyperlink.target if c.hyperlink else None,
    }


def sheet(ws):
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None or c.has_style or c.hyperlink is not None:
                cells[c.coordinate] = cell(c)
    columns = {key: {"width": d.width, "hidden": bool(d.hidden)}
               for key, d in ws.column_dimensions.items() if d.customWidth or d.hidden}
    return {"cells": cells, "columns": columns, "freeze": ws.freeze_panes, "titles": ws.print_title_rows,
            "rows": ws.max_row}


def workbook(path):
    book = openpyxl.load_workbook(path)
    return {"names": book.sheetnames, "sheets": {ws.title: sheet(ws) for ws in book.worksheets}}


if __name__ == "__main__":
    print(json.dumps(workbook(sys.argv[1])))
