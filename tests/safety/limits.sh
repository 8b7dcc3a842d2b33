#!/usr/bin/env bash
# Limits and output: a file size limit (ulimit -f) reached while saving, by
# rename and in place, fails with exit 1 and leaves the file as it was; a
# diff that cannot be written after a successful save leaves the exit
# status to the save.
source "$(dirname "$0")/common.sh"

make_document "$scratch/f.xml" 100 2
cp "$scratch/f.xml" "$scratch/before.xml"
long=$(head -c 3000 /dev/zero | tr '\0' x)
path=$(path_of 2)

# By rename: the new file cannot grow past the limit.
status=0
(ulimit -f 100; "$tool" -i "$scratch/f.xml" -x "$path" -t "$long") || status=$?
[ "$status" -eq 1 ] || fail "rename save past ulimit -f: exit $status, not 1"
cmp -s "$scratch/f.xml" "$scratch/before.xml" || fail "rename save past ulimit -f changed the file"
only_entries "$scratch" before.xml f.xml

# In place (a second name makes it so): the file must not be cut short.
ln "$scratch/f.xml" "$scratch/link.xml"
status=0
(ulimit -f 100; "$tool" -i "$scratch/f.xml" -x "$path" -t "$long") || status=$?
[ "$status" -eq 1 ] || fail "in-place save past ulimit -f: exit $status, not 1"
cmp -s "$scratch/f.xml" "$scratch/before.xml" || fail "in-place save past ulimit -f changed the file"
rm "$scratch/link.xml"

# A diff that cannot be written: the edit was made, so the status is the
# save's (2 with --detailed-exitcode), and standard error says so.
if [ -w /dev/full ]; then
  status=0
  "$tool" --strict --diff --detailed-exitcode -i "$scratch/f.xml" -x "/root$path" \
    -t new > /dev/full 2> "$scratch/err.txt" || status=$?
  [ "$status" -eq 2 ] || fail "diff to /dev/full: exit $status, not 2"
  grep -q "diff could not be written" "$scratch/err.txt" || fail "diff to /dev/full: nothing said"
  grep -q "<e2>new</e2>" "$scratch/f.xml" || fail "diff to /dev/full: the file was not edited"
  # A dry run saves nothing: there the diff is all it does.
  status=0
  "$tool" --strict --diff -n -i "$scratch/f.xml" -x "/root$path" -t newer \
    > /dev/full 2>/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "dry-run diff to /dev/full: exit $status, not 1"
fi
echo "limits: ulimit -f by rename and in place leaves the file; a lost diff leaves the save's status"
