#!/usr/bin/env bash
# Builds a libFuzzer target with clang, the address and the undefined behaviour
# sanitizers, when it is missing or older than any of the files given.
#   build-fuzzer.sh <source dir> <binary> "<pkg-config packages>" <file>...
# The .cpp files among them are compiled; the others (headers, the calling
# script) only decide whether to rebuild. Exits 77 when clang++ or a package's
# development files are missing.
set -euo pipefail
src=$1
binary=$2
packages=$3
shift 3
cxx=${TALLYON_FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "clang++ is missing (scripts/install-deps --test installs it)"
  exit 77
fi
# shellcheck disable=SC2086
if ! pkg-config --exists $packages; then
  echo "the development files of $packages are missing (scripts/install-deps installs them)"
  exit 77
fi
sources=()
rebuild=0
[[ -x "$binary" && ! "$0" -nt "$binary" ]] || rebuild=1
for f in "$@"; do
  [[ "$f" == *.cpp ]] && sources+=("$f")
  [[ "$f" -nt "$binary" ]] && rebuild=1
done
[[ $rebuild -eq 1 ]] || exit 0
echo "building $binary"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -fPIC \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-sanitize=vptr \
  -DTALLYON_DBASE_HEAP_FILES -I"$src" $(pkg-config --cflags $packages) \
  "${sources[@]}" $(pkg-config --libs $packages) -o "$binary.new"
mv "$binary.new" "$binary"
