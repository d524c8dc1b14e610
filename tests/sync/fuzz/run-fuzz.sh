#!/usr/bin/env bash
# Builds what the synchroniser reads from outside with clang's libFuzzer and the
# address and undefined behaviour sanitizers, and fuzzes one of them for a
# bounded time from seeds made by the sample generator: the record import
# (target "import", from the sample's record files) or the reading of
# "Usr.SET" (target "usrset", from the sample's Usr.SET and tables).
#   run-fuzz.sh <source dir> <work dir> [seconds] [generator] [target]
set -euo pipefail
src=$1
work=$2
seconds=${3:-60}
generate=${4:-}
target=${5:-import}
work=$work/$target
mkdir -p "$work"
core=(Setconf RecordFields ErrorLog Tables WebFetch RequestId SecondLanguage SyncLog SyncContext MyDataSet
  Updata RecordImport ImagePass SyncWindowLogic Invupdt StartUp)
files=("$src"/platform/dbase/*.cpp "$src"/platform/vb/*.cpp "$src"/platform/os/FileSystem.cpp
  "$src"/bench/generator/ClippingDatabase.cpp "$src"/tests/sync/fuzz/ImportFuzz.cpp
  "$src"/platform/dbase/*.h "$src"/platform/vb/*.h "$src"/sync/*.h "$src"/bench/generator/*.h "$0")
for name in "${core[@]}"; do
  files+=("$src/sync/$name.cpp")
done
binary=$work/sync_fuzz
"$src"/tests/platform/dbase/fuzz/build-fuzzer.sh "$src" "$binary" "Qt6Core libcurl" "${files[@]}"

# Seeds: for the import, the sample's record files a few lines at a time behind
# a byte that chooses the text variant and the user; for "Usr.SET", the
# sample's own and its small tables.
seeds=$work/seeds
rm -rf "$seeds" "$work/sample"
mkdir -p "$seeds" "$work/corpus"
if [[ -n "$generate" && -x "$generate" ]]; then
  "$generate" --sync-sample "$work/sample" --port 1 >/dev/null
fi
/usr/bin/python3 - "$seeds" "$work/sample" "$target" <<'PY'
import os, sys
out, root, target = sys.argv[1:]
n = 0
def seed(data):
    global n
    n += 1
    with open(os.path.join(out, 'seed%03d' % n), 'wb') as f:
        f.write(data)
if target == 'usrset':
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if name == 'Usr.SET' or (name.lower().endswith('.dbf') and os.path.getsize(path) < 8192):
                seed(open(path, 'rb').read())
else:
    lines = []
    for folder, _, names in os.walk(os.path.join(root, 'server')):
        for name in sorted(names):
            if name.lower().endswith('.csv'):
                lines += open(os.path.join(folder, name), 'rb').read().splitlines(keepends=True)
    # lines of their own: too few fields, an empty one, only separators
    lines += [b'a;b;c\r\n', b'\r\n', b';' * 45 + b'\n']
    for i in range(0, len(lines), 4):
        seed(bytes([n % 8]) + b''.join(lines[i:i + 4] + lines[i:i + 1]))
print('%d seeds' % n)
PY

cd "$work"
TALLYON_SYNC_FUZZ=$target exec "$binary" -max_total_time="$seconds" -max_len=16384 -timeout=20 \
  -rss_limit_mb=4096 -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds"
