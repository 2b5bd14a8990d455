#!/usr/bin/env bash
# hexloom from SCons, as docs/build-systems.md's recipe writes it
# (tests/scons/SConstruct): an embed whose file's name has a space, with a
# 0 after it, and two tables in one folder, of files in subfolders with
# spaces in their names, written back exactly by the program; a second run,
# and one after a touch, that have nothing to do; an edit and an added file
# embedded.
#
# hexloom-embed and its headers come from pkg-config, as an install of the
# CMake build tree gives them.
#
#   tests/scons_test.sh <scratch dir> <CMake build dir of hexloom>
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
cmake_build=$(cd "$2" && pwd)
rm -rf "$1"
mkdir -p "$1"
work=$(cd "$1" && pwd)

fail() {
  echo "scons_test: $*" >&2
  exit 1
}

# step <log> <command...>: runs a step, showing its output on failure.
step() {
  "${@:2}" >"$1" 2>&1 || fail "failed: ${*:2}"$'\n'"$(cat "$1")"
}

cmake --install "$cmake_build" --prefix "$work/prefix" >"$work/install.log" ||
  fail "the install failed: $(cat "$work/install.log")"
export PKG_CONFIG_PATH=$work/prefix/share/pkgconfig
project=$work/project
cp -R "$source/tests/scons" "$project"
cd "$project"
printf "$(printf '\\%o' $(seq 0 255))" >"$work/byte_values"
mkdir -p "assets/levels/sub dir" assets/docs
printf 'The title screen.\n' >"assets/title screen.txt"
printf 'Level one.\n' >assets/levels/one.txt
cp "$work/byte_values" "assets/levels/sub dir/two level.bin"
printf 'Read me.\n' >assets/docs/readme.txt

# entry <name> <file>: what the program writes for one embed or file.
entry() {
  printf '%s %s\n' "$1" "$(wc -c <"$2")"
  cat "$2"
  printf '\n'
}
# check <case>: the program writes every file under assets/, in path order.
check() {
  step "$work/run.log" ./app
  {
    entry title "assets/title screen.txt"
    for table in levels docs; do
      printf '%s %s\n' $table "$(cd assets/$table && find . -type f | wc -l)"
      (cd assets/$table && find . -type f | sed 's,^\./,,' | LC_ALL=C sort) |
        while IFS= read -r path; do entry "$path" "assets/$table/$path"; done
    done
  } | cmp - "$work/run.log" || fail "$1: the program writes other bytes than its files"
}

scons=(scons -Q)
step "$work/build.log" "${scons[@]}" -j4
check "first build"
"${scons[@]}" -q >/dev/null || fail "a second scons would build again"
touch "assets/title screen.txt" assets/levels/one.txt
"${scons[@]}" -q >/dev/null || fail "a touch that changes no byte would build again"
printf 'An edited title.\n' >"assets/title screen.txt"
printf 'A new level.\n' >"assets/levels/sub dir/new level.txt"
step "$work/edited.log" "${scons[@]}"
check "after an edit and a new file"
echo "scons_test: all cases passed"
