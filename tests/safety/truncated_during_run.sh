#!/usr/bin/env bash
# Another program cuts the document short while a run reads it: the run must
# end with exit status 0 or 1, never with a signal, and leave nothing beside
# the file. The cut comes at moments spread over the run.
source "$(dirname "$0")/common.sh"

doc="$scratch/big.xml"
make_document "$doc" $((256 * 1024)) 4
path=$(path_of 4)
work="$scratch/work"
mkdir "$work"
rounds=${TRUNCATE_ROUNDS:-24}
zero=0 one=0
for ((round = 0; round < rounds; round++)); do
  cp "$doc" "$work/f.xml"
  delay=$(printf '0.%03d' $(( (round * 29) % 40 + 2 )))
  ( sleep "$delay"; truncate -s 4096 "$work/f.xml" ) &
  cutter=$!
  status=0
  "$tool" -i "$work/f.xml" -x "$path" -t "new" || status=$?
  wait "$cutter"
  case $status in
    0) zero=$((zero + 1)) ;;
    1) one=$((one + 1)) ;;
    *) fail "round $round (cut after ${delay}s): exit status $status" ;;
  esac
  only_entries "$work" f.xml
done
echo "truncated during the run: $rounds rounds, $zero finished first (0), $one saw the cut (1)"
