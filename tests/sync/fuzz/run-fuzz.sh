#!/usr/bin/env bash
# Builds the record import with clang's libFuzzer and the address and undefined
# behaviour sanitizers, and fuzzes it for a bounded time from seeds made of the
# sample generator's record files.
#   run-fuzz.sh <source dir> <work dir> [seconds] [generator]
set -euo pipefail
src=$1
work=$2
seconds=${3:-60}
generate=${4:-}
mkdir -p "$work"
core=(Setconf RecordFields ErrorLog Tables WebFetch RequestId SecondLanguage SyncLog SyncContext MyDataSet
  Updata RecordImport ImagePass SyncWindowLogic Invupdt StartUp)
files=("$src"/platform/dbase/*.cpp "$src"/platform/vb/*.cpp "$src"/platform/os/FileSystem.cpp
  "$src"/bench/generator/ClippingDatabase.cpp "$src"/tests/sync/fuzz/ImportFuzz.cpp
  "$src"/platform/dbase/*.h "$src"/platform/vb/*.h "$src"/sync/*.h "$src"/bench/generator/*.h "$0")
for name in "${core[@]}"; do
  files+=("$src/sync/$name.cpp")
done
binary=$work/import_fuzz
"$src"/tests/platform/dbase/fuzz/build-fuzzer.sh "$src" "$binary" "Qt6Core libcurl" "${files[@]}"

# Seeds: the sample's record files a few lines at a time, behind a byte that
# chooses the text variant and the user.
seeds=$work/seeds
rm -rf "$seeds" "$work/sample"
mkdir -p "$seeds" "$work/corpus"
if [[ -n "$generate" && -x "$generate" ]]; then
  "$generate" --sync-sample "$work/sample" --port 1 >/dev/null
fi
/usr/bin/python3 - "$seeds" "$work/sample/server" <<'PY'
import os, sys
out, root = sys.argv[1], sys.argv[2]
n = 0
lines = []
for folder, _, names in os.walk(root):
    for name in sorted(names):
        if name.lower().endswith('.csv'):
            lines += open(os.path.join(folder, name), 'rb').read().splitlines(keepends=True)
# lines of their own: too few fields, an empty one, the same clipping twice
lines += [b'a;b;c\r\n', b'\r\n', b';' * 45 + b'\n']
for i in range(0, len(lines), 4):
    n += 1
    with open(os.path.join(out, 'seed%03d' % n), 'wb') as f:
        f.write(bytes([n % 8]) + b''.join(lines[i:i + 4] + lines[i:i + 1]))
print('%d seeds' % n)
PY

cd "$work"
exec "$binary" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
