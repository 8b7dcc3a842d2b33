#!/usr/bin/env bash
# Times tagsplice on inputs built to make a careless walk slow, each at two
# sizes (the second twice the first): a linear walk about doubles its time
# and memory.
# Not run by CI; the results are checked by tests/hostile_input_test.cpp.
#
#   bench/hostile.sh [BIN]   (default: build/tagsplice)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/tagsplice}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# gen KIND N: writes a hostile document of KIND with N repetitions.
gen() {
  python3 - "$1" "$2" <<'PY'
import sys
kind, n = sys.argv[1], int(sys.argv[2])
w = sys.stdout.write
if kind == 'entities':
    w('<!DOCTYPE r [\n' + ''.join('<!ENTITY e%d "v">\n' % i for i in range(n))
      + ']>\n<r><a>' + ''.join('&e%d;' % i for i in range(n)) + '</a></r>\n')
elif kind == 'prefixes':
    w('<r ' + ' '.join('xmlns:p%d="u%d"' % (i, i) for i in range(n)) + '><a>'
      + ''.join('<p%d:b/>' % i for i in range(n)) + '</a></r>\n')
elif kind == 'deep':  # one match below n open elements
    w('<a>' * n + '<b/>' + '</a>' * n + '\n')
elif kind == 'amps':
    w('<r><a>' + '&amp;' * n + '</a></r>\n')
elif kind == 'deeptext':  # <a>x nested n deep
    w('<a>x' * n + '</a>' * n + '\n')
elif kind == 'oneline':
    w('<r><x/></r>\n')
elif kind == 'lines':
    w('<r>\n  <x/>\n</r>\n')
elif kind == 'many':
    w('<r>\n' + ''.join('<a>%d</a>\n' % i for i in range(n)) + '</r>\n')
PY
}

# row NAME KIND N ARGS...: times the run on documents of N and 2N.
# row NAME KIND N ARGS...: times the run on documents of N and 2N; "{X}" in
# an argument stands for as many x, "{/A}" for as many "/a".
row() {
  local name=$1 kind=$2 n=$3
  shift 3
  local line="$name:"
  for size in "$n" $((2 * n)); do
    gen "$kind" "$size" >"$dir/in.xml"
    local bytes seconds kb
    local bytes seconds kb xs steps args=()
    xs=$(head -c "$size" /dev/zero | tr '\0' x)
    steps=$(python3 -c "print('/a' * $size)")
    for arg in "$@"; do
      arg=${arg//\{X\}/$xs}
      args+=("${arg//\{\/A\}/$steps}")
    done
    bytes=$(stat -c %s "$dir/in.xml")
    /usr/bin/time -o "$dir/time" -f "%e %M" "$bin" -i "$dir/in.xml" "${args[@]}" \
      >/dev/null 2>&1 || true
    read -r seconds kb < <(tail -1 "$dir/time")
    line+="  $((bytes / 1024)) KiB: ${seconds}s $((kb / 1024)) MiB"
  done
  echo "$line"
}

row "declared entities, --strict --get" entities 100000 -x /r/a --strict --get
row "declared prefixes, --strict --get" prefixes 100000 -x /r/a --strict --get
row "deep match, --strict --get --json" deep 20000 -x //b --strict --get --json
row "many references, plain --get -e" amps 1000000 -x a --get -e
row "deep text, --strict //a[.=V] with |V| = depth" deeptext 60000 \
  -x "//a[.='{X}']" --strict --count
row "--create of a chain of N steps, one line" oneline 30000 \
  -x "/r{/A}" -t v --strict --create
row "--create of a chain of N steps, on lines (N^2 bytes written)" lines 2000 \
  -x "/r{/A}" -t v --strict --create
