#!/bin/sh
# Checks of the manual page, one per run, so that each shows as a test of
# its own:
#   groff  groff -man -ww -z prints nothing: no warning of any kind, for
#          hexloom.1 and hexloom-embed.1
#   man    man --warnings -l prints no warning, at the usual terminal width,
#          for both
#   table  the README's table of messages and exit status says what the
#          page's DIAGNOSTICS and EXIT STATUS say: the same messages in the
#          same order, on the same stream, with the same status
# A missing groff or man is a skip (77), or a failure with
# HEXLOOM_REQUIRE_ALL=1, as in CI.
# Usage: tests/man_test.sh groff|man|table SOURCE_DIR
set -u
check=$1
page=$2/man/hexloom.1
readme=$2/README.md

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "man_test: $1 is not installed" >&2
    if [ "${HEXLOOM_REQUIRE_ALL:-0}" = 1 ]; then exit 1; fi
    exit 77
  fi
}

# Runs a formatter and fails on anything it says: warnings come on
# standard error, and -z leaves groff nothing else to print.
quiet() {
  out=$("$@" 2>&1 >/dev/null) || { echo "man_test: $* failed: $out" >&2; exit 1; }
  if [ -n "$out" ]; then
    printf 'man_test: %s printed:\n%s\n' "$*" "$out" >&2
    exit 1
  fi
}

case $check in
groff)
  need groff
  quiet groff -man -ww -z "$page"
  quiet groff -man -ww -z "$2/man/hexloom-embed.1"
  ;;
man)
  need man
  MANWIDTH=80 quiet man --warnings -l "$page"
  MANWIDTH=80 quiet man --warnings -l "$2/man/hexloom-embed.1"
  ;;
table)
  # Each side becomes lines of "message|stream|status". A row of the
  # README's table without a status (the progress line) matches any.
  awk '
    function roff_text(line,    rest, out, arg) {
      # The arguments of a font request such as .B or .BI, joined as
      # they print, with the escapes of this page made plain.
      sub(/^\.[A-Z]+[ \t]*/, "", line)
      out = ""
      while (line != "") {
        if (substr(line, 1, 1) == "\"") {
          rest = substr(line, 2)
          arg = substr(rest, 1, index(rest, "\"") - 1)
          line = substr(rest, length(arg) + 2)
        } else {
          arg = line
          sub(/[ \t].*/, "", arg)
          line = substr(line, length(arg) + 1)
        }
        out = out arg
        sub(/^[ \t]+/, "", line)
      }
      gsub(/\\f[BIRP]/, "", out)
      gsub(/\\-/, "-", out)
      gsub(/\\\(aq/, "\047", out)
      gsub(/\\e/, "\\", out)
      return out
    }
    function first_stream(text,    o, e) {
      o = index(text, "standard output")
      e = index(text, "standard error")
      if (o && (!e || o < e)) return "standard output"
      return e ? "standard error" : "?"
    }
    FILENAME == ARGV[1] {
      if (/^## /) in_table = ($0 == "## Messages and exit status")
      if (!in_table || !/^\|/ || /^\|---/ || /^\| When /) next
      split($0, cell, "|")
      msg = cell[4]
      if (!match(msg, /`[^`]*`/)) {
        print "README: no message in: " $0
        bad = 1
        next
      }
      msg = substr(msg, RSTART + 1, RLENGTH - 2)
      stream = cell[3]; gsub(/ /, "", stream)
      stream = stream == "stdout" ? "standard output" : stream == "stderr" ? "standard error" : stream
      status = cell[5]; gsub(/ /, "", status)
      readme[++rows] = msg "|" stream "|" status
      if (status != "") readme_status[status] = 1
      next
    }
    /^\.SH/ { section = $0; sub(/^\.SH[ \t]*/, "", section); gsub(/"/, "", section); next }
    section == "EXIT STATUS" && prev == ".TP" { page_status[roff_text($0)] = 1 }
    section == "DIAGNOSTICS" {
      if ($0 == ".PP") intro = ""
      else if (prev == ".TP") page[++items] = roff_text($0) "|" first_stream(intro) "|" status
      else if ($0 != ".TP" && !tagged) {
        intro = intro " " $0
        status = match(intro, /status [0-9]+/) ? substr(intro, RSTART + 7, RLENGTH - 7) : "?"
      }
      if ($0 == ".TP") tagged = 1
      if ($0 == ".PP") tagged = 0
    }
    { prev = $0 }
    END {
      if (rows == 0) { print "README: no table under \"## Messages and exit status\""; bad = 1 }
      if (items == 0) { print "man page: no messages under DIAGNOSTICS"; bad = 1 }
      for (i = 1; i <= rows || i <= items; i++) {
        r = readme[i]; p = page[i]
        if (r != p && !(r ~ /\|$/ && index(p, r) == 1)) {
          printf "row %d: README says \"%s\", the man page \"%s\"\n", i, r, p
          bad = 1
        }
      }
      for (s in readme_status) if (!(s in page_status)) {
        print "status " s ": in the README, not under EXIT STATUS"; bad = 1
      }
      for (s in page_status) if (!(s in readme_status)) {
        print "status " s ": under EXIT STATUS, not in the README"; bad = 1
      }
      exit bad
    }
  ' "$readme" "$page" >&2
  ;;
*)
  echo "usage: $0 groff|man|table SOURCE_DIR" >&2
  exit 2
  ;;
esac
