#!/usr/bin/python3
"""The detail list's benchmark: the probe opening a detail layout grouped by day
over 100,000 and 1,000,000 advertising records and building the complete list.

    detail_bench.py --probe PATH --generate PATH [--records N] [--runs K] [--cache DIR]

Uses the tables of the grid engine's benchmark (engine_bench.py, generated once
and cached) with the detail layout DAYS.DTR: the date as the group level, then
media, channel, time, brand, ad type, duration, spots and spend, and the clip
path kept but not shown. Prints for 0, N/10 and N records the build time (the
probe's phases from the start to the complete grid: opening, the ordered query,
the grid, the subtotals and column widths), the whole run with the grid printed,
the peak memory against the table's size, and the growth from N/10 to N.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import ads_folder, bench_arguments, write_layout  # noqa: E402  (the same cached tables)

PHASES = ["open", "value lists", "page queries", "grid build", "finishing passes"]
LAYOUT = [("DATE", "Date", "D", 8, 0, "", 1, False, True, 1, "Advertising by Day"),
          ("MEDIA", "Media", "C", 12, 0, "", 0, False, True, 2, ""),
          ("CHANNEL", "Channel", "C", 30, 0, "", 0, False, True, 3, ""),
          ("TIME", "Time", "C", 8, 0, "", 0, False, True, 4, ""),
          ("BRAND", "Brand", "C", 25, 0, "", 0, False, True, 5, ""),
          ("AD_TYPE", "Ad Type", "C", 12, 0, "", 0, False, True, 6, ""),
          ("DURATION", "Duration", "N", 4, 0, "", 0, False, True, 7, ""),
          ("SPOTS", "Spots", "N", 4, 0, "", 0, False, True, 8, ""),
          ("SPEND", "Spend", "N", 12, 2, "", 0, False, True, 9, ""),
          ("CLIPDET", "Clip", "C", 20, 0, "", 0, False, False, 0, "")]


def run_probe(probe, layout, tmp_root):
    """The build time (sum of the phases), the whole run's time, the peak memory and the grid's first line."""
    tmp = tempfile.mkdtemp(dir=tmp_root)
    env = dict(os.environ, TMPDIR=tmp)
    start = time.perf_counter()
    proc = subprocess.Popen([probe, "--time", layout], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    first = proc.stdout.readline()
    for _ in proc.stdout:  # the grid, line by line
        pass
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    shutil.rmtree(tmp, ignore_errors=True)
    lines = err.decode(errors="replace").splitlines()
    if status != 0 or not first.startswith(b"# rows="):
        sys.exit("the probe failed: %s" % "\n".join(lines))
    messages = [l for l in lines if l.startswith("MSGBOX ")]
    if messages:
        sys.exit("the probe showed messages: %s" % messages)
    phases = {}
    for l in lines:
        if l.startswith("TIME "):
            name, ms = l[5:].rsplit(" ", 2)[0], float(l.split()[-2])
            phases[name] = ms / 1000.0
    build = sum(phases.get(p, 0.0) for p in PHASES)
    return build, elapsed, usage.ru_maxrss * 1024, first.decode().strip(), phases


def main():
    args = bench_arguments(__doc__)

    sizes = [0, args.records // 10, args.records]
    tmp_root = os.path.join(args.cache, "engine-tmp")
    os.makedirs(tmp_root, exist_ok=True)
    results = {}
    for n in sizes:
        folder, _ = ads_folder(args.cache, n, args.generate)
        if not os.path.exists(os.path.join(folder, "DAYS.DTR")):
            write_layout(folder, "DAYS.DTR", LAYOUT)
        layout = os.path.join(folder, "DAYS.DTR")
        run_probe(args.probe, layout, tmp_root)  # warm the page cache
        runs = [run_probe(args.probe, layout, tmp_root) for _ in range(args.runs)]
        best = min(runs, key=lambda r: r[0])
        results[n] = (best, min(r[2] for r in runs), os.path.getsize(os.path.join(folder, "ADS.DBF")))

    print()
    for n in sizes:
        (build, elapsed, _, grid, phases), peak, size = results[n]
        print("%9d records (table %.1f MB): %s" % (n, size / 1e6, grid))
        print("          build %.3f s (start to complete grid), with the grid printed %.3f s" % (build, elapsed))
        ratio = (" = %.2f x the table" % (peak / size)) if n > 0 else ""
        print("          peak memory %.1f MB%s" % (peak / 1e6, ratio))
        print("          phases: " + ", ".join("%s %.0f ms" % (p, phases.get(p, 0) * 1000) for p in PHASES))
    t0, t1, t2 = (results[n][0][0] for n in sizes)
    big = results[args.records]
    print()
    print("build at %d records: %.3f s   (target <= 2)" % (args.records, t2))
    print("peak memory at %d records: %.2f x the table   (target <= 2.5)" % (args.records, big[1] / big[2]))
    print("growth: (t(%d) - t(0)) / (t(%d) - t(0)) = %.2f   (linear: about 10)"
          % (sizes[2], sizes[1], (t2 - t0) / (t1 - t0) if t1 > t0 else float("inf")))


if __name__ == "__main__":
    main()
