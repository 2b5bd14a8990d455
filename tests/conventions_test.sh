#!/usr/bin/env bash
# hexloom as packagers and the users of other build systems and IDEs take
# it, one case a run:
#   trimmed     a tree of src/, include/, cmake/, man/ and the files at the
#               top alone, as a packager's recipe ships it, configures with
#               warnings as errors, builds, installs exactly the programs,
#               man pages, headers, CMake package and pkg-config file, and
#               the installed programs write what the build tree's write
#   components  the install's components: runtime (the programs and man
#               pages) and development (the headers, the CMake package and
#               hexloom.pc) are apart, and together they are the whole
#               install
#   pkgconfig   hexloom.pc of an install moved to another prefix, one with
#               a space in its path and then one without, names the moved
#               programs and headers, read with pkg-config by a Makefile and
#               with dependency() by a Meson project, which build a program
#               from an embed and a fragment of the moved programs
#   ide         a project's embeds seen through CMake's file API: the helper
#               targets in the folder hexloom (inside the target's FOLDER),
#               the units' stamps in the source group CMake Rules; and the
#               rules' lines in the build's log with Ninja and Unix
#               Makefiles, which name their files or their table and count,
#               and nothing more
#   sanitizer   a compiler that cannot link with a sanitizer is named by the
#               package of its runtime (tests/sanitizer_check.sh), and the
#               asan suite is then skipped with that notice, or fails under
#               HEXLOOM_REQUIRE_ALL=1
#
#   tests/conventions_test.sh <case> <source tree> <build tree> <scratch dir>
#
# A case whose tools are missing (pkg-config, make, meson, ninja) exits 77,
# which ctest reports as skipped, unless HEXLOOM_REQUIRE_ALL=1.
set -euo pipefail
case=$1 source=$(cd "$2" && pwd) build=$(cd "$3" && pwd)
rm -rf "$4"
mkdir -p "$4"
work=$(cd "$4" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

fail() {
  echo "conventions_test: $case: $*" >&2
  exit 1
}

needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    [ "${HEXLOOM_REQUIRE_ALL:-0}" != 1 ] || fail "$tool is needed"
    echo "conventions_test: $case: skipped: $tool is not installed" >&2
    exit 77
  done
}

# step <log> <command...>: runs a step, showing its output on failure.
step() {
  "${@:2}" >"$1" 2>&1 || fail "failed: ${*:2}"$'\n'"$(cat "$1")"
}

# files <dir>: the files under <dir>, one a line, sorted.
files() {
  (cd "$1" && find . ! -type d | sort)
}

# The install of a build tree, as `cmake --install` lays it out by default.
runtime_files="./bin/hexloom
./bin/hexloom-embed
./share/man/man1/hexloom-embed.1
./share/man/man1/hexloom.1"

case $case in
trimmed)
  tree=$work/hexloom
  mkdir "$tree"
  find "$source" -maxdepth 1 -type f -exec cp {} "$tree" \;
  cp -R "$source/src" "$source/include" "$source/cmake" "$source/man" "$tree"
  step "$work/configure.log" cmake -S "$tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
    -DHEXLOOM_WARNINGS_AS_ERRORS=ON
  step "$work/build.log" cmake --build "$work/build" -j "$jobs"
  step "$work/install.log" cmake --install "$work/build" --prefix "$work/prefix"
  got=$(files "$work/prefix" | grep -v '^./lib/cmake/hexloom/')
  want=$(printf '%s\n' "$runtime_files" "$(cd "$source" && find ./include -type f)" \
    ./share/pkgconfig/hexloom.pc | sort)
  [ "$got" = "$want" ] || fail "the install holds"$'\n'"$got"
  [ -f "$work/prefix/lib/cmake/hexloom/hexloomConfig.cmake" ] || fail "no CMake package"
  # The installed programs write what the build tree's write.
  printf 'a sample\0\377\n' >"$work/sample"
  for from in "$work/prefix/bin" "$build"; do
    out=$work/out-$(basename "$from")
    mkdir "$out"
    (cd "$out" && "$from/hexloom" ../sample sample.inc >/dev/null &&
      "$from/hexloom-embed" sample.c sample ../sample sample.h) ||
      fail "$from's programs failed"
  done
  diff -r "$work/out-bin" "$work/out-$(basename "$build")" >&2 ||
    fail "the trimmed tree's programs write other text"
  echo "conventions_test: trimmed: configured, built and installed; its programs run"
  ;;

