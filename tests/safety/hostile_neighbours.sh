#!/usr/bin/env bash
# What another local user (or bad luck) can do while root edits a file in a
# folder others can write, each made certain rather than raced where it
# races: strace holds the run at a chosen call while the folder, the name or
# the lock is changed under it. Every case must end with exit 0 and the edit
# or exit 1 and the original, nothing left beside the file, nothing else
# touched, and no run may hang.
source "$(dirname "$0")/common.sh"
command -v strace >/dev/null || { echo "strace not installed"; exit 77; }

doc='<settings>
  <port>80</port>
</settings>
'
edited='<settings>
  <port>8080</port>
</settings>
'
cases=0
pass() { cases=$((cases + 1)); }

# Runs the tool, failing the test when it does not end within 20 seconds.
bounded() { timeout -k 5 20 "$@"; }

# 1. A folder of the path swapped for a symlink to another folder just
# before the new file gets its name: the file read and the file replaced are
# in the same folder, the other folder's file is untouched, nothing is left
# in either.
d="$scratch/swap"
mkdir -p "$d/home/proj" "$d/other"
printf '%s' "$doc" > "$d/home/proj/app.xml"
printf 'root secret\n' > "$d/other/app.xml"
status=0
bounded strace -f -qq -o /dev/null -e trace=linkat \
  -e inject=linkat:delay_enter=1500000:when=1 \
  "$tool" -i "$d/home/proj/app.xml" -x /settings/port -t 8080 &
pid=$!
sleep 0.5
mv "$d/home/proj" "$d/home/proj.real"
ln -s ../other "$d/home/proj"
wait $pid || status=$?
[ "$(cat "$d/other/app.xml")" = "root secret" ] || fail "swap: the other folder's file was replaced"
only_entries "$d/other" app.xml
only_entries "$d/home/proj.real" app.xml
if [ "$status" -eq 0 ]; then
  [ "$(cat "$d/home/proj.real/app.xml")" = "${edited%$'\n'}" ] || fail "swap: exit 0 without the edit"
else
  [ "$(cat "$d/home/proj.real/app.xml")" = "${doc%$'\n'}" ] || fail "swap: exit $status and the file changed"
fi
pass

# 2. The new file is never wider than the original on the way: given its
# owner, then its ACL and attributes, then its mode, then a name.
d="$scratch/order"
mkdir -p "$d"
printf '%s' "$doc" > "$d/app.xml"
chmod 0640 "$d/app.xml"
if command -v setfacl >/dev/null; then
  setfacl -m u:nobody:r "$d/app.xml" 2>/dev/null || true
fi
setfattr -n user.origin -v kept "$d/app.xml" 2>/dev/null || true
strace -f -qq -o "$d.log" -e trace=openat,fchown,fsetxattr,fchmod,linkat,renameat,renameat2 \
  "$tool" -i "$d/app.xml" -x /settings/port -t 8080 || fail "order: the edit failed"
order=$(awk '/O_TMPFILE|O_CREAT/ {print "create"} /^[0-9]+ +fchown/ {print "owner"}
  /^[0-9]+ +fsetxattr/ {print "attr"} /^[0-9]+ +fchmod/ {print "mode"}
  /^[0-9]+ +(linkat|renameat)/ {print "name"}' "$d.log" | uniq | tr '\n' ' ')
attributes=$(getfattr -d -m - "$d/app.xml" 2>/dev/null | grep -c = || true)
case "$order" in
  "create owner attr mode name ") ;;
  "create owner mode name ") [ "$attributes" -eq 0 ] || fail "order: attributes not copied" ;;
  *) fail "order: the new file was made ready in the order: $order" ;;
esac
[ "$(stat -c %a "$d/app.xml")" = 640 ] || fail "order: mode not kept"
# Where the file must carry a name from the start (no O_TMPFILE: the openat
# that asks for one fails; which openat that is, a clean run tells), the
# same order, from a 0600 file of ours.
printf '%s' "$doc" > "$d/app.xml"
chmod 0640 "$d/app.xml"
strace -f -qq -o "$d.count" -e trace=openat \
  "$tool" -i "$d/app.xml" -x /settings/port -t 8080 || fail "order: the counting edit failed"
tmpfile=$(awk '/openat\(/ {n++} /O_TMPFILE/ {print n; exit}' "$d.count")
[ -n "$tmpfile" ] || fail "order: the run asked for no unnamed new file"
printf '%s' "$doc" > "$d/app.xml"
chmod 0640 "$d/app.xml"
strace -f -qq -o "$d.log" -e trace=openat,fchown,fsetxattr,fchmod,linkat,renameat,renameat2 \
  -e inject=openat:error=EOPNOTSUPP:when="$tmpfile" \
  "$tool" -i "$d/app.xml" -x /settings/port -t 8080 || fail "order: the named edit failed"
