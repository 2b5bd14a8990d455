#!/usr/bin/env bash
# Measures what embedding N small files costs a project's build, beside the
# ways a user would embed them by hand, on the same inputs, machine and run:
# for each C compiler and each N, a C project (Ninja, Release) embeds the
# same N files of 1 to 4 KiB, with
#   - one hand-written .incbin unit per file (a top-level __asm__ in C),
#   - one hand-written .incbin unit for all the files,
#   - one `ld -r -b binary` object per file, made by a custom command,
#   - one `xxd -i` unit per file, made by a custom command and compiled,
#   - with a compiler that has it, one hand-written #embed unit per file,
#     and one for all the files,
#   - hexloom_embed() of each file, and hexloom_embed_files() of them all,
#     with HEXLOOM_EMBED_METHOD AUTO, hexloom added with add_subdirectory,
#   - where asked for, hexloom_embed() of each file through the tree's
#     installed package (find_package), whose programs are already built.
# Every project's program sums the bytes of every file and must print the
# inputs' count and sum. Five phases are timed, each the median over
# interleaved rounds (every way in turn, then again) of the medians of
# hyperfine runs, pinned with taskset to BENCH_CPUS and built with -j of as
# many jobs:
#   configure          cmake in a new build folder
#   full build         everything, after `ninja -t clean`
#   without the tool   everything but hexloom's own programs: the C and
#                      custom-command outputs are cleaned (`ninja -t clean -r`
#                      of those rules), which leaves the C++ programs built;
#                      a hand-written project builds no tool, so this is its
#                      full build
#   no-op              ninja with nothing to do
#   one input changed  the middle file rewritten with new bytes of its size
# Each cell also gives the ratio to the best hand-written way of the same
# compiler, N and phase. Prints a Markdown table per compiler.
#
# The hexloom measured is the source tree BUILD_SOURCE, so that one script
# measures any commit of it (git worktree add); a way that the tree does
# not have leaves its row's cells empty.
#
# Needs hyperfine, ninja and xxd:   apt-get install hyperfine ninja-build xxd
# Usage: bench/build_cost.sh
#   BUILD_SOURCE=<this tree>       the hexloom source tree to measure
#   BUILD_NS="1 100 1000"          how many files
#   BUILD_CCS="gcc-12 clang-19"    C compilers (the C++ compiler of the same
#                                  name, g++-12, clang++-19, builds the tool)
#   BUILD_WAYS="..."               which rows: incbin-each incbin-one ld xxd
#                                  embed-each embed-one hexloom-embed hexloom-files,
#                                  and hexloom-package if named
#   BUILD_ROUNDS=3                 interleaved rounds of every way's timings
#   BUILD_RUNS=3                   runs a round of configure and the full builds
#   BUILD_QUICK_RUNS=5             runs a round of the no-op and the one-file builds
#   BUILD_LANGUAGES=C              the projects' languages: "C CXX" measures a
#                                  project that has C++ already, as most
#                                  that would build hexloom's tool do
#   BENCH_CPUS=0-3                 the processors (taskset -c); -j their count
#   BENCH_DIR                      where the projects go ($TMPDIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in hyperfine ninja xxd taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing; apt-get install hyperfine ninja-build xxd util-linux" >&2
    exit 1
  fi
done

source_dir=$(cd "${BUILD_SOURCE:-$PWD}" && pwd)
ns=${BUILD_NS:-1 100 1000}
ccs=${BUILD_CCS:-gcc-12 clang-19}
ways=${BUILD_WAYS:-incbin-each incbin-one ld xxd embed-each embed-one hexloom-embed hexloom-files}
rounds=${BUILD_ROUNDS:-3}
runs=${BUILD_RUNS:-3}
quick=${BUILD_QUICK_RUNS:-5}
languages=${BUILD_LANGUAGES:-C}
cpus=${BENCH_CPUS:-0-3}
jobs=$(taskset -c "$cpus" nproc)
pin=(taskset -c "$cpus")

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/hexloom-build-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The C++ compiler that goes with a C compiler: g++-12 for gcc-12.
cxx_of() {
  case $1 in
  *gcc*) echo "${1/gcc/g++}" ;;
  *clang*) echo "${1/clang/clang++}" ;;
  *) echo c++ ;;
  esac
}

