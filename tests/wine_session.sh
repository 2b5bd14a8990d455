#!/usr/bin/env bash
# Runs a command (a test suite of Windows programs) inside one persistent
# Wine session: a private prefix, a wineserver started with -p and warmed up
# by one run, and stopped at the end. Without it every short-lived process
# starts its own server, the first runs are slow, and output can be lost.
# Usage: tests/wine_session.sh COMMAND [ARG...]
set -euo pipefail

export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
mkdir -p "$WINEPREFIX"

# A server that an earlier session left running in this prefix (one that
# was killed before its trap ran) is used as it is; -p refuses to start a
# second one.
if ! wineserver -p 2>/dev/null; then
  echo "wine_session: using the wineserver already running for $WINEPREFIX" >&2
fi
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first start creates the prefix, which takes a while; do it now.
wine cmd /c exit >/dev/null 2>&1 || true

"$@"
