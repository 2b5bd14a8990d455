#!/usr/bin/env bash
# Measures what it costs to compile an embedded file: wall time and the
# compiler's peak memory, with GNU time, for a hexloom fragment at a few
# sizes, beside `xxd -i` output and the two linker-side ways of embedding
# (`ld -r -b binary` and an assembler `.incbin`). Prints a Markdown table.
#
# Each fragment is compiled as the unit that hexloom_embed() generates: the
# fragment renamed and made const, as C (gcc, clang) and as C++ with
# -funsigned-char (g++, clang++). Inputs are random bytes.
#
# With the argument "methods" it measures instead the unit of each
# HEXLOOM_EMBED_METHOD as hexloom_embed() makes it: a small CMake project
# (Ninja, Release at -O2) embeds the input with METHOD <m>, and the compile
# of that embed's unit alone is timed, run as Ninja would run it; the
# program is then linked and must write back the input's exact bytes.
#
# Needs GNU time and xxd:   apt-get install time xxd
# Usage: bench/compile_cost.sh [methods]
#   COST_SIZES="1 8 32"           sizes in MiB ("1 8 64" for methods)
#   COST_METHODS="FRAGMENT DIRECTIVE ASSEMBLER AUTO"   with methods
#   COST_CCS="gcc-12 clang-19"    C compilers, with methods
#   COST_OPTS="-O0 -O2"           optimisation levels
#   COST_COMPILERS="gcc g++ clang clang++"
#   COST_XXD=1                    also compile `xxd -i` output (0 to leave out)
#   BENCH_DIR                     where the inputs and objects go ($TMPDIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in /usr/bin/time xxd ld as; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing; apt-get install time xxd binutils" >&2
    exit 1
  fi
done

table=${1:-fragment}
sizes=${COST_SIZES:-1 8 32}
opts=${COST_OPTS:--O0 -O2}
compilers=${COST_COMPILERS:-gcc g++ clang clang++}
with_xxd=${COST_XXD:-1}

# The optimised build without tests: GoogleTest is not needed here.
cmake --preset demo >/dev/null
cmake --build --preset demo -j 4 --target hexloom >/dev/null
hexloom=$PWD/build/demo/hexloom

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/hexloom-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT

# cost CMD...: runs CMD under GNU time and prints "seconds MiB" (wall time,
# peak resident memory of the largest process, the compiler proper).
cost() {
  if ! /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err"; then
    echo "bench: failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  fi
  awk '{ printf "%.2f %.0f\n", $1, $2 / 1024 }' "$work/time"
}

