#!/usr/bin/env bash
# Measures hexloom beside its peers and prints a Markdown table:
#   - throughput against `xxd -i` on random input,
#   - converting 64 MiB to /dev/null against the store floor (the same reads
#     and writes with memset for formatting, bench/store_floor.cpp) and
#     against `cat` of hexloom's own output,
#   - the same into a new regular file against `cat` of its output,
#   - into a new file and over an existing destination (its own array)
#     against the store floor doing the same: a temporary beside the
#     destination, renamed over it as `mv -f` does,
#   - start-up on a 1 KiB file against `cp`,
#   - peak RSS for 64 MiB against `cat` of the same file, and for a 1 GiB
#     pipe against the 64 MiB figure.
# Times are medians over interleaved rounds: every round runs each command a
# few times with hyperfine, and the table takes the median of the rounds.
# BENCH_CPUS pins every command to those processors (taskset -c), which
# steadies the figures on a shared machine.
#
# `bench/run.sh replace` measures only the two rows of a replacement (into
# a new file and over an existing destination, against the floor), which a
# change to how the destination is put in place gives before and after.
#
# Needs hyperfine and GNU time:   apt-get install hyperfine time
# Usage: bench/run.sh [replace]    (BENCH_ROUNDS=5, BENCH_RUNS=5, BENCH_RSS=11,
#                                   BENCH_CPUS=all, BENCH_DIR=$TMPDIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

only=${1:-}
if [ -n "$only" ] && [ "$only" != replace ]; then
  echo "bench: usage: bench/run.sh [replace]" >&2
  exit 2
fi

for tool in hyperfine /usr/bin/time xxd; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing; apt-get install hyperfine time xxd" >&2
    exit 1
  fi
done

rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-5}
readings=${BENCH_RSS:-11}
pin=()
if [ -n "${BENCH_CPUS:-}" ]; then
  pin=(taskset -c "$BENCH_CPUS")
fi

# The optimised build without tests, so that only the tool and the floor are
# built and GoogleTest is not needed.
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(nproc)" --target hexloom hexloom_store_floor >/dev/null
hexloom=$PWD/build/demo/hexloom
floor=$PWD/build/demo/bench/hexloom_store_floor

# BENCH_DIR chooses the file system that the file rows write to.
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/hexloom-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c $((64 << 20)) /dev/urandom >"$work/r64"
head -c $((16 << 20)) /dev/urandom >"$work/r16"
head -c 1024 /dev/urandom >"$work/r1k"
"$hexloom" "$work/r64" "$work/r64.c" >/dev/null
out_bytes=$(stat -c %s "$work/r64.c")

# median FILE: the median of the numbers in FILE, one per line.
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME -- hyperfine arguments: appends each command's median time in
# this round to $work/NAME.<index>.
measure() {
  local name=$1
  shift
  "${pin[@]}" hyperfine -N --style none --warmup 1 --runs "$runs" --export-csv "$work/round.csv" "$@" >/dev/null
  awk -F, -v base="$work/$name" 'NR > 1 { print $4 >> (base "." (NR - 2)) }' "$work/round.csv"
}

# The two rows of a replacement: into a new file, and over an existing
# destination that --prepare puts back before every run.
replace_rows() {
  measure new --prepare "rm -f $work/n1" "$hexloom $work/r64 $work/n1" \
    --prepare "rm -f $work/n2" "$floor $work/r64 $work/n2 beside"
  rm -f "$work/n1" "$work/n2"
  measure over --prepare "cp $work/r64.c $work/e1" "$hexloom $work/r64 $work/e1" \
    --prepare "cp $work/r64.c $work/e2" "$floor $work/r64 $work/e2 beside"
  rm -f "$work/e1" "$work/e2"
}

for ((round = 1; round <= rounds; round++)); do
  echo "bench: round $round of $rounds" >&2
  if [ "$only" = replace ]; then
    replace_rows
    continue
  fi
  # One set of hexloom timings serves the floor, cat and xxd comparisons.
  # The floor runs right after hexloom, before the long xxd runs, so that
  # the two sides of the closest ratio see the same state of the machine.
  measure null "$hexloom $work/r64 /dev/null" "$floor $work/r64 /dev/null" "cat $work/r64.c" \
    "xxd -i $work/r16 /dev/null" --output null
  measure file --prepare "rm -f $work/o1" "$hexloom $work/r64 $work/o1" \
    --prepare "rm -f $work/o2" "sh -c 'cat $work/r64.c >$work/o2'"
  rm -f "$work/o1" "$work/o2"
  replace_rows
  measure start --prepare "rm -f $work/s1" "$hexloom $work/r1k $work/s1" \
    --prepare "rm -f $work/s2" "cp $work/r1k $work/s2"
