#!/usr/bin/env bash
# Fails every system call that the tool makes on a successful edit, one at a
# time, with EIO, EINTR and (for calls that write or allocate) ENOSPC, and
# checks after each run: exit 0 and the expected edit, or exit 1 and the
# original, and nothing else left in the folder. The list of calls comes
# from an strace log of a clean run, so new calls are covered as they come.
# Both ways of saving are exercised: a new file renamed over the original,
# and (for a hard-linked file) the rewrite in place; and once more a run of
# three edits (-s) saved as one, and a configuration transform (--transform,
# its own file read and then the document saved, both ways of saving).
# Where the file system takes user.*
# attributes the original carries one, so that copying attributes is swept
# too, and every run must leave it in place.
source "$(dirname "$0")/common.sh"
command -v strace >/dev/null || { echo "strace not installed"; exit 77; }

original="$scratch/original.xml"
expected="$scratch/expected.xml"
make_document "$original" 300 4
expected_edit "$original" "$expected" "fresh value"
path=$(path_of 4)
work="$scratch/work"
mkdir "$work"

# What the tool must never return as failure: these cannot fail in a way
# that matters, or are the process's own end.
skip_calls='^(exit_group|exit)$'
# Calls for which "no space" is a meaningful failure.
space_calls='^(write|writev|pwrite64|pwritev|pwritev2|fallocate|ftruncate|fsync|fdatasync|openat|open|linkat|link|rename|renameat|renameat2|mmap|fsetxattr)$'

# A transform of make_document's output: an attribute set, an element
# removed, the deepest element replaced.
transform="$scratch/xdt.config"
cat > "$transform" <<'XDT'
<root xmlns:xdt="http://schemas.microsoft.com/XML-Document-Transform">
  <item id="0000001" kind="changed"
        xdt:Transform="SetAttributes(kind)" xdt:Locator="Match(id)" />
  <item id="0000002" xdt:Transform="Remove" xdt:Locator="Match(id)" />
  <e1><e2><e3><e4 xdt:Transform="Replace">fresh value</e4></e3></e2></e1>
</root>
XDT

attributes=no
if command -v setfattr >/dev/null && setfattr -n user.probe -v 1 "$original" 2>/dev/null; then
  setfattr -x user.probe "$original"
  attributes=yes
fi