components)
  for component in runtime development ""; do
    args=() dir=$work/all
    if [ -n "$component" ]; then args=(--component "$component") dir=$work/$component; fi
    step "$work/install.log" cmake --install "$build" --prefix "$dir" "${args[@]}"
  done
  [ "$(files "$work/runtime")" = "$runtime_files" ] ||
    fail "runtime holds"$'\n'"$(files "$work/runtime")"
  got=$(files "$work/development" | grep -v -x -e './share/pkgconfig/hexloom.pc' \
    -e './lib/cmake/hexloom/[^/]*\.cmake' -e './lib/cmake/hexloom/embed_rules.def' \
    -e './lib/cmake/hexloom/check/.*' \
    -e './include/hexloom/[^/]*\.h' || true)
  [ -z "$got" ] || fail "development holds more than the packages: $got"
  [ -f "$work/development/lib/cmake/hexloom/hexloomConfig.cmake" ] &&
    [ -f "$work/development/share/pkgconfig/hexloom.pc" ] &&
    [ -f "$work/development/include/hexloom/hexloom_file.h" ] || fail "development lacks a package"
  [ "$( (files "$work/runtime" && files "$work/development") | sort)" = "$(files "$work/all")" ] ||
    fail "the components are not the whole install"
  echo "conventions_test: components: runtime and development, which make the whole install"
  ;;

pkgconfig)
  needs pkg-config make meson ninja
  step "$work/install.log" cmake --install "$build" --prefix "$work/installed"
  printf 'Bytes of a fragment.\n' >"$work/greeting.txt"
  printf 'Bytes of an embed.\n' >"$work/farewell.txt"
  cat >"$work/main.c" <<'EOF'
#include <stdio.h>

#include "farewell.h"
#include "greeting.inc"

int main(void) {
    return fwrite(bin_data, 1, sizeof bin_data, stdout) != sizeof bin_data ||
           fwrite(farewell, 1, farewell_size, stdout) != farewell_size;
}
EOF
  cat "$work/greeting.txt" "$work/farewell.txt" >"$work/want"

  # Make, as docs/build-systems.md shows it, from a prefix with a space:
  # pkg-config writes the space as "\ ", which the recipe's shell takes.
  mv "$work/installed" "$work/moved prefix"
  export PKG_CONFIG_PATH="$work/moved prefix/share/pkgconfig"
  for variable in hexloom hexloom_embed; do
    got=$(pkg-config --variable=$variable hexloom)
    program=${variable/_/-}
    [ "$(eval "realpath $got")" = "$work/moved prefix/bin/$program" ] ||
      fail "pkg-config's $variable is $got"
  done
  mkdir "$work/make"
  cat >"$work/make/Makefile" <<'EOF'
HEXLOOM := $(shell pkg-config --variable=hexloom hexloom)
HEXLOOM_EMBED := $(shell pkg-config --variable=hexloom_embed hexloom)
ifeq ($(HEXLOOM_EMBED),)
$(error pkg-config finds no hexloom: set PKG_CONFIG_PATH, or HEXLOOM_EMBED)
endif
CPPFLAGS += $(shell pkg-config --cflags hexloom)

greeting: ../main.c greeting.inc farewell.c farewell.h
	$(CC) $(CPPFLAGS) -I. -o $@ ../main.c farewell.c
greeting.inc: ../greeting.txt
	$(HEXLOOM) $< $@ >/dev/null
farewell.c farewell.h: ../farewell.txt
	$(HEXLOOM_EMBED) farewell.c farewell $< farewell.h
EOF
  step "$work/make.log" make -C "$work/make"
  "$work/make/greeting" | cmp - "$work/want" || fail "make: the program prints other bytes"
  (unset PKG_CONFIG_PATH && make -C "$work/make" -B >"$work/make-none.log" 2>&1) &&
    fail "make ran with no hexloom found"
  grep -q 'pkg-config finds no hexloom' "$work/make-none.log" ||
    fail "make without hexloom says: $(cat "$work/make-none.log")"

  # Meson, from a prefix without a space, which Meson takes from pkg-config
  # as the path's own characters.
  mv "$work/moved prefix" "$work/moved"
  export PKG_CONFIG_PATH="$work/moved/share/pkgconfig"
  mkdir "$work/meson"
  cat >"$work/meson/meson.build" <<'EOF'