grep -q 'O_CREAT|O_EXCL.*0600' "$d.log" || fail "order: no named new file was made"
named=$(awk '/O_TMPFILE|O_CREAT/ {print "create"} /^[0-9]+ +fchown/ {print "owner"}
  /^[0-9]+ +fsetxattr/ {print "attr"} /^[0-9]+ +fchmod/ {print "mode"}
  /^[0-9]+ +(linkat|renameat)/ {print "name"}' "$d.log" | uniq | tr '\n' ' ')
[ "$named" = "$order" ] || fail "order: the named file was made ready in the order: $named"
[ "$(cat "$d/app.xml")" = "${edited%$'\n'}" ] || fail "order: named edit not in place"
only_entries "$d" app.xml
rm -f "$d.log"
pass

# 3. A FIFO renamed over the file after it was read: nothing opens it, the
# run ends (it may replace the FIFO by the edited file, or fail).
d="$scratch/fifo"
mkdir -p "$d"
printf '%s' "$doc" > "$d/app.xml"
status=0
bounded strace -f -qq -o /dev/null -e trace=mmap \
  -e inject=mmap:delay_enter=800000:when=1 \
  "$tool" -i "$d/app.xml" -x /settings/port -t 8080 &
pid=$!
sleep 0.3
mkfifo "$d/pipe"
mv "$d/pipe" "$d/app.xml"
wait $pid || status=$?
[ "$status" -le 1 ] || fail "fifo: exit $status (a hang ends in 124)"
only_entries "$d" app.xml
# And -n on a FIFO put there before it is checked:
status=0
bounded "$tool" -n -i "$d/app.xml" -x /settings/port -t 8080 || status=$?
[ "$status" -eq 1 ] || fail "fifo: -n on a FIFO gave $status"
pass

# 4. A lock held by someone who can only read the file: the run gives up
# after --wait seconds (at once with --wait 0) and says why; --get shares a
# shared lock.
d="$scratch/lock"
mkdir -p "$d"
printf '%s' "$doc" > "$d/app.xml"
# One process holds the lock (flock's own child would keep it past a kill).
hold() { ( exec 9<"$2"; flock "$1" 9; exec sleep 30 ) & holder=$!; sleep 0.3; }
hold -x "$d/app.xml"
status=0
err=$(bounded "$tool" -v --wait 1 -i "$d/app.xml" -x /settings/port -t 8080 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "lock: exit $status with the lock held"
case "$err" in
  *"waiting up to 1 seconds"*"another program holds a lock on it"*) ;;
  *) fail "lock: -v said: $err" ;;
esac
status=0
bounded "$tool" --wait 0 --get -i "$d/app.xml" -x /settings/port >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "lock: --get with an exclusive lock held gave $status"
kill $holder; wait $holder 2>/dev/null || true
hold -s "$d/app.xml"
[ "$(bounded "$tool" --wait 0 --get -i "$d/app.xml" -x /settings/port)" = 80 ] ||
  fail "lock: --get refused beside a shared lock"
status=0
bounded "$tool" --wait 0 -i "$d/app.xml" -x /settings/port -t 8080 || status=$?
[ "$status" -eq 1 ] || fail "lock: an edit beside a shared lock gave $status"
kill $holder; wait $holder 2>/dev/null || true
[ "$(cat "$d/app.xml")" = "${doc%$'\n'}" ] || fail "lock: the file changed"
pass

# 6. Names a neighbour made ready beside the file in a sticky folder: the
# new file's name is random, so none of them is in the way.
d="$scratch/squat"
mkdir -p "$d"
chmod 1777 "$d"
printf '%s' "$doc" > "$d/app.xml"
next=$(cat /proc/sys/kernel/ns_last_pid 2>/dev/null || echo $$)
for ((p = next; p < next + 50; p++)); do
  for ((k = 0; k < 100; k++)); do ln -s /etc/passwd "$d/.app.xml.tagsplice-$p-$k"; done
done
"$tool" -i "$d/app.xml" -x /settings/port -t 8080 || fail "squat: the edit failed"
[ "$(cat "$d/app.xml")" = "${edited%$'\n'}" ] || fail "squat: no edit"
[ "$(ls -A "$d" | wc -l)" -eq 5001 ] || fail "squat: entries came or went"
rm -rf "$d"
pass

