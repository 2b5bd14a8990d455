#!/usr/bin/env bash
# Builds and runs every test suite hexloom has:
#   dev    the default compiler, Debug, warnings as errors
#   asan   the same suite under AddressSanitizer, UBSan and leak detection
#   hardening
#          everything built with Debian's hardening flags (dpkg-buildflags'
#          CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS: _FORTIFY_SOURCE,
#          -fstack-protector-strong, -Werror=format-security, relro) and
#          warnings as errors, and the command-line cases run on that build
#          (needs dpkg-dev)
#   fuzz   clang's libFuzzer target, for a short run (needs clang + libFuzzer)
#   mingw  Windows hexloom.exe for x86-64 and i686, through the same
#          command-line cases and the huge-file tests under Wine (needs
#          MinGW-w64 for both and Wine with wine32)
#   cross  static Linux builds for i686 (run as it is), s390x and aarch64
#          (under qemu-user-static), through the command-line cases and the
#          huge-file tests, and packaged for their architecture, with no
#          error from lintian (needs g++-<cpu>-linux-gnu, qemu-user-static,
#          dpkg-dev and lintian)
#   parent a project that adds hexloom with add_subdirectory under strict
#          warnings, built with gcc, clang, sanitizer flags and for aarch64
#          with -static (needs clang, g++-aarch64-linux-gnu, qemu-user-static)
#   cross-embed
#          hexloom_embed and hexloom_add_fragment in projects cross-built for
#          aarch64 Linux (run under qemu-user-static), Windows (MinGW-w64,
#          run under Wine) and a Cortex-M microcontroller (gcc-arm-none-eabi
#          with libnewlib-arm-none-eabi), through add_subdirectory and from
#          the installed package (tests/cross_test.cmake)
#   deb    the Debian package from cpack and what it holds; in CI (CI=true)
#          or with HEXLOOM_DEB_INSTALL=1 it is also installed with dpkg (as
#          root), used from the PATH and removed again; lintian must
#          report no error (needs dpkg-deb and lintian)
#   make   the GNU Make examples: fragments in tree, out of tree and after
#          SIGKILLs part-way through one, and hexloom-embed's embeds and
#          table out of tree (needs make, procps and pkg-config)
#   meson  the Meson build of hexloom against the CMake build, and as a
#          subproject through a wrap, natively and for aarch64; and one table
#          of names, sections, alignments and outputs that hexloom-embed,
#          Make, Meson and CMake must each accept or refuse alike (needs
#          meson, ninja, make, pkg-config, gcc-aarch64-linux-gnu and
#          qemu-user-static)
#   bazel  a C program that embeds files and tables with
#          bazel/hexloom.bzl, and hexloom's BUILD.bazel, offline with
#          Debian's Bazel 4 (needs bazel-bootstrap; tests/bazel_test.sh)
#   scons  the SCons recipe of docs/build-systems.md (needs scons and
#          pkg-config; tests/scons_test.sh)
#   caches hexloom_embed, a table and a fragment built through ccache,
#          sccache, distcc (a distccd on 127.0.0.1 in a mount namespace of
#          its own) and icecream (in a network namespace of its own) with
#          gcc and clang 19, rebuilt after each change of the inputs' bytes,
#          from CMake, and from Meson and Make with the method left to
#          hexloom-embed (needs ninja, ccache, sccache, distcc, icecc,
#          clang-19, meson, make, pkg-config, root, util-linux's unshare
#          and iproute2; tests/caches_test.sh)
#   msvc   hexloom_embed and hexloom_embed_files in a project built by an
#          MSVC stand-in (clang-cl 19 and lld-link with MinGW-w64's
#          msvcrt.dll, tests/msvc/clang-cl.cmake), identified as MSVC and
#          as Clang, C and C++, x86-64 and i686, run under Wine (needs
#          clang-19, lld-19, llvm-19, MinGW-w64 for both and Wine with
#          wine32; tests/msvc_test.sh)
# Suites whose tools are missing are skipped with a notice, unless
# HEXLOOM_REQUIRE_ALL=1 (as in CI), which makes that a failure; so are the
# suites, and the cases within a suite, whose compiler cannot link with a
# sanitizer they build with (tests/sanitizer_check.sh names the package
# that brings its runtime).
# Usage: tests/run_all.sh [suite...]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(dev asan hardening fuzz mingw cross cross-embed parent deb make meson bazel scons caches msvc)

