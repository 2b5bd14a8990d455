#!/usr/bin/env bash
# hexloom from Bazel, as a project takes it: the C program of
# tests/bazel/project embeds files with @hexloom//bazel:hexloom.bzl (an
# embed whose file's name has a space, an aligned one, two tables in one
# package, one with a file that the build makes, and a table of another
# repository) and must write back every byte; hexloom's own BUILD.bazel
# builds both programs, and its hexloom writes what the CMake build's does.
# Offline, with Debian's bazel-bootstrap (Bazel 4) and the stand-ins of
# tests/bazel for rules_cc and rules_java; in batch mode, so that no Bazel
# server outlives the test, and with its output under the scratch dir.
#
#   tests/bazel_test.sh <scratch dir> <CMake build dir of hexloom>
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
cmake_build=$(cd "$2" && pwd)
rm -rf "$1"
mkdir -p "$1"
work=$(cd "$1" && pwd)

fail() {
  echo "bazel_test: $*" >&2
  exit 1
}

# step <log> <command...>: runs a step, showing its output on failure.
step() {
  "${@:2}" >"$1" 2>&1 || fail "failed: ${*:2}"$'\n'"$(tail -n 40 "$1")"
}

project=$work/project assets=$work/assets
cp -R "$source/tests/bazel/project" "$project"
cp -R "$source/tests/bazel/assets" "$assets"
touch "$assets/WORKSPACE"
cat >"$project/WORKSPACE" <<EOF
workspace(name = "project")

local_repository(name = "hexloom", path = "$source")
local_repository(name = "assets", path = "$assets")
local_repository(name = "rules_cc", path = "$source/tests/bazel/rules_cc")
local_repository(name = "rules_java", path = "$source/tests/bazel/rules_java")
EOF

# The files: every byte value, a text with a space in its name, levels in
# subfolders with spaces, and a site.
printf "$(printf '\\%o' $(seq 0 255))" >"$work/byte_values"
mkdir -p "$project/assets/levels/sub dir" "$assets/site/css"
cp "$work/byte_values" "$project/assets/bytes.bin"
printf 'The title screen.\n' >"$project/assets/title screen.txt"
printf 'Read me.\n' >"$project/assets/readme.txt"
printf 'Level one.\n' >"$project/assets/levels/one.txt"
cp "$work/byte_values" "$project/assets/levels/sub dir/two level.bin"
printf '<p>index</p>\n' >"$assets/site/index.html"
printf 'p {}\n' >"$assets/site/css/site.css"

# entry <name> <file>: what the program writes for one embed or file.
entry() {
  printf '%s %s\n' "$1" "$(wc -c <"$2")"
  cat "$2"
  printf '\n'
}
expected() {
  entry title "$project/assets/title screen.txt"
  entry bytes "$project/assets/bytes.bin"
  printf 'levels 2\n'
  entry one.txt "$project/assets/levels/one.txt"
  entry "sub dir/two level.bin" "$project/assets/levels/sub dir/two level.bin"
  printf 'docs 2\n'
  printf 'made.txt 19\nMade by the build.\n\n'
  entry readme.txt "$project/assets/readme.txt"
  printf 'www 2\n'
  entry css/site.css "$assets/site/css/site.css"
  entry index.html "$assets/site/index.html"
}

bazel=(bazel --batch "--output_user_root=$work/root")
flags=(--nosandbox_debug --noshow_progress)
cd "$project"
step "$work/build.log" "${bazel[@]}" build "${flags[@]}" //:app @hexloom//:hexloom @hexloom//:hexloom-embed
bazel-bin/app >"$work/out" || fail "the program failed"
expected | cmp - "$work/out" || fail "the program writes other bytes than its files"

# Bazel's hexloom and hexloom-embed write what the CMake build's do.
for build in "$project/bazel-bin/external/hexloom" "$cmake_build"; do
  dir=$work/run-$(basename "$build")
  mkdir "$dir"
  (cd "$dir" && "$build/hexloom" "$work/byte_values" out.inc >/dev/null &&
    "$build/hexloom-embed" bytes.c bytes "$work/byte_values" bytes.h) ||
    fail "$build's programs failed"
done
diff -r "$work/run-hexloom" "$work/run-$(basename "$cmake_build")" >&2 ||
  fail "Bazel's programs write other text than CMake's"

# An edit embeds the new bytes.
printf 'An edited title.\n' >"$project/assets/title screen.txt"
step "$work/edited.log" "${bazel[@]}" build "${flags[@]}" //:app
bazel-bin/app >"$work/out" || fail "the rebuilt program failed"
expected | cmp - "$work/out" || fail "the rebuild embeds other bytes than the edited title"
echo "bazel_test: all cases passed"
