#!/usr/bin/env bash
# The GNU Make example as its users run it: in its own directory and out of
# tree beside a stale fragment, quiet on success and loud on failure, and
# after make and hexloom are killed with SIGKILL part-way through a
# fragment, where the next make must make it again and `clean` must remove
# what the killed run left. The embed example, with hexloom-embed and the
# headers of hexloom's install, found through pkg-config, out of tree:
# files in subfolders and names with spaces, a table, a touch that
# compiles nothing, and a failure that names its file; built with
# CFLAGS=-fsanitize=address, a program that reads a byte past an embed is
# stopped by AddressSanitizer.
#
#   tests/make_test.sh <scratch dir> <hexloom, in the CMake build that it is installed from>
set -euo pipefail
example=$(cd "$(dirname "$0")/../examples/make" && pwd)
past=$(cd "$(dirname "$0")/past" && pwd)
hexloom=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
mkdir -p "$1"
work=$(cd "$1" && pwd)

# hexloom-embed, and its headers through pkg-config, from the install of
# the tool's build.
rm -rf "$work/prefix"
cmake --install "$(dirname "$hexloom")" --prefix "$work/prefix" >/dev/null
embed=$work/prefix/bin/hexloom-embed
export PKG_CONFIG_PATH=$work/prefix/share/pkgconfig

fail() {
  echo "make_test: $*" >&2
  exit 1
}

# What a failed case leaves running: the make it killed, if it did not,
# and the writer of its FIFO.
make_group='' writer=''
stop_leftovers() {
  [ -z "$make_group" ] || kill -KILL -- "-$make_group" 2>/dev/null || true
  [ -z "$writer" ] || kill "$writer" 2>/dev/null || true
}
trap stop_leftovers EXIT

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
# edit of an input. A fragment of a file in a subfolder goes to the same
# subfolder of O, which the recipe makes.
fresh "$work/out-of-tree"
out=$work/out-of-tree/out
printf 'stale\n' >stale.txt
for f in greeting farewell; do "$hexloom" stale.txt $f.txt.inc >/dev/null; done
mkdir -p assets/levels
printf 'Level one.\n' >assets/levels/level1.txt
"$hexloom" assets/levels/level1.txt ../level1.txt.inc >/dev/null
ls -A >../before
make -j4 HEXLOOM="$hexloom" O="$out" all "$out/assets/levels/level1.txt.inc" >/dev/null ||
  fail "out of tree: make -j4 failed"
expect "$out/both" "out of tree"
cmp -s "$out/assets/levels/level1.txt.inc" ../level1.txt.inc ||
  fail "out of tree: the fragment of a file in a subfolder differs from hexloom's"
make -q HEXLOOM="$hexloom" O="$out" || fail "out of tree: a second make would build again"
ls -A | cmp -s - ../before || fail "out of tree: make wrote into the source directory"
printf 'Edited, and rebuilt out of tree.\n' >farewell.txt
make HEXLOOM="$hexloom" O="$out" >/dev/null || fail "out of tree: the rebuild failed"
expect "$out/both" "out of tree, after an edit"

# The embed example out of tree, in parallel: the program writes back the
# title and the table's files in subfolders, whose names have spaces, in
# the order of their paths, and nothing is written in the source
# directory. The next make does nothing; an input touched but not changed
# runs hexloom-embed and compiles nothing; a file added to the table and
# an edit are embedded; a file that cannot be read stops the build with
# hexloom-embed's message, which names it. Before each change the times
# of every input and output are set two seconds back, so that the change
# is newer than all of them on any file system. An in-tree build comes
# first, whose headers beside game.c the out-of-tree build must not take.
fresh "$work/embed"
cd embed
out=$work/embed/out
make --no-print-directory HEXLOOM_EMBED="$embed" >../make.out 2>&1 ||
  fail "embed: make in tree failed: $(cat ../make.out)"
run_make() { make --no-print-directory HEXLOOM_EMBED="$embed" O="$out" "$@"; }
settle() { find . "$out" -exec touch -h -d "@$(($(date +%s) - 2))" {} +; }
game_expect() {
  local got want
  got=$("$out/game" | od -An -tx1)
  want=$({
    cat "assets/title screen.txt" assets/levels/level1.txt
    (cd assets/levels && find . -type f | sed 's,^\./,,' | LC_ALL=C sort) | while IFS= read -r p; do
      printf '%s: ' "$p"
      cat "assets/levels/$p"
    done
  } | od -An -tx1)
  [ "$got" = "$want" ] || fail "embed, $1: the program wrote other bytes than its inputs"
}
ls -AR >../before
run_make -j4 >../make.out 2>&1 || fail "embed: make -j4 failed: $(cat ../make.out)"
game_expect "out of tree"
ls -AR | cmp -s - ../before || fail "embed: make wrote into the source directory"
# The compile runs here, with nothing in front of the compiler: the units
# take the assembler, and name the copies of the files' bytes.
compgen -G "$out/hexloom/title.c.blobs/*" >/dev/null ||
  fail "embed: the units did not take the assembler"
[ "$(run_make 2>&1)" = "make: Nothing to be done for 'all'." ] ||
  fail "embed: a second make would build again"