project('greeting', 'c')
hexloom = dependency('hexloom', native: true)
hexloom_tool = find_program(hexloom.get_variable(pkgconfig: 'hexloom'), native: true)
embed = find_program(hexloom.get_variable(pkgconfig: 'hexloom_embed'), native: true)
message('hexloom-embed: ' + embed.full_path())
greeting = custom_target(input: '../greeting.txt', output: 'greeting.inc',
  command: [hexloom_tool, '@INPUT@', '@OUTPUT@'])
farewell = custom_target(input: '../farewell.txt', output: ['farewell.c', 'farewell.h'],
  command: [embed, '@OUTPUT0@', 'farewell', '@INPUT@', '@OUTPUT1@'])
executable('greeting', '../main.c', greeting, farewell, dependencies: hexloom)
EOF
  step "$work/meson-setup.log" meson setup "$work/meson/build" "$work/meson"
  grep -q -F -x "Message: hexloom-embed: $work/moved/share/pkgconfig/../../bin/hexloom-embed" \
    "$work/meson-setup.log" || fail "meson's hexloom-embed is not the moved one"
  step "$work/ninja.log" ninja -C "$work/meson/build"
  "$work/meson/build/greeting" | cmp - "$work/want" || fail "meson: the program prints other bytes"
  echo "conventions_test: pkgconfig: a moved prefix's programs and headers, through Make and Meson"
  ;;

ide)
  needs ninja make
  step "$work/install.log" cmake --install "$build" --prefix "$work/prefix"
  project=$work/project
  mkdir -p "$project/assets/levels" "$project/lib"
  for i in $(seq 1 130); do echo "level $i" >"$project/assets/levels/$i.txt"; done
  echo logo >"$project/assets/logo.txt"
  echo odd >"$project/assets/it's \"\$x\" \`y\`.txt"
  echo 'int main(void) { return 0; }' >"$project/main.c"
  # app, in the FOLDER apps, and tool, in none; the OBJECT library parts,
  # of another directory, runs its rule through a custom target.
  cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(ide C)
