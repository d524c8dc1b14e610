#!/usr/bin/python3
"""The grid engine's benchmark: the probe opening and building a cross-tab over
1,000,000 advertising records, beside pandas and the sqlite3 command-line tool
doing the same pivot from CSV.

    engine_bench.py --probe PATH --generate PATH [--records N] [--runs K] [--cache DIR]

The tables are generated once (tallyon-generate) and cached, with the layout
BENCH.STR (rows Sector with subtotals and Media, column Year, measures Spots and
Spend with its percent column) and a CSV of the fields it uses. Prints the
times (best of K runs), the ratios, the probe's peak memory against the table's
size, the growth from 0 to 100,000 to 1,000,000 records, and the probe's phases.
"""

import argparse
import csv
import mmap
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

FIELDS = ["SECTOR", "MEDIA", "YEAR", "SPOTS", "SPEND"]
PAGE_QUERY = ("select SECTOR, MEDIA, YEAR, ROUND(SUM(SPOTS),0) AS SPOTS, ROUND(SUM(SPEND),2) AS SPEND "
              "from ads group by 1, 2, 3 order by 1, 2, 3;")
PANDAS = """
import sys, time
import pandas as pd
start = time.perf_counter()
df = pd.read_csv(sys.argv[1], dtype={"SECTOR": str, "MEDIA": str})
table = pd.pivot_table(df, index=["SECTOR", "MEDIA"], columns="YEAR", values=["SPOTS", "SPEND"],
                       aggfunc="sum", margins=True)
print(time.perf_counter() - start, len(table))
"""


def ads_folder(cache, records, generate):
    """The cached folder with ADS.DBF of `records` records, BENCH.STR and ads.csv."""
    root = os.path.join(cache, "engine-%d" % records)
    folder = os.path.join(root, "ads")
    if not os.path.exists(os.path.join(folder, "ADS.DBF")):
        print("generating %d records into %s ..." % (records, root), flush=True)
        subprocess.run([generate, "--records", str(records), root], check=True, stdout=subprocess.DEVNULL)
        shutil.rmtree(os.path.join(root, "proglog"), ignore_errors=True)
    if not os.path.exists(os.path.join(folder, "BENCH.STR")):
        write_layout(folder, "BENCH.STR", BENCH_LAYOUT)
    csv_path = os.path.join(root, "ads.csv")
    if not os.path.exists(csv_path):
        export_csv(os.path.join(folder, "ADS.DBF"), csv_path)
    return folder, csv_path


BENCH_LAYOUT = [("SECTOR", "Sector", "C", 20, 0, "R", 1, True, False, 0, ""),
                ("MEDIA", "Media", "C", 12, 0, "R", 2, False, False, 0, ""),
                ("YEAR", "Year", "N", 4, 0, "C", 1, True, False, 0, ""),
                ("SPOTS", "Spots", "N", 8, 0, "", 1, False, False, 0, ""),
                ("SPEND", "Spend", "N", 14, 2, "", 2, True, False, 0, "")]


def write_layout(folder, name, rows):
    """Writes `rows` as the layout table `name` in `folder`, its memo file beside it (BENCH.STR, BENCH.FPT)."""
    import dbf
    stem = os.path.splitext(name)[0]
    base = os.path.join(folder, stem.lower() + "_layout")
    table = dbf.Table(base, "FNAME C(10); FDESC C(20); FTYPE C(1); FLEN N(3,0); FDEC N(2,0); LAYOUT C(1); "
                      "LEVEL N(2,0); SHOWTOTAL L; DISPLAYED L; DIVISOR N(6,0); TITLE M",
                      codepage="cp1252", dbf_type="vfp")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    table.close()
    os.rename(base + ".dbf", os.path.join(folder, name))
    os.rename(base + ".fpt", os.path.join(folder, stem + ".FPT"))


def export_csv(dbf_path, csv_path):
    """Writes FIELDS of every record that is not deleted, sliced straight from the records."""
    print("exporting %s ..." % csv_path, flush=True)
    with open(dbf_path, "rb") as f, open(csv_path + ".part", "w", newline="", encoding="utf-8") as out:
        data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        count, header, length = struct.unpack("<IHH", data[4:12])
        fields, offset, pos = {}, 1, 32
        while data[pos] != 0x0D:
            name = data[pos:pos + 11].split(b"\0")[0].decode("ascii")
            kind, size = chr(data[pos + 11]), data[pos + 16]
            fields[name] = (offset, size, kind)
            offset += size
            pos += 32
        writer = csv.writer(out)
        writer.writerow(FIELDS)
        slots = [fields[n] for n in FIELDS]
        for i in range(count):
            rec = header + i * length
            if data[rec] == 0x2A:  # deleted
                continue
            row = []
            for off, size, kind in slots:
                text = data[rec + off:rec + off + size].decode("cp1252").strip()
                row.append(text if kind == "C" else (text or "0"))
            writer.writerow(row)
    os.rename(csv_path + ".part", csv_path)


