#!/usr/bin/env bash
# The Meson build of hexloom. As the main project, with a developer build's
# warnings as errors, it builds the vector units that the CMake build
# builds, writes what the CMake build writes, and installs both programs,
# the manual pages, the units' headers and the CMake build's pkg-config
# file, but nothing in a cross build. As a subproject that a C program takes through a wrap,
# natively and (with `cross`) in an aarch64 cross build with no C++ cross
# compiler and no exe_wrapper, it embeds the
# right bytes, is optimised in the parent's debug build, does not take the
# parent's werror and installs nothing of its own. A C++ program with every
# warning an error embeds files and a table with hexloom-embed, from the
# wrap and from the install, natively and for aarch64: the right bytes,
# read-only, through the assembler where the method is left to
# hexloom-embed, in a build that prints nothing but ninja's lines, that
# compiles nothing again after a touch and follows an edit. The example
# builds from the install, and with -Db_sanitize=address, or
# -fsanitize=address in CFLAGS, a read past an embed is stopped by
# AddressSanitizer.
#
#   tests/meson_test.sh <scratch dir> <CMake build dir of hexloom> [cross]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
cmake_build=$(cd "$2" && pwd) cross=${3:-}

fail() {
  echo "meson_test: $*" >&2
  exit 1
}

# step <log> <command...>: runs a build step, showing its output on failure.
step() {
  "${@:2}" >"$1" 2>&1 || fail "failed: ${*:2}"$'\n'"$(cat "$1")"
}

rm -rf "$1"
mkdir -p "$1"
work=$(cd "$1" && pwd)

# installs <build dir> <file...>: meson install installs these files alone.
installs() {
  local got
  step "$1/install.log" meson install -C "$1" --destdir "$1/staged"
  mkdir -p "$1/staged"
  got=$(cd "$1/staged" && find . ! -type d | sort)
  [ "$got" = "$(printf '%s\n' "${@:2}")" ] || fail "meson install in $1 installs: $got"
}

# As the main project, in its default (release) build type. It installs
# both programs and the manual page, but nothing in a cross build, where
# they are programs of the build machine.
step "$work/tool.log" meson setup --prefix=/usr "$work/tool" "$source" -Dwerror=true \
  -Dstrict_warnings=true
step "$work/ninja.log" ninja -C "$work/tool"
want=$(for unit in avx2 ssse3; do
  ! grep -q "^HEXLOOM_BUILDS_$unit:INTERNAL=TRUE" "$cmake_build/CMakeCache.txt" || echo $unit
done)
got=$(sed -n 's/^Message: hexloom vector units://p' "$work/tool.log")
[ "$(echo $got)" = "$(echo $want)" ] || fail "Meson builds the units '$got', CMake '$want'"
installs "$work/tool" ./usr/bin/hexloom ./usr/bin/hexloom-embed \
  $(cd "$source" && find include -type f | sort | sed 's,^,./usr/,') \
  ./usr/share/man/man1/hexloom-embed.1 ./usr/share/man/man1/hexloom.1 ./usr/share/pkgconfig/hexloom.pc
# Its pkg-config file is the CMake build's, and read where it is staged,
# away from its prefix, it names the staged programs and headers.
staged=$work/tool/staged/usr
cmp "$staged/share/pkgconfig/hexloom.pc" "$cmake_build/hexloom.pc" >&2 ||
  fail "Meson's hexloom.pc is not the CMake build's"
for pair in hexloom:bin/hexloom hexloom_embed:bin/hexloom-embed includedir:include; do
  got=$(PKG_CONFIG_PATH=$staged/share/pkgconfig pkg-config --variable=${pair%:*} hexloom)
  [ "$(realpath "$got")" = "$staged/${pair#*:}" ] || fail "the staged hexloom.pc's ${pair%:*} is $got"
done
if [ -n "$cross" ]; then
  step "$work/tool-cross.log" meson setup --cross-file "$source/tests/meson/aarch64-linux-gnu.ini" \
    "$work/tool-cross" "$source"
  step "$work/tool-cross/ninja.log" ninja -C "$work/tool-cross"
  step "$work/tool-cross/run.log" "$work/tool-cross/hexloom" "$source/examples/sample.txt" \
    "$work/tool-cross/sample.inc"
  installs "$work/tool-cross"
fi

