#!/usr/bin/env bash
# Kills the tool with SIGKILL at moments spread over a whole edit of a
# 64 MiB document; after every kill the file must be byte-equal to the old or
# the new content.
#
# What a kill may leave behind: the new content is written to a nameless
# file (O_TMPFILE) that vanishes with the process, and is given a name only
# after it is complete and synced, just before it is renamed over the
# original. So only a kill between those two calls leaves a complete
# ".NAME.tagsplice-PID-N" file beside the original. Where the file system
# has no O_TMPFILE the new file is named from the start, and a kill while
# writing leaves it (incomplete). The test reports every such file and fails
# on any other leftover.
source "$(dirname "$0")/common.sh"

kills=${KILLS:-60}
original="$scratch/original.xml"
expected="$scratch/expected.xml"
make_document "$original" $((64 * 1024)) 4
expected_edit "$original" "$expected" "fresh value"
path=$(path_of 4)
work="$scratch/work"

# Time clean runs (the slowest of three, in microseconds) to spread the
# kills from the start of a run to past its end.
mkdir "$work"
span=0
for ((i = 0; i < 3; i++)); do
  cp "$original" "$work/f.xml"
  start=$(date +%s%N)
  "$tool" -i "$work/f.xml" -x "$path" -t "fresh value" || fail "clean run failed"
  took=$((($(date +%s%N) - start) / 1000))
  ((took > span)) && span=$took
  cmp -s "$work/f.xml" "$expected" || fail "clean run gave the wrong file"
done

old=0 new=0 leftovers=0
for ((k = 0; k < kills; k++)); do
  rm -rf "$work"
  mkdir "$work"
  cp "$original" "$work/f.xml"
  # From the start of the run to half as long again as its slowest end.
  delay=$((span * 3 * k / (2 * kills) + RANDOM % 500))
  "$tool" -i "$work/f.xml" -x "$path" -t "fresh value" &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if cmp -s "$work/f.xml" "$original"; then
    old=$((old + 1))
  elif cmp -s "$work/f.xml" "$expected"; then
    new=$((new + 1))
  else
    fail "kill $k after ${delay}us: file is neither old nor new"
  fi
  for entry in $(ls -A "$work"); do
    [ "$entry" = f.xml ] && continue
    [[ $entry == .f.xml.tagsplice-* ]] || fail "kill $k: stray file $entry"
    leftovers=$((leftovers + 1))
  done
done
echo "kills: $kills over ${span}us; old content $old, new content $new," \
  "temporary files left $leftovers"
# Not a failure, but then the kills missed part of the run.
((old > 0 && new > 0)) || echo "note: every kill found the same content"