def run_probe(probe, layout, tmp_root, quiet=True):
    """Wall time, the phase lines and the grid's first line of one probe run."""
    tmp = tempfile.mkdtemp(dir=tmp_root)
    env = dict(os.environ, TMPDIR=tmp)
    start = time.perf_counter()
    proc = subprocess.Popen([probe, "--time", layout], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out, err = proc.communicate()
    elapsed = time.perf_counter() - start
    shutil.rmtree(tmp, ignore_errors=True)
    if proc.returncode != 0 or not out.startswith(b"# rows="):
        sys.exit("the probe failed: %s" % err.decode(errors="replace"))
    phases = [l for l in err.decode().splitlines() if l.startswith("TIME ")]
    messages = [l for l in err.decode().splitlines() if l.startswith("MSGBOX ")]
    if messages and quiet:
        sys.exit("the probe showed messages: %s" % messages)
    return elapsed, phases, out.split(b"\n", 1)[0].decode()


def probe_peak_memory(probe, layout, tmp_root):
    tmp = tempfile.mkdtemp(dir=tmp_root)
    env = dict(os.environ, TMPDIR=tmp)
    proc = subprocess.Popen([probe, layout], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, _, usage = os.wait4(proc.pid, 0)
    shutil.rmtree(tmp, ignore_errors=True)
    return usage.ru_maxrss * 1024


def best(runs, fn):
    results = [fn() for _ in range(runs)]
    return min(results, key=lambda r: r[0])


def bench_arguments(doc):
    """The options of the engine's benchmarks: the probe, the generator, the records, the runs, the cache."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--generate", required=True)
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    default_cache = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "tallyon-bench")
    parser.add_argument("--cache", default=default_cache)
    return parser.parse_args()


def main():
    args = bench_arguments(__doc__)

    sizes = [0, args.records // 10, args.records]
    folders = {n: ads_folder(args.cache, n, args.generate) for n in sizes}
    tmp_root = os.path.join(args.cache, "engine-tmp")
    os.makedirs(tmp_root, exist_ok=True)

    probe_times = {}
    for n in sizes:
        layout = os.path.join(folders[n][0], "BENCH.STR")
        # An empty table has no first record for the value lists: their messages are expected.
        quiet = n > 0
        run_probe(args.probe, layout, tmp_root, quiet)  # warm the page cache
        probe_times[n] = best(args.runs, lambda: run_probe(args.probe, layout, tmp_root, quiet))
    big_layout = os.path.join(folders[args.records][0], "BENCH.STR")
    peak = probe_peak_memory(args.probe, big_layout, tmp_root)
    dbf_size = os.path.getsize(os.path.join(folders[args.records][0], "ADS.DBF"))

    big_csv = folders[args.records][1]
    pandas_runs = []
    for _ in range(args.runs):
        out = subprocess.run([sys.executable, "-c", PANDAS, big_csv], check=True, capture_output=True, text=True)
        pandas_runs.append(float(out.stdout.split()[0]))
    pandas_time = min(pandas_runs)

    sqlite_runs = []
    for _ in range(args.runs):
        db = tempfile.mktemp(dir=tmp_root, suffix=".db")
        script = ".mode csv\n.import %s ads\n%s\n" % (big_csv, PAGE_QUERY)
        start = time.perf_counter()
        subprocess.run(["sqlite3", db], input=script, check=True, capture_output=True, text=True)
        sqlite_runs.append(time.perf_counter() - start)
        os.remove(db)
    sqlite_time = min(sqlite_runs)

    t0, t1, t2 = (probe_times[n][0] for n in sizes)
    print()
    print("records: %d (table %.1f MB)" % (args.records, dbf_size / 1e6))
    print("probe grid: %s" % probe_times[args.records][2])
    print("probe    %.3f s   (start to complete grid)" % t2)
    print("pandas   %.3f s   (read_csv + pivot_table margins=True)" % pandas_time)
    print("sqlite3  %.3f s   (.import CSV + page query)" % sqlite_time)
    print("probe / pandas  = %.2f   (target <= 1.0, stretch 0.5)" % (t2 / pandas_time))
    print("probe / sqlite3 = %.2f" % (t2 / sqlite_time))
    print("peak memory %.1f MB = %.2f x the table   (target <= 1.5)" % (peak / 1e6, peak / dbf_size))
    growth_small, growth_big = t1 - t0, t2 - t0
    print("t(0) = %.3f s, t(%d) = %.3f s, t(%d) = %.3f s" % (t0, sizes[1], t1, sizes[2], t2))
    print("growth: (t(%d) - t(0)) / (t(%d) - t(0)) = %.2f   (target <= 12)"
          % (sizes[2], sizes[1], growth_big / growth_small if growth_small > 0 else float("inf")))
    print("probe phases at %d records:" % args.records)
    for line in probe_times[args.records][1]:
        print("  " + line[5:])


if __name__ == "__main__":
    main()