# 9. Memory running out: exit 1 with a reason, never an abort.
d="$scratch/memory"
mkdir -p "$d"
make_document "$d/big.xml" 65536 2
cp "$d/big.xml" "$d/orig.xml"
status=0
err=$( (ulimit -v 110000; "$tool" -v -i "$d/big.xml" -s /e1/e2 "<x/>" -s /e1/e2 b) 2>&1) || status=$?
# The second edit walks the text the first (markup) leaves: a second copy
# of the document, which the limit does not leave room for.
[ "$status" -ne 0 ] || fail "memory: the limit was not reached"
if [ "$status" -ne 0 ]; then
  [ "$status" -eq 1 ] || fail "memory: exit $status"
  case "$err" in *"out of memory"*|*"too large"*|*"reading it failed"*) ;; *) fail "memory: -v said: $err" ;; esac
  cmp -s "$d/big.xml" "$d/orig.xml" || fail "memory: the file changed on failure"
fi
only_entries "$d" big.xml orig.xml
rm -rf "$d"
pass

# 10 and 11. A reader that went away, and a full output: a message that
# cannot be written changes nothing; a value that cannot be written is 1.
d="$scratch/pipes"
mkdir -p "$d"
printf '%s' "$doc" > "$d/app.xml"
if [ -x /usr/bin/python3 ]; then
/usr/bin/python3 - "$tool" "$d/app.xml" <<'PY' || fail "pipes: a closed pipe changed the exit status"
import os, subprocess, sys
tool, path = sys.argv[1], sys.argv[2]
r, w = os.pipe()
os.close(r)
run = subprocess.run([tool, "-v", "-i", path, "-x", "/settings/port", "-t", "8080"],
                     stdout=w, stderr=w)
sys.exit(0 if run.returncode == 0 else 1)
PY
[ "$(cat "$d/app.xml")" = "${edited%$'\n'}" ] || fail "pipes: no edit"
fi
status=0
"$tool" --get -i "$d/app.xml" -x /settings/port > /dev/full || status=$?
[ "$status" -eq 1 ] || fail "pipes: --get into /dev/full gave $status"
pass

# 12. A sparse file on a small tmpfs: reading it fills no hole (other
# programs keep their space).
d="$scratch/small-tmpfs"
mkdir -p "$d"
if mount -t tmpfs -o size=64m none "$d" 2>/dev/null; then
  truncate -s 512M "$d/sparse.xml"
  printf '<r><a>1</a></r>' | dd of="$d/sparse.xml" conv=notrunc status=none
  status=0
  "$tool" --get -i "$d/sparse.xml" -x /r/a >/dev/null 2>&1 || status=$?
  used=$(df -k --output=used "$d" | tail -n 1 | tr -d ' ')
  umount "$d"
  [ "$status" -le 1 ] || fail "sparse: exit $status"
  [ "$used" -lt 1024 ] || fail "sparse: reading it filled the tmpfs ($used KiB)"
  pass
fi

# 14. The in-place rewrite keeps set-id bits and a file capability.
d="$scratch/privileges"
mkdir -p "$d"
printf '%s' "$doc" > "$d/app.xml"
ln "$d/app.xml" "$d/link.xml"
# The owner edits a set-user-id file (changing the owner clears the bit).
chown nobody "$d/app.xml"
chmod 4755 "$d/app.xml"
chmod 0777 "$d"
chmod 0755 "$scratch"
if command -v setpriv >/dev/null && [ "$(id -u)" -eq 0 ]; then
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$tool" -i "$d/app.xml" -x /settings/port -t 8080 || fail "privileges: the owner's edit failed"
else
  "$tool" -i "$d/app.xml" -x /settings/port -t 8080 || fail "privileges: the edit failed"
fi
[ "$(cat "$d/link.xml")" = "${edited%$'\n'}" ] || fail "privileges: not rewritten in place"
[ "$(stat -c %a "$d/app.xml")" = 4755 ] || fail "privileges: mode became $(stat -c %a "$d/app.xml")"
# Root's edit of a file with a capability (a write drops it) keeps it.
printf '%s' "$doc" > "$d/cap.xml"
ln "$d/cap.xml" "$d/cap-link.xml"
if [ "$(id -u)" -eq 0 ] && command -v setcap >/dev/null &&
   setcap cap_net_raw+ep "$d/cap.xml" 2>/dev/null; then
  "$tool" -i "$d/cap.xml" -x /settings/port -t 8080 || fail "privileges: root's edit failed"
  getcap "$d/cap.xml" | grep -q cap_net_raw || fail "privileges: the capability was lost"
