#!/usr/bin/env bash
# Builds tests/msvc with the MSVC stand-in (tests/msvc/clang-cl.cmake:
# clang-cl 19, lld-link, MinGW-w64's msvcrt.dll) once per row of the table
# below, and runs its program under Wine: each embed, each row of the table,
# the two libraries' embeds of the same names and the DLL's must print the
# bytes of their files.
# Usage: tests/msvc_test.sh WORK HEXLOOM (run inside tests/wine_session.sh);
# HEXLOOM is a hexloom for the build machine, with hexloom-embed beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
work=$1
native=$2
rm -rf "$work"
mkdir -p "$work"
jobs=$(nproc 2>/dev/null || echo 2)

# Each row: name, language, processor, what the compiler is identified as
# (MSVC: clang-cl with __clang__ undefined, as cl.exe; Clang: clang-cl), the
# flags of every source, how hexloom-embed is found (executable: beside
# HEXLOOM_EXECUTABLE; host: built by add_subdirectory for the build
# machine), HEXLOOM_EMBED_METHOD, and the method its embeds take: cl.exe
# has neither .incbin nor #embed, and AUTO gives it the COFF objects that
# hexloom-embed writes (OBJECT), or the fragment where named; clang-cl
# takes the assembler and #embed.
rows=(
  "c11|C|x86_64|MSVC|/W4 /WX /std:c11|host|AUTO|OBJECT"
  "c17-i686|C|i686|MSVC|/W4 /WX /std:c17|executable|FRAGMENT|FRAGMENT"
  "tc-clang|C|x86_64|Clang|/W4 /WX /TC|executable|AUTO|ASSEMBLER"
  "c17-clang-i686|C|i686|Clang|/W4 /WX /std:c17|executable|DIRECTIVE|DIRECTIVE"
  "cxx14|CXX|x86_64|MSVC|/W4 /WX /std:c++14 /permissive-|executable|FRAGMENT|FRAGMENT"
  "cxx17-i686|CXX|i686|MSVC|/W4 /WX /std:c++17|executable|AUTO|OBJECT"
  "cxxlatest-clang|CXX|x86_64|Clang|/W4 /WX /std:c++latest /permissive-|executable|DIRECTIVE|DIRECTIVE"
  "cxx20-clang-i686|CXX|i686|Clang|/W4 /WX /std:c++20|executable|AUTO|ASSEMBLER"
)

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }
inputs=$source/tests/msvc/inputs
expected="$(hex tests/consumer/bytes.bin)00

one.bin 7 0 $(hex "$inputs/one.bin")
two.bin 19 0 $(hex "$inputs/two.bin")
$(hex "$inputs/two.bin")
$(hex "$inputs/one.bin")
$(hex "$inputs/two.bin")
$(hex "$inputs/dll.bin")
01"