done

t() { median "$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
mbs() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s / 1e6 }'; }

h_new=$(t new.0) f_new=$(t new.1)
h_over=$(t over.0) f_over=$(t over.1)
machine="Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(uname -sr)"
rounds_line="Medians of $rounds interleaved rounds of $runs runs each${BENCH_CPUS:+, pinned to CPUs $BENCH_CPUS}"
new_row="| 64 MiB to a new file vs the floor beside and renamed | $(ms "$h_new") | $(ms "$f_new") | $(ratio "$h_new" "$f_new") | <= 1.10 |"
over_row="| 64 MiB over an existing destination vs the floor beside and renamed | $(ms "$h_over") | $(ms "$f_over") | $(ratio "$h_over" "$f_over") | <= 1.10 |"
if [ "$only" = replace ]; then
  cat <<TABLE

$machine
$rounds_line.

| Measure | hexloom | Peer | Ratio | Target |
|---|---|---|---|---|
$new_row
$over_row
TABLE
  exit 0
fi

h_null=$(t null.0) f_null=$(t null.1) c_null=$(t null.2) x_xxd=$(t null.3)
h_file=$(t file.0) c_file=$(t file.1)
h_start=$(t start.0) c_start=$(t start.1)
in64=$((64 << 20)) in16=$((16 << 20))

# Peak RSS in KiB, the median of $readings readings of each: hexloom reading
# 64 MiB, `cat` of the same file, and hexloom reading 1 GiB of zeros through
# a pipe, taken in turn so that all three see the same machine. A single
# reading wanders by about 150 KiB from run to run, with the number of
# shared library pages that the kernel maps in.
peak() { "${pin[@]}" /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
for ((i = 0; i < readings; i++)); do
  peak "$hexloom" "$work/r64" /dev/null >>"$work/rss64"
  peak cat "$work/r64" >>"$work/rsscat"
  peak "$hexloom" /dev/stdin /dev/null < <(head -c $((1 << 30)) /dev/zero) >>"$work/rsspipe"
done
rss_64=$(median "$work/rss64") rss_cat=$(median "$work/rsscat") rss_pipe=$(median "$work/rsspipe")

cat <<TABLE

$machine
$rounds_line; RSS medians of $readings readings.

| Measure | hexloom | Peer | Ratio | Target |
|---|---|---|---|---|
| Throughput vs \`xxd -i\` (input bytes/s) | $(mbs $in64 "$h_null") MB/s | $(mbs $in16 "$x_xxd") MB/s | $(ratio "$(awk -v a=$in64 -v b="$h_null" 'BEGIN { print a / b }')" "$(awk -v a=$in16 -v b="$x_xxd" 'BEGIN { print a / b }')")x faster | >= 80x |
| 64 MiB to /dev/null vs the store floor | $(ms "$h_null") | $(ms "$f_null") | $(ratio "$h_null" "$f_null") | <= 1.25 |
| 64 MiB to /dev/null vs \`cat\` of its output | $(ms "$h_null") | $(ms "$c_null") | $(ratio "$h_null" "$c_null") | <= 1.5 |
| 64 MiB to a new file vs \`cat\` into a file | $(ms "$h_file") | $(ms "$c_file") | $(ratio "$h_file" "$c_file") | <= 1.0 |
$new_row
$over_row
| 1 KiB to a new file vs \`cp\` | $(ms "$h_start") | $(ms "$c_start") | $(ratio "$h_start" "$c_start") | <= 1.5 |
| Peak RSS for 64 MiB vs \`cat\` of it | $rss_64 KiB | $rss_cat KiB | $(printf %+d $((rss_64 - rss_cat))) KiB | <= +0 KiB |
| Peak RSS for a 1 GiB pipe vs 64 MiB | $rss_pipe KiB | $rss_64 KiB | $(printf %+d $((rss_pipe - rss_64))) KiB | <= +128 KiB |

hexloom to /dev/null: $(mbs $in64 "$h_null") MB/s of input, $(mbs "$out_bytes" "$h_null") MB/s of output.
TABLE