fi
pass

# 15. A symlink that another user put in the folder is not followed.
if [ "$(id -u)" -eq 0 ]; then
  d="$scratch/links"
  mkdir -p "$d/theirs"
  printf '%s' "$doc" > "$d/theirs/secret.xml"
  chmod 0600 "$d/theirs/secret.xml"
  ln -s theirs/secret.xml "$d/app.xml"
  chown -h nobody "$d/app.xml"
  status=0
  err=$("$tool" -v -i "$d/app.xml" -x /settings/port -t 8080 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "links: another user's symlink was followed"
  case "$err" in *"symlink owned by another user"*) ;; *) fail "links: -v said: $err" ;; esac
  [ "$(cat "$d/theirs/secret.xml")" = "${doc%$'\n'}" ] || fail "links: the target changed"
  # One's own symlink is edited through.
  ln -s theirs/secret.xml "$d/mine.xml"
  "$tool" -i "$d/mine.xml" -x /settings/port -t 8080 || fail "links: own symlink refused"
  [ -L "$d/mine.xml" ] || fail "links: own symlink replaced"
  [ "$(cat "$d/theirs/secret.xml")" = "${edited%$'\n'}" ] || fail "links: not edited through"
  pass
fi

# 15b. The same rule on every component of the path: another user's symlink
# standing for a folder is not followed; a link of the folder's owner is
# followed only to what that owner (or the caller) owns; the link read is
# the one whose owner was checked (a rename over it while the run is held
# between the two changes nothing).
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  d="$scratch/folder-links"
  mkdir -p "$d/shared" "$d/private" "$d/victim"
  chmod 0777 "$d/shared"
  chmod 0700 "$d/private"
  printf '%s' "$doc" > "$d/private/app.xml"
  ln -s ../private "$d/shared/proj"
  chown -h nobody "$d/shared/proj"
  status=0
  err=$(bounded "$tool" -v -i "$d/shared/proj/app.xml" -x /settings/port -t 8080 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "folder links: another user's folder link was followed"
  case "$err" in *"symlink owned by another user"*) ;; *) fail "folder links: -v said: $err" ;; esac
  [ "$(cat "$d/private/app.xml")" = "${doc%$'\n'}" ] || fail "folder links: root's file changed"
  # The folder's owner's link to a file of a third party (root's here).
  chown nobody "$d/victim"
  ln -s ../private/app.xml "$d/victim/app.xml"
  chown -h nobody "$d/victim/app.xml"
  status=0
  bounded "$tool" -i "$d/victim/app.xml" -x /settings/port -t 8080 2>/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "folder links: the folder owner's link to another's file was followed"
  [ "$(cat "$d/private/app.xml")" = "${doc%$'\n'}" ] || fail "folder links: the third party's file changed"
  # ... but to a file of their own it is followed.
  printf '%s' "$doc" > "$d/victim/real.xml"
  chown nobody "$d/victim/real.xml"
  ln -s real.xml "$d/victim/own.xml"
  chown -h nobody "$d/victim/own.xml"
  bounded "$tool" -i "$d/victim/own.xml" -x /settings/port -t 8080 ||
    fail "folder links: the owner's link to the owner's file was refused"
  [ "$(cat "$d/victim/real.xml")" = "${edited%$'\n'}" ] || fail "folder links: not edited through"
  # Root's own link in the shared folder, held between its owner check and
  # the read of its target while a neighbour renames a link of theirs over
  # it: the target read is root's link's.
  mkdir -p "$d/mine" "$d/theirs"
  printf '%s' "$doc" > "$d/mine/app.xml"
  printf '%s' "$doc" > "$d/theirs/app.xml"
  ln -s ../mine/app.xml "$d/shared/app.xml"
  ln -s ../theirs/app.xml "$d/shared/decoy"
  chown -h nobody "$d/shared/decoy"
  status=0
  bounded strace -f -qq -o /dev/null -e trace=readlinkat \
    -e inject=readlinkat:delay_enter=800000:when=1 \
    "$tool" -i "$d/shared/app.xml" -x /settings/port -t 8080 &
  pid=$!
  sleep 0.3
  mv -f "$d/shared/decoy" "$d/shared/app.xml"
  wait $pid || status=$?
  [ "$(cat "$d/theirs/app.xml")" = "${doc%$'\n'}" ] || fail "folder links: the renamed link's target was edited"
  if [ "$status" -eq 0 ]; then
    [ "$(cat "$d/mine/app.xml")" = "${edited%$'\n'}" ] || fail "folder links: exit 0 without root's edit"
  fi
  pass