# inputs N: $work/in-N, N files f<i>.bin of 1 to 4 KiB of random bytes.
inputs() {
  local n=$1 i
  mkdir -p "$work/in-$n"
  for ((i = 0; i < n; i++)); do
    head -c $((1024 + (i * 7919) % 3073)) /dev/urandom >"$work/in-$n/f$i.bin"
  done
}

# expect DIR: the count, total length and sum of the bytes of DIR/in/*.bin,
# as the projects' programs print them.
expect() {
  local files=("$1"/in/*.bin)
  echo "${#files[@]} $(cat "${files[@]}" | od -An -v -tu1 |
    awk '{ for (i = 1; i <= NF; i++) { n++; s += $i } } END { printf "%d %d", n, s }')"
}

# project WAY N DIR: the project of WAY for the files of $work/in-N, in DIR.
# Its CMakeLists.txt and units are what a user would write by hand; main.c
# sums every file's bytes.
project() {
  local way=$1 n=$2 dir=$3 i decls='' calls='' cmake_body='' standard=''
  mkdir -p "$dir/units"
  cp -r "$work/in-$n" "$dir/in"
  for ((i = 0; i < n; i++)); do
    case $way in
    incbin-each | incbin-one)
      decls+="extern const unsigned char f$i[], f${i}_end[];"$'\n'
      calls+="  add(f$i, (size_t)(f${i}_end - f$i));"$'\n'
      ;;
    ld)
      decls+="extern const unsigned char _binary_f${i}_bin_start[], _binary_f${i}_bin_end[];"$'\n'
      calls+="  add(_binary_f${i}_bin_start, (size_t)(_binary_f${i}_bin_end - _binary_f${i}_bin_start));"$'\n'
      ;;
    xxd)
      decls+="extern unsigned char f${i}_bin[]; extern unsigned int f${i}_bin_len;"$'\n'
      calls+="  add(f${i}_bin, f${i}_bin_len);"$'\n'
      ;;
    embed-each | embed-one)
      decls+="extern const unsigned char f$i[]; extern const size_t f${i}_size;"$'\n'
      calls+="  add(f$i, f${i}_size);"$'\n'
      ;;
    hexloom-embed | hexloom-package)
      decls+="#include \"hexloom/f$i.h\""$'\n'
      calls+="  add(f$i, f${i}_size);"$'\n'
      ;;
    esac
    # The hand-written units.
    case $way in
    incbin-each | incbin-one)
      local unit=$dir/units/f$i.c
      [ "$way" = incbin-one ] && unit=$dir/units/all.c
      cat >>"$unit" <<C
/* f$i.bin, by the assembler. */
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl f$i\n"
        "f$i:\n"
        ".incbin \"$dir/in/f$i.bin\"\n"
        ".globl f${i}_end\n"
        "f${i}_end:\n"
        ".previous\n");
C
      ;;
    embed-each | embed-one)
      local unit=$dir/units/f$i.c
      [ "$way" = embed-one ] && unit=$dir/units/all.c
      [ -e "$unit" ] || echo '#include <stddef.h>' >"$unit"
      cat >>"$unit" <<C
const unsigned char f$i[] = {
#embed "../in/f$i.bin"
};
const size_t f${i}_size = sizeof f$i;
C
      ;;
    esac
  done
  if [ "$way" = hexloom-files ]; then
    decls='#include "hexloom/www.h"'
    calls='  size_t i;
  for (i = 0; i < www_count; i++)
    add(www[i].data, www[i].size);'
  fi
  cat >"$dir/main.c" <<C
#include <stddef.h>
#include <stdio.h>
$decls
static unsigned long total, sum;

