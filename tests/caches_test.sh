#!/usr/bin/env bash
# tests/caches/, a program that prints the bytes of an embed, of a table's
# files and of a fragment, built through compiler caches and distributed
# compilers, one row of the table below in a fresh directory each. A row:
#   - configures in a folder, where the configure must name the method that
#     the row's embeds take, builds, and checks what the program prints; a
#     second build must run nothing;
#   - touches every input without a change of bytes and builds, and prints
#     what that build ran (a measurement, not a check);
#   - gives the inputs other bytes of the same size, then of another size,
#     building in the same folder after each, then other bytes again, built
#     in a fresh folder: each time the program must print the new bytes;
#   - with a cache, checks that the cache took part, and that it was never
#     handed back an object of other bytes (the program's bytes show that);
#   - with distcc, runs a distccd on 127.0.0.1 inside a mount namespace of
#     its own, where a tmpfs hides the row's folder ("bare": the remote
#     lacks every path of the build) or holds other files at the same names
#     ("decoy": another project whose inputs have other bytes). Every
#     compile that goes through distcc in a build must have been compiled
#     by that daemon, with no failure that distcc would retry here and then
#     back off the host for, and no option of the local step (--embed-dir)
#     may reach it; the program must hold the local bytes.
#   - with icecream, runs its scheduler and two daemons in a network
#     namespace of the row's own, with the builds: the remote daemon
#     compiles in a chroot, which lacks the build's paths, with the same
#     checks as distcc's.
# The same program is built with Meson and with Make (the front rows,
# below the table), where hexloom-embed decides each unit's method from the
# compile command that the build hands it: through distcc to a decoy
# remote, through icecream, through a wrapper of a name that nothing knows
# and through ccache with CCACHE_PREFIX set for the build only, the units
# must carry the bytes themselves, and the program hold the local bytes.
# Every daemon (sccache's server with its own port and SCCACHE_DIR,
# distccd, icecream's) is started by the row that uses it and stopped by
# its PID, and the trap stops whatever a failed row leaves. The distcc and
# icecream rows run as root, which the namespaces and icecream's chroot
# need; the daemons then run as users of their own.
#
#   tests/caches_test.sh <work dir> <tool build dir> <tool>...
#
# The tools named (ccache, sccache, distcc, icecc, clang-19, meson, make,
# pkg-config) are those that tests/run_all.sh found; a row that needs
# another is skipped, saying so.
# A row that fails leaves the others to run, and the suite ends on a line
# "caches_test: N passed, N failed, N skipped".
# hexloom comes from the tool build's install (find_package), and through
# add_subdirectory of this source tree in the row that says so.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
project=$source/tests/caches
mkdir -p "$1"
root=$(cd "$1" && pwd)
tool_build=$(cd "$2" && pwd)
shift 2
have=" $* "

# The rows' environment is their own: nothing of the caller's caches,
# distributed compilers or compiler choice.
for var in $(compgen -e); do
  case $var in
  CCACHE_* | SCCACHE_* | DISTCC_* | ICECC_* | CC | CXX | CFLAGS | CXXFLAGS | CPPFLAGS | LDFLAGS)
    unset "$var"
    ;;
  esac
done
# A client that finds no server starts one: one started so by mistake ends
# by itself after a minute without work.
export SCCACHE_IDLE_TIMEOUT=60
base_path=$PATH

row=''
fail() {
  echo "caches_test: $row: $*" >&2
  exit 1
}

# The daemons running, by PID, and how to stop each.
daemons=()
sccache_port=''
stop_daemons() {
  if [ -n "$sccache_port" ]; then
    SCCACHE_SERVER_PORT=$sccache_port timeout 10 sccache --stop-server >/dev/null 2>&1 || true
    sccache_port=''
  fi
  local pid
  for pid in "${daemons[@]}"; do
    kill "$pid" 2>/dev/null || true
    # Bounded: a daemon that has not ended 10 s after SIGTERM is killed.
    local _
    for _ in $(seq 100); do
      case $(ps -o stat= -p "$pid" || true) in
      '' | Z*) break ;;
      esac
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  daemons=()
}
trap stop_daemons EXIT
trap "exit 130" INT TERM

# A TCP port on 127.0.0.1 that nothing listens on.
free_port() {
  local port
  for port in $(shuf -i 20000-40000 -n 50); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  fail "no free port on 127.0.0.1"
}

# wait_listen <pid> <port> [<log> <line>]: waits until the daemon <pid>
# listens on <port>, for at most 20 s: until <log> has <line>, where a
# connection would count as a client's, or until it takes a connection.
# Fails if the daemon has exited: another program took the port first.
wait_listen() {
  local _
  for _ in $(seq 200); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1" 2>/dev/null || true
      return 1
    fi
    if [ $# -gt 2 ]; then
      if grep -qF -- "$4" "$3"; then
        return
      fi
    elif (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null; then
      return
    fi
    sleep 0.1
  done
  fail "nothing listens on 127.0.0.1:$2 after 20 s"
}

# inputs <src> <version>: the three inputs that change, each version with
# other bytes; 2 has the sizes of 1, and 4 those of 3. The table's one.txt
# stays as it is.
inputs() {
  local blob two frag
  case $2 in
  1) blob='\x01\x80\xff' two='\x11\x00\x80' frag='\x21\xfe' ;;
  2) blob='\x02\x80\xff' two='\x12\x00\x80' frag='\x22\xfe' ;;
  3) blob='\x03\x80\xff\x00\x33' two='\x13\x00\x80\xff' frag='\x23\xfe\x00' ;;
  4) blob='\x04\x80\xff\x00\x33' two='\x14\x00\x80\xff' frag='\x24\xfe\x00' ;;
  decoy) blob='\xde\xad' two='\xde\xad\xbe' frag='\xde' ;;
  esac
  printf '%b' "$blob" >"$1/data/blob.bin"
  printf '%b' "$two" >"$1/data/pages/two.bin"
  printf '%b' "$frag" >"$1/data/frag.bin"
  if [ "$2" = decoy ]; then
    echo decoy >"$1/data/pages/one.txt"
  fi
}