settle
touch "assets/levels/level 2.txt"
run_make >../make.out 2>&1 || fail "embed: make after a touch failed: $(cat ../make.out)"
grep -q -F "$embed" ../make.out || fail "embed: a touched input ran no hexloom-embed"
! grep -F -e ' -c ' -e ' -o ' ../make.out >&2 || fail "embed: a touched input compiled again"
[ "$(run_make 2>&1)" = "make: Nothing to be done for 'all'." ] ||
  fail "embed: make after a touch would build again"
settle
printf 'Another secret.\n' >"assets/levels/bonus/another secret.txt"
printf 'Edited, and rebuilt.\n' >>"assets/levels/level 2.txt"
run_make >/dev/null || fail "embed: the rebuild failed"
game_expect "after an edit and a new file"
settle
rm "assets/title screen.txt" && mkdir "assets/title screen.txt"
run_make >/dev/null 2>../make.err && fail "embed: make took a folder for the title"
grep -q -F -x "hexloom-embed: cannot read assets/title screen.txt" ../make.err ||
  fail "embed: the failure does not name the title's file: $(cat ../make.err)"
cd ..

# A read one byte past an embed. With the default compiler, run here, the
# units take the assembler, whose unit names a copy of the file's bytes
# (<unit>.blobs/); with CFLAGS=-fsanitize=address the bytes are C that the
# sanitizer guards, and it stops the program.
for flags in -O2 -fsanitize=address; do
  out=$work/past$flags
  rm -rf "$out" && mkdir -p "$out"
  (cd "$past" && make --no-print-directory HEXLOOM_EMBED="$embed" O="$out" CFLAGS="$flags") \
    >"$out.log" 2>&1 || fail "past, $flags: make failed: $(cat "$out.log")"
  [ "$("$out/past" 7)" = 121 ] || fail "past, $flags: the embed's last byte is not 'y'"
  if [ "$flags" = -O2 ]; then
    compgen -G "$out/bytes.c.blobs/*" >/dev/null ||
      fail "past, $flags: the compile here did not take the assembler"
  else
    ! compgen -G "$out/bytes.c.blobs/*" >/dev/null ||
      fail "past, $flags: the sanitized build took the assembler"
    "$out/past" 8 >/dev/null 2>"$out.asan" && fail "past, $flags: a read past the embed ran on"
    grep -q 'ERROR: AddressSanitizer: global-buffer-overflow' "$out.asan" ||
      fail "past, $flags: AddressSanitizer did not report the read: $(cat "$out.asan")"
  fi
done

# Killed part-way. greeting.txt, the first fragment made, is a FIFO that
# delivers half of its bytes and then holds hexloom there, once its
# temporary exists, until the kill. The next make finds greeting.txt a
# plain file of all its bytes, dated before the killed run, as is an input
# that nobody touched; it must make the fragment again.
for kill in "make's process group" "hexloom alone"; do
  fresh "$work/killed"
  out=$work/killed/out
  # 256 KiB of every byte value: more than one buffer of hexloom's output.
  printf "$(printf '\\%o' $(seq 0 255))" >../greeting.bin
  for _ in $(seq 10); do
    cat ../greeting.bin ../greeting.bin >../twice && mv ../twice ../greeting.bin
  done
  rm greeting.txt && mkfifo greeting.txt
  before=$(($(date +%s) - 2))
  head -c 131072 ../greeting.bin >../half.bin
  { cat ../half.bin; exec sleep 600; } >greeting.txt &
  writer=$!
  setsid make HEXLOOM="$hexloom" O="$out" >../make.out 2>&1 &
  make_group=$!
  for _ in $(seq 1000); do
    ! compgen -G "$out/greeting.txt.inc.hexloom-tmp-*" >/dev/null || break
    sleep 0.01
  done
  compgen -G "$out/greeting.txt.inc.hexloom-tmp-*" >/dev/null ||
    fail "$kill: hexloom made no temporary: $(cat ../make.out)"
  if [ "$kill" = "hexloom alone" ]; then
    kill -KILL "$(pgrep -g "$make_group" -x hexloom)"
    status=0
    wait "$make_group" || status=$?
    [ "$status" = 2 ] && grep -q 'Error 137' ../make.out ||
      fail "$kill: make did not report the killed hexloom ($status): $(cat ../make.out)"
  else
    kill -KILL -- "-$make_group"
    { wait "$make_group"; } 2>/dev/null || true
  fi
  make_group=''
  kill "$writer"
  { wait "$writer"; } 2>/dev/null || true
  writer=''
  rm greeting.txt
  cp ../greeting.bin greeting.txt
  touch -d "@$before" greeting.txt
  make HEXLOOM="$hexloom" O="$out" >/dev/null || fail "$kill: the next make failed"
  expect "$out/both" "after killing $kill"
  compgen -G "$out/*.hexloom-tmp-*" >/dev/null || fail "$kill: the killed run left no temporary"
  make O="$out" clean >/dev/null
  [ -z "$(ls -A "$out")" ] || fail "$kill: clean left $(ls -A "$out")"
done
echo "make_test: all cases passed"
