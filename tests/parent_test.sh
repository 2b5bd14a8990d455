#!/usr/bin/env bash
# Builds tests/parent, a project that adds hexloom with add_subdirectory
# under strict warnings and installs its own program, once per row of the
# table below (Release builds), and checks each build:
#   - it configures and builds: the parent's flags reach hexloom's sources
#     and the embed's unit, and -Werror is among them;
#   - the build makes hexloom-embed, which its embed runs, and not hexloom,
#     which nothing of it runs, until asked; both are linked as the row
#     says, with at most one static flag;
#   - that hexloom runs (through the row's runner) and writes the same
#     text as the first row's, and the parent's program prints the file it
#     embeds;
#   - the parent's install holds its own program and nothing of hexloom,
#     and, once the parent sets HEXLOOM_INSTALL=ON (gcc's row), hexloom's
#     program, man page and CMake package too.
# A row whose compiler, emulator or sanitizer runtime is missing is skipped
# with a notice, unless HEXLOOM_REQUIRE_ALL=1, which makes that a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
root=$source/build/parent
rm -rf "$root"
mkdir -p "$root"
jobs=$(nproc 2>/dev/null || echo 2)

fail() {
  echo "parent_test: $row: $*" >&2
  exit 1
}

# Each row: name, the tools it needs, how hexloom must be linked, the
# runner of the programs built (none for the build machine's own), then the
# configure arguments.
#   gcc, clang  the default: a dynamic link
#   sanitize    sanitizer flags of the parent's own, with HEXLOOM_STATIC=ON,
#               which then adds no static flag: the tool stays dynamic
#   aarch64     a cross build linked with -static by the parent, with
#               HEXLOOM_STATIC=ON, which then adds no -static-pie
qemu=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
row_args() {
  case $1 in
  gcc) args=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
  clang) args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  sanitize)
    # shellcheck disable=SC2054 # the commas are the sanitizers' list
    args=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DHEXLOOM_STATIC=ON
      "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all"
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
    ;;
  aarch64)
    args=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
      -DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++
      "-DCMAKE_CROSSCOMPILING_EMULATOR=$(IFS=';' && echo "${qemu[*]}")"
      -DHEXLOOM_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS=-static)
    ;;
  esac
}
rows=(
  "gcc|gcc g++|dynamic|"
  "clang|clang clang++|dynamic|"
  "sanitize|gcc g++|dynamic|"
  "aarch64|aarch64-linux-gnu-gcc aarch64-linux-gnu-g++ qemu-aarch64-static|static|qemu"
)

# The link that hexloom's configure step chooses, for flags in each place
# that reaches the link: a table of the configure arguments and the message
# that must follow "hexloom is linked ". A file of add_link_options() stands
# for a parent's directory options.
options=$root/link-options.cmake
echo 'add_link_options(-fsanitize=address)' >"$options"
pie="statically (-static-pie)" own="statically by the build's own flags"
san="dynamically, as a sanitizer needs"
links=(
  "dynamically|"
  "$pie|-DHEXLOOM_STATIC=ON"
  "$own|-DHEXLOOM_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS=-static"
  "$own|-DHEXLOOM_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-static-pie"
  "$own|-DCMAKE_CXX_FLAGS=-static"
  "$pie|-DHEXLOOM_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS_DEBUG=-static"
  "$san|-DHEXLOOM_STATIC=ON -DCMAKE_CXX_FLAGS_RELEASE=-fsanitize=address"
  "$san|-DHEXLOOM_STATIC=ON -DCMAKE_C_FLAGS=-fsanitize=undefined"
  "$san|-DHEXLOOM_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=leak"
  "$san|-DHEXLOOM_STATIC=ON -DHEXLOOM_SANITIZE=ON"
  "$san|-DHEXLOOM_STATIC=ON -DCMAKE_PROJECT_INCLUDE_BEFORE=$options"
)
for entry in "${links[@]}"; do
  IFS='|' read -r want flags <<<"$entry"
  row="link mode ${flags:-(default)}"
  rm -rf "$root/link"
  # shellcheck disable=SC2086 # each row's arguments are words without spaces
  log=$(cmake -S . -B "$root/link" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $flags 2>&1) ||
    { echo "$log" >&2; fail "configure failed"; }
  got=$(sed -n 's/^-- hexloom is linked //p' <<<"$log")
  [ "$got" = "$want" ] || fail "hexloom is linked '$got', not '$want'"