/* Out of line, so that the compile of main.c costs the same whatever
   the number of files. */
__attribute__((noinline)) static void add(const unsigned char *p, size_t n)
{
  size_t i;
  total += n;
  for (i = 0; i < n; i++)
    sum += p[i];
}

int main(void)
{
$calls
  printf("%d %lu %lu\n", $n, total, sum);
  return 0;
}
C
  case $way in
  incbin-each)
    cmake_body='add_executable(cost main.c)
foreach(file IN LISTS files)
  cmake_path(GET file STEM name)
  target_sources(cost PRIVATE units/${name}.c)
  # The assembler reads the file: the unit is compiled again when it changes.
  set_source_files_properties(units/${name}.c PROPERTIES OBJECT_DEPENDS "${file}")
endforeach()'
    ;;
  incbin-one)
    cmake_body='add_executable(cost main.c units/all.c)
set_source_files_properties(units/all.c PROPERTIES OBJECT_DEPENDS "${files}")'
    ;;
  ld)
    cmake_body='set(objects "")
foreach(file IN LISTS files)
  cmake_path(GET file STEM name)
  add_custom_command(OUTPUT ${name}.o
    COMMAND ld -r -b binary -z noexecstack -o ${CMAKE_CURRENT_BINARY_DIR}/${name}.o ${name}.bin
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/in
    DEPENDS ${file}
    VERBATIM)
  list(APPEND objects ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
endforeach()
add_executable(cost main.c ${objects})'
    ;;
  xxd)
    cmake_body='add_executable(cost main.c)
foreach(file IN LISTS files)
  cmake_path(GET file STEM name)
  add_custom_command(OUTPUT ${name}.c
    COMMAND xxd -i ${name}.bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.c
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/in
    DEPENDS ${file}
    VERBATIM)
  target_sources(cost PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.c)
endforeach()'
    ;;
  embed-each)
    # The compiler's dependency file names what #embed reads.
    cmake_body='add_executable(cost main.c)
set_target_properties(cost PROPERTIES C_STANDARD 23)
foreach(file IN LISTS files)
  cmake_path(GET file STEM name)
  target_sources(cost PRIVATE units/${name}.c)
endforeach()'
    ;;
  embed-one)
    cmake_body='add_executable(cost main.c units/all.c)
set_target_properties(cost PROPERTIES C_STANDARD 23)'
    ;;
  hexloom-embed | hexloom-package)
    cmake_body='add_executable(cost main.c)
foreach(file IN LISTS files)
  cmake_path(GET file STEM name)
  hexloom_embed(cost ${name} "${file}")
endforeach()'
    ;;
  hexloom-files)
    cmake_body='add_executable(cost main.c)
hexloom_embed_files(cost www BASE in FILES ${files})'
    ;;
  esac
  case $way in
  hexloom-package) standard="find_package(hexloom 1 CONFIG REQUIRED)" ;;
  hexloom-*) standard="add_subdirectory(\"$source_dir\" hexloom)" ;;
  esac
  cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(cost LANGUAGES $languages)
