#!/usr/bin/env bash
# Measures what a table of hexloom_embed_files() costs to configure and to
# build: a clean configure and build of a C project with one table, for 200
# small files and for 8 files of 1 MiB, with Ninja, at -j2 and at -j of
# every core, beside 200 hexloom_embed() calls for the small files, with
# each HEXLOOM_EMBED_METHOD asked for. Prints a Markdown table of the
# middle of FILES_RUNS runs, in seconds.
#
# Needs ninja.
# Usage: bench/files_cost.sh
#   FILES_RUNS=3                runs of each case
#   FILES_METHODS="FRAGMENT AUTO"
#   BENCH_DIR           where the projects go ($TMPDIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v ninja >/dev/null; then
  echo "bench: ninja is missing; apt-get install ninja-build" >&2
  exit 1
fi
runs=${FILES_RUNS:-3}
methods=${FILES_METHODS:-FRAGMENT AUTO}
cores=$(nproc)

# The optimised build without tests, installed as a package.
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$cores" --target hexloom hexloom-embed >/dev/null
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/hexloom-files-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install build/demo --prefix "$work/prefix" >/dev/null

# project NAME CALLS: a C project in $work/NAME whose files are those of
# $work/NAME/www, embedded by CALLS (CMake code that sees them in files).
project() {
  mkdir -p "$work/$1"
  cat >"$work/$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(cost LANGUAGES C)
find_package(hexloom 1 CONFIG REQUIRED)
file(GLOB_RECURSE files www/*)
add_executable(cost main.c)
$2
CMAKE
  echo 'int main(void) { return 0; }' >"$work/$1/main.c"
}

# 200 files of 200 to 4000 random bytes in 10 folders, and 8 of 1 MiB.
for i in $(seq 0 199); do
  mkdir -p "$work/small/www/dir$((i % 10))"
  head -c $((200 + (i * 7919) % 3801)) /dev/urandom >"$work/small/www/dir$((i % 10))/file$i.txt"
done
for i in $(seq 0 7); do
  mkdir -p "$work/big/www"
  head -c $((1 << 20)) /dev/urandom >"$work/big/www/big$i.bin"
done
project small 'hexloom_embed_files(cost www BASE www FILES ${files})'
project big 'hexloom_embed_files(cost www BASE www FILES ${files})'
mkdir -p "$work/embeds" && cp -r "$work/small/www" "$work/embeds/"
project embeds 'set(i 0)
foreach(file IN LISTS files)
  hexloom_embed(cost f${i} "${file}" NUL)
  math(EXPR i "${i} + 1")
endforeach()'

# middle CMD...: the middle of the runs of CMD, in seconds.
middle() {
  local r start
  for r in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" >/dev/null || { echo "bench: failed: $*" >&2; exit 1; }
    echo "$(date +%s.%N) $start" | awk '{ printf "%.2f\n", $1 - $2 }'
  done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# measure NAME METHOD JOBS: prints "configure build" for a clean build of
# NAME.
measure() {
  local dir=$work/build-$1-$2-$3
  local configure=(cmake -S "$work/$1" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
    -Dhexloom_DIR="$work/prefix/lib/cmake/hexloom" -DHEXLOOM_EMBED_METHOD="$2")
  echo "$(middle sh -c 'rm -rf "$0" && exec "$@"' "$dir" "${configure[@]}")" \
    "$(middle sh -c 'ninja -C "$0" -t clean >/dev/null && exec ninja -C "$0" -j "$1"' "$dir" "$3")"
}

echo "| Files | Method | Configure | Build, -j2 | Build, -j$cores |"
echo "|---|---|---|---|---|"
for name in small embeds big; do
  case $name in
  small) what="200 of 0.2 to 4 KB, one table" ;;
  embeds) what="the same, 200 hexloom_embed(... NUL)" ;;
  big) what="8 of 1 MiB, one table" ;;
  esac
  for method in $methods; do
    read -r configure two < <(measure "$name" "$method" 2)
    read -r _ all < <(measure "$name" "$method" "$cores")
    echo "| $what | $method | $configure | $two | $all |"
  done
done
