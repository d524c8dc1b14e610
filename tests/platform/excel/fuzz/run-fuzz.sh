#!/usr/bin/env bash
# Builds the workbook package reader and editor with clang's libFuzzer and the
# address and undefined behaviour sanitizers, and fuzzes it for a bounded time
# from seeds written by openpyxl and by libxlsxwriter (through excel_tool), each
# as a file and as its parts.
#   run-fuzz.sh <source dir> <work dir> <excel_tool> [seconds]
set -euo pipefail
src=$1
work=$2
tool=$3
seconds=${4:-60}
mkdir -p "$work"
cxx=${TALLYON_FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "clang++ is missing (scripts/install-deps --test installs it)"
  exit 77
fi

sources=("$src"/platform/excel/*.cpp "$src"/platform/vb/*.cpp "$src"/tests/platform/excel/fuzz/WorkbookFuzz.cpp)
binary=$work/workbook_fuzz
rebuild=1
if [[ -x "$binary" ]]; then
  rebuild=0
  for f in "${sources[@]}" "$src"/platform/excel/*.h "$src"/platform/vb/*.h "$0"; do
    [[ "$f" -nt "$binary" ]] && rebuild=1
  done
fi
if [[ $rebuild -eq 1 ]]; then
  echo "building $binary"
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -fPIC \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-sanitize=vptr \
    -I"$src" $(pkg-config --cflags Qt6Core libzip xlsxwriter) \
    "${sources[@]}" $(pkg-config --libs Qt6Core libzip xlsxwriter) -o "$binary.new"
  mv "$binary.new" "$binary"
fi

seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$work/corpus"
/usr/bin/python3 - "$seeds" "$tool" "$src/tests/platform/excel" <<'PY'
import json, os, struct, subprocess, sys, tempfile, zipfile
out, tool, tests = sys.argv[1:4]
sys.path.insert(0, tests)
import openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import PatternFill
import workbook_support

made = tempfile.mkdtemp()
books = []
def path(name):
    p = os.path.join(made, name)
    books.append(p)
    return p

workbook_support.make_existing(path("plain.xlsx"), chart=False)
workbook_support.make_existing(path("report.xlsx"), report_sheet=True, chart=False)
workbook_support.make_existing(path("chart.xlsx"))
wb = openpyxl.Workbook()
wb.active["A1"] = 1
wb.active.conditional_formatting.add("A1:A3", CellIsRule(operator="lessThan", formula=["0"],
                                                         fill=PatternFill("solid", fgColor="FFFF0000")))
wb.save(path("conditional.xlsx"))
# libxlsxwriter's workbooks: a new one, and one our editor changed.
spec = {"sheet": "Report", "block": [["a", 1.5, None], [None, "b", -2]], "insert": [[1, 2]],
        "cells": [[1, 1, "Title"], [2, 2, "Head", "h"]], "styles": {"h": {"bold": True, "back": "FFEE00"}},
        "borders": [[2, 1, 2, 3]], "freeze": 3, "printTitles": [1, 2], "widths": {"1": 20}, "hidden": [3],
        "links": [[3, 1, "/clips/a b.pdf"]]}
for name in ["new.xlsx", "edited.xlsx"]:
    p = path(name)
    if name == "edited.xlsx":
        workbook_support.make_existing(p, report_sheet=True, chart=False)
    with tempfile.NamedTemporaryFile("w", suffix=".json") as f:
        json.dump(dict(spec, file=p, overwrite=True), f)
        f.flush()
        subprocess.run([tool, f.name], check=True, stdout=subprocess.DEVNULL)

n = 0
for book in books:
    data = open(book, "rb").read()
    parts = b""
    with zipfile.ZipFile(book) as z:
        for name in z.namelist():
            body = z.read(name)
            parts += bytes([len(name.encode())]) + name.encode() + struct.pack("<I", len(body)) + body
    for form in (b"\0" + data, b"\1" + parts):
        n += 1
        with open(os.path.join(out, "seed%03d" % n), "wb") as f:
            f.write(form)
print("%d seeds" % n)
PY

cd "$work"
exec "$binary" -max_total_time="$seconds" -max_len=131072 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
