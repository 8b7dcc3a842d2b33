#!/usr/bin/env bash
# Under Wine a Linux symlink looks like a file to Windows code: editing
# through it must edit the target and keep the link a link, and a folder
# reached through a link works like any folder.
source "$(dirname "$0")/common.sh"

printf '<r>\n<a>old</a>\n</r>\n' > "$scratch/real.xml"
printf '<r>\r\n<a>new</a>\r\n</r>\r\n' > "$scratch/expected.xml"
mkdir "$scratch/links"
ln -s "$scratch/real.xml" "$scratch/links/link.xml"
run_exe -i "$(windows_path "$scratch/links/link.xml")" -x /r/a -t new ||
  fail "edit through a symlink failed"
[ -L "$scratch/links/link.xml" ] || fail "the symlink was replaced by a file"
[ "$(readlink "$scratch/links/link.xml")" = "$scratch/real.xml" ] ||
  fail "the symlink points elsewhere"
cmp -s "$scratch/real.xml" "$scratch/expected.xml" || fail "the target was not edited"
only_entries "$scratch/links" link.xml

mkdir "$scratch/folder"
printf '<r>\n<a>old</a>\n</r>\n' > "$scratch/folder/f.xml"
ln -s "$scratch/folder" "$scratch/through"
run_exe -i "$(windows_path "$scratch/through/f.xml")" -x /r/a -t new ||
  fail "edit through a linked folder failed"
cmp -s "$scratch/folder/f.xml" "$scratch/expected.xml" || fail "linked folder: not edited"
only_entries "$scratch/folder" f.xml
echo "links: symlink kept and target edited; linked folder works"