# What the program must print for the inputs under <src>: a line for each
# file, "<label> <size>:" and its bytes in hex, as od reads them.
line_of() {
  printf '%s %d:%s\n' "$1" "$(wc -c <"$2")" "$(od -An -v -tx1 "$2" | tr -s ' \n' '  ' | sed 's/ $//')"
}
expected() {
  line_of blob "$1/data/blob.bin"
  line_of one.txt "$1/data/pages/one.txt"
  line_of two.bin "$1/data/pages/two.bin"
  line_of fragment "$1/data/frag.bin"
  echo words
}

# The rows: name, compiler, method, how the build reaches the cache or the
# distributed compiler, the remote (distcc's bare or decoy; icecc, for
# icecream's chroot), the method that the configure must say the embeds take, and
# options. The ways:
#   ccache-launcher, sccache-launcher, distcc-launcher, icecc-launcher
#                    CMAKE_<LANG>_COMPILER_LAUNCHER
#   sccache-cc, distcc-cc
#                    the compiler is "sccache <compiler>", "distcc
#                    <compiler>" (CC, CXX)
#   ccache-path, distcc-path, icecc-path
#                    the compiler found through the masquerade folder
#                    (/usr/lib/ccache, /usr/lib/distcc, /usr/lib/icecc/bin)
#                    first on PATH
#   ccache-depend    ccache-path with CCACHE_DEPEND=1
#   ccache-prefix    ccache-path with CCACHE_PREFIX=distcc: ccache hands
#                    its compiles to distcc
#   ccache+distcc-launcher
#                    the launcher "ccache;distcc"
#   ccache-distcc-cc the compiler is "ccache distcc <compiler>"
#   ccache-distcc-path
#                    /usr/lib/ccache, then /usr/lib/distcc, first on PATH:
#                    ccache's compiler is distcc's
# The options: make (Unix Makefiles; Ninja otherwise), werror (-Werror in
# CMAKE_<LANG>_FLAGS), object (CACHES_OBJECT: the embeds are an OBJECT
# library's), subdir (hexloom through add_subdirectory).
rows=(
  "gcc-auto-ccache|gcc|AUTO|ccache-launcher|-|ASSEMBLER|"
  "gcc-auto-sccache|gcc|AUTO|sccache-launcher|-|ASSEMBLER|"
  "gcc-auto-sccache-cc|gcc|AUTO|sccache-cc|-|ASSEMBLER|"
  "gcc-auto-ccache-path|gcc|AUTO|ccache-path|-|ASSEMBLER|"
  "gcc-assembler-ccache|gcc|ASSEMBLER|ccache-launcher|-|ASSEMBLER|"
  "gcc-assembler-sccache|gcc|ASSEMBLER|sccache-launcher|-|ASSEMBLER|"
  "gcc-assembler-sccache-cc|gcc|ASSEMBLER|sccache-cc|-|ASSEMBLER|"
  "gcc-assembler-ccache-path|gcc|ASSEMBLER|ccache-path|-|ASSEMBLER|"
  "gcc-fragment-ccache|gcc|FRAGMENT|ccache-launcher|-|FRAGMENT|"
  "gcc-fragment-sccache|gcc|FRAGMENT|sccache-launcher|-|FRAGMENT|"
  "gcc-fragment-sccache-cc|gcc|FRAGMENT|sccache-cc|-|FRAGMENT|"
  "gcc-fragment-ccache-path|gcc|FRAGMENT|ccache-path|-|FRAGMENT|"
  "clang-auto-ccache|clang-19|AUTO|ccache-launcher|-|ASSEMBLER|"
  "clang-auto-sccache-cc|clang-19|AUTO|sccache-cc|-|ASSEMBLER|"
  "clang-directive-ccache|clang-19|DIRECTIVE|ccache-launcher|-|DIRECTIVE|"
  "clang-directive-sccache|clang-19|DIRECTIVE|sccache-launcher|-|DIRECTIVE|"
  "clang-directive-sccache-cc|clang-19|DIRECTIVE|sccache-cc|-|DIRECTIVE|"
  "clang-directive-ccache-path|clang-19|DIRECTIVE|ccache-path|-|DIRECTIVE|"
  "clang-assembler-ccache|clang-19|ASSEMBLER|ccache-launcher|-|ASSEMBLER|"
  "clang-assembler-sccache|clang-19|ASSEMBLER|sccache-launcher|-|ASSEMBLER|"
  "clang-assembler-sccache-cc|clang-19|ASSEMBLER|sccache-cc|-|ASSEMBLER|"
  "clang-assembler-ccache-path|clang-19|ASSEMBLER|ccache-path|-|ASSEMBLER|"
  "gcc-auto-ccache-depend|gcc|AUTO|ccache-depend|-|ASSEMBLER|"
  "clang-directive-ccache-depend|clang-19|DIRECTIVE|ccache-depend|-|DIRECTIVE|"
  "gcc-auto-ccache-path-make|gcc|AUTO|ccache-path|-|ASSEMBLER|make"
  "clang-directive-ccache-path-make|clang-19|DIRECTIVE|ccache-path|-|DIRECTIVE|make"
  "gcc-auto-ccache-subdir|gcc|AUTO|ccache-launcher|-|ASSEMBLER|subdir"
  "gxx-auto-ccache|g++|AUTO|ccache-launcher|-|ASSEMBLER|"
  "gcc-auto-distcc-bare|gcc|AUTO|distcc-launcher|bare|ASSEMBLER|"
  "gcc-auto-distcc-decoy|gcc|AUTO|distcc-launcher|decoy|ASSEMBLER|"
  "gcc-auto-distcc-decoy-make|gcc|AUTO|distcc-launcher|decoy|ASSEMBLER|make"
  "gcc-auto-distcc-path|gcc|AUTO|distcc-path|decoy|FRAGMENT|"
  "gcc-auto-distcc-cc|gcc|AUTO|distcc-cc|bare|FRAGMENT|"
  "gcc-object-distcc|gcc|AUTO|distcc-launcher|decoy|FRAGMENT|object"
  "gcc-object-ccache|gcc|AUTO|ccache-launcher|-|ASSEMBLER|object"
  "gxx-auto-distcc|g++|AUTO|distcc-launcher|decoy|ASSEMBLER|"
  "clang-directive-distcc-werror|clang-19|DIRECTIVE|distcc-launcher|decoy|DIRECTIVE|werror"
  "clang-auto-distcc-path-werror|clang-19|AUTO|distcc-path|decoy|FRAGMENT|werror"
  "gcc-auto-ccache-distcc|gcc|AUTO|ccache-prefix|decoy|FRAGMENT|"
  "gcc-object-ccache-distcc|gcc|AUTO|ccache+distcc-launcher|decoy|FRAGMENT|object"
  "gcc-auto-ccache-distcc-cc|gcc|AUTO|ccache-distcc-cc|decoy|FRAGMENT|"
  "gcc-auto-ccache-distcc-path|gcc|AUTO|ccache-distcc-path|decoy|FRAGMENT|"
  "gcc-auto-icecc|gcc|AUTO|icecc-launcher|icecc|ASSEMBLER|"
  "gcc-auto-icecc-path|gcc|AUTO|icecc-path|icecc|FRAGMENT|"
  "clang-directive-icecc-werror|clang-19|DIRECTIVE|icecc-launcher|icecc|DIRECTIVE|werror"
)

