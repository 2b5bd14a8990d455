#!/bin/sh
# Whether a compiler links a program with a sanitizer, as the suites and
# cases that build with -fsanitize need before they start: a compiler whose
# sanitizer runtime is not installed fails at the link ("cannot find
# libclang_rt.asan_static.a"), which is a missing tool like any other, not
# a fault of hexloom.
#
#   tests/sanitizer_check.sh <compiler> <sanitizer>[,<sanitizer>...]
#
# Exits 0 if it links. Otherwise prints the Debian package that brings the
# compiler's runtime (libclang-rt-<major>-dev for clang, libgcc-<major>-dev
# for GCC) and exits 1.
set -u
cc=$1 sanitizers=$2
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
echo 'int main(void) { return 0; }' >"$dir/main.c"
if "$cc" -x c "-fsanitize=$sanitizers" -o "$dir/main" "$dir/main.c" >"$dir/log" 2>&1; then
  exit 0
fi
major=$("$cc" -dumpversion 2>/dev/null | cut -d. -f1)
if "$cc" --version 2>/dev/null | head -n 1 | grep -q clang; then
  echo "libclang-rt-${major:-N}-dev"
else
  echo "libgcc-${major:-N}-dev"
fi
exit 1