for row in "${rows[@]}"; do
  IFS='|' read -r name lang cpu id flags tool asked method <<<"$row"
  echo "msvc_test: $name"
  toolchain=$source/tests/msvc/clang-cl.cmake
  loader=/usr/lib/wine/wine64
  if [ "$cpu" = i686 ]; then
    toolchain=$source/tests/msvc/clang-cl-i686.cmake
    loader=/usr/lib/wine/wine
  fi
  args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHEXLOOM_STAND_IN="$id" -DMSVC_LANGUAGE="$lang"
    "-DMSVC_FLAGS=$flags" -DHEXLOOM_SOURCE="$source" -DHEXLOOM_EMBED_METHOD="$asked")
  if [ "$tool" = executable ]; then args+=(-DHEXLOOM_EXECUTABLE="$native"); fi
  dir=$work/$name
  cmake -S tests/msvc -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${args[@]}" >"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; echo "msvc_test: $name: the configure failed" >&2; exit 1; }
  # CMake identifies the compiler as the row says, and the embeds take the
  # row's method.
  grep -q "^set(CMAKE_${lang}_COMPILER_ID \"$id\")" "$dir"/CMakeFiles/*/CMake"$lang"Compiler.cmake ||
    { echo "msvc_test: $name: the compiler is not identified as $id" >&2; exit 1; }
  grep -q "hexloom_embed: $lang embeds use $method " "$dir.log" ||
    { cat "$dir.log" >&2; echo "msvc_test: $name: the embeds do not use $method" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; echo "msvc_test: $name: the build failed" >&2; exit 1; }
  # The host build makes the build machine's hexloom-embed, and only that.
  if [ "$tool" = host ] && [ ! -x "$dir/hexloom/host/hexloom-embed" ]; then
    echo "msvc_test: $name: no host hexloom-embed was built" >&2
    exit 1
  fi
  # The linker leaves out an embed that nothing uses (/OPT:REF, the
  # default of a build without /DEBUG), although the unit holds others.
  if grep -q "Nothing uses this embed" "$dir/msvc.exe"; then
    echo "msvc_test: $name: the program holds the embed that nothing uses" >&2
    exit 1
  fi
  got=$(cd "$dir" && "$loader" ./msvc.exe | tr -d '\r')
  if [ "$got" != "$expected" ]; then
    echo "msvc_test: $name: the program printed" >&2
    diff <(echo "$expected") <(echo "$got") >&2 || true
    exit 1
  fi
done
echo "msvc_test: ${#rows[@]} builds print their files' bytes"

# cl.exe is refused the assembler, by its name and for what it lacks.
dir=$work/assembler-refused
if cmake -S tests/msvc -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source/tests/msvc/clang-cl.cmake" \
  -DHEXLOOM_SOURCE="$source" -DHEXLOOM_EXECUTABLE="$native" -DHEXLOOM_EMBED_METHOD=ASSEMBLER \
  >"$dir.log" 2>&1; then
  echo "msvc_test: assembler-refused: the configure took ASSEMBLER for MSVC" >&2
  exit 1
fi
want="hexloom_embed: HEXLOOM_EMBED_METHOD ASSEMBLER: the C compiler is MSVC, which has neither"
want+=" the assembler's .incbin nor #embed"
if ! tr -s ' \n' '  ' <"$dir.log" | grep -qF "$want"; then
  cat "$dir.log" >&2
  echo "msvc_test: assembler-refused: not the refusal that names MSVC" >&2
  exit 1
fi

# hexloom-embed's COFF objects, linked by lld-link as cl.exe's objects are,
# with a program compiled as C on cl.exe's path and as C++ by clang-cl, for
# each machine with a Windows the suite can run; the ARM64 object is
# read back with llvm-objdump. A long section name, an alignment, a 0
# after the bytes, a gzip stream's size before compression, and an embed
# that nothing uses, which /OPT:REF (the default without /DEBUG) drops.
llvm=/usr/lib/llvm-19/bin
gzip -9n -c "$inputs/two.bin" >"$work/gamma.gz"
object() { # method unit dir
  "$native-embed" --method "$1" "$2" --nul alpha "$inputs/one.bin" \
    "$3/hexloom/alpha.h" --no-nul --align 4096 --section .long_section_name beta \
    "$inputs/dll.bin" "$3/hexloom/beta.h" --no-section --gzip gamma "$work/gamma.gz" \
    "$3/hexloom/gamma.h" --no-gzip delta "$inputs/delta.bin" "$3/hexloom/delta.h"
}
expected="$(hex "$inputs/one.bin")00
$(hex "$inputs/dll.bin")
01
$(wc -c <"$inputs/two.bin")"
# clang-cl, which has the assembler's .incbin, also compiles the assembler's
# unit of the same files, whose arrays are COMDATs too.
for row in coff-x64:x86_64:wine64:-U__clang__ coff-x64:x86_64:wine64: \
  coff-x86:i686:wine:-U__clang__ coff-x86:i686:wine: assembler:x86_64:wine64: \
  assembler:i686:wine:; do
  IFS=: read -r method cpu loader id <<<"$row"
  name=$method-$cpu${id:+-cl}
  dir=$work/$name
  mkdir -p "$dir"
  ln -sf $llvm/clang "$dir/clang-cl"
  cl=("$dir/clang-cl" --target="$cpu-pc-windows-msvc" /GS- /O2 /W4 /WX "/I$dir"
    "/I$source/include")
  lang=()
  if [ -z "$id" ]; then lang=(/TP); else cl+=("$id"); fi
  if [ "$method" = assembler ]; then
    object "$method" "$dir/data.c" "$dir"
    "${cl[@]}" /c "/Fo$dir/data.obj" -- "$dir/data.c"
  else
    object "$method" "$dir/data.obj" "$dir"
  fi
  "${cl[@]}" "${lang[@]}" /c "/Fo$dir/main.obj" -- tests/msvc/object/main.c
  "${cl[@]}" /c "/Fo$dir/entry.obj" -- tests/msvc/entry.c
  mingw=/usr/$cpu-w64-mingw32/lib
  $llvm/lld-link /nodefaultlib /safeseh:no /entry:hexloom_stand_in_entry /subsystem:console \
    "$dir/main.obj" "$dir/data.obj" "$dir/entry.obj" "$mingw/libmsvcrt.a" "$mingw/libkernel32.a" \
    "/out:$dir/main.exe"
  if grep -q "Nothing uses this embed" "$dir/main.exe"; then
    echo "msvc_test: $name: the program holds the embed that nothing uses" >&2
    exit 1
  fi
  got=$(cd "$dir" && "/usr/lib/wine/$loader" ./main.exe | tr -d '\r')
  if [ "$got" != "$expected" ]; then
    echo "msvc_test: $name: the program printed" >&2
    diff <(echo "$expected") <(echo "$got") >&2 || true
    exit 1
  fi
done
# The x86 object links into an image with /SAFESEH, as link.exe makes
# them by default: the program's status is alpha's first byte.
dir=$work/coff-x86-safeseh
mkdir -p "$dir"
object coff-x86 "$dir/data.obj" "$dir"
ln -sf $llvm/clang "$dir/clang-cl"
"$dir/clang-cl" --target=i686-pc-windows-msvc /GS- /O2 /W4 /WX "/I$dir" "/I$source/include" /c \
  "/Fo$dir/main.obj" -- tests/msvc/object/safeseh.c
$llvm/lld-link /nodefaultlib /safeseh /entry:main /subsystem:console "$dir/main.obj" \
  "$dir/data.obj" "/out:$dir/main.exe"
status=0
(cd "$dir" && /usr/lib/wine/wine ./main.exe) || status=$?
if [ "$status" != "$(od -An -tu1 -N1 "$inputs/one.bin" | tr -d ' ')" ]; then
  echo "msvc_test: coff-x86-safeseh: the program's status is $status" >&2
  exit 1
fi

dir=$work/coff-arm64
mkdir -p "$dir"
object coff-arm64 "$dir/data.obj" "$dir"
$llvm/llvm-objcopy --dump-section ".long_section_name=$dir/beta.bin" "$dir/data.obj" /dev/null
if ! $llvm/llvm-readobj --file-headers "$dir/data.obj" | grep -q IMAGE_FILE_MACHINE_ARM64 ||
   ! cmp -s "$dir/beta.bin" "$inputs/dll.bin"; then
  echo "msvc_test: coff-arm64: not an ARM64 object that holds dll.bin" >&2
  exit 1
fi
echo "msvc_test: the COFF objects of x64, x86 and ARM64, and clang-cl's assembler units," \
  "hold their files' bytes"