find_package(hexloom CONFIG REQUIRED)
add_executable(app main.c)
hexloom_embed(app logo assets/logo.txt)
hexloom_embed(app odd "assets/it's \"$x\" `y`.txt")
hexloom_embed(app packed assets/logo.txt COMPRESS gzip)
file(GLOB levels assets/levels/*.txt)
hexloom_embed_files(app levels FILES ${levels} BASE assets/levels)
set_target_properties(app PROPERTIES FOLDER apps)
add_executable(tool main.c)
hexloom_embed_files(tool one FILES assets/logo.txt)
add_subdirectory(lib)
hexloom_embed(parts part assets/logo.txt)
EOF
  echo 'add_library(parts OBJECT)' >"$project/lib/CMakeLists.txt"
  for generator in Ninja "Unix Makefiles"; do
    bin=$work/build-${generator// /}
    mkdir -p "$bin/.cmake/api/v1/query"
    touch "$bin/.cmake/api/v1/query/codemodel-v2"
    step "$bin.configure.log" cmake -S "$project" -B "$bin" -G "$generator" \
      "-DCMAKE_PREFIX_PATH=$work/prefix"
    step "$bin.build.log" cmake --build "$bin"
    # Each rule's line, and no other line than the build tool's own.
    got=$(sed -E -n 's/^\[ *[0-9]+(%|\/[0-9]+)\] //p' "$bin.build.log" |
      grep -v -E '^(Building C object|Linking C executable|Built target) ' | sort)
    want=$(sort <<'EOF'
Compressing logo.txt
Generating embeds0.c from logo.txt, it's "$x" `y`.txt
Generating embeds1.c from logo.txt
Generating table.c from table levels, 130 files
Generating unit0.c from table levels, 128 of 130 files
Generating unit1.c from table levels, 2 of 130 files
Generating table.c from table one, 1 file
Generating unit0.c from table one, 1 file
Generating embeds0.c from logo.txt
EOF
    )
    [ "$got" = "$want" ] || fail "$generator's log has the lines"$'\n'"$got"
    ! grep -v -E '^(\[ *[0-9]+(%|/[0-9]+)\] |ninja: |gmake|make)' "$bin.build.log" >&2 ||
      fail "$generator's log has more than its progress lines"
  done
  # The file API's view of the Ninja build: each target's folder, and the
  # source group of each stamp.
  python3 - "$work/build-Ninja/.cmake/api/v1/reply" >"$work/targets" <<'EOF'
import glob, json, os, sys
for path in sorted(glob.glob(os.path.join(sys.argv[1], "target-*.json"))):
    target = json.load(open(path))
    folder = target.get("folder", {}).get("name", "-")
    groups = {}
    for group in target.get("sourceGroups", []):
        for i in group["sourceIndexes"]:
            groups[target["sources"][i]["path"]] = group["name"]
    stamps = sorted({g for p, g in groups.items() if p.endswith(".stamp")})
    print(target["name"], folder, ",".join(stamps) or "-")
EOF
  got=$(sed -E 's/_[0-9a-f]{12} /_<id> /' "$work/targets" | sort)
  want="app apps -
app_hexloom apps/hexloom CMake Rules
app_hexloom_levels apps/hexloom CMake Rules
parts - -
parts_hexloom_<id> hexloom -
tool - -
tool_hexloom_one hexloom CMake Rules"
  [ "$got" = "$want" ] || fail "the file API shows"$'\n'"$got"
  echo "conventions_test: ide: folders, source groups and the rules' lines"
  ;;

sanitizer)
  # Compilers of the machine's own, and stand-ins without a runtime: clang
  # 19 with a resource folder that is empty, and a gcc whose link fails for
  # any -fsanitize, as it does without libasan.
  mkdir "$work/bin" "$work/empty"
  printf '#!/bin/sh\nexec clang-19 -resource-dir=%s "$@"\n' "$work/empty" >"$work/bin/clang-19"
  cat >"$work/bin/gcc" <<'EOF'
#!/bin/sh
case " $* " in
*" -fsanitize="*) echo "/usr/bin/ld: cannot find libasan_preinit.o" >&2; exit 1 ;;
esac
exec /usr/bin/gcc "$@"
EOF
  chmod +x "$work/bin/clang-19" "$work/bin/gcc"
  cd "$source"
  gcc_runtime=libgcc-$(gcc -dumpversion | cut -d. -f1)-dev
  rows=("gcc||0" "$work/bin/gcc|$gcc_runtime|1")
  if command -v clang-19 >/dev/null; then
    rows+=("$work/bin/clang-19|libclang-rt-19-dev|1")
    tests/sanitizer_check.sh clang-19 address >/dev/null && rows+=("clang-19||0")
  fi
  for row in "${rows[@]}"; do
    IFS='|' read -r cc want status <<<"$row"
    got=$(tests/sanitizer_check.sh "$cc" address,undefined) && rc=0 || rc=$?
    [ "$got:$rc" = "$want:$status" ] || fail "$cc: '$got' with status $rc, not '$want' with $status"
  done
  # The asan suite stops before its build.
  for require in 0 1; do
    status=0
    HEXLOOM_REQUIRE_ALL=$require CXX=$work/bin/gcc tests/run_all.sh asan \
      >"$work/run_all.out" 2>"$work/run_all.err" || status=$?
    runtime="the sanitizers' runtime of $work/bin/gcc ($gcc_runtime)"
    if [ $require = 0 ]; then
      want="run_all: skipping the asan suite: $runtime is not installed" want_status=0
    else
      want="run_all: $runtime is needed for the asan suite" want_status=1
    fi
    [ "$(cat "$work/run_all.err")" = "$want" ] && [ $status = $want_status ] ||
      fail "run_all.sh asan with HEXLOOM_REQUIRE_ALL=$require: $status, $(cat "$work/run_all.err")"
  done
  echo "conventions_test: sanitizer: a missing runtime is named, and its suite skipped"
  ;;

*)
  fail "unknown case (trimmed, components, pkgconfig, ide, sanitizer)"
  ;;
esac