# The CMake rows of the fail-safe method: AUTO takes the assembler only
# where the compile is shown to run here, and hexloom-embed decides again
# from what only the build sees. The ways:
#   ccache-cc        the compiler is "ccache <compiler>" (CC, CXX): it
#                    compiles here, so the assembler
#   ccwrap-decoy     the compiler is "ccwrap <compiler>", where ccwrap is a
#                    script of a name that nothing knows which runs distcc:
#                    FRAGMENT, compiled by the decoy remote
#   ccwrap-exec      the same script, which runs the compiler itself:
#                    FRAGMENT all the same, as nothing shows it local
#   ccache-build-prefix
#                    ccache-path, with CCACHE_PREFIX=distcc set for the
#                    build only: the configure takes the assembler, and
#                    hexloom-embed writes the fragment's units at build time
rows+=(
  "gcc-auto-ccache-cc|gcc|AUTO|ccache-cc|-|ASSEMBLER|"
  "gcc-auto-ccwrap-decoy|gcc|AUTO|ccwrap-decoy|decoy|FRAGMENT|"
  "gcc-auto-ccwrap-exec|gcc|AUTO|ccwrap-exec|-|FRAGMENT|"
  "gcc-auto-ccache-build-prefix|gcc|AUTO|ccache-build-prefix|decoy|ASSEMBLER|"
)

