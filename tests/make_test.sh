#!/usr/bin/env bash
# The GNU Make example as its users run it: in its own directory and out of
# tree beside a stale fragment, quiet on success and loud on failure.
#
#   tests/make_test.sh <scratch dir> <hexloom>
set -euo pipefail
example=$(cd "$(dirname "$0")/../examples/make" && pwd)
hexloom=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
mkdir -p "$1"
work=$(cd "$1" && pwd)

fail() {
  echo "make_test: $*" >&2
  exit 1
}

# fresh <dir>: a copy of the example in <dir>/src, the current directory.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  cp -R "$example" "$1/src"
  cd "$1/src"
}

# expect <program> <case>: the program writes back the two inputs.
expect() {
  local got want
  got=$("$1" | od -An -tx1)
  want=$(cat greeting.txt farewell.txt | od -An -tx1)
  [ "$got" = "$want" ] || fail "$2: the program wrote other bytes than its two inputs"
}

# In tree: hexloom's progress line and summary never reach make's output,
# and a failing hexloom's message does, with no fragment left behind.
fresh "$work/in-tree"
"$hexloom" greeting.txt ../direct.inc >../direct.out
make HEXLOOM="$hexloom" >../make.out 2>&1 || fail "in tree: make failed: $(cat ../make.out)"
! grep -q -F -x -f ../direct.out ../make.out || fail "in tree: make printed hexloom's progress"
expect ./both "in tree"
make -q HEXLOOM="$hexloom" || fail "in tree: a second make would build again"
mkdir a_directory
"$hexloom" a_directory a_directory.inc >/dev/null 2>../direct.err && fail "hexloom read a directory"
if make HEXLOOM="$hexloom" a_directory.inc >/dev/null 2>../make.err; then
  fail "in tree: make took a directory's fragment"
fi
grep -q -F -x -f ../direct.err ../make.err ||
  fail "in tree: hexloom's message is not in make's errors: $(cat ../make.err)"
[ ! -e a_directory.inc ] || fail "in tree: a failed fragment was left"

# Out of tree, beside stale fragments of other bytes in the source directory,
# newer than their inputs: the build, in parallel, takes none of them,
# writes nothing in the source directory, is then up to date and follows an
# edit of an input.
fresh "$work/out-of-tree"
out=$work/out-of-tree/out
printf 'stale\n' >stale.txt
for f in greeting farewell; do "$hexloom" stale.txt $f.txt.inc >/dev/null; done
ls -A >../before
make -j4 HEXLOOM="$hexloom" O="$out" >/dev/null || fail "out of tree: make -j4 failed"
expect "$out/both" "out of tree"
make -q HEXLOOM="$hexloom" O="$out" || fail "out of tree: a second make would build again"
ls -A | cmp -s - ../before || fail "out of tree: make wrote into the source directory"
printf 'Edited, and rebuilt out of tree.\n' >farewell.txt
make HEXLOOM="$hexloom" O="$out" >/dev/null || fail "out of tree: the rebuild failed"
expect "$out/both" "out of tree, after an edit"

echo "make_test: all cases passed"
