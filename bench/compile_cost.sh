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
# Needs GNU time and xxd:   apt-get install time xxd
# Usage: bench/compile_cost.sh
#   COST_SIZES="1 8 32"           sizes in MiB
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

# row WHAT SIZE CMD...: one line of the table.
row() {
  local what=$1 size=$2
  shift 2
  read -r secs mib < <(cost "$@")
  printf '| %s | %s MiB | %s s | %s MiB | %.3f s/MiB |\n' "$what" "$size" "$secs" "$mib" \
    "$(echo "$secs $size" | awk '{ print $1 / $2 }')"
}

echo "| Compile | Input | Wall time | Peak memory | Time per MiB |"
echo "|---|---|---|---|---|"
for size in $sizes; do
  in=$work/in$size.bin
  head -c $((size << 20)) /dev/urandom >"$in"
  "$hexloom" "$in" "$work/blob.inc" >/dev/null
  # The unit hexloom_embed() generates, for C and for C++.
  printf '#include <stddef.h>\n#define bin_data blob\nconst\n#include "blob.inc"\nconst size_t blob_size = %d;\n' \
    $((size << 20)) >"$work/unit.c"
  printf '#include <cstddef>\nextern "C" const unsigned char blob[];\n#define bin_data blob\nconst\n#include "blob.inc"\n' \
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
  printf '\t.section .rodata\n\t.balign 16\n\t.globl blob\nblob:\n\t.incbin "%s"\n' "$in" >"$work/incbin.s"
  row ".incbin, as" "$size" as -o "$work/incbin.o" "$work/incbin.s"
  rm -f "$in" "$work"/*.o "$work/blob.inc" "$work/xxd.c"
done