# wrapper_way <case> <lang> <compiler>: the environment of the ways above
# (row_env for the configure and the build, build_env for the build only,
# remote_compile), and the wrapper script in <case>/bin.
wrapper_tools() {
  case $way in
  ccwrap-decoy) tools=distcc ;;
  ccwrap-exec) tools='' ;;
  ccache-build-prefix) tools+=" distcc" ;;
  esac
}
# wrapper_check <dir>: with CCACHE_PREFIX set for the build, hexloom-embed
# wrote no unit that reads a file by its path.
wrapper_check() {
  if [ "$way" = ccache-build-prefix ] && grep -l 'incbin' "$1"/hexloom_embed/*/*.c >&2; then
    fail "the units above read their files, although CCACHE_PREFIX hands compiles on"
  fi
}
wrapper_way() {
  local var=CC
  [ "$2" = C ] || var=CXX
  case $way in
  ccache-cc)
    row_env+=("$var=ccache $3")
    remote_compile=' ccache '
    ;;
  ccwrap-*)
    mkdir -p "$1/bin"
    if [ "$way" = ccwrap-decoy ]; then
      printf '#!/bin/sh\nexec distcc "$@"\n' >"$1/bin/ccwrap"
    else
      printf '#!/bin/sh\nexec "$@"\n' >"$1/bin/ccwrap"
    fi
    chmod +x "$1/bin/ccwrap"
    row_env=("PATH=$1/bin:$base_path" "$var=ccwrap $3")
    remote_compile='/ccwrap '
    ;;
  ccache-build-prefix)
    row_env=("PATH=/usr/lib/ccache:$base_path")
    build_env=(CCACHE_PREFIX=distcc)
    args+=("-DCMAKE_$2_COMPILER=$3")
    remote_compile='/usr/lib/ccache/'
    ;;
  esac
}

# The remote's daemon: a distccd on 127.0.0.1 in a mount namespace of its
# own, in which a tmpfs lies over the row's folder, empty (bare) or with a
# copy of the project whose inputs have other bytes (decoy), at the same
# absolute paths and, in the folder "remote" that the daemon works in, at
# the same paths relative to it as to a build's working folder. It runs as
# the user that distccd takes when started as root, which reads those
# files. Its log, at debug level, names each compile it ran ("COMPILE_OK")
# and the arguments it got.
remote_log=''
start_distccd() {
  local case=$1 remote=$2 stage port pid
  stage=''
  if [ "$remote" = decoy ]; then
    stage=$root/$row.decoy
    rm -rf "$stage"
    mkdir -p "$stage"
    cp -R "$project" "$stage/src"
    inputs "$stage/src" decoy
    cp -R "$stage/src" "$stage/remote"
    chmod -R a+rX "$stage"
  fi
  remote_log=$root/$row.distccd.log remote_tool=distcc
  local _
  for _ in 1 2 3; do
    port=$(free_port)
    # shellcheck disable=SC2016 # the script's own arguments
    unshare -m sh -c 'mount -t tmpfs -o mode=0755 caches "$1" &&
      { [ -z "$2" ] || cp -R "$2/." "$1/"; } && { cd "$1/remote" 2>/dev/null || cd "$1"; } &&
      exec distccd --no-detach --daemon --listen 127.0.0.1 --port "$3" --allow 127.0.0.1 \
        --jobs 4 --log-level=debug --log-stderr' sh "$case" "$stage" "$port" \
      </dev/null 2>"$remote_log" &
    pid=$!
    daemons+=("$pid")
    if wait_listen "$pid" "$port" "$remote_log" "listening on 127.0.0.1:$port"; then
      break
    fi
    pid=''
  done
  [ -n "$pid" ] || fail "distccd does not start: $(cat "$remote_log")"
  # The hosts name 127.0.0.1: distcc compiles for a host named localhost
  # on this machine itself.
  mkdir -p "$case/distcc"
  row_env+=("DISTCC_HOSTS=127.0.0.1:$port/4" "DISTCC_DIR=$case/distcc")
}

# icecream: a scheduler and two daemons in a network namespace of the
# row's own, whose only interface is its loopback, where the builds run
# too: the local daemon, which takes no job itself, and the remote, which
# compiles in a chroot of the compiler's environment, where no path of the
# build is. The socket that the client reaches its daemon by is the row's
# own, as are the logs, which name each remote compile and its arguments.
start_icecream() {
  local case=$1 dir=$root/$row.icecream pid name _
  rm -rf "$dir"
  # The daemons write their logs and environments as the user icecc.
  install -d -o icecc -g icecc "$dir"
  unshare -n sh -c 'ip link set lo up && exec sleep infinity' </dev/null >/dev/null 2>&1 &
  pid=$!
  daemons+=("$pid")
  row_run=(nsenter -t "$pid" -n)
  for _ in $(seq 100); do
    if "${row_run[@]}" ip -o link show lo 2>/dev/null | grep -q 'state UNKNOWN\|state UP'; then
      break
    fi
    sleep 0.1
  done
  "${row_run[@]}" icecc-scheduler -n hexloom -l "$dir/scheduler.log" -v -v -v \
    </dev/null >/dev/null 2>&1 &
  daemons+=("$!")
  "${row_run[@]}" env ICECC_TESTS=1 ICECC_TEST_SOCKET="$dir/remote.socket" iceccd -m 4 \
    -b "$dir/remote-envs" -l "$dir/remote.log" -n hexloom -N remote -s 127.0.0.1 -v -v -v \
    </dev/null >/dev/null 2>&1 &
  daemons+=("$!")
  "${row_run[@]}" env ICECC_TESTS=1 ICECC_TEST_SOCKET="$dir/local.socket" iceccd --no-remote -m 4 \
    -b "$dir/local-envs" -l "$dir/local.log" -n hexloom -N local -s 127.0.0.1 -v -v -v \
    </dev/null >/dev/null 2>&1 &
  daemons+=("$!")
  # Both daemons log in to the scheduler within some seconds.
  for name in remote local; do
    for _ in $(seq 300); do
      if grep -qs 'Connected to scheduler' "$dir/$name.log"; then
        break
      fi
      sleep 0.1
    done
    grep -qs 'Connected to scheduler' "$dir/$name.log" ||
      fail "icecream's $name daemon did not reach the scheduler in 30 s (log: $dir/$name.log)"
  done
  remote_log=$dir/remote.log remote_tool=icecc
  row_env+=("ICECC_TEST_SOCKET=$dir/local.socket" ICECC_TEST_REMOTEBUILD=1 ICECC_PREFERRED_HOST=remote)
}

# The compiles that the remote ran and the failures that it reported.
remote_done() {
  case $remote in
  icecc) grep -c 'Remote compilation completed with exit code 0$' "$remote_log" || true ;;
  *) grep -c 'COMPILE_OK' "$remote_log" || true ;;
  esac
}
remote_failed() {
  case $remote in
  icecc)
    grep -E 'Remote compilation (completed|exited) with exit code' "$remote_log" |
      grep -vc 'completed with exit code 0$' || true
    ;;
  *) grep 'dcc_job_summary' "$remote_log" | grep -vc 'COMPILE_OK' || true ;;
  esac
}

start_sccache() {
  local case=$1 port pid
  mkdir -p "$case/sccache"
  local _
  for _ in 1 2 3; do
    port=$(free_port)
    SCCACHE_DIR=$case/sccache SCCACHE_SERVER_PORT=$port SCCACHE_NO_DAEMON=1 SCCACHE_START_SERVER=1 \
      sccache </dev/null >"$root/$row.sccache.log" 2>&1 &
    pid=$!
    daemons+=("$pid")
    if wait_listen "$pid" "$port"; then
      break
    fi
    pid=''
  done
  [ -n "$pid" ] || fail "sccache's server does not start: $(cat "$root/$row.sccache.log")"
  sccache_port=$port
  row_env+=("SCCACHE_DIR=$case/sccache" "SCCACHE_SERVER_PORT=$port")
}

# cache_hits: the hits that the row's cache has counted so far.
cache_hits() {
  case $way in
  ccache*)
    env "${row_env[@]}" ccache --print-stats |
      awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { n += $2 } END { print n + 0 }'
    ;;
  sccache-*)
    env "${row_env[@]}" sccache --show-stats | awk '/^Cache hits / && NF == 3 { print $3 }'
    ;;
  *) echo 0 ;;
  esac
}

# build <dir> <log>: a build of <dir> with its commands in <log>.
build() {
  "${row_run[@]}" env "${row_env[@]}" "${build_env[@]}" cmake --build "$1" -j 4 -v >"$2" 2>&1 || {
    tail -n 30 "$2" >&2
    fail "the build of $1 failed (log: $2)"
  }
}

# compiles <log> [pattern]: the compile commands of a build's log (of the
# files that match <pattern>).
compiles() { grep -E ' -c [^ ]+\.c(pp)?$' "$1" | grep -cE "${2:-.}" || true; }

# check_build <dir> <log> <what>: the program prints the inputs' bytes, and
# every compile that went through distcc was compiled by the remote.
check_build() {
  local got want
  got=$("$1/show") || fail "$3: the program failed"
  want=$(expected "$src")
  [ "$got" = "$want" ] || fail "$3: the program prints
$got
instead of
$want"
  if [ -n "$remote_log" ]; then
    local sent compiled own own_sent
    # The program's own units went through the distributed compiler, every
    # one.
    own=$(compiles "$2" '/(main|words)\.c(pp)?$')
    own_sent=$(grep -E ' -c [^ ]+/(main|words)\.c(pp)?$' "$2" | grep -cE "$remote_compile" || true)
    if [ "$own" = 0 ] || [ "$own_sent" != "$own" ]; then
      fail "$3: $own_sent of the program's $own compiles went through $remote_tool"
    fi
    sent=$(grep -E ' -c [^ ]+\.c(pp)?$' "$2" | grep -cE "$remote_compile" || true)
    # icecream's daemon writes its log as it goes: a moment for the last line.
    local _
    for _ in $(seq 50); do
      [ "$(($(remote_done) - remote_before))" -lt "$sent" ] || break
      sleep 0.1
    done
    compiled=$(($(remote_done) - remote_before))
    # Where ccache stands in front, a cache hit goes no further.
    case $way in
    ccache-prefix | ccache-distcc-* | ccache+distcc-launcher | ccache-build-prefix)
      [ "$compiled" -le "$sent" ] ||
        fail "$3: $sent compiles went through $remote_tool, and the remote compiled $compiled"
      ;;
    *)
      [ "$compiled" = "$sent" ] ||
        fail "$3: $sent compiles went through $remote_tool, and the remote compiled $compiled"
      ;;
    esac
    [ "$(remote_failed)" = 0 ] || fail "$3: the remote failed a compile (log: $remote_log)"
    remote_before=$((remote_before + compiled))
  fi
}

# A build that runs nothing: Ninja says so, and Make runs no command.
check_noop() {
  build "$1" "$1.noop.log"
  if [ "$generator" = Ninja ]; then
    grep -qx 'ninja: no work to do.' "$1.noop.log" || fail "a second build ran: $(cat "$1.noop.log")"
  elif grep -E ' -c |hexloom-embed @|hexloomQuiet|Generating|Building|Linking' "$1.noop.log" >&2; then
    fail "a second build ran the commands above"
  fi
}

run_row() {
  local name compiler method remote takes options
  IFS='|' read -r name compiler method way remote takes options <<<"$1"
  row=$name
  local tools=${way%%-*}
  tools=${tools/+/ }
  [ "$way" != ccache-prefix ] || tools+=" distcc"
  wrapper_tools
  [ "$compiler" != clang-19 ] || tools+=" clang-19"
  local t
  for t in $tools; do
    if [[ "$have" != *" $t "* ]]; then
      echo "caches_test: skipping $row: $t is not installed" >&2
      return 3
    fi
  done
  local case=$root/$row
  rm -rf "$case" "$root/$row".*
  mkdir -p "$case"
  src=$case/src
  cp -R "$project" "$src"
  inputs "$src" 1

  local lang=C var=CMAKE_C_COMPILER
  case $compiler in
  g++ | clang++*) lang=CXX var=CMAKE_CXX_COMPILER ;;
  esac
  generator=Ninja
  [[ " $options " != *" make "* ]] || generator='Unix Makefiles'
  row_env=("PATH=$base_path")
  build_env=()
  row_run=()
  local args=(-G "$generator" "-DCACHES_LANGUAGE=$lang" "-DHEXLOOM_EMBED_METHOD=$method")
  if [[ " $options " == *" subdir "* ]]; then
    args+=("-DHEXLOOM_SOURCE=$source")
  else
    args+=("-DCMAKE_PREFIX_PATH=$root/prefix")
  fi
  [[ " $options " != *" werror "* ]] || args+=("-DCMAKE_${lang}_FLAGS=-Werror")
  [[ " $options " != *" object "* ]] || args+=(-DCACHES_OBJECT=ON)
  remote_log='' remote_compile=''
  case $way in
  *-launcher)
    # The launcher of both languages, as a project sets it; a+b is the
    # launcher "a;b", a cache in front of a distributed compiler.
    local launcher=${way%-*}
    args+=("-D$var=$compiler" "-DCMAKE_C_COMPILER_LAUNCHER=${launcher/+/;}"
      "-DCMAKE_CXX_COMPILER_LAUNCHER=${launcher/+/;}")
    remote_compile="(^|[] ])${launcher/+/ } "
    ;;
  sccache-cc | distcc-cc)
    local wrapper=${way%-*}
    if [ "$lang" = C ]; then row_env+=("CC=$wrapper $compiler"); else row_env+=("CXX=$wrapper $compiler"); fi
    remote_compile='/distcc '
    ;;
  ccache-distcc-cc)
    if [ "$lang" = C ]; then row_env+=("CC=ccache distcc $compiler"); else row_env+=("CXX=ccache distcc $compiler"); fi
    remote_compile=' distcc '
    ;;
  ccache-distcc-path)
    row_env=("PATH=/usr/lib/ccache:/usr/lib/distcc:$base_path")
    args+=("-D$var=$compiler")
    remote_compile='/usr/lib/ccache/'
    ;;
  ccache-prefix)
    row_env=("PATH=/usr/lib/ccache:$base_path" CCACHE_PREFIX=distcc)
    args+=("-D$var=$compiler")
    remote_compile='/usr/lib/ccache/'
    ;;
  ccache-path | ccache-depend | distcc-path)
    row_env=("PATH=/usr/lib/${way%-*}:$base_path")
    args+=("-D$var=$compiler")
    remote_compile='/usr/lib/distcc/'
    ;;
  icecc-path)
    row_env=("PATH=/usr/lib/icecc/bin:$base_path")
    args+=("-D$var=$compiler")
    remote_compile='/usr/lib/icecc/bin/'
    ;;
  ccache-cc | ccwrap-* | ccache-build-prefix) wrapper_way "$case" "$lang" "$compiler" ;;
  esac
  case $way in
  ccache*) mkdir -p "$case/ccache" && row_env+=("CCACHE_DIR=$case/ccache") ;;
  esac
  [ "$way" != ccache-depend ] || row_env+=(CCACHE_DEPEND=1)
  case $way in
  sccache-*) start_sccache "$case" ;;
  distcc-* | ccache-prefix | ccache-distcc-* | *+distcc-* | ccwrap-decoy | ccache-build-prefix)
    start_distccd "$case" "$remote"
    ;;
  icecc-*) start_icecream "$case" ;;
  esac

  local a=$case/a b=$case/b
  "${row_run[@]}" env "${row_env[@]}" cmake -S "$src" -B "$a" "${args[@]}" >"$a.configure.log" 2>&1 || {
    tail -n 30 "$a.configure.log" >&2
    fail "the configure failed (log: $a.configure.log)"
  }
  grep -qF -- "-- hexloom_embed: $lang embeds use $takes (HEXLOOM_EMBED_METHOD $method)" \
    "$a.configure.log" || fail "the embeds do not take $takes: $(grep hexloom_embed "$a.configure.log")"
  remote_before=$(if [ -n "$remote_log" ]; then remote_done; else echo 0; fi)
  build "$a" "$a.1.log"
  check_build "$a" "$a.1.log" "the first build"
  wrapper_check "$a"
  check_noop "$a"

  # What a build after touch runs, and how many of its compiles the cache
  # answered: a measurement, printed.
  local hits
  hits=$(cache_hits)
  touch "$src/data/blob.bin" "$src/data/pages/one.txt" "$src/data/pages/two.bin" "$src/data/frag.bin"
  build "$a" "$a.touch.log"
  check_build "$a" "$a.touch.log" "the build after touch"
  local note
  note="$row: passed; after touch: $(grep -c 'hexloom-embed @' "$a.touch.log" || true) hexloom-embed,"
  note+=" $(grep -c 'hexloomQuiet' "$a.touch.log" || true) hexloom,"
  note+=" $(compiles "$a.touch.log" 'hexloom_embed/[^ ]+$') embed compiles,"
  note+=" $(compiles "$a.touch.log" '/(main|words)\.c(pp)?$') own compiles,"
  note+=" $(($(cache_hits) - hits)) cache hits"

  for version in 2 3; do
    inputs "$src" $version
    build "$a" "$a.$version.log"
    check_build "$a" "$a.$version.log" "the build of version $version"
  done
  inputs "$src" 4
  hits=$(cache_hits)
  "${row_run[@]}" env "${row_env[@]}" cmake -S "$src" -B "$b" "${args[@]}" >"$b.configure.log" 2>&1 || {
    tail -n 30 "$b.configure.log" >&2
    fail "the configure of the fresh folder failed (log: $b.configure.log)"
  }
  remote_before=$(if [ -n "$remote_log" ]; then remote_done; else echo 0; fi)
  build "$b" "$b.4.log"
  check_build "$b" "$b.4.log" "the build in a fresh folder"
  # The cache took part: the fresh folder's words.c is a unit that it has.
  # In the launcher "ccache;distcc" ccache takes distcc for the compiler and
  # hashes the whole command line, whose -I of the fresh folder differs.
  case $way in
  ccache+distcc-launcher) ;;
  ccache* | sccache-*)
    [ "$(cache_hits)" -gt "$hits" ] || fail "the fresh folder's build had no cache hit"
    ;;
  esac
  # No option that only the local step takes reached the remote.
  if [ -n "$remote_log" ]; then
    ! grep -E '(got arguments|remote compile arguments).*--embed-dir' "$remote_log" >&2 ||
      fail "the remote got the options above"
  fi
  stop_daemons
  # The compilers' environments that icecream unpacked, some 100 MB a row.
  rm -rf "$root/$row.icecream/local-envs" "$root/$row.icecream/remote-envs"
  echo "$note"
}

# The rows of the Meson and Make front ends: tests/caches/meson.build and
# tests/caches/Makefile build the same program from hexloom's install, each
# unit's method left to hexloom-embed, which the build hands its units'
# compile command (--compiler). A row: name (meson-* or make-*), the
# compiler (CC, its words), the remote (distcc's decoy, icecc, or - for
# none), the method that the embeds must take (ASSEMBLER: their units name
# a copy of each file's bytes, <unit>.blobs/; FRAGMENT: none) and options:
#   prefix       CCACHE_PREFIX=distcc in the build's environment, never in
#                the configure's
#   wrapper      ccwrap, a script of a name that nothing knows, which runs
#                distcc, is the first word of CC
#   distcc-path, icecc-path
#                the masquerade folder is first on PATH
#   absolute     Make hands hexloom-embed the inputs' absolute paths, not
#                their paths relative to the source folder
# Each builds, must hold the local bytes with every compile sent to the
# remote done there and none failed, builds again with nothing to do, and
# follows inputs of other bytes of the same size, then of another size,
# then in a fresh folder.
front_rows=(
  "meson-gcc-local|gcc|-|ASSEMBLER|"
  "meson-gcc-distcc|distcc gcc|decoy|FRAGMENT|"
  "meson-clang-distcc|distcc clang-19|decoy|FRAGMENT|"
  "meson-gcc-distcc-path|gcc|decoy|FRAGMENT|distcc-path"
  "meson-gcc-ccache-prefix|ccache gcc|decoy|FRAGMENT|prefix"
  "meson-gcc-wrapper|ccwrap gcc|decoy|FRAGMENT|wrapper"
  "meson-gcc-icecc|icecc gcc|icecc|FRAGMENT|"
  "meson-clang-icecc|icecc clang-19|icecc|FRAGMENT|"
  "make-gcc-local|gcc|-|ASSEMBLER|"
  "make-gcc-distcc|distcc gcc|decoy|FRAGMENT|"
  "make-gcc-distcc-absolute|distcc gcc|decoy|FRAGMENT|absolute"
  "make-clang-distcc-path|clang-19|decoy|FRAGMENT|distcc-path"
  "make-gcc-ccache-prefix|ccache gcc|decoy|FRAGMENT|prefix"
  "make-gcc-wrapper|ccwrap gcc|decoy|FRAGMENT|wrapper"
  "make-gcc-icecc|icecc gcc|icecc|FRAGMENT|"
  "make-gcc-icecc-path|gcc|icecc|FRAGMENT|icecc-path"
)

# front_build <dir> <log>: a build of the row's program in <dir>, by Meson's
# ninja or by make in the source folder, with its commands in <log>.
front_build() {
  local status=0
  if [ "$front" = meson ]; then
    "${row_run[@]}" env "${row_env[@]}" "${build_env[@]}" ninja -C "$1" -v >"$2" 2>&1 || status=$?
  else
    local data=()
    [ "$options" != absolute ] || data=("DATA=$src/data")
    "${row_run[@]}" env "${row_env[@]}" "${build_env[@]}" make --no-print-directory -C "$src" \
      -j 4 O="$1" CC="$cc" HEXLOOM="$root/prefix/bin/hexloom" \
      HEXLOOM_EMBED="$root/prefix/bin/hexloom-embed" "${data[@]}" >"$2" 2>&1 || status=$?
  fi
  [ "$status" = 0 ] || {
    tail -n 30 "$2" >&2
    fail "the build of $1 failed (log: $2)"
  }
}

# front_configure <dir>: Meson's setup of <dir>, in the configure's
# environment; Make has none.
front_configure() {
  [ "$front" = meson ] || return 0
  "${row_run[@]}" env "${row_env[@]}" CC="$cc" meson setup "$1" "$src" >"$1.configure.log" 2>&1 || {
    tail -n 30 "$1.configure.log" >&2
    fail "the configure failed (log: $1.configure.log)"
  }
}

# front_takes <dir>: the embeds' units in <dir> took the row's method.
front_takes() {
  local unit
  for unit in blob pages; do
    if compgen -G "$1/hexloom/$unit.c.blobs/*" >/dev/null; then
      [ "$takes" = ASSEMBLER ] || fail "$unit.c took the assembler, not $takes"
    else
      [ "$takes" = FRAGMENT ] || fail "$unit.c took no copy of its files: not $takes"
    fi
  done
}

run_front_row() {
  local name remote options
  IFS='|' read -r name cc remote takes options <<<"$1"
  row=$name front=${name%%-*}
  local tools="$front pkg-config" t
  case " $cc $options " in
  *" distcc"* | *" wrapper "* | *" prefix "*) tools+=" distcc" ;;
  esac
  case " $cc $options " in *" icecc"*) tools+=" icecc" ;; esac
  case " $cc $options " in *" ccache "*) tools+=" ccache" ;; esac
  case " $cc " in *" clang-19 "*) tools+=" clang-19" ;; esac
  for t in $tools; do
    if [[ "$have" != *" $t "* ]]; then
      echo "caches_test: skipping $row: $t is not installed" >&2
      return 3
    fi
  done
  local case=$root/$row
  rm -rf "$case" "$root/$row".*
  mkdir -p "$case/bin"
  src=$case/src
  cp -R "$project" "$src"
  inputs "$src" 1

  # hexloom from its install: the programs on PATH, the headers through
  # pkg-config.
  local path=$root/prefix/bin:$base_path
  case $options in
  distcc-path) path=/usr/lib/distcc:$path ;;
  icecc-path) path=/usr/lib/icecc/bin:$path ;;
  wrapper)
    path=$case/bin:$path
    printf '#!/bin/sh\nexec distcc "$@"\n' >"$case/bin/ccwrap"
    chmod +x "$case/bin/ccwrap"
    ;;
  esac
  row_env=("PATH=$path" "PKG_CONFIG_PATH=$pc_path")
  row_run=() build_env=()
  way=front
  remote_log=''
  # Every compile goes through the first word of CC, and from there to the
  # remote where there is one.
  remote_compile="(^|[] ])${cc%% *} "
  case $cc in
  ccache*)
    mkdir -p "$case/ccache" && row_env+=("CCACHE_DIR=$case/ccache")
    way=ccache-prefix
    ;;
  esac
  [ "$options" != prefix ] || build_env=(CCACHE_PREFIX=distcc)
  case $remote in
  decoy) start_distccd "$case" decoy ;;
  icecc) start_icecream "$case" ;;
  esac

  local a=$case/a b=$case/b
  front_configure "$a"
  remote_before=$(if [ -n "$remote_log" ]; then remote_done; else echo 0; fi)
  front_build "$a" "$a.1.log"
  check_build "$a" "$a.1.log" "the first build"
  front_takes "$a"
  front_build "$a" "$a.noop.log"
  if [ "$front" = meson ]; then
    grep -qx 'ninja: no work to do.' "$a.noop.log" || fail "a second build ran: $(cat "$a.noop.log")"
  else
    grep -qx "make: Nothing to be done for 'all'." "$a.noop.log" ||
      fail "a second build ran: $(cat "$a.noop.log")"
  fi
  for version in 2 3; do
    inputs "$src" $version
    front_build "$a" "$a.$version.log"
    check_build "$a" "$a.$version.log" "the build of version $version"
  done
  inputs "$src" 4
  front_configure "$b"
  remote_before=$(if [ -n "$remote_log" ]; then remote_done; else echo 0; fi)
  front_build "$b" "$b.4.log"
  check_build "$b" "$b.4.log" "the build in a fresh folder"
  front_takes "$b"
  stop_daemons
  rm -rf "$root/$row.icecream/local-envs" "$root/$row.icecream/remote-envs"
  echo "$row: passed"
}

# hexloom's package, installed from the tool's build.
cmake --install "$tool_build" --prefix "$root/prefix" >/dev/null
# Its pkg-config file, which the Meson and Make rows find its headers by.
pc_path=$root/prefix/share/pkgconfig
# Each row in a subshell of its own, which stops its daemons however it
# ends, so that a failed row leaves the others to run.
passed=0 skipped=0 failed=()
for r in "${rows[@]}" "${front_rows[@]}"; do
  # CACHES_ROWS, a list of row names, runs only those.
  if [ -n "${CACHES_ROWS:-}" ] && [[ " $CACHES_ROWS " != *" ${r%%|*} "* ]]; then
    continue
  fi
  set +e
  (
    set -e
    trap stop_daemons EXIT
    trap "exit 130" INT TERM
    case $r in
    meson-* | make-*) run_front_row "$r" ;;
    *) run_row "$r" ;;
    esac
  )
  rc=$?
  set -e
  case $rc in
  0) passed=$((passed + 1)) ;;
  3) skipped=$((skipped + 1)) ;;
  *) failed+=("${r%%|*}") ;;
  esac
done
[ ${#failed[@]} = 0 ] || echo "caches_test: failed: ${failed[*]}" >&2
echo "caches_test: $passed passed, ${#failed[@]} failed, $skipped skipped"
[ ${#failed[@]} = 0 ]
