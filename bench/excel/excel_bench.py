#!/usr/bin/python3
"""Writing a 100,000-row x 20-column report block to a new workbook with the
workbook layer, beside openpyxl's write-only mode writing the same cells (the
same texts, numbers and number formats) in the same run; and the same at
10,000 rows for the growth.

    excel_bench.py --writer PATH [--rows 10000,100000] [--cols 20] [--runs K]

Prints for each size the best of K runs of ours (conversion of the grid's texts
into the cell block plus writing) and of openpyxl (writing only: its cells are
made before the clock starts), the ratio against the target (0.3), the time per
cell from the small to the large size, and our memory beyond the grid's own
against the grid (target 2). Exit status 1 when a target is missed.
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
rows, cols, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
wb = Workbook(write_only=True)
ws = wb.create_sheet("Report")
data = []
for r in range(rows):
    row = ["Sector %d" % (r // 1000), "Brand %d" % (r % 997)]
    for c in range(2, cols):
        v = (r * 37 + c * 101) % 1000003
        cell = WriteOnlyCell(ws, value=v / 100.0 if c % 3 == 0 else v)
        cell.number_format = "#,###.00" if c % 3 == 0 else "#,###"
        row.append(cell)
    data.append(row)
for c in range(cols):
    ws.column_dimensions[chr(65 + c) if c < 26 else "A" + chr(65 + c - 26)].width = 20 if c < 2 else 12
start = time.perf_counter()
for row in data:
    ws.append(row)
wb.save(path)
print(time.perf_counter() - start)
"""


def ours(writer, rows, cols, path):
    out = subprocess.run([writer, "--rows", str(rows), "--cols", str(cols), "--out", path],
                         check=True, capture_output=True, text=True).stdout
    return {k: float(v) for k, v in (item.split("=") for item in out.split())}


def openpyxl(rows, cols, path):
    out = subprocess.run(["/usr/bin/python3", "-c", OPENPYXL, str(rows), str(cols), path],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--writer", required=True)
    parser.add_argument("--rows", default="10000,100000")
    parser.add_argument("--cols", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    sizes = [int(n) for n in args.rows.split(",")]
    folder = tempfile.mkdtemp(prefix="tallyon-bench-excel-")
    results = {}
    ok = True
    for rows in sizes:
        path = os.path.join(folder, "ours.xlsx")
        runs = [ours(args.writer, rows, args.cols, path) for _ in range(args.runs)]
        best = min(runs, key=lambda r: r["total_s"])
        theirs = min(openpyxl(rows, args.cols, os.path.join(folder, "openpyxl.xlsx")) for _ in range(args.runs))
        ratio = best["total_s"] / theirs
        memory = max(r["peak_over_grid_kb"] for r in runs) / best["grid_kb"]
        results[rows] = best
        ok &= ratio <= 0.3 and memory <= 2
        print("%7d x %d: ours %.3f s (convert %.3f, write %.3f), openpyxl %.3f s, ratio %.3f (target 0.3); "
              "grid %.1f MB, cell block %.1f MB, peak beyond the grid %.1f MB = %.2f x the grid (target 2); "
              "file %.1f MB" % (rows, args.cols, best["total_s"], best["convert_s"], best["write_s"], theirs, ratio,
                                best["grid_kb"] / 1024, best["block_kb"] / 1024, best["peak_over_grid_kb"] / 1024,
                                memory, best["file_kb"] / 1024), flush=True)
    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        growth = (results[large]["total_s"] / large) / (results[small]["total_s"] / small)
        print("time per cell at %d rows / at %d rows: %.2f (linear: about 1)" % (large, small, growth))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
