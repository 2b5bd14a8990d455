#!/usr/bin/env bash
# The Meson build of hexloom. As the main project, with a developer build's
# warnings as errors, it builds the vector units that the CMake build
# builds, writes what the CMake build writes, and installs both programs and
# the manual page, but nothing in a cross build. As a subproject that a C
# program takes through a wrap, natively and (with `cross`) in an aarch64
# cross build with no C++ cross compiler and no exe_wrapper, it embeds the
# right bytes, is optimised in the parent's debug build, does not take the
# parent's werror and installs nothing of its own.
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
installs "$work/tool" ./usr/bin/hexloom ./usr/bin/hexloom-embed ./usr/share/man/man1/hexloom.1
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
    (cd "$dir" && "$bin/hexloom-embed" --method fragment --nul data in data.c data.h \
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
  meson.build meson_options.txt src man
hash=$(sha256sum "$work/archive/hexloom-1.0.0.tar.gz")
modes=(native)
[ -z "$cross" ] || modes+=(cross)
for mode in "${modes[@]}"; do
  consumer=$work/consumer-$mode
  cp -R "$source/tests/meson/consumer" "$consumer"
  cp "$work/every_byte.bin" "$consumer/bytes.bin"
  mkdir "$consumer/subprojects"
  cat >"$consumer/subprojects/hexloom.wrap" <<EOF
[wrap-file]
directory = hexloom-1.0.0
source_url = file://$work/archive/hexloom-1.0.0.tar.gz
source_filename = hexloom-1.0.0.tar.gz
source_hash = ${hash%% *}

[provide]
program_names = hexloom
EOF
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
echo "meson_test: all cases passed (${modes[*]})"