done
rm -rf "$root/link"
echo "parent_test: the link mode follows HEXLOOM_STATIC and the build's flags (${#links[@]} rows)"

reference=
for entry in "${rows[@]}"; do
  IFS='|' read -r row tools link runner <<<"$entry"
  skip=
  for tool in $tools; do
    command -v "$tool" >/dev/null || skip=$tool
  done
  # The sanitizers' runtime is a package of its own for some compilers.
  # The sanitizers' runtime, a package of its own for some compilers:
  # named if missing, nothing printed if it links.
  if [ -z "$skip" ] && [ "$row" = sanitize ]; then
    skip=$(tests/sanitizer_check.sh g++ address,undefined) || true
  fi
  if [ -n "$skip" ]; then
    if [ "${HEXLOOM_REQUIRE_ALL:-0}" = 1 ]; then fail "$skip is needed"; fi
    echo "parent_test: skipping $row: $skip is not installed" >&2
    continue
  fi
  run=()
  [ -z "$runner" ] || run=("${qemu[@]}")
  row_args "$row"
  build=$root/$row
  cmake -S tests/parent -B "$build" -DCMAKE_BUILD_TYPE=Release -DHEXLOOM_SOURCE="$source" \
    "${args[@]}" >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "configure failed"; }
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "build failed"; }

  # The parent's build made what its embed runs, hexloom-embed, and not the
  # hexloom that nothing of it runs, until asked.
  tool=$build/hexloom/hexloom
  [ -x "$build/hexloom/hexloom-embed" ] || fail "the build did not make hexloom-embed"
  [ ! -e "$tool" ] || fail "the build made hexloom, which none of its rules runs"
  cmake --build "$build" -j "$jobs" --target hexloom >>"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "the build of hexloom failed"; }
  for program in hexloom hexloom-embed; do
    statics=$(tr ' ' '\n' <"$build/hexloom/CMakeFiles/$program.dir/link.txt" |
      grep -c -x -- '-static\(-pie\)\?' || true)
    [ "$statics" -le 1 ] || fail "$program is linked with $statics static flags"
    if readelf -lW "$build/hexloom/$program" | grep 'program interpreter' >/dev/null; then
      got=dynamic
    else
      got=static
    fi
    [ "$got" = "$link" ] || fail "$program is linked $got, not $link"
  done

  work=$build/run
  mkdir -p "$work"
  (cd "$work" && "${run[@]}" "$tool" "$source/tests/parent/greeting.txt" greeting.c >/dev/null) ||
    fail "hexloom failed"
  if [ -z "$reference" ]; then
    reference=$work/greeting.c
  else
    cmp "$reference" "$work/greeting.c" || fail "hexloom wrote other text than the $first build's"
  fi
  first=${first:-$row}
  "${run[@]}" "$build/greet" >"$work/greet.out" || fail "the parent's program failed"
  cmp tests/parent/greeting.txt "$work/greet.out" || fail "the parent's program printed other bytes"

  cmake --install "$build" --prefix "$build/prefix" >>"$build.log"
  installed=$(cd "$build/prefix" && find . -mindepth 1 ! -type d | sort)
  [ "$installed" = ./bin/greet ] || fail "the install holds more than bin/greet: $installed"
  echo "parent_test: $row: built, hexloom linked $link, both programs ran, install holds bin/greet"

  # A parent that asks for hexloom's install gets all of it beside its own.
  if [ "$row" = gcc ]; then
    cmake "$build" -DHEXLOOM_INSTALL=ON >>"$build.log" 2>&1
    cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || fail "the build for the install failed"
    cmake --install "$build" --prefix "$build/prefix-all" >>"$build.log"
    for f in bin/greet bin/hexloom bin/hexloom-embed share/man/man1/hexloom.1 \
      lib/cmake/hexloom/hexloomConfig.cmake \
      lib/cmake/hexloom/hexloomTargets.cmake; do
      [ -f "$build/prefix-all/$f" ] || fail "the install with HEXLOOM_INSTALL=ON has no $f"
    done
    echo "parent_test: $row: with HEXLOOM_INSTALL=ON the install holds hexloom too"
  fi
done
