#!/usr/bin/env bash
# SIGTERM, SIGINT, SIGHUP and SIGQUIT sent while an in-place rewrite stands
# between writing the new text and cutting the old tail (held there by
# strace): the run may end by the signal, but the file must hold the new
# content or the old one whole, never the new text followed by the old tail.
source "$(dirname "$0")/common.sh"
command -v strace >/dev/null || { echo "strace not installed"; exit 77; }

doc='<settings>
  <port>a long value that the edit makes shorter</port>
  <tail>what follows</tail>
</settings>
'
edited='<settings>
  <port>1</port>
  <tail>what follows</tail>
</settings>
'
cases=0
for signal in TERM INT HUP QUIT; do
  d="$scratch/$signal"
  mkdir -p "$d"
  printf '%s' "$doc" > "$d/app.xml"
  # A second name: the file is rewritten in place.
  ln "$d/app.xml" "$d/link.xml"
  # Held just after the new text is written, before the tail is cut.
  timeout -k 5 30 strace -f -qq -o /dev/null -e trace=pwritev \
    -e inject=pwritev:delay_exit=1000000:when=1 \
    "$tool" -i "$d/app.xml" -x /settings/port -t 1 &
  tracer=$!
  tool_pid=""
  for _ in $(seq 1 100); do
    # timeout, then strace, then the tool.
    strace_pid=$(pgrep -P "$tracer" | head -n 1 || true)
    [ -n "$strace_pid" ] && tool_pid=$(pgrep -P "$strace_pid" | head -n 1 || true)
    [ -n "$tool_pid" ] && break
    sleep 0.02
  done
  [ -n "$tool_pid" ] || fail "$signal: the run did not start"
  sleep 0.5
  kill -s "$signal" "$tool_pid" 2>/dev/null || true
  status=0
  wait "$tracer" || status=$?
  [ "$status" -ne 124 ] || fail "$signal: the run hung"
  now=$(cat "$d/app.xml")
  if [ "$now" != "$(printf '%s' "$edited")" ] &&
     [ "$now" != "$(printf '%s' "$doc")" ]; then
    fail "$signal (exit $status): the file is torn: $(od -c "$d/app.xml" | head)"
  fi
  cmp -s "$d/app.xml" "$d/link.xml" || fail "$signal: the links differ"
  [ "$(ls "$d" | wc -l)" -eq 2 ] || fail "$signal: something was left: $(ls "$d")"
  cases=$((cases + 1))
done
echo "signals: $cases signals during an in-place rewrite, the file always whole"
