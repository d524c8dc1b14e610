#!/usr/bin/env bash
# Builds the table reader with clang's libFuzzer and the address and undefined
# behaviour sanitizers, and fuzzes it for a bounded time from seeds made of the
# third-party fixtures and the sample tables.
#   run-fuzz.sh <source dir> <work dir> [seconds] [fixtures dir]
set -euo pipefail
src=$1
work=$2
seconds=${3:-60}
fixtures=${4:-$src/../shared/fixtures}
mkdir -p "$work"
binary=$work/dbf_fuzz
"$src"/tests/platform/dbase/fuzz/build-fuzzer.sh "$src" "$binary" Qt6Core \
  "$src"/platform/dbase/*.cpp "$src"/platform/vb/*.cpp "$src"/platform/os/FileSystem.cpp \
  "$src"/tests/platform/dbase/fuzz/DbfFuzz.cpp "$src"/platform/dbase/*.h "$src"/platform/vb/*.h "$0"

# Seeds: each table with its memo file, cut to a few records so that mutations
# reach the records and the memo blocks.
seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$work/corpus"
/usr/bin/python3 - "$seeds" "$fixtures/dbase" "$src/samples" <<'PY'
import os, struct, sys
out, roots = sys.argv[1], sys.argv[2:]
n = 0
for root in roots:
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.lower()[-4:] not in ('.dbf', '.str', '.dtr'):
                continue
            data = open(os.path.join(folder, name), 'rb').read()
            if len(data) < 32:
                continue
            header, reclen = struct.unpack('<HH', data[8:12])
            keep = min(struct.unpack('<I', data[4:8])[0], 4)
            table = bytearray(data[:header + keep * reclen]) + b'\x1a'
            table[4:8] = struct.pack('<I', keep)
            memo, kind = b'', 0
            base = name[:-3]
            for other in names:
                if other.lower() == (base + 'fpt').lower():
                    memo, kind = open(os.path.join(folder, other), 'rb').read()[:65536], 1
                elif other.lower() == (base + 'dbt').lower():
                    memo, kind = open(os.path.join(folder, other), 'rb').read()[:65536], 2
            n += 1
            with open(os.path.join(out, 'seed%03d' % n), 'wb') as f:
                f.write(bytes([kind]) + struct.pack('<I', len(table)) + bytes(table) + memo)
print('%d seeds' % n)
PY

cd "$work"
exec "$binary" -max_total_time="$seconds" -max_len=131072 -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