tried=0
survived=0
run_faults() {
  local mode=$1
  local -a edit
  local linked=no
  # Calls are faulted from the first opening of this name on.
  local start=f.xml
  case $mode in inplace | spans_inplace | transform_inplace) linked=yes ;; esac
  if [ "${mode#transform}" != "$mode" ]; then
    edit=(--transform "$transform")
    start=xdt.config
  elif [ "$mode" = multi ]; then
    edit=(-s "$path" "first" -s "$path" "<x>second</x>" -s "$path" "fresh value")
  elif [ "$mode" = create ]; then
    edit=(--create -x "/root/added[@k=v]/value" -t "fresh value")
  elif [ "$mode" = delete ]; then
    edit=(--delete "/root/item[@id=0000001]")
  elif [ "${mode#spans}" != "$mode" ]; then
    # Two edits apart, saved as spans over the loaded file.
    edit=(-s "$path" "fresh value" -s "/root/item[@id=0000001]/@kind" "filler")
  else
    edit=(-x "$path" -t "fresh value")
  fi
  prepare() {
    rm -rf "$work"
    mkdir "$work"
    cp "$original" "$work/f.xml"
    if [ "$attributes" = yes ]; then setfattr -n user.origin -v kept "$work/f.xml"; fi
    if [ "$linked" = yes ]; then ln "$work/f.xml" "$work/link.xml"; fi
  }
  check() {
    local status=$1 what=$2
    if [ "$status" -eq 0 ]; then
      cmp -s "$work/f.xml" "$expected" || fail "$mode $what: exit 0 but not the edit"
    elif [ "$status" -eq 1 ]; then
      cmp -s "$work/f.xml" "$original" || fail "$mode $what: exit 1 but changed"
    else
      fail "$mode $what: exit status $status"
    fi
    if [ "$attributes" = yes ] &&
       [ "$(getfattr --only-values -n user.origin "$work/f.xml" 2>/dev/null)" != kept ]; then
      fail "$mode $what: the extended attribute is lost"
    fi
    if [ "$linked" = yes ]; then
      only_entries "$work" f.xml link.xml
      cmp -s "$work/f.xml" "$work/link.xml" || fail "$mode $what: links differ"
    else
      only_entries "$work" f.xml
    fi
  }

  # What a create or delete must give: the tool's own clean run, which the
  # unit tests check byte for byte.
  local expected=$expected
  if [ "$mode" = create ] || [ "$mode" = delete ] ||
     [ "${mode#transform}" != "$mode" ]; then
    expected="$scratch/expected-$mode.xml"
    cp "$original" "$expected"
    "$tool" -i "$expected" "${edit[@]}" 2> "$scratch/err" ||
      fail "$mode: the clean run failed: $(cat "$scratch/err")"
    [ -s "$scratch/err" ] && fail "$mode: the clean run warned: $(cat "$scratch/err")"
    cmp -s "$expected" "$original" && fail "$mode: the clean run changed nothing"
  fi
  prepare
  strace -f -qq -o "$scratch/clean.log" \
    "$tool" -i "$work/f.xml" "${edit[@]}" || fail "$mode: clean run failed"
  check 0 clean
  # Count each call before and after the moment the input file is opened.
  local counts
  # The run walks the path a component at a time, the file's own name last:
  # counting starts where that name (or the transform's, read first) is
  # first opened.
  counts=$(awk -v file="$start" '
    {
      line = $0
      sub(/^[0-9]+ +/, "", line)
      if (match(line, /^[a-z0-9_]+\(/) == 0) next
      name = substr(line, 1, RLENGTH - 1)
      if (!started && name ~ /^open/ && index(line, "\"" file "\"") > 0)
        started = 1
      if (started) after[name]++; else before[name]++
    }
    END { for (n in after) print n, before[n] + 0, after[n] }' "$scratch/clean.log")
  [ -n "$counts" ] || fail "$mode: no calls found after opening the input"
  local name first count n error
  while read -r name first count; do
    [[ $name =~ $skip_calls ]] && continue
    for ((n = first + 1; n <= first + count; n++)); do
      # brk never fails with an error number: the kernel refuses by
      # returning a break below the one asked for, which the C library
      # takes for no memory (an error number there would be taken for the
      # break itself). So it fails that way, and only that way.
      local -a errors=(EIO EINTR ENOSPC)
      [ "$name" = brk ] && errors=(retval=0)
      for error in "${errors[@]}"; do
        if [ "$error" = ENOSPC ] && ! [[ $name =~ $space_calls ]]; then continue; fi
        local fault="error=$error"
        [[ $error == retval=* ]] && fault=$error
        prepare
        local status=0
        strace -f -qq -o /dev/null -e trace="$name" \
          -e inject="$name:$fault:when=$n" \
          "$tool" -i "$work/f.xml" "${edit[@]}" \
          > "$scratch/out" 2> "$scratch/err" || status=$?
        [ -s "$scratch/out" ] && fail "$mode $name#$n $error: printed on stdout"
        check "$status" "$name#$n $error"
        tried=$((tried + 1))
        if [ "$status" -eq 0 ]; then survived=$((survived + 1)); fi
      done
    done
  done <<< "$counts"
}

# MODES, when set, runs only those (such as MODES=transform).
for mode in ${MODES:-rename inplace multi spans spans_inplace create delete
                      transform transform_inplace}; do
  run_faults "$mode"
done
echo "fault points tried: $tried ($survived still edited, $((tried - survived)) left the original; extended attributes: $attributes)"
