#!/usr/bin/env bash
# SIGKILL to tagsplice.exe (under Wine) at moments spread over the edit of a
# 64 MiB document: the file must always be the old or the new content. The
# new file is delete-on-close while it is written, so a kill leaves nothing
# beside the file once Wine has closed the killed run's handles, but for the
# instants between creating it and marking it, and between clearing the mark
# and the rename (as on Linux, counted and shown). More than one kill in ten
# leaving it means the mark does not work.
source "$(dirname "$0")/common.sh"

original="$scratch/original.xml"
edited="$scratch/edited.xml"
expected="$scratch/expected.xml"
make_document "$original" $((64 * 1024)) 4
expected_edit "$original" "$edited" "new"
crlf "$edited" "$expected"
path=$(path_of 4)
work="$scratch/work"
mkdir "$work"
file=$(windows_path "$work/f.xml")

# How long a clean run takes (the fastest of three), to spread the kills
# over it.
span=0
for ((clean = 0; clean < 3; clean++)); do
  cp "$original" "$work/f.xml"
  start=$(date +%s%N)
  run_exe -i "$file" -x "$path" -t new || fail "clean run failed"
  took=$(( ($(date +%s%N) - start) / 1000 ))
  if [ "$span" -eq 0 ] || [ "$took" -lt "$span" ]; then span=$took; fi
  cmp -s "$work/f.xml" "$expected" || fail "clean run: not the edit"
done

kills=${KILLS:-30}
old=0 new=0 finished=0 leftovers=0
for ((k = 0; k < kills; k++)); do
  cp "$original" "$work/f.xml"
  delay=$(( span * (k + 1) / (kills + 1) ))
  run_exe -i "$file" -x "$path" -t new & pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  if kill -9 "$pid" 2>/dev/null; then :; else finished=$((finished + 1)); fi
  wait "$pid" 2>/dev/null || true
  # Wine closes the killed process's handles a moment later.
  for ((tries = 0; tries < 50; tries++)); do
    [ "$(ls -A "$work" | wc -l)" -eq 1 ] && break
    sleep 0.1
  done
  for entry in $(ls -A "$work"); do
    [ "$entry" = f.xml ] && continue
    [[ $entry == .f.xml.tagsplice-* ]] || fail "kill $k: stray file $entry"
    leftovers=$((leftovers + 1))
    rm -f "$work/$entry"
  done
  if cmp -s "$work/f.xml" "$original"; then
    old=$((old + 1))
  elif cmp -s "$work/f.xml" "$expected"; then
    new=$((new + 1))
  else
    fail "kill $k after ${delay}us: the file is neither old nor new"
  fi
done
echo "wine kills: $kills over ${span}us; old content $old, new content $new," \
  "temporary files left $leftovers ($finished had already finished)"
((leftovers * 10 <= kills)) || fail "$leftovers of $kills kills left the new file"