$standard
file(GLOB files \${CMAKE_CURRENT_SOURCE_DIR}/in/*.bin)
$cmake_body
CMAKE
}

# median NAME HYPERFINE-ARGS...: runs hyperfine pinned and prints the median
# time in seconds, or nothing if a run failed.
median() {
  local name=$1
  shift
  if "${pin[@]}" hyperfine -N --style none --export-csv "$work/$name.csv" "$@" \
    >"$work/$name.log" 2>&1; then
    awk -F, 'NR == 2 { print $4 }' "$work/$name.csv"
  fi
}

# configure_command CC WAY N: the configure of WAY's project, one word a line.
configure_command() {
  printf '%s\n' cmake -S "$work/p-$1-$2-$3" -B "$work/b-$1-$2-$3" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$1" -DCMAKE_CXX_COMPILER="$(cxx_of "$1")"
  if [ "$2" = hexloom-package ]; then
    echo "-Dhexloom_DIR=$work/prefix/lib/cmake/hexloom"
  fi
}

# check CC WAY N: stops the bench unless WAY's program prints the inputs'
# count and sum.
check() {
  if [ "$("$work/b-$1-$2-$3/cost")" != "$(expect "$work/p-$1-$2-$3")" ]; then
    echo "bench: $1, $2, N=$3: the program's sum is not the inputs'" >&2
    exit 1
  fi
}

# setup CC WAY N: WAY's project, configured and built once outside the
# timings; it must work and give the program the inputs' bytes. Returns
# non-zero where the tree or the compiler has no such way.
setup() {
  local cc=$1 way=$2 n=$3
  local src=$work/p-$cc-$way-$n dir=$work/b-$cc-$way-$n configure
  case $way in embed-*)
    # #embed by hand needs a compiler that has it.
    printf '#embed "x"\n' >"$work/probe.c" && : >"$work/x"
    (cd "$work" && "$cc" -std=c2x -E probe.c >/dev/null 2>&1) || return 1
    ;;
  esac
  if [ "$way" = hexloom-package ]; then
    package || return 1
  fi
  project "$way" "$n" "$src"
  mapfile -t configure < <(configure_command "$cc" "$way" "$n")
  if ! "${configure[@]}" >"$dir.log" 2>&1 || ! ninja -C "$dir" -j "$jobs" >>"$dir.log" 2>&1; then
    echo "bench: $cc, $way, N=$n does not build here (see below); its cells stay empty" >&2
    tail -n 5 "$dir.log" >&2
    return 1
  fi
  check "$cc" "$way" "$n"
}

# round CC WAY N: one round of WAY's five timings, appended to
# $work/t-CC-WAY-N as "configure full notool noop changed" ("-" where a run
# failed). Leaves the project built.
round() {
  local cc=$1 way=$2 n=$3
  local src=$work/p-$cc-$way-$n dir=$work/b-$cc-$way-$n configure
  mapfile -t configure < <(configure_command "$cc" "$way" "$n")
  local t_configure t_full t_notool t_noop t_changed rules
  t_configure=$(median configure --runs "$runs" --prepare "rm -rf $dir" "${configure[*]}")
  ninja -C "$dir" -j "$jobs" >/dev/null
  t_full=$(median full --runs "$runs" --prepare "ninja -C $dir -t clean" "ninja -C $dir -j $jobs")
  case $way in
  hexloom-embed | hexloom-files)
    rules=$(ninja -C "$dir" -t rules | grep -E '^(C_|CUSTOM_COMMAND$)' | tr '\n' ' ')
    t_notool=$(median notool --runs "$runs" --prepare "ninja -C $dir -t clean -r $rules" \
      "ninja -C $dir -j $jobs")
    ;;
  *) t_notool=$t_full ;;
  esac
  t_noop=$(median noop --warmup 1 --runs "$quick" "ninja -C $dir -j $jobs")
  local one=$src/in/f$((n / 2)).bin
  t_changed=$(median changed --runs "$quick" \
    --prepare "sh -c 'head -c $(stat -c %s "$one") /dev/urandom >$one'" "ninja -C $dir -j $jobs")
  echo "${t_configure:--} ${t_full:--} ${t_notool:--} ${t_noop:--} ${t_changed:--}" \
    >>"$work/t-$cc-$way-$n"
}

# result CC WAY N: "configure full notool noop changed chosen", the median of
# each timing over the rounds and AUTO's choice, or dashes for a way that
# did not build.
result() {
  local file=$work/t-$1-$2-$3 chosen p
  if [ ! -s "$file" ]; then
    echo "- - - - - -"
    return
  fi
  chosen=$(sed -n 's/^-- hexloom_embed: C embeds use \([A-Z]*\).*/\1/p' "$work/b-$1-$2-$3.log" | head -n 1)
  for p in 1 2 3 4 5; do
    awk -v p="$p" '$p != "-" { print $p }' "$file" | sort -g |
      awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  done | tr '\n' ' '
  echo "${chosen:--}"
}

