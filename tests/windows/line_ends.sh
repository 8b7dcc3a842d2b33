#!/usr/bin/env bash
# Line ends on Windows. The strict walk edits the file's bytes as they are:
# an LF file stays LF, a CR LF file stays CR LF (and a line end of a new text
# is written CR LF there). The plain walk reads the file as text and writes
# every line end as CR LF; its --diff then shows every line that changes.
# Each --diff is compared with GNU diff of the bytes before and after.
source "$(dirname "$0")/common.sh"
command -v diff >/dev/null || { echo "no GNU diff"; exit 77; }

# check_diff LABEL FILE BEFORE OUT: OUT (what --diff printed) is what GNU
# diff prints for BEFORE and FILE.
check_diff() {
  local status=0
  diff -u --label "$4" --label "$4" "$3" "$2" > "$scratch/gnu.txt" ||
    status=$?
  [ "$status" -le 1 ] || fail "$1: GNU diff failed"
  cmp -s "$scratch/gnu.txt" "$5" || {
    diff "$scratch/gnu.txt" "$5"
    fail "$1: --diff is not GNU diff's"
  }
}

# case LABEL BEFORE(printf) AFTER(printf) ARG...: edits a file holding
# BEFORE with --diff, expects AFTER and GNU diff's output.
case_of() {
  local label=$1 before=$2 after=$3
  shift 3
  printf "$before" > "$scratch/f.xml"
  cp "$scratch/f.xml" "$scratch/before.xml"
  local name
  name=$(windows_path "$scratch/f.xml")
  run_exe --diff -i "$name" "$@" > "$scratch/out.txt" ||
    fail "$label: the edit failed"
  printf "$after" > "$scratch/expected.xml"
  cmp -s "$scratch/f.xml" "$scratch/expected.xml" || {
    od -c "$scratch/f.xml" | head
    fail "$label: the file is not as expected"
  }
  check_diff "$label" "$scratch/f.xml" "$scratch/before.xml" "$name" \
    "$scratch/out.txt"
}

case_of strict_lf_stays_lf '<r>\n<a>old</a>\n<b>x</b>\n</r>\n' \
  '<r>\n<a>new</a>\n<b>x</b>\n</r>\n' --strict -x /r/a -t new
case_of strict_crlf_stays_crlf '<r>\r\n<a>old</a>\r\n</r>\r\n' \
  '<r>\r\n<a>new</a>\r\n</r>\r\n' --strict -x /r/a -t new
case_of strict_new_line_end_as_the_document_writes_them \
  '<r>\r\n<a>old</a>\r\n</r>\r\n' '<r>\r\n<a>x\r\ny</a>\r\n</r>\r\n' \
  --strict -x /r/a -t "$(printf 'x\ny')"
case_of strict_create_in_lf '<r>\n  <a>1</a>\n</r>\n' \
  '<r>\n  <a>1</a>\n  <b>2</b>\n</r>\n' --create -x /r/b -t 2
case_of plain_lf_shows_every_line '<r>\n<a>old</a>\n</r>\n' \
  '<r>\r\n<a>new</a>\r\n</r>\r\n' -x /r/a -t new
echo "line ends: strict keeps LF and CR LF, plain writes CR LF; --diff is GNU diff's"
