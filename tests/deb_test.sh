#!/usr/bin/env bash
# Makes the Debian package with cpack and checks what it holds. In CI
# (CI=true) or when asked with HEXLOOM_DEB_INSTALL=1, it also installs the
# package with dpkg -i (which needs root), converts the sample with the
# hexloom found on the PATH, and removes the package again; elsewhere it
# leaves the developer's own system alone. HEXLOOM_DEB_INSTALL=0 turns the
# install off in CI too.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DHEXLOOM_WARNINGS_AS_ERRORS=ON -DHEXLOOM_STATIC=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target hexloom
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/hexloom_*.deb)
echo "deb_test: made $deb"

listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/hexloom ./usr/bin/hexloom-embed ./usr/share/man/man1/hexloom.1.gz \
  ./usr/share/man/man1/hexloom-embed.1.gz ./usr/share/doc/hexloom/copyright \
  ./usr/share/doc/hexloom/changelog.Debian.gz ./usr/lib/cmake/hexloom/hexloomConfig.cmake \
  ./usr/lib/cmake/hexloom/hexloomFragment.cmake ./usr/lib/cmake/hexloom/embed_rules.def \
  ./usr/share/pkgconfig/hexloom.pc ./usr/include/hexloom/hexloom_embed.h \
  ./usr/include/hexloom/hexloom_asm.h \
  ./usr/include/hexloom/hexloom_file.h; do
  grep -q " $f\$" <<<"$listing" || { echo "deb_test: the package has no $f" >&2; exit 1; }
done
# The dependencies are dpkg-shlibdeps's, with the C library's version.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q '^libc6 (>= [0-9.]*)' <<<"$depends" ||
  { echo "deb_test: the package depends on '$depends', not on a libc6 version" >&2; exit 1; }

# Debian's own check of the package: an error fails the test. Its warnings
# and notes are shown too, for what they are worth.
if command -v lintian >/dev/null; then
  report=$(lintian --display-info --fail-on error "$deb" 2>&1) && status=0 || status=$?
  grep -v 'running with root privileges' <<<"$report" || true
  [ "$status" = 0 ] || { echo "deb_test: lintian reports errors ($status)" >&2; exit 1; }
  echo "deb_test: lintian reports no error"
elif [ "${HEXLOOM_REQUIRE_ALL:-0}" = 1 ]; then
  echo "deb_test: lintian is needed" >&2
  exit 1
else
  echo "deb_test: lintian is not installed: the package is not checked by it" >&2
fi

install=${HEXLOOM_DEB_INSTALL:-}
[ -n "$install" ] || { [ "${CI:-}" = true ] && install=1 || install=0; }
if [ "$install" != 1 ]; then
  echo "deb_test: the package was not installed (HEXLOOM_DEB_INSTALL=1 installs, runs and removes it)"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "deb_test: installing the package needs root" >&2
  exit 1
fi
if dpkg -s hexloom >/dev/null 2>&1; then
  echo "deb_test: a hexloom package is installed already; not touching it" >&2
  exit 1
fi
dpkg -i "$deb"
trap 'dpkg -r hexloom >/dev/null' EXIT
work=$(mktemp -d)
(cd "$work" && PATH=/usr/bin:/bin hexloom "$OLDPWD/examples/sample.txt" sample.inc)
want=$(printf '\t unsigned char bin_data[] = {\r\n\t\t')
head -c ${#want} "$work/sample.inc" | cmp -s - <(printf '%s' "$want") ||
  { echo "deb_test: the installed hexloom wrote the wrong text" >&2; exit 1; }
rm -rf "$work"
echo "deb_test: installed, ran /usr/bin/hexloom and removed the package"