# Every byte value three times and a few more, so that the line groups end
# part-way; and the example's sample. Status, standard output and error,
# the fragment, and hexloom-embed's unit and header are the same from both
# builds.
printf "$(printf '\\%o' $(seq 0 255))" >"$work/byte_values"
cat "$work/byte_values" "$work/byte_values" "$work/byte_values" >"$work/every_byte.bin"
head -c 5 "$work/byte_values" >>"$work/every_byte.bin"
for input in "$source/examples/sample.txt" "$work/every_byte.bin"; do
  for build in "$work/tool:meson" "$cmake_build:cmake"; do
    bin=${build%:*} dir=$work/run-${build##*:}
    rm -rf "$dir" && mkdir "$dir" && cp "$input" "$dir/in"
    status=0
    (cd "$dir" && "$bin/hexloom" in out.inc >stdout 2>stderr) || status=$?
    echo "$status" >"$dir/status"
    status=0
    (cd "$dir" && "$bin/hexloom-embed" --method fragment --nul data.c data in data.h \
      >embed.stdout 2>embed.stderr) || status=$?
    echo "$status" >"$dir/embed.status"
  done
  diff -r "$work/run-cmake" "$work/run-meson" >&2 ||
    fail "the Meson build writes other output than the CMake build for $input"
done

# As a subproject through a wrap-file, made here from this tree as a
# release archive would be.
mkdir "$work/archive"
tar -C "$source" -czf "$work/archive/hexloom-1.0.0.tar.gz" --transform 's,^,hexloom-1.0.0/,' \
  meson.build meson_options.txt src include man
hash=$(sha256sum "$work/archive/hexloom-1.0.0.tar.gz")
# wrap <project>: the project's subprojects/hexloom.wrap.
wrap() {
  mkdir "$1/subprojects"
  cat >"$1/subprojects/hexloom.wrap" <<EOF
[wrap-file]
directory = hexloom-1.0.0
source_url = file://$work/archive/hexloom-1.0.0.tar.gz
source_filename = hexloom-1.0.0.tar.gz
source_hash = ${hash%% *}

[provide]
program_names = hexloom, hexloom-embed
dependency_names = hexloom
EOF
}
modes=(native)
[ -z "$cross" ] || modes+=(cross)
for mode in "${modes[@]}"; do
  consumer=$work/consumer-$mode
  cp -R "$source/tests/meson/consumer" "$consumer"
  cp "$work/every_byte.bin" "$consumer/bytes.bin"
  wrap "$consumer"
  setup=() run=()
  if [ "$mode" = cross ]; then
    setup=(--cross-file "$source/tests/meson/aarch64-linux-gnu.ini")
    run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
  fi
  step "$consumer/setup.log" meson setup "${setup[@]}" --prefix=/usr "$consumer/build" "$consumer"
  step "$consumer/ninja.log" ninja -C "$consumer/build"
  step "$consumer/run.log" "${run[@]}" "$consumer/build/consumer" "$consumer/out.bin"
  cmp "$consumer/out.bin" "$consumer/bytes.bin" || fail "$mode: the program embeds other bytes"
  # The parent's build is a debug one with warnings as errors; the tools'
  # is optimised all the same, and their warnings stay warnings.
  python3 - "$consumer/build/compile_commands.json" <<'EOF' ||
import json, sys
commands = {c["file"].split("/")[-1]: c["command"].split() for c in json.load(open(sys.argv[1]))}
parent = commands.pop("consumer.c")
sys.exit(not ("-O0" in parent and "-Werror" in parent and all(
    "-O3" in c and "-Werror" not in c for c in commands.values())))
EOF
    fail "$mode: the tools are not optimised, or take the parent's -Werror"
  installs "$consumer/build" ./usr/bin/consumer
done

# A C++ program with every warning an error that embeds files with
# hexloom-embed (tests/meson/embeds), natively and for aarch64, from the
# wrap and from the main project's install above. Its assets: every byte
# value, a text with a 0 after it, an empty file (as a C++ array too) and
# a table of files in subfolders, one with a space and quotes in its name.
assets() {
  mkdir -p "$1/levels/sub dir/deeper"
  cp "$work/every_byte.bin" "$1/bytes.bin"
  printf 'A shader,\nwhich ends in a 0.\n' >"$1/text.txt"
  : >"$1/empty"
  printf 'Level one.\n' >"$1/levels/one.txt"
  printf 'Level two.\n' >"$1/levels/sub dir/two \"quoted\".txt"
  cp "$work/byte_values" "$1/levels/sub dir/deeper/three.bin"
}
# entry <name> <file> [nul]: what the program writes for one embed or file.
entry() {
  printf '%s %s\n' "$1" "$(wc -c <"$2")"
  cat "$2"
  [ -z "${3:-}" ] || printf '\0'
  printf '\n'
}
# expected <assets>: all that the program writes, the table in path order.
expected() {
  entry bytes "$1/bytes.bin"
  entry bytes_fragment "$1/bytes.bin"
  entry text "$1/text.txt" nul
  entry empty "$1/empty"
  entry empty_fragment "$1/empty"
  printf 'levels 3\n'
  entry one.txt "$1/levels/one.txt" nul
  entry "sub dir/deeper/three.bin" "$1/levels/sub dir/deeper/three.bin" nul
  entry 'sub dir/two "quoted".txt' "$1/levels/sub dir/two \"quoted\".txt" nul
}
# The main project's install names its headers to pkg-config in
# hexloom.pc.
pc_path=$work/tool/staged/usr/share/pkgconfig
for mode in "${modes[@]}"; do
  for from in wrap installed; do
    project=$work/embeds-$mode-$from case="embeds, $mode, $from"
    cp -R "$source/tests/meson/embeds" "$project"
    assets "$project/assets"
    if [ "$from" = wrap ]; then
      wrap "$project"
      setup=(--wrap-mode=forcefallback) path=$PATH
    else
      # The install's headers through its hexloom.pc, whose paths start
      # from its own folder, the staged one.
      setup=(--wrap-mode=nofallback "-Dpkg_config_path=$pc_path")
      path=$work/tool/staged/usr/bin:$PATH
    fi
    run=() nm=nm
    if [ "$mode" = cross ]; then
      setup+=(--cross-file "$source/tests/meson/aarch64-linux-gnu.ini"
        --cross-file "$source/tests/meson/aarch64-linux-gnu-cpp.ini")
      run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu) nm=aarch64-linux-gnu-nm
    fi
    step "$project/setup.log" env PATH="$path" meson setup "${setup[@]}" "$project/build" \
      "$project"
    step "$project/ninja.log" ninja -C "$project/build"
    # Quiet: the build's log holds ninja's own lines and nothing else.
    ! grep -v -E '^(\[[0-9]+/[0-9]+\] |ninja: Entering directory )' "$project/ninja.log" >&2 ||
      fail "$case: the build printed more than ninja's lines"
    step "$project/run.log" "${run[@]}" "$project/build/embeds" "$project/out"
    expected "$project/assets" | cmp - "$project/out" || fail "$case: the program embeds other bytes"
    # The compile runs here, by the compiler itself or through the cache
    # that Meson puts in front: the embeds of the default method take the
    # assembler, whose unit names a copy of the file's bytes; a fragment
    # has none.
    compgen -G "$project/build/bytes.cpp.blobs/*" >/dev/null ||
      fail "$case: the embeds did not take the assembler"
    ! compgen -G "$project/build/bytes_fragment.cpp.blobs/*" >/dev/null ||
      fail "$case: the fragment named a copy of its file"
    # Read-only: the arrays, sizes and the table's files and count.
    got=$("$nm" "$project/build/embeds" | awk '$3 ~ /^hexloom_[0-9a-f]+_/ &&
      $3 !~ /_levels(_find)?$/ { print ($2 == "R" || $2 == "r") ? "read-only" : $3 }' | uniq -c)
    [ "$(echo $got)" = "14 read-only" ] || fail "$case: not all read-only: $got"
    # A touch that changes no byte runs the custom command, which leaves
    # the unit as it was, so nothing compiles again; an edit embeds the
    # new bytes.
    touch "$project/assets/text.txt"
    step "$project/touched.log" ninja -C "$project/build"
    ! grep -F 'Compiling' "$project/touched.log" >&2 || fail "$case: a touch compiled again"
    printf 'An edited shader.\n' >"$project/assets/text.txt"
    step "$project/edited.log" ninja -C "$project/build"
    step "$project/run.log" "${run[@]}" "$project/build/embeds" "$project/out"
    expected "$project/assets" | cmp - "$project/out" ||
      fail "$case: the rebuild embeds other bytes than the edited text"
  done
done
# The example, from the install: its program writes back its embed and
# its table's files.
example=$work/example
cp -R "$source/examples/meson" "$example"
step "$example/setup.log" env PATH="$work/tool/staged/usr/bin:$PATH" meson setup \
  --wrap-mode=nofallback "-Dpkg_config_path=$pc_path" "$example/build" "$example"
step "$example/ninja.log" ninja -C "$example/build"
"$example/build/show_sample" >"$example/out" || fail "example: the program failed"
cat "$example/sample.txt" "$example/texts/hello.txt" "$example/texts/more/bye.txt" |
  cmp - "$example/out" || fail "example: the program writes other bytes than its inputs"

# A read one byte past an embed (tests/past), from the install: under
# AddressSanitizer, asked for by -Db_sanitize=address or by the flags of
# CFLAGS, the bytes are C that the sanitizer guards, not the assembler's,
# and it stops the program.
for asan in b_sanitize CFLAGS; do
  past=$work/past-$asan
  cp -R "$source/tests/past" "$past"
  if [ "$asan" = b_sanitize ]; then
    setup=(-Db_sanitize=address) flags=()
  else
    setup=() flags=(CFLAGS=-fsanitize=address LDFLAGS=-fsanitize=address)
  fi
  step "$past/setup.log" env PATH="$work/tool/staged/usr/bin:$PATH" "${flags[@]}" meson setup \
    --wrap-mode=nofallback "-Dpkg_config_path=$pc_path" "${setup[@]}" "$past/build" "$past"
  step "$past/ninja.log" ninja -C "$past/build"
  ! compgen -G "$past/build/bytes.c.blobs/*" >/dev/null ||
    fail "past, $asan: the sanitized build took the assembler"
  [ "$("$past/build/past" 7)" = 121 ] || fail "past, $asan: the embed's last byte is not 'y'"
  "$past/build/past" 8 >/dev/null 2>"$past/asan.log" &&
    fail "past, $asan: a read past the embed ran on"
  grep -q 'ERROR: AddressSanitizer: global-buffer-overflow' "$past/asan.log" ||
    fail "past, $asan: AddressSanitizer did not report the read: $(cat "$past/asan.log")"
done
echo "meson_test: all cases passed (${modes[*]})"