missing() {
  if [ "${HEXLOOM_REQUIRE_ALL:-0}" = 1 ]; then
    echo "run_all: $1 is needed for the $2 suite" >&2
    exit 1
  fi
  echo "run_all: skipping the $2 suite: $1 is not installed" >&2
}

banner() { printf '\n==== %s ====\n' "$1"; }

# The tool alone, in CMake's default (release) build, for the suites that
# run it from other build systems.
tool() {
  cmake -S . -B build/tool -DBUILD_TESTING=OFF >/dev/null
  cmake --build build/tool -j "$jobs" --target hexloom hexloom-embed
}

preset() {
  cmake --preset "$1" "${@:2}"
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1"
}

for suite in "${suites[@]}"; do
  case $suite in
  dev)
    banner dev
    preset dev
    ;;
  asan)
    # The preset's compiler, which must link with the sanitizers.
    if ! package=$(tests/sanitizer_check.sh "${CXX:-c++}" address,undefined); then
      missing "the sanitizers' runtime of ${CXX:-c++} ($package)" asan
      continue
    fi
    banner asan
    preset asan
    ;;
  hardening)
    if ! command -v dpkg-buildflags >/dev/null; then missing dpkg-dev hardening; continue; fi
    banner hardening
    # As a Debian package's build passes them; CMake reads CPPFLAGS from
    # neither variable, so it goes with both compilers' flags.
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
      CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
      LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
      cmake -S . -B build/hardening -DCMAKE_BUILD_TYPE=None -DHEXLOOM_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build build/hardening -j "$jobs"
    ctest --test-dir build/hardening -j "$jobs" -R '^Cli/' --output-on-failure
    ;;
  fuzz)
    if ! command -v clang++ >/dev/null; then missing clang++ fuzz; continue; fi
    banner fuzz
    preset fuzz
    if ! ctest --preset fuzz -N -L fuzz | grep fuzz.writer >/dev/null; then
      package=$(tests/sanitizer_check.sh clang++ fuzzer,address,undefined) || true
      missing "clang's libFuzzer (${package:-libclang-rt-dev})" fuzz
    fi
    ;;
  mingw)
    if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then missing MinGW-w64 mingw; continue; fi
    if ! command -v wine >/dev/null; then missing Wine mingw; continue; fi
    banner mingw
    # The Windows builds reuse the Linux test runners from the dev build.
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$jobs" --target hexloom_cli_test huge_test
    windows=(mingw)
    # The 32-bit .exe needs Wine's 32-bit side, which the wine32 package adds.
    if command -v i686-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine ]; then
      windows+=(mingw-i686)
    else
      missing "MinGW-w64 for i686 or wine32" mingw
    fi
    for preset in "${windows[@]}"; do
      banner "$preset"
      cmake --preset "$preset" -DHEXLOOM_CLI_RUNNER="$PWD/build/dev/tests/hexloom_cli_test" \
        -DHEXLOOM_HUGE_RUNNER="$PWD/build/dev/tests/huge_test"
      cmake --build --preset "$preset" -j "$jobs"
      # Verbose, so that the log lists the cases skipped on Windows.
      tests/wine_session.sh ctest --preset "$preset" -V
    done
    ;;
  cross)
    banner cross
    # The builds for other processors reuse the Linux test runners from the
    # dev build, as the Windows one does.
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$jobs" --target hexloom_cli_test huge_test
    for target in i686:i386 s390x:s390x aarch64:arm64; do
      cpu=${target%:*} arch=${target#*:}
      if ! command -v "$cpu-linux-gnu-g++" >/dev/null; then missing "g++-$cpu-linux-gnu" cross; continue; fi
      if [ "$cpu" != i686 ] && ! command -v "qemu-$cpu-static" >/dev/null; then
        missing qemu-user-static cross
        continue
      fi
      banner "cross $cpu"
      cmake --preset "cross-$cpu" -DHEXLOOM_CLI_RUNNER="$PWD/build/dev/tests/hexloom_cli_test" \
        -DHEXLOOM_HUGE_RUNNER="$PWD/build/dev/tests/huge_test"
      cmake --build --preset "cross-$cpu" -j "$jobs"
      ctest --preset "cross-$cpu"
      # The preset asks for a static tool, which runs without the
      # processor's C library installed.
      if readelf -lW "build/cross-$cpu/hexloom" | grep 'program interpreter' >/dev/null; then
        echo "run_all: the $cpu hexloom is not linked statically" >&2
        exit 1
      fi
      # The package says which processor it is for.
      rm -f "build/cross-$cpu"/hexloom_*.deb
      (cd "build/cross-$cpu" && cpack -G DEB >/dev/null)
      got=$(dpkg-deb -f "build/cross-$cpu"/hexloom_*.deb Architecture)
      if [ "$got" != "$arch" ]; then
        echo "run_all: the $cpu package is not labelled $arch: $got" >&2
        exit 1
      fi
      # lintian finds no error in it, as in the native one.
      if command -v lintian >/dev/null; then
        lintian --fail-on error "build/cross-$cpu"/hexloom_*.deb
      else
        missing lintian cross
      fi
    done
    # A cross compiler named alone, without a toolchain file, builds too: the
    # vector units follow the compiler, not the host.
    if command -v aarch64-linux-gnu-g++ >/dev/null; then
      cmake -S . -B build/cross-named -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ -DBUILD_TESTING=OFF \
        -DHEXLOOM_WARNINGS_AS_ERRORS=ON >/dev/null
      cmake --build build/cross-named -j "$jobs" --target hexloom
    fi
    ;;
  parent)
    banner parent
    tests/parent_test.sh
    ;;
  cross-embed)
    targets=()
    if ! command -v aarch64-linux-gnu-gcc >/dev/null; then missing gcc-aarch64-linux-gnu cross-embed
    elif ! command -v qemu-aarch64-static >/dev/null; then missing qemu-user-static cross-embed
    else targets+=(aarch64); fi
    if ! command -v x86_64-w64-mingw32-gcc-posix >/dev/null; then missing MinGW-w64 cross-embed
    elif ! command -v wine >/dev/null; then missing Wine cross-embed
    else targets+=(mingw); fi
    if ! command -v arm-none-eabi-gcc >/dev/null; then missing gcc-arm-none-eabi cross-embed
    elif [ ! -f "$(arm-none-eabi-gcc -print-file-name=libc.a)" ]; then
      missing libnewlib-arm-none-eabi cross-embed
    else targets+=(cortex-m); fi
    [ ${#targets[@]} -gt 0 ] || continue
    banner "cross-embed ${targets[*]}"
    tool
    run=()
    if [[ " ${targets[*]} " == *" mingw "* ]]; then run=(tests/wine_session.sh); fi
    "${run[@]}" cmake -DHEXLOOM_SOURCE="$PWD" -DWORK="$PWD/build/cross-embed" \
      -DHEXLOOM_NATIVE="$PWD/build/tool/hexloom" \
      -DTARGETS="$(IFS=';' && echo "${targets[*]}")" -P tests/cross_test.cmake
    ;;
  deb)
    if ! command -v dpkg-deb >/dev/null; then missing dpkg-deb deb; continue; fi
    banner deb
    tests/deb_test.sh
    ;;
  make)
    if ! command -v make >/dev/null; then missing make make; continue; fi
    if ! command -v pgrep >/dev/null; then missing procps make; continue; fi
    if ! command -v pkg-config >/dev/null; then missing pkg-config make; continue; fi
    banner make
    tool
    tests/make_test.sh "$PWD/build/make-test" "$PWD/build/tool/hexloom"
    ;;
  meson)
    if ! command -v meson >/dev/null; then missing meson meson; continue; fi
    if ! command -v ninja >/dev/null; then missing ninja meson; continue; fi
    if ! command -v pkg-config >/dev/null; then missing pkg-config meson; continue; fi
    banner meson
    tool
    cross=cross
    if ! command -v aarch64-linux-gnu-gcc >/dev/null || ! command -v qemu-aarch64-static >/dev/null
    then
      missing "gcc-aarch64-linux-gnu and qemu-user-static" meson
      cross=
    fi
    tests/meson_test.sh "$PWD/build/meson-test" "$PWD/build/tool" $cross
    # The verdict table: the same cases through hexloom-embed, Make, Meson
    # and CMake, each judged the same way.
    if ! command -v make >/dev/null; then missing make meson; continue; fi
    tests/verdicts_test.sh "$PWD/build/verdicts" "$PWD/build/tool"
    ;;
  bazel)
    if ! command -v bazel >/dev/null; then missing "bazel (bazel-bootstrap)" bazel; continue; fi
    banner bazel
    tool
    tests/bazel_test.sh "$PWD/build/bazel-test" "$PWD/build/tool"
    ;;
  scons)
    if ! command -v scons >/dev/null; then missing scons scons; continue; fi
    if ! command -v pkg-config >/dev/null; then missing pkg-config scons; continue; fi
    banner scons
    tool
    tests/scons_test.sh "$PWD/build/scons-test" "$PWD/build/tool"
    ;;
  caches)
    if ! command -v ninja >/dev/null; then missing ninja caches; continue; fi
    # The rows of each tool found; those of a missing one are left out.
    tools=()
    for t in ccache sccache clang-19 meson make pkg-config; do
      if command -v "$t" >/dev/null; then tools+=("$t"); else missing "$t" caches; fi
    done
    # distcc and icecream run in namespaces of their own, which need root.
    if [ "$(id -u)" != 0 ]; then missing "root, for distcc's and icecream's namespaces," caches
    elif ! command -v unshare >/dev/null; then missing "util-linux's unshare" caches
    else
      if command -v distcc >/dev/null && command -v distccd >/dev/null; then tools+=(distcc)
      else missing distcc caches; fi
      if ! command -v icecc >/dev/null || ! command -v iceccd >/dev/null; then missing icecc caches
      elif ! command -v ip >/dev/null; then missing iproute2 caches
      else tools+=(icecc); fi
    fi
    [ ${#tools[@]} -gt 0 ] || continue
    banner "caches ${tools[*]}"
    tool
    tests/caches_test.sh "$PWD/build/caches" "$PWD/build/tool" "${tools[@]}"
    ;;
  msvc)
    if ! command -v ninja >/dev/null; then missing ninja msvc; continue; fi
    llvm=/usr/lib/llvm-19/bin
    if [ ! -x $llvm/clang ]; then missing clang-19 msvc; continue; fi
    if [ ! -x $llvm/lld-link ]; then missing lld-19 msvc; continue; fi
    if [ ! -x $llvm/llvm-lib ]; then missing llvm-19 msvc; continue; fi
    if [ ! -f /usr/x86_64-w64-mingw32/lib/libmsvcrt.a ] ||
       [ ! -f /usr/i686-w64-mingw32/lib/libmsvcrt.a ]; then
      missing "MinGW-w64 for x86-64 and i686" msvc
      continue
    fi
    if [ ! -x /usr/lib/wine/wine64 ] || [ ! -x /usr/lib/wine/wine ]; then
      missing "Wine with wine32" msvc
      continue
    fi
    banner msvc
    tool
    tests/wine_session.sh tests/msvc_test.sh "$PWD/build/msvc" "$PWD/build/tool/hexloom"
    ;;
  *)
    echo "run_all: unknown suite '$suite' (dev, asan, hardening, fuzz, mingw, cross, cross-embed,"\
      "parent, deb, make, meson, bazel, scons, caches, msvc)" >&2
    exit 2
    ;;
  esac
done
banner "all suites passed"
