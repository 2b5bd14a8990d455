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
# Beside them, as floors, the same input embedded by hand with each C
# compiler: an assembler .incbin in a C unit, `ld -r -b binary`, `xxd -i`
# output compiled, and #embed where the compiler has it; the last row of
# each compiler is AUTO's time and memory over the fastest and the
# smallest floor. Times there are medians over interleaved rounds of the
# medians of hyperfine runs, but for a compile slower than COST_SLOW
# seconds, which is run once; memory is one reading of GNU time. The hexloom measured is the tree COST_SOURCE, so
# that the same script measures any commit of it.
#
# Needs GNU time and xxd (and hyperfine for methods):
#   apt-get install time xxd hyperfine
# Usage: bench/compile_cost.sh [methods]
#   COST_SIZES="1 8 32"           sizes in MiB ("1 8 64" for methods)
#   COST_METHODS="FRAGMENT DIRECTIVE ASSEMBLER AUTO"   with methods
#   COST_CCS="gcc-12 clang-19"    C compilers, with methods
#   COST_SOURCE=<this tree>       the hexloom source tree, with methods
#   COST_ROUNDS=3, COST_RUNS=5    interleaved rounds, and hyperfine runs a round, with methods
#   COST_SLOW=2                   seconds past which a compile is run once, with methods
#   COST_XXD_MAX=8                the largest input of the `xxd -i` floor, with methods
#   BENCH_CPUS                    processors to pin the script to (taskset -c)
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
if [ "$table" = methods ] && ! command -v hyperfine >/dev/null; then
  echo "bench: hyperfine is missing; apt-get install hyperfine" >&2
  exit 1
fi
if [ -n "${BENCH_CPUS:-}" ]; then
  taskset -c -p "$BENCH_CPUS" $$ >/dev/null
fi
sizes=${COST_SIZES:-1 8 32}
opts=${COST_OPTS:--O0 -O2}
compilers=${COST_COMPILERS:-gcc g++ clang clang++}
with_xxd=${COST_XXD:-1}
runs=${COST_RUNS:-5}
rounds=${COST_ROUNDS:-3}
slow=${COST_SLOW:-2}

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/hexloom-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The optimised build of the tool, without tests: GoogleTest is not needed
# here.
source_dir=$(cd "${COST_SOURCE:-$PWD}" && pwd)
tool_build=$work/tool
cmake -S "$source_dir" -B "$tool_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$tool_build" -j 4 >/dev/null
hexloom=$tool_build/hexloom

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

# peak LINE: the peak memory in MiB and the wall time of one run of the
# shell command LINE, run in the current folder, under GNU time.
peak() { cost sh -c "$1" | awk '{ print $2, $1 }'; }

# quick LINE: the median time of COST_RUNS runs of LINE (after one more)
# with hyperfine, which runs it without a shell, as Ninja runs a compile.
quick() {
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-csv "$work/hyperfine.csv" "$1" \
    >/dev/null 2>&1
  awk -F, 'NR == 2 { print $4 }' "$work/hyperfine.csv"
}

# median: the median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# cell SECONDS MIB: a cell of the methods table.
cell() { awk -v s="$1" -v m="$2" 'BEGIN { printf " %s s, %d MiB |", (s < 1 ? sprintf("%.3f", s) : sprintf("%.2f", s)), m }'; }

# over FLOORS AUTO LEFT_OUT: the cells of AUTO's ratios (file AUTO, lines
# "size seconds MiB") to the fastest and the smallest of the floors (file
# FLOORS, lines "size seconds MiB way") but the way LEFT_OUT.
over() {
  awk -v out="$3" 'NR == FNR { if ($4 == out) next
      if (!($1 in t) || $2 + 0 < t[$1]) t[$1] = $2 + 0
      if (!($1 in m) || $3 + 0 < m[$1]) m[$1] = $3 + 0
      next }
    { printf " %.2fx, %.2fx |", $2 / (t[$1] > 0 ? t[$1] : 0.001), $3 / m[$1] }
    END { printf "\n" }' "$1" "$2"
}

# line WAY: the command line that compiles WAY's unit for the input of this
# size, and the folder it runs in, as "folder<tab>line".
line() {
  local depend="-O2 -MD -MT floor.o -MF floor.o.d"
  case $1 in
  incbin) printf '%s\t%s\n' "$work" "$cc $depend -c incbin.c -o floor.o" ;;
  ld) printf '%s\t%s\n' "$work" "ld -r -b binary -z noexecstack -o floor.o in.bin" ;;
  xxd) printf '%s\t%s\n' "$work" "$cc $depend -c xxd.c -o floor.o" ;;
  embed) printf '%s\t%s\n' "$work" "$cc -std=c2x $depend -c embed.c -o floor.o" ;;
  *)
    local dir=$work/build-$cc-$1
    printf '%s\t%s\n' "$dir" "$(ninja -C "$dir" -t commands "$(unit_object "$dir")" | tail -n 1)"
    ;;
  esac
}

# unit_object DIR: the object of the embed's unit in the build DIR.
unit_object() {
  ninja -C "$1" -t targets all |
    sed -n 's/^\(CMakeFiles\/cost_hexloom[^:/]*\.dir\/[^:]*\.o\):.*/\1/p'
}

