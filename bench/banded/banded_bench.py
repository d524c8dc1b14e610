#!/usr/bin/python3
"""The banded reports' benchmark: the headless probe running the fixed-format
reports as the command line does, from the command to the complete document.

    banded_bench.py --probe PATH --generate PATH [--runs K] [--small N] [--large N] [--cache DIR]

Runs the programme log (report 2) over generated logs of N and 10 N records
and report 1 over advertising tables of N and 10 N records (N = 100,000; the
tables are generated once with tallyon-generate and cached). Each run is a
fresh process; prints the best of K runs of the probe's "TIME report document"
(with the query's share), the peak resident memory, the pages and texts
printed, and checks the targets: at most 2 s per 100,000 records, 10 N within
11 times N, peak memory at most twice the table's size plus 300 bytes per
printed text. The exit status is 1 when one is missed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPORTS = [(2, "proglog", "PROGLOG.DBF"), (1, "ads", "ADS.DBF")]


def folder_of(cache, records, generate):
    root = os.path.join(cache, "banded-%d" % records)
    if not all(os.path.exists(os.path.join(root, sub, table)) for _, sub, table in REPORTS):
        print("generating %d records into %s ..." % (records, root), flush=True)
        subprocess.run([generate, "--records", str(records), root], check=True, stdout=subprocess.DEVNULL)
    return root


def run_once(probe, argument, scratch):
    """(document seconds, query seconds, peak resident bytes, pages, texts) of one probe run."""
    env = dict(os.environ, TMPDIR=scratch, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryFile(mode="w+") as err:
        child = subprocess.Popen([probe, "--time", argument], env=env, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        err.seek(0)
        text = err.read()
    # The working copy of the data folder goes with each run.
    for entry in os.listdir(scratch):
        shutil.rmtree(os.path.join(scratch, entry), ignore_errors=True)
    report = re.search(r"REPORT pages=(\d+) orientation=\w+ texts=(\d+)", text)
    document = re.search(r"TIME report document ([\d.]+) ms", text)
    query = re.search(r"TIME report query ([\d.]+) ms", text)
    if status != 0 or not (report and document and query):
        sys.exit("probe failed on %s:\n%s" % (argument, text))
    return (float(document.group(1)) / 1000, float(query.group(1)) / 1000, usage.ru_maxrss * 1024,
            int(report.group(1)), int(report.group(2)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--generate", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--small", type=int, default=100000)
    parser.add_argument("--large", type=int, default=1000000)
    parser.add_argument("--cache", default=os.path.join(os.environ.get("XDG_CACHE_HOME") or
                                                        os.path.expanduser("~/.cache"), "tallyon-bench"))
    args = parser.parse_args()
    failures = []
    print("%-8s %9s %9s %9s %8s %10s %9s %9s %11s %11s" % ("report", "records", "document", "query", "per 100k",
                                                         "pages", "texts", "peak MB", "target MB", "DBF MB"))
    with tempfile.TemporaryDirectory() as scratch:
        for number, sub, table in REPORTS:
            times = {}
            for records in (args.small, args.large):
                path = os.path.join(folder_of(args.cache, records, args.generate), sub, table)
                runs = [run_once(args.probe, "%s,%d" % (path, number), scratch) for _ in range(args.runs)]
                document, query, _, pages, texts = min(runs)
                peak = max(r[2] for r in runs)
                size = os.path.getsize(path)
                target = 2 * size + 300 * texts
                per = document / records * 100000
                times[records] = document
                print("%-8s %9d %8.2fs %8.2fs %7.2fs %10d %9d %9.0f %11.0f %11.0f" % (
                    "format %d" % number, records, document, query, per, pages, texts, peak / 2**20, target / 2**20,
                    size / 2**20), flush=True)
                if per > 2.0:
                    failures.append("format %d, %d records: %.2f s per 100,000 records (target 2 s)"
                                    % (number, records, per))
                if peak > target:
                    failures.append("format %d, %d records: peak %.0f MB above %.0f MB" % (number, records,
                                                                                           peak / 2**20,
                                                                                           target / 2**20))
            growth = times[args.large] / times[args.small]
            print("format %d: %d records take %.2f times as long as %d (target 11)" % (number, args.large, growth,
                                                                                       args.small))
            if growth > 11 * args.large / args.small / 10:
                failures.append("format %d: growth %.2f" % (number, growth))
    for failure in failures:
        print("MISSED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