# methods: the table of the embed unit's compile for each method.
methods() {
  cmake --install build/demo --prefix "$work/prefix" >/dev/null
  mkdir -p "$work/project"
  cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(cost LANGUAGES C)
find_package(hexloom 1 CONFIG REQUIRED)
add_executable(cost main.c)
hexloom_embed(cost blob "${COST_INPUT}")
CMAKE
  cat >"$work/project/main.c" <<'C'
#include <stdio.h>
#include "hexloom/blob.h"
int main(void) { return fwrite(blob, 1, blob_size, stdout) == blob_size ? 0 : 1; }
C
  local size cc method dir obj chosen secs mib
  printf '| Compiler, method |'
  for size in $sizes; do printf ' %s MiB |' "$size"; done
  printf '\n|---|'
  for size in $sizes; do printf -- '---|'; done
  printf '\n'
  for cc in ${COST_CCS:-gcc-12 clang-19}; do
    for method in ${COST_METHODS:-FRAGMENT DIRECTIVE ASSEMBLER AUTO}; do
      dir=$work/build-$cc-$method
      if ! cmake -S "$work/project" -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O2 \
        -Dhexloom_DIR="$work/prefix/lib/cmake/hexloom" -DCOST_INPUT="$work/in.bin" \
        -DHEXLOOM_EMBED_METHOD="$method" >"$dir.log" 2>&1; then
        continue # a method this compiler does not have
      fi
      chosen=$(sed -n 's/^-- hexloom_embed: C embeds use \([A-Z]*\).*/\1/p' "$dir.log")
      if [ "$method" = AUTO ]; then
        printf '| %s, AUTO (%s) |' "$cc" "$chosen"
      else
        printf '| %s, %s |' "$cc" "$method"
      fi
      for size in $sizes; do
        head -c $((size << 20)) /dev/urandom >"$work/in.bin"
        obj=$(ninja -C "$dir" -t targets all |
          sed -n 's/^\(CMakeFiles\/cost_hexloom_blob[^:]*\.o\):.*/\1/p')
        # Everything the unit needs (the fragment, for FRAGMENT), then the
        # compile alone, then the link.
        ninja -C "$dir" -t commands "$obj" | sed '$d' | (cd "$dir" && sh -e) >/dev/null
        read -r secs mib < <(cd "$dir" && cost sh -c "$(ninja -t commands "$obj" | tail -n 1)")
        ninja -C "$dir" CMakeFiles/cost.dir/main.c.o >/dev/null
        (cd "$dir" && sh -c "$(ninja -t commands cost | tail -n 1)")
        if ! "$dir/cost" | cmp -s - "$work/in.bin"; then
          echo "bench: $cc, $method: the program's bytes are not the input's" >&2
          exit 1
        fi
        printf ' %s s, %s MiB |' "$secs" "$mib"
      done
      printf '\n'
    done
  done
}

# row WHAT SIZE CMD...: one line of the table.
row() {
  local what=$1 size=$2
  shift 2
  read -r secs mib < <(cost "$@")
  printf '| %s | %s MiB | %s s | %s MiB | %.3f s/MiB |\n' "$what" "$size" "$secs" "$mib" \
    "$(echo "$secs $size" | awk '{ print $1 / $2 }')"
}

if [ "$table" = methods ]; then
  sizes=${COST_SIZES:-1 8 64}
  methods
  exit 0
fi

echo "| Compile | Input | Wall time | Peak memory | Time per MiB |"
echo "|---|---|---|---|---|"
for size in $sizes; do
  in=$work/in$size.bin
  head -c $((size << 20)) /dev/urandom >"$in"
  "$hexloom" "$in" "$work/blob.inc" >/dev/null
  # The unit hexloom_embed() generates, for C and for C++.
  printf '%s\n' '#include <stddef.h>' '#define bin_data blob' const '#include "blob.inc"' \
    "const size_t blob_size = $((size << 20));" \
    >"$work/unit.c"
  printf '%s\n' '#include <cstddef>' 'extern "C" const unsigned char blob[];' \
    '#define bin_data blob' const '#include "blob.inc"' \
    >"$work/unit.cpp"
  for cc in $compilers; do
    case $cc in
    *++) unit=$work/unit.cpp flags=(-std=c++17 -funsigned-char) ;;
    *) unit=$work/unit.c flags=(-std=c99) ;;
    esac
    for opt in $opts; do
      row "hexloom, $cc $opt" "$size" "$cc" "${flags[@]}" "$opt" -c "$unit" -o "$work/unit.o"
    done
  done
  if [ "$with_xxd" = 1 ]; then
    (cd "$work" && xxd -i "in$size.bin" >xxd.c)
    for cc in $compilers; do
      case $cc in *++) continue ;; esac
      row "xxd -i, $cc -O2" "$size" "$cc" -O2 -c "$work/xxd.c" -o "$work/xxd.o"
    done
  fi
  (cd "$work" && row "ld -r -b binary" "$size" ld -r -b binary -o bin.o "in$size.bin")
  printf '\t.section .rodata\n\t.balign 16\n\t.globl blob\nblob:\n\t.incbin "%s"\n' "$in" \
    >"$work/incbin.s"
  row ".incbin, as" "$size" as -o "$work/incbin.o" "$work/incbin.s"
  rm -f "$in" "$work"/*.o "$work/blob.inc" "$work/xxd.c"
done