# package: the tree's optimised build, installed in $work/prefix, once.
package() {
  [ -d "$work/prefix" ] && return 0
  cmake -S "$source_dir" -B "$work/tool" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    >"$work/tool.log" 2>&1 && cmake --build "$work/tool" -j "$jobs" >>"$work/tool.log" 2>&1 &&
    cmake --install "$work/tool" --prefix "$work/prefix" >>"$work/tool.log" 2>&1
}

label() {
  case $1 in
  incbin-each) echo 'floor: an `.incbin` unit per file' ;;
  incbin-one) echo 'floor: one `.incbin` unit' ;;
  ld) echo 'floor: `ld -r -b binary` per file' ;;
  xxd) echo 'floor: `xxd -i` per file' ;;
  embed-each) echo 'floor: `#embed`, a unit per file' ;;
  embed-one) echo 'floor: `#embed`, one unit' ;;
  hexloom-embed) echo '`hexloom_embed` AUTO' ;;
  hexloom-files) echo '`hexloom_embed_files` AUTO' ;;
  hexloom-package) echo '`hexloom_embed` AUTO, installed package' ;;
  esac
}

revision=$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo "$source_dir")
echo "hexloom at $revision; $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(uname -sr); $(cmake --version | head -n 1), ninja $(ninja --version)"
echo "Projects in $languages. Medians of $rounds interleaved rounds of hyperfine medians ($runs runs of configure and full builds, $quick of the rest), pinned to CPUs $cpus, ninja -j$jobs; seconds (ratio to the best floor)."
for n in $ns; do inputs "$n"; done
for cc in $ccs; do
  echo
  echo "### $("$cc" --version | head -n 1)"
  echo
  echo "| N | Way | Configure | Full build | Without the tool | No-op | One input changed |"
  echo "|---|---|---|---|---|---|---|"
  for n in $ns; do
    # Every way is set up, then timed in interleaved rounds, so that a
    # change in the machine's load reaches the floors and hexloom alike.
    built=""
    for way in $ways; do
      echo "bench: $cc, N=$n, setting up $way" >&2
      if setup "$cc" "$way" "$n"; then
        built="$built $way"
      fi
    done
    for ((r = 1; r <= rounds; r++)); do
      for way in $built; do
        echo "bench: $cc, N=$n, round $r of $rounds, $way" >&2
        round "$cc" "$way" "$n"
      done
    done
    : >"$work/rows"
    for way in $ways; do
      case " $built " in *" $way "*) check "$cc" "$way" "$n" ;; esac
      echo "$way $(result "$cc" "$way" "$n")" >>"$work/rows"
    done
    # The best floor of each phase, then every row with its ratios.
    awk -v n="$n" -v labels="$(for w in $ways; do printf '%s=%s\t' "$w" "$(label "$w")"; done)" '
      BEGIN {
        split(labels, l, "\t")
        for (i in l) { k = index(l[i], "="); if (k) name[substr(l[i], 1, k - 1)] = substr(l[i], k + 1) }
      }
      { row[NR] = $0; if ($1 !~ /^hexloom/) for (p = 2; p <= 6; p++) if ($p != "-" && (best[p] == "" || $p + 0 < best[p] + 0)) best[p] = $p + 0 }
      END {
        for (r = 1; r <= NR; r++) {
          split(row[r], f, " ")
          way = name[f[1]]
          if (f[7] != "-") way = way " (" f[7] ")"
          line = "| " n " | " way " |"
          for (p = 2; p <= 6; p++) {
            if (f[p] == "-") line = line " |"
            else if (best[p] == "") line = line sprintf(" %.3f |", f[p])
            else line = line sprintf(" %.3f (%.2f) |", f[p], f[p] / best[p])
          }
          print line
        }
      }' "$work/rows"
    rm -rf "$work"/[pbt]-"$cc"-*-"$n" "$work"/b-"$cc"-*-"$n".log
  done
done
