#!/usr/bin/env bash
# Builds the shared table layer with clang's libFuzzer and the address and
# undefined behaviour sanitizers, and fuzzes tables with their compound index
# for a bounded time from seeds made of the third-party fixtures and of the
# sample generator's clipping database.
#   run-index-fuzz.sh <source dir> <work dir> [seconds] [fixtures dir] [generator]
set -euo pipefail
src=$1
work=$2
seconds=${3:-60}
fixtures=${4:-$src/../shared/fixtures}
generate=${5:-}
mkdir -p "$work"
binary=$work/index_fuzz
"$src"/tests/platform/dbase/fuzz/build-fuzzer.sh "$src" "$binary" Qt6Core \
  "$src"/platform/dbase/*.cpp "$src"/platform/vb/*.cpp "$src"/platform/os/FileSystem.cpp \
  "$src"/tests/platform/dbase/fuzz/IndexFuzz.cpp "$src"/platform/dbase/*.h "$src"/platform/vb/*.h "$0"

# Seeds: each table that has a structural index, whole, with its index and memo file.
seeds=$work/seeds
rm -rf "$seeds" "$work/sample"
mkdir -p "$seeds" "$work/corpus"
roots=("$fixtures/dbase")
if [[ -n "$generate" && -x "$generate" ]]; then
  "$generate" --sync-bench "$work/sample" --records 40 --lines 1 --port 1 >/dev/null
  roots+=("$work/sample/data")
fi
/usr/bin/python3 - "$seeds" "${roots[@]}" <<'PY'
import os, struct, sys
out, roots = sys.argv[1], sys.argv[2:]
n = 0
for root in roots:
    for folder, _, names in os.walk(root):
        lower = {name.lower(): name for name in names}
        for name in sorted(names):
            if not name.lower().endswith('.dbf'):
                continue
            base = name.lower()[:-4]
            if base + '.cdx' not in lower:
                continue
            read = lambda ext: open(os.path.join(folder, lower[base + ext]), 'rb').read() if base + ext in lower else b''
            table, index, memo = read('.dbf'), read('.cdx'), read('.fpt')
            if len(table) + len(index) + len(memo) > 200000:
                continue
            n += 1
            with open(os.path.join(out, 'seed%03d' % n), 'wb') as f:
                f.write(struct.pack('<II', len(table), len(index)) + table + index + memo)
print('%d seeds' % n)
PY

cd "$work"
exec "$binary" -max_total_time="$seconds" -max_len=262144 -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