fi

# 16. A folder deeper than PATH_MAX.
d="$scratch/deep"
mkdir -p "$d"
long=$(printf 'd%.0s' {1..200})
deep="$d"
( cd "$d" && for ((k = 0; k < 25; k++)); do mkdir "$long" && cd "$long"; done &&
  printf '%s' "$doc" > app.xml )
for ((k = 0; k < 25; k++)); do deep+="/$long"; done
"$tool" -i "$deep/app.xml" -x /settings/port -t 8080 || fail "deep: the edit failed"
[ "$("$tool" --get -i "$deep/app.xml" -x /settings/port)" = 8080 ] || fail "deep: no edit"
rm -rf "$d"
pass

# changed_while_held LABEL CALL [in-place]: another program rewrites the file
# (same size, other content) while strace holds the run at its first CALL;
# the run must fail and their content stay. With "in-place" the file has a
# second name, so it is rewritten in place.
changed_while_held() {
  local label=$1 call=$2 d="$scratch/$1" status=0
  mkdir -p "$d"
  printf '%s' "$doc" > "$d/app.xml"
  local names=(app.xml)
  if [ "${3:-}" = in-place ]; then
    ln "$d/app.xml" "$d/link.xml"
    names+=(link.xml)
  fi
  local theirs=${doc/80/81}
  bounded strace -f -qq -o /dev/null -e trace="$call" \
    -e inject="$call":delay_enter=800000:when=1 \
    "$tool" -i "$d/app.xml" -x /settings/port -t 8080 &
  local pid=$!
  sleep 0.3
  printf '%s' "$theirs" > "$d/app.xml"
  wait $pid || status=$?
  [ "$status" -eq 1 ] || fail "$label: exit $status"
  [ "$(cat "$d/app.xml")" = "${theirs%$'\n'}" ] || fail "$label: their content was overwritten"
  only_entries "$d" "${names[@]}"
}

# 17. In place, held after the file was opened and before it is read.
changed_while_held inplace-change mmap in-place
pass

# 19. By rename, held just before the new file takes the file's name: the
# names are swapped back.
changed_while_held rename-change renameat2
pass

# 18. A set-group-id file whose owner is not a member of its group: a write
# by the owner would clear the bit for good, so the edit is refused and the
# file keeps its mode and content, by rename or in place.
if command -v setpriv >/dev/null && [ "$(id -u)" -eq 0 ]; then
  d="$scratch/setgid"
  mkdir -p "$d"
  chmod 0777 "$d"
  for name in renamed inplace; do
    printf '%s' "$doc" > "$d/$name.xml"
    chown nobody:daemon "$d/$name.xml"
    chmod 2775 "$d/$name.xml"
  done
  ln "$d/inplace.xml" "$d/inplace-link.xml"
  for name in renamed inplace; do
    status=0
    err=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
      "$tool" -v -i "$d/$name.xml" -x /settings/port -t 8080 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "setgid $name: exit $status"
    [ "$(stat -c %a "$d/$name.xml")" = 2775 ] || fail "setgid $name: mode became $(stat -c %a "$d/$name.xml")"
    [ "$(cat "$d/$name.xml")" = "${doc%$'\n'}" ] || fail "setgid $name: the file changed"
    case $err in *set-group-id*) ;; *) fail "setgid $name: said $err" ;; esac
  done
  only_entries "$d" inplace-link.xml inplace.xml renamed.xml
  pass
fi

# 20. Inode flags (chattr's d, A, S) are kept by the rename save, where the
# file system has them.
d="$scratch/flags"
mkdir -p "$d"
printf '%s' "$doc" > "$d/app.xml"
if command -v chattr >/dev/null && chattr +d +A +S "$d/app.xml" 2>/dev/null; then
  before=$(stat -c %i "$d/app.xml")
  "$tool" -i "$d/app.xml" -x /settings/port -t 8080 || fail "flags: the edit failed"
  [ "$(cat "$d/app.xml")" = "${edited%$'\n'}" ] || fail "flags: no edit"
  [ "$(stat -c %i "$d/app.xml")" != "$before" ] || fail "flags: not saved by rename"
  flags=$(lsattr -d "$d/app.xml" | cut -d' ' -f1)
  [[ $flags == *d* && $flags == *A* && $flags == *S* ]] || fail "flags: now $flags"
  only_entries "$d" app.xml
  pass
fi

echo "hostile neighbours: $cases cases held"
