#!/usr/bin/env bash
# One table of cases that every front end of hexloom-embed must judge the
# same way: hexloom-embed run directly, a Make rule, a Meson custom_target
# and a CMake project (hexloom_embed and hexloom_embed_files, refused at
# configure or at build time). A case is accepted (every front end builds
# a program that includes the embed's header and reads its bytes) or
# refused (every front end fails: hexloom-embed with its message, which
# the Make and Meson builds show as it is, and CMake with that message or,
# where it checks first, its own). Each case and front end runs in a fresh
# folder; hexloom comes from the install of the tool's build (the programs,
# the CMake package, the headers through pkg-config).
#
#   tests/verdicts_test.sh <work dir> <tool build dir>
#
# A row: the case; hexloom-embed's arguments, where U, H and H2 stand for
# the unit and the headers and F for the input (in.bin, the bytes "abc");
# the CMake calls that ask for the same, "-" where CMake cannot be asked
# (it names the unit and the headers itself); the verdict, "ok" or the
# message after "hexloom-embed: ", with @F@ for the input's path as the
# front end passes it; and CMake's own message where it refuses first, in
# words of its own.
set -euo pipefail
mkdir -p "$1"
work=$(cd "$1" && pwd)
tool_build=$(cd "$2" && pwd)

keyword="is a keyword of C or C++, or a name of <stddef.h>"
hexloom_own="is reserved for hexloom's own code"
align_range="is not a power of two from 1 to 268435456"
rows=(
  "name int|U int F H|hexloom_embed(show int in.bin)|the name 'int' $keyword|"
  "name class|U class F H|hexloom_embed(show class in.bin)|the name 'class' $keyword|"
  "name auto|U auto F H|hexloom_embed(show auto in.bin)|the name 'auto' $keyword|"
  "name size_t|U size_t F H|hexloom_embed(show size_t in.bin)|the name 'size_t' $keyword|"
  "name NULL|U NULL F H|hexloom_embed(show NULL in.bin)|the name 'NULL' $keyword|"
  "name _Foo|U _Foo F H|hexloom_embed(show _Foo in.bin)|the name '_Foo' is reserved to the implementation|"
  "name hexloom_file|U hexloom_file F H|hexloom_embed(show hexloom_file in.bin)|the name 'hexloom_file' $hexloom_own|"
  "table hexloom_file|--table hexloom_file U H F|hexloom_embed_files(show hexloom_file FILES in.bin)|the name 'hexloom_file' $hexloom_own|"
  "a good name|U logo F H|hexloom_embed(show logo in.bin)|ok|"
  "section .x;y|--section .x;y U x F H|hexloom_embed(show x in.bin SECTION [[.x;y]])|--section '.x;y' is not a section's name|SECTION '.x;y' is not a section's name"
  "align 3|--align 3 U x F H|hexloom_embed(show x in.bin ALIGN 3)|--align 3 $align_range|ALIGN '3' $align_range, the largest that ELF takes"
  "align 16|--align 16 U x F H|hexloom_embed(show x in.bin ALIGN 16)|ok|"
  "align 16384|--align 16384 U x F H|hexloom_embed(show x in.bin ALIGN 16384)|ok|"
  "the same name twice|U x F H x F H2|hexloom_embed(show x in.bin) hexloom_embed(show x in.bin)|the name 'x' is given twice|'show' already embeds a file as 'x'"
  "a name another defines|U x F H x_size F H2|hexloom_embed(show x in.bin) hexloom_embed(show x_size in.bin)|the name 'x_size' is also defined by the embed 'x'|'x_size' is already a symbol of another embed in 'show'"
  "x_original_size of no gzip|U x F H x_original_size F H2|hexloom_embed(show x in.bin) hexloom_embed(show x_original_size in.bin)|ok|"
  "unit is header|U x F U|-|u.c and u.c are the same file|"
  "output is an input|U x F F|-|the output @F@ is one of the inputs|"
)

# A verdict that differs is said, and the table runs on.
failed=0
fail() {
  echo "verdicts_test: $*" >&2
  failed=$((failed + 1))
}

# hexloom's install, and its headers through its pkg-config file.
prefix=$work/prefix
rm -rf "$prefix"
cmake --install "$tool_build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH=$prefix/share/pkgconfig
export PATH=$prefix/bin:$PATH
embed=$prefix/bin/hexloom-embed

# fresh <dir> <name> [header]: the case's sources in <dir>: in.bin, and
# main.c, which includes the embed's header (h.h) and reads <name>.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  printf 'abc' >"$1/in.bin"
  cat >"$1/main.c" <<EOF
#include "${3:-h.h}"
int main(void) { return ${2}_size == 3 && $2[0] == 'a' ? 0 : 1; }
EOF
}

# words <u> <h> <h2> <f>: the row's arguments, one a line, for a front end
# that names the unit, the headers and the input so.
words() {
  local word
  for word in $args; do
    case $word in
    U) echo "$1" ;;
    H) echo "$2" ;;
    H2) echo "$3" ;;
    F) echo "$4" ;;
    *) echo "$word" ;;
    esac
  done
}

