#!/usr/bin/env bash
# Measures what an embed costs to compile on cl.exe's path, with the MSVC
# stand-in of the msvc suite (clang-cl 19 with __clang__ undefined, so that
# the headers and hexloom's units take cl.exe's ways, tests/msvc/clang-cl.cmake),
# beside gcc compiling the unit of the assembler's way: for each size, the
# unit that hexloom-embed writes for one embed of random bytes, compiled as
# C (/std:c11) and as C++ (/std:c++17 with cl.exe's __cplusplus) at /O2
# /Gw, as hexloom_embed() compiles it. Wall time and peak memory of one
# compile, with GNU time; a compile that fails (out of memory under
# MSVC_COST_CAP) is said so. Prints a Markdown table.
#
# Needs GNU time, clang-19 and MinGW-w64's headers:
#   apt-get install time clang-19 mingw-w64-x86-64-dev
# Usage: bench/msvc_cost.sh
#   MSVC_COST_SIZES="1 8 64"        sizes in MiB
#   MSVC_COST_METHODS="fragment"    hexloom-embed's methods for the stand-in; for
#                                   coff-x64, hexloom-embed's run that writes the object;
#                                   assembler and directive by clang-cl as itself
#   MSVC_COST_EMBED=<hexloom-embed> (build/tool/hexloom-embed)
#   MSVC_COST_CAP=<MiB>             a limit of the compiler's address space
#   BENCH_DIR                       where the inputs and objects go ($TMPDIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

embed=${MSVC_COST_EMBED:-$PWD/build/tool/hexloom-embed}
sizes=${MSVC_COST_SIZES:-1 8 64}
methods=${MSVC_COST_METHODS:-fragment}
llvm=/usr/lib/llvm-19/bin
for tool in /usr/bin/time "$llvm/clang" "$embed" gcc; do
  if [ ! -x "$tool" ] && ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing" >&2
    exit 1
  fi
done

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/hexloom-msvc-XXXXXX")
trap 'rm -rf "$work"' EXIT
ln -s "$llvm/clang" "$work/clang-cl"
# The shipped headers that the units include, where the tool has them.
shipped=$PWD/include
stand_in=("$work/clang-cl" --target=x86_64-pc-windows-msvc /GS- /imsvc /usr/x86_64-w64-mingw32/include
  "/I$shipped"
  -D__USE_MINGW_ANSI_STDIO=0 -U__clang__ /O2 /Gw /c)
c=(/std:c11)
cxx=(/TP -Wno-builtin-macro-redefined -U__cplusplus -D__cplusplus=199711L /std:c++17)

# unit METHOD FILE UNIT: hexloom-embed's unit of one embed of FILE, in the
# form of its command line that the tool takes.
usage=$("$embed" 2>&1 || true)
unit() {
  if [[ $usage == *--embeds* ]]; then
    "$embed" --embeds --method "$1" "$3" blob "$2" "$work/blob.h"
  else
    "$embed" --method "$1" "$3" blob "$2" "$work/blob.h"
  fi
}

# cost CMD...: "seconds MiB" of one run of CMD under GNU time (under the
# cap, where there is one), or "failed".
cost() {
  if (if [ -n "${MSVC_COST_CAP:-}" ]; then ulimit -v $((MSVC_COST_CAP * 1024)); fi
      exec /usr/bin/time -f '%e %M' -o "$work/time" "$@") >/dev/null 2>"$work/err"; then
    awk '{ printf "%.2f s, %.0f MiB", $1, $2 / 1024 }' "$work/time"
  else
    printf 'failed (%s)' "$(grep -m1 -o 'error:.*\|Killed\|out of memory' "$work/err" || echo status)"
  fi
}

echo "| Size | Compiler, method | C | C++ |"
echo "|---|---|---|---|"
for size in $sizes; do
  head -c $((size * 1048576)) /dev/urandom >"$work/in.bin"
  for method in $methods; do
    if [[ $method == coff-* ]]; then
      # No compile: hexloom-embed writes the object, the same for C and C++.
      row=$(cost "$embed" --method "$method" "$work/u.obj" blob "$work/in.bin" "$work/blob.h")
      echo "| $size MiB | hexloom-embed, $method (no compile) | $row | $row |"
      rm -f "$work/u.obj"
      continue
    fi
    unit "$method" "$work/in.bin" "$work/u.c"
    cp "$work/u.c" "$work/u.cpp"
    compiler=("${stand_in[@]}")
    who="stand-in as cl.exe"
    if [ "$method" != fragment ]; then
      # cl.exe has neither .incbin nor #embed: clang-cl as itself.
      compiler=("${stand_in[@]/-U__clang__/}" /clang:--embed-dir=.)
      who=clang-cl
    fi
    row_c=$(cd "$work" && cost "${compiler[@]}" "${c[@]}" /Fou.obj -- u.c)
    row_cxx=$(cd "$work" && cost "${compiler[@]}" "${cxx[@]/-U__cplusplus/}" /Fou.obj -- u.cpp)
    echo "| $size MiB | $who, $method | $row_c | $row_cxx |"
    rm -f "$work"/u.c "$work"/u.cpp "$work/u.obj"
  done
  unit assembler "$work/in.bin" "$work/u.c"
  cp "$work/u.c" "$work/u.cpp"
  row_c=$(cd "$work" && cost gcc -O2 "-I$shipped" -c u.c -o u.o)
  row_cxx=$(cd "$work" && cost g++ -O2 "-I$shipped" -c u.cpp -o u.o)
  echo "| $size MiB | gcc, assembler | $row_c | $row_cxx |"
done
