#!/usr/bin/python3
"""The synchroniser's benchmark: an unattended import of a record file of
100,000 lines, served by the loopback test server, into a Tbl_Art of 1,000,000
records with its compound index; beside it, python3-dbf appending the same
records to a copy of the same table without an index, in the same run; and the
same import into a table of 100,000 records, for the growth of the index upkeep
and of the memory.

  sync_bench.py --program breviosync --server brevio-test-server --generate tallyon-generate
                [--records N] [--small N] [--lines M] [--runs K]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def cache_folder():
    base = os.environ.get('XDG_CACHE_HOME') or os.path.join(os.path.expanduser('~'), '.cache')
    return os.path.join(base, 'tallyon-bench')


def fixture(generate, records, lines):
    """The benchmark folder of `records` clippings and `lines` lines, written once."""
    folder = os.path.join(cache_folder(), 'sync-%d-%d' % (records, lines))
    if not os.path.exists(os.path.join(folder, 'ready')):
        shutil.rmtree(folder, ignore_errors=True)
        print('writing %s (once)' % folder, flush=True)
        subprocess.run([generate, '--sync-bench', folder, '--records', str(records), '--lines', str(lines),
                        '--port', '1'], check=True)
        shutil.copyfile(os.path.join(folder, 'work', 'Usr.SET'), os.path.join(folder, 'Usr.SET.pristine'))
        open(os.path.join(folder, 'ready'), 'w').close()
    return folder


def copy_tree(source, target):
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(['cp', '-a', '--reflink=auto', source, target], check=True)
    # on the disk before the clock starts: the import syncs its own writes, not the copy's
    subprocess.run(['sync', '-f', target], check=True)


def start_server(server, root):
    process = subprocess.Popen([server, '--root', root], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    match = re.search(r'http://127\.0\.0\.1:(\d+)', line)
    if not match:
        process.kill()
        sys.exit('the test server did not start: %r' % line)
    return process, int(match.group(1))


def run_import(program, folder, scratch, port):
    """One unattended run on a fresh copy of the table; (seconds, peak kB)."""
    data = os.path.join(scratch, 'data')
    work = os.path.join(scratch, 'work')
    copy_tree(os.path.join(folder, 'data'), data)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(folder, 'work', 'breviosync.ini')) as f:
        config = f.read()
    config = re.sub(r'Datapath=.*', 'Datapath=' + data, config)
    config = config.replace('http://127.0.0.1:1/', 'http://127.0.0.1:%d/' % port)
    with open(os.path.join(work, 'breviosync.ini'), 'w') as f:
        f.write(config)
    shutil.copyfile(os.path.join(folder, 'Usr.SET.pristine'), os.path.join(work, 'Usr.SET'))
    env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
    out = subprocess.run(['/usr/bin/time', '-f', '%e %M', program, '--workdir', work], env=env,
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit('breviosync failed (%d): %s' % (out.returncode, out.stderr))
    if os.path.exists(os.path.join(work, 'Usr.SET')):
        sys.exit('the run did not finish: Usr.SET is still there')
    seconds, kilobytes = out.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kilobytes)


PYTHON_APPEND = r'''
import datetime, dbf, sys, time
path, records = sys.argv[1], sys.argv[2]
def date(s):
    try: return datetime.datetime.strptime(s, '%d/%m/%Y').date()
    except ValueError: return None
def stamp(s):
    try: return datetime.datetime.strptime(s, '%d/%m/%Y %H:%M:%S')
    except ValueError: return None
def number(s):
    try: return float(s)
    except ValueError: return 0.0
table = dbf.Table(path)
table.open(dbf.READ_WRITE)
start = time.time()
with open(records, 'rb') as f:
    for raw in f:
        p = [x.strip() for x in raw.decode('cp1252', 'replace').rstrip('\r\n').split(';')]
        if len(p) < 41:
            continue
        p += [''] * (46 - len(p))
        table.append({'bcode': p[4], 'prdcd': p[4][:4], 'brdcd': p[4][:8], 'art': p[15], 'cntry': p[2],
                      'sdat': date(p[3]), 'pg': p[6], 'nbpg': p[7], 'siz': p[8], 'phsz': p[9], 'pgpos': p[10],
                      'col': p[11], 'pgdet': p[12], 'sub': p[13], 'lan': p[17], 'val': number(p[18]),
                      'spc': number(p[19]), 'grps1': p[20], 'grps2': p[21], 'grps3': p[22], 'grps4': p[23],
                      'fn': p[28], 'fn_all': p[40], 'med_cd': p[37], 'sdatupl': stamp(p[24]), 'catg': 0,
                      'user_id': 2, 'group_id': 1, 'pdf': False, 'printed': False, 'a_title': p[43],
                      'summary': p[44], 'a_summary': p[45]})
table.close()
print(time.time() - start)
'''


def run_python(folder, scratch):
    """python3-dbf appending the record file's records to the table without its index; seconds."""
    target = os.path.join(scratch, 'python')
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    for name in ('Tbl_Art.dbf', 'Tbl_Art.fpt'):
        subprocess.run(['cp', '--reflink=auto', os.path.join(folder, 'data', 'Data', name), target], check=True)
    table = os.path.join(target, 'Tbl_Art.dbf')
    with open(table, 'r+b') as f:  # no structural index for it to look for
        f.seek(28)
        flags = f.read(1)[0]
        f.seek(28)
        f.write(bytes([flags & ~1]))
    records = os.path.join(folder, 'server', 'brevio', 'opencsv', 'NEWS.csv')
    start = time.time()
    subprocess.run(['/usr/bin/python3', '-c', PYTHON_APPEND, table, records], check=True, capture_output=True)
    return time.time() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--program', required=True)
    parser.add_argument('--server', required=True)
    parser.add_argument('--generate', required=True)
    parser.add_argument('--records', type=int, default=1000000)
    parser.add_argument('--small', type=int, default=100000)
    parser.add_argument('--lines', type=int, default=100000)
    parser.add_argument('--runs', type=int, default=3)
    args = parser.parse_args()

    large = fixture(args.generate, args.records, args.lines)
    small = fixture(args.generate, args.small, args.lines)
    scratch = tempfile.mkdtemp(prefix='sync-bench-', dir=cache_folder())
    results = {}
    try:
        for name, folder in (('large', large), ('small', small)):
            server, port = start_server(args.server, os.path.join(folder, 'server'))
            try:
                runs = [run_import(args.program, folder, scratch, port) for _ in range(args.runs)]
            finally:
                server.terminate()
                server.wait()
            results[name] = (min(r[0] for r in runs), max(r[1] for r in runs))
            print('%s: %d lines into %d records: %s s, peak %d MB' % (
                name, args.lines, args.records if name == 'large' else args.small,
                ' '.join('%.2f' % r[0] for r in runs), results[name][1] // 1024), flush=True)
        python = min(run_python(large, scratch) for _ in range(max(1, args.runs // 2)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    ours, peak = results['large']
    small_time, small_peak = results['small']
    print()
    print('| figure | value | target |')
    print('|---|---|---|')
    print('| import, %d lines into %d records (best of %d) | %.2f s | <= 10 s |' % (args.lines, args.records, args.runs, ours))
    print('| python3-dbf appending the same records, no index | %.2f s | |' % python)
    print('| ours / python3-dbf | %.2f | <= 0.3 |' % (ours / python))
    print('| import into %d records | %.2f s | |' % (args.small, small_time))
    print('| into %d / into %d | %.2f | <= 1.5 |' % (args.records, args.small, ours / small_time))
    print('| peak memory, into %d / into %d | %d MB / %d MB | not growing with the table |' % (
        args.records, args.small, peak // 1024, small_peak // 1024))
    ok = ours <= 10 and ours / python <= 0.3 and ours / small_time <= 1.5 and peak <= small_peak * 1.25
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
