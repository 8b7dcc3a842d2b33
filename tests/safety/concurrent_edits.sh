#!/usr/bin/env bash
# Eight runs edit the same file at once, each with its own text, for 50
# rounds. Every run must succeed, and the file must end as one of the eight
# complete results: never a mix, never truncated, nothing left beside it.
# A second case does the same to a hard-linked file, which is rewritten in
# place, so that the runs' turns are what keeps it whole.
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-50}
writers=8
original="$scratch/original.xml"
make_document "$original" 256 3
path=$(path_of 3)
for ((w = 0; w < writers; w++)); do
  # Texts of different lengths, so that a mix or a cut shows.
  expected_edit "$original" "$scratch/expected.$w" "writer-$w-$(printf '%*s' $((w * 300)) '' | tr ' ' x)"
done
work="$scratch/work"

for mode in rename inplace; do
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work"
    mkdir "$work"
    cp "$original" "$work/f.xml"
    [ "$mode" = inplace ] && ln "$work/f.xml" "$work/link.xml"
    pids=()
    for ((w = 0; w < writers; w++)); do
      "$tool" -i "$work/f.xml" -x "$path" \
        -t "writer-$w-$(printf '%*s' $((w * 300)) '' | tr ' ' x)" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do
      wait "$pid" || fail "$mode round $r: a run failed"
    done
    match=""
    for ((w = 0; w < writers; w++)); do
      if cmp -s "$work/f.xml" "$scratch/expected.$w"; then match=$w; fi
    done
    [ -n "$match" ] || fail "$mode round $r: the file is no complete result"
    if [ "$mode" = inplace ]; then
      only_entries "$work" f.xml link.xml
    else
      only_entries "$work" f.xml
    fi
  done
  echo "$mode: $rounds rounds of $writers concurrent runs, each ended whole"
done
