#!/usr/bin/env bash
# Runs two builds of tagsplice on the same table of command lines, each on a
# fresh copy of a small XML file, and reports every line whose exit status,
# standard output, standard error or file bytes differ.
#   tests/command_line_compare.sh NEW_BINARY OLD_BINARY
# Exit status: 0 when every line gives the same, 1 otherwise.
set -u
new=$(realpath "$1")
old=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

write_fixture() {
  printf '%s\n' '<?xml version="1.0"?>' '<config>' \
    '  <server port="80">' '    <host>old</host>' '    <path>/a</path>' \
    '  </server>' '  <item>1</item>' '  <item>2</item>' '</config>' > "$1"
}

# One command line a line, as shell words; the file is a.xml in the working
# directory, "-i -" reads a.xml on standard input.
cases=$(cat <<'EOF'

-i
-i a.xml
-i a.xml -x /config/server/host
-i a.xml -x /config/server/host -t new
-i a.xml -x /config/server/host -t new -v
-t new -x /config/server/host -i a.xml
-i a.xml -x /config/server/host -t new -t other
-i a.xml -i b.xml -x /config/server/host -t new
-i a.xml -x /config/server/host -t new extra
-i a.xml -x /config/server/host -t new -q
-v -i a.xml -x /config/server/host -t -v
-i a.xml -x /config/server/host -t
-i a.xml -x /config/nothing -t new -v
-I a.xml -x /config/server/host -t new
-in a.xml -x /config/server/host -t new
--input a.xml --xpath /config/server/host --text new
--input=a.xml --xpath=/config/server/host --text=new
--input=a.xml --xpath=/config/server/host --text=x=1 --strict
-i a.xml -x /config/server/@port -t 8080 --strict -v
--dryrun -i a.xml -x /config/server/host -t new
--dry-run=yes -i a.xml -x /config/server/host -t new
--strcit -i a.xml -x /config/server/host -t new
--bogus -i a.xml -x /config/server/host -t new
-N --strict -i a.xml -x /config/server/host -t new
--strict -i a.xml -i b.xml -x /config/server/host -t new
--strict --input a.xml -i b.xml -x /config/server/host -t new
-n -i a.xml -x /config/server/host -t new -t other
--strict -i a.xml -x /config/server/host -t new extra.xml
--strict -i a.xml -x /config/server/host -t --dryrun
--strict --strict -i a.xml -x /config/server/host -t new
-n -i a.xml -x /config/server/host -t new -v
--dry-run --diff -i a.xml -x /config/server/host -t new
--diff -i a.xml -x /config/server/host -t new
--detailed-exitcode -i a.xml -x /config/server/host -t new
--detailed-exitcode -i a.xml -x /config/server/host -t old
--help
-h
--version
--help -i a.xml
-h -i a.xml
--version --help
-i a.xml -x /config/server/host -t --version
--help=yes
--version=1
-i a.xml -s /config/server/host new
-i a.xml -s /config/server/host
-i a.xml -s
-s
-i a.xml -s /config/server/host new -s /config/server/path /b -v
-i a.xml -s /config/server/host -x -s /config/server/path y
-i a.xml -x /config/server/host -t 1 -s /config/server/path
-i a.xml -x /config/server/host -s /config/server/path 2
--set /config/server/host new -i a.xml
-i a.xml -s /config/server/host 1 --set=/config/server/path
--wait abc -i a.xml -x /config/server/host -t new
--wait -1 -i a.xml -x /config/server/host -t new
--wait 86401 -i a.xml -x /config/server/host -t new
--wait 1.5 -i a.xml -x /config/server/host -t new
--wait=2 -i a.xml -x /config/server/host -t new
--wait 1..5 -i a.xml -x /config/server/host -t new
--wait "" -i a.xml -x /config/server/host -t new
-i a.xml -x /config/server/host -t new --wait
--wait 1 --wait 2 -i a.xml -x /config/server/host -t new
--get -i a.xml -x /config/server/host
--get -i a.xml
--get -i a.xml -x /config/server/host -t new
--get -i a.xml -x /config/server/host --delete /config/item
--get -i a.xml -x /config/server/host -s /config/item 3
--count -i a.xml -x /config/item
--count -i a.xml -x /config/item -s /config/item 3
--get --count -i a.xml -x /config/item
--get --json -i a.xml -x /config/server/host
--json -i a.xml -x /config/server/host --get
--strict --all -i a.xml -x /config/item -t 9
--strict -i a.xml -x /config/item -t 9 -v
--create -i a.xml -x /config/server/user -t me -v
--ignore-missing -i a.xml -x /config/server/user -t me
--make /config/server/user me -i a.xml
--delete /config/item -i a.xml --all
--delete=/config/server/path -i a.xml --verbose
-i a.xml --delete /config/server/path --delete /config/server/host
--add /config/server '<user>me</user>' -i a.xml
--insert-before /config/server/host '<a/>' -i a.xml
--insert-after /config/server/host '<b/>' -i a.xml -n --diff
--add /config/server -i a.xml
--ns p=urn:x -i a.xml -x /config/server/host -t new
--ns p=urn:x --ns q=urn:y -i a.xml -x /config/server/host -t new -v
-e -i a.xml -x /config/server/host -t 'a<b&c'
--escape --escape -i a.xml -x /config/server/host -t new
-i - -x /config/server/host -t new
-i - -x /config/server/host --get
-i - -x /config/server/host -t new -n -v
-i - -x /config/server/host -t new --diff
-x -i a.xml -t new
-i -x /config/server/host -t new
-f /q -i a.xml -x /config/server/host -t new
-i a.xml -x /config/server/host -t new -s
-s /r/a -i -i a.xml
-i a.xml -x /config/server/host -t new --input=b.xml
-i a.xml -i --verbose -x /config/server/host -t new
-i a.xml -i --input -v -x /config/server/host -t new
-- -i a.xml -x /config/server/host -t new
- -i a.xml -x /config/server/host -t new
--=x -i a.xml -x /config/server/host -t new
-i a.xml -x '/config/server[@port="80"]/host' -t new --strict -v
EOF
)

status=0
count=0
while IFS= read -r line; do
  count=$((count + 1))
  for side in new old; do
    dir=$work/$side
    rm -rf "$dir" && mkdir -p "$dir"
    write_fixture "$dir/a.xml"
    bin=$new
    [ "$side" = old ] && bin=$old
    eval "set -- $line"
    input=/dev/null
    [[ " $line " == *" -i - "* ]] && input=$dir/a.xml
    (cd "$dir" && (exec -a tagsplice "$bin" "$@") < "$input" > out 2> err
     echo $? > rc)
  done
  for part in rc out err a.xml; do
    if ! cmp -s "$work/new/$part" "$work/old/$part"; then
      echo "differs ($part): $line"
      status=1
    fi
  done
done <<< "$cases"
echo "$count command lines compared"
exit $status