# judge <front end> <status> <log> <input's path>: the verdict of a front
# end whose build ended with <status> and wrote <log> is the row's.
judge() {
  local message=${want//@F@/$4} text
  if [ "$want" = ok ]; then
    [ "$2" = 0 ] || fail "$case, $1: refused, not accepted (log: $3)"
  elif [ "$2" = 0 ]; then
    fail "$case, $1: accepted, not refused ($message)"
  elif [ "$1" = CMake ]; then
    # CMake wraps the lines of its messages.
    text=$(tr -s ' \n' ' ' <"$3")
    [[ "$text" == *"$message"* ]] || { [ -n "$cmake_own" ] && [[ "$text" == *"$cmake_own"* ]]; } ||
      fail "$case, $1: refused without the message '$message' (log: $3)"
  else
    grep -qxF -- "hexloom-embed: $message" "$3" ||
      fail "$case, $1: refused without the line 'hexloom-embed: $message' (log: $3)"
  fi
}

n=0
for r in "${rows[@]}"; do
  IFS='|' read -r case args cmake want cmake_own <<<"$r"
  n=$((n + 1))
  dir=$work/$n
  rm -rf "$dir"
  # The embed that main.c reads: the word after U, the first name.
  name=$(words U - - - | sed -n '/^U$/{n;p;q}')

  # hexloom-embed itself, in the case's folder.
  fresh "$dir/direct" "$name"
  mapfile -t argv < <(words u.c h.h h2.h in.bin)
  status=0
  # shellcheck disable=SC2046 # pkg-config's words
  (cd "$dir/direct" && "$embed" "${argv[@]}" &&
    cc $(pkg-config --cflags hexloom) -o show main.c u.c && ./show) >"$dir/direct.log" 2>&1 ||
    status=$?
  judge hexloom-embed "$status" "$dir/direct.log" in.bin

  # Make: a stamp's rule runs hexloom-embed, as examples/make/embed does.
  fresh "$dir/make" "$name"
  recipe=$(words u.c h.h h2.h in.bin | sed "s/'/'\\\\''/g; s/.*/'&'/" | tr '\n' ' ')
  outputs=$(words u.c h.h h2.h in.bin | grep -xE 'u\.c|h2?\.h' | sort -u | tr '\n' ' ')
  cat >"$dir/make/Makefile" <<EOF
HEXLOOM_CFLAGS := \$(shell pkg-config --cflags hexloom)
show: main.o u.o
	\$(CC) -o \$@ \$^
	./show
main.o: main.c $outputs
	\$(CC) \$(HEXLOOM_CFLAGS) -c main.c
u.o: u.c
	\$(CC) \$(HEXLOOM_CFLAGS) -c u.c
u.stamp: in.bin
	\$(HEXLOOM_EMBED) --compiler '\$(CC) \$(CFLAGS)' --stamp \$@ $recipe
$outputs: u.stamp ;
EOF
  status=0
  make -C "$dir/make" HEXLOOM_EMBED="$embed" >"$dir/make.log" 2>&1 || status=$?
  judge Make "$status" "$dir/make.log" in.bin

  # Meson: a custom_target whose outputs are the unit and the headers that
  # the arguments name, as examples/meson does.
  fresh "$dir/meson/src" "$name"
  command=$(words @OUTPUT0@ @OUTPUT1@ @OUTPUT2@ @INPUT@ | sed "s/'/\\\\'/g; s/.*/'&'/" |
    tr '\n' ',')
  output="'u.c'"
  [[ " $args " != *" H "* ]] || output+=", 'h.h'"
  [[ " $args " != *" H2 "* ]] || output+=", 'h2.h'"
  cat >"$dir/meson/src/meson.build" <<EOF
project('verdict', 'c')
embed = find_program('hexloom-embed', native: true)
embed_args = ['--compiler', ' '.join(meson.get_compiler('c').cmd_array() +
  get_option('c_args') + ['-fsanitize=' + get_option('b_sanitize')])]
embeds = custom_target(input: 'in.bin', output: [$output],
  command: [embed, embed_args, ${command%,}])
executable('show', 'main.c', embeds, dependencies: dependency('hexloom'))
EOF
  status=0
  { meson setup "$dir/meson/build" "$dir/meson/src" && ninja -C "$dir/meson/build" &&
    "$dir/meson/build/show"; } >"$dir/meson.log" 2>&1 || status=$?
  judge Meson "$status" "$dir/meson.log" ../src/in.bin

  # CMake, from the installed package, at configure or at build time.
  [ "$cmake" != - ] || continue
  fresh "$dir/cmake/src" "$name" "hexloom/$name.h"
  cat >"$dir/cmake/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(verdict C)
find_package(hexloom 1 CONFIG REQUIRED)
add_executable(show main.c)
$(echo "$cmake" | sed 's/) /)\n/g')
EOF
  status=0
  { cmake -S "$dir/cmake/src" -B "$dir/cmake/build" -G Ninja "-DCMAKE_PREFIX_PATH=$prefix" &&
    cmake --build "$dir/cmake/build" && "$dir/cmake/build/show"; } >"$dir/cmake.log" 2>&1 ||
    status=$?
  judge CMake "$status" "$dir/cmake.log" in.bin
done
if [ "$failed" != 0 ]; then
  echo "verdicts_test: $failed verdicts differ from their row's" >&2
  exit 1
fi
echo "verdicts_test: ${#rows[@]} cases, the same verdict from every front end"
