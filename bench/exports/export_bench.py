#!/usr/bin/python3
"""The report window's exports of a 100,000-row x 20-column report grid (two
label columns, 18 value columns shown "#,###" and "#,###.00"; two header rows
and a title line) to a new workbook and to a text file, beside openpyxl's
write-only mode writing the same cells (texts, numbers, number formats,
widths, the title and header rows) in the same run; and the same at 10,000
rows for the growth.

    export_bench.py --exporter PATH [--rows 10000,100000] [--cols 20] [--runs K]

Prints for each size the best of K runs (each a fresh process) of our workbook
export (the toolbar's routine: the grid's copy, the export form, the cell
block, the writing) and of openpyxl (writing only: its cells are made before
the clock starts), the ratio against the target (0.3), our text export against
its target (0.5 s at 100,000 rows), the time per cell from the small to the
large size, and our memory beyond the grid's own against the grid (target 2).
Exit status 1 when a target is missed.
"""

import argparse
import os
import subprocess
import sys
import tempfile

OPENPYXL = r"""
import sys, time
from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.utils import get_column_letter
rows, cols, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
wb = Workbook(write_only=True)
ws = wb.create_sheet("Report")
def grouped(v, decimals):
    return v / 100.0 if decimals else v
data = [["Spend by Sector and Brand"],
        ["Sector", "Brand"] + [str(2020 + (c - 3) // 2) for c in range(3, cols + 1)],
        [None, None] + ["Spots" if c % 2 else "Spend" for c in range(3, cols + 1)]]
for r in range(rows):
    row = ["Sector %d" % (r // 1000) if r % 1000 == 0 else None, "Brand %d" % (r % 997)]
    for c in range(3, cols + 1):
        v = (r * 37 + c * 101) % 1000003
        cell = WriteOnlyCell(ws, value=v if c % 2 else v / 100.0)
        cell.number_format = "#,###" if c % 2 else "#,###.00"
        row.append(cell)
    data.append(row)
for c in range(1, cols + 1):
    ws.column_dimensions[get_column_letter(c)].width = 12
ws.freeze_panes = "A4"
start = time.perf_counter()
for row in data:
    ws.append(row)
wb.save(path)
print(time.perf_counter() - start)
"""


def ours(exporter, rows, cols, kind, path):
    out = subprocess.run([exporter, "--rows", str(rows), "--cols", str(cols), "--kind", kind, "--out", path],
                         check=True, capture_output=True, text=True).stdout
    return {k: float(v) for k, v in (item.split("=") for item in out.split())}


def openpyxl(rows, cols, path):
    out = subprocess.run(["/usr/bin/python3", "-c", OPENPYXL, str(rows), str(cols), path],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exporter", required=True)
    parser.add_argument("--rows", default="10000,100000")
    parser.add_argument("--cols", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    sizes = [int(n) for n in args.rows.split(",")]
    folder = tempfile.mkdtemp(prefix="tallyon-bench-exports-")
    results = {}
    ok = True
    for rows in sizes:
        figures = {}
        for kind in ("xlsx", "txt"):
            runs = [ours(args.exporter, rows, args.cols, kind, os.path.join(folder, "ours." + kind))
                    for _ in range(args.runs)]
            best = min(runs, key=lambda r: r["total_s"])
            best["memory"] = max(r["peak_over_grid_kb"] for r in runs) / best["grid_kb"]
            figures[kind] = best
        theirs = min(openpyxl(rows, args.cols, os.path.join(folder, "openpyxl.xlsx")) for _ in range(args.runs))
        book, text = figures["xlsx"], figures["txt"]
        ratio = book["total_s"] / theirs
        text_target = 0.5 * rows / 100000
        results[rows] = figures
        ok &= ratio <= 0.3 and text["total_s"] <= text_target and book["memory"] <= 2 and text["memory"] <= 2
        print("%7d x %d: workbook %.3f s, openpyxl %.3f s, ratio %.3f (target 0.3); text %.3f s (target %.2f s); "
              "grid %.1f MB; beyond it: workbook %.1f MB = %.2f x, text %.1f MB = %.2f x (target 2); "
              "files %.1f MB, %.1f MB"
              % (rows, args.cols, book["total_s"], theirs, ratio, text["total_s"], text_target,
                 book["grid_kb"] / 1024, book["peak_over_grid_kb"] / 1024, book["memory"],
                 text["peak_over_grid_kb"] / 1024, text["memory"], book["file_kb"] / 1024,
                 text["file_kb"] / 1024), flush=True)
    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        for kind, name in (("xlsx", "workbook"), ("txt", "text")):
            growth = (results[large][kind]["total_s"] / large) / (results[small][kind]["total_s"] / small)
            print("%s: time per cell at %d rows / at %d rows: %.2f (linear: about 1)" % (name, large, small, growth))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