# methods: the table of the embed unit's compile for each method, beside
# the same bytes embedded by hand, and AUTO's ratios to the best of those.
# For each size, every way is timed in COST_ROUNDS interleaved rounds, so
# that a change in the machine's load reaches the floors and hexloom alike;
# a way slower than COST_SLOW seconds is run once.
methods() {
  cmake --install "$tool_build" --prefix "$work/prefix" >/dev/null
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
  # The hand-written ways, each compiled with the flags that a Release
  # build of the project gives a unit (-O2 and a dependency file): an
  # assembler .incbin in C, `ld -r -b binary`, `xxd -i` output (up to
  # COST_XXD_MAX MiB), and #embed where the compiler has it.
  printf '%s\n' '__asm__(".section .rodata\n.balign 16\n.globl blob\nblob:\n"' \
    "        \".incbin \\\"$work/in.bin\\\"\\n.globl blob_end\\nblob_end:\\n.previous\\n\");" \
    >"$work/incbin.c"
  printf '%s\n' 'const unsigned char blob[] = {' '#embed "in.bin"' '};' >"$work/embed.c"
  local size cc method dir chosen secs mib floors way ways at cmd r
  printf '| Compiler, way |'
  for size in $sizes; do printf ' %s MiB |' "$size"; done
  printf '\n|---|'
  for size in $sizes; do printf -- '---|'; done
  printf '\n'
  for cc in ${COST_CCS:-gcc-12 clang-19}; do
    # An input in place for the check of #embed and for the configures.
    head -c 1024 /dev/urandom >"$work/in.bin"
    floors="incbin ld xxd"
    if (cd "$work" && "$cc" -std=c2x -O2 -c embed.c -o embed.o 2>/dev/null) </dev/null; then
      floors="$floors embed"
    fi
    # The methods that this compiler has, each in a project of its own.
    ways=$floors
    for method in ${COST_METHODS:-FRAGMENT DIRECTIVE ASSEMBLER AUTO}; do
      dir=$work/build-$cc-$method
      if cmake -S "$work/project" -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O2 \
        -Dhexloom_DIR="$work/prefix/lib/cmake/hexloom" -DCOST_INPUT="$work/in.bin" \
        -DHEXLOOM_EMBED_METHOD="$method" >"$dir.log" 2>&1; then
        ways="$ways $method"
      fi
    done
    for size in $sizes; do
      echo "bench: $cc, $size MiB" >&2
      head -c $((size << 20)) /dev/urandom >"$work/in.bin"
      (cd "$work" && xxd -i in.bin >xxd.c)
      for way in $ways; do
        case $way in
        incbin | ld | xxd | embed) ;;
        *)
          # Everything the unit needs (its text, written by hexloom-embed,
          # or the fragment) before the timings.
          dir=$work/build-$cc-$way
          ninja -C "$dir" -t commands "$(unit_object "$dir")" | sed '$d' |
            (cd "$dir" && sh -e) >/dev/null
          ;;
        esac
      done
      for ((r = 1; r <= rounds; r++)); do
        for way in $ways; do
          if [ "$way" = xxd ] && [ "$size" -gt "${COST_XXD_MAX:-8}" ]; then
            continue
          fi
          IFS=$'\t' read -r at cmd < <(line "$way")
          if [ "$r" = 1 ]; then
            read -r mib secs < <(cd "$at" && peak "$cmd")
            echo "$mib" >"$work/mib-$way-$size"
            if awk -v s="$secs" -v slow="$slow" 'BEGIN { exit !(s >= slow) }'; then
              echo "$secs" >"$work/once-$way-$size"
            fi
          fi
          if [ -e "$work/once-$way-$size" ]; then
            [ "$r" = 1 ] && cat "$work/once-$way-$size" >>"$work/secs-$way-$size"
            continue
          fi
          (cd "$at" && quick "$cmd") >>"$work/secs-$way-$size"
        done
      done
      # Each method's program, linked with its unit, must write back the
      # input's bytes.
      for way in $ways; do
        case $way in
        incbin | ld | xxd | embed) ;;
        *)
          dir=$work/build-$cc-$way
          ninja -C "$dir" cost >/dev/null
          if ! "$dir/cost" | cmp -s - "$work/in.bin"; then
            echo "bench: $cc, $way: the program's bytes are not the input's" >&2
            exit 1
          fi
          ;;
        esac
      done
    done
    : >"$work/best"
    for way in $ways; do
      case $way in
      incbin) printf '| %s, floor: an `.incbin` unit |' "$cc" ;;
      ld) printf '| %s, floor: `ld -r -b binary` |' "$cc" ;;
      xxd) printf '| %s, floor: `xxd -i` output compiled |' "$cc" ;;
      embed) printf '| %s, floor: `#embed` by hand |' "$cc" ;;
      AUTO)
        chosen=$(sed -n 's/^-- hexloom_embed: C embeds use \([A-Z]*\).*/\1/p' \
          "$work/build-$cc-AUTO.log")
        printf '| %s, AUTO (%s) |' "$cc" "${chosen:-?}"
        ;;
      *) printf '| %s, %s |' "$cc" "$way" ;;
      esac
      for size in $sizes; do
        if [ ! -s "$work/secs-$way-$size" ]; then
          printf ' |'
          continue
        fi
        secs=$(median <"$work/secs-$way-$size")
        mib=$(cat "$work/mib-$way-$size")
        case $way in
        incbin | ld | xxd | embed) echo "$size $secs $mib $way" >>"$work/best" ;;
        AUTO) echo "$size $secs $mib" >>"$work/auto" ;;
        esac
        cell "$secs" "$mib"
      done
      printf '\n'
    done
    # AUTO's time and memory over those of the fastest and of the smallest
    # floor at each size: of the units that this compiler compiles, then of
    # all, the linker's among them.
    if [ -s "$work/auto" ]; then
      printf '| %s, AUTO over the best compiled floor (time, memory) |' "$cc"
      over "$work/best" "$work/auto" ld
      printf '| %s, AUTO over the best floor, `ld` too (time, memory) |' "$cc"
      over "$work/best" "$work/auto" none
    fi
    rm -rf "$work"/secs-* "$work"/mib-* "$work"/once-* "$work/auto" "$work"/build-*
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
