#!/usr/bin/env bash
# The README's cmd.exe examples (between its cmd-examples markers), run as
# they are written in Wine's cmd.exe with tagsplice.exe on the PATH, on
# copies of tests/docs_fixtures/; then the files must hold what each line
# set, and cmd must have printed the value read, "changed" and the diff.
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")/.." && pwd)

lines=$(sed -n '/<!-- cmd-examples:begin -->/,/<!-- cmd-examples:end -->/p' \
  "$here/../README.md" | sed '1,2d;$d' | sed '$d')
[ "$(grep -c '^tagsplice ' <<<"$lines")" -ge 6 ] ||
  fail "the README's cmd.exe examples are missing"

cp "$here"/docs_fixtures/* "$scratch/"
exe_dir=$(windows_path "$(dirname "$tool")")
exe_dir=${exe_dir//\//\\}
work=$(windows_path "$scratch")
work=${work//\//\\}
# A tagsplice.exe on the PATH: the examples call it by its name.
{
  printf '@echo off\r\n'
  printf 'set "PATH=%s;%%PATH%%"\r\n' "$exe_dir"
  printf 'cd /d %s\r\n' "$work"
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%s\r\n' "$line"
    # A failed run (1) stops the script, naming its line; 2 is "changed".
    case $line in
      tagsplice*) printf 'if %%errorlevel%%==1 (echo example %d failed& exit /b 1)\r\n' "$n" ;;
    esac
  done <<<"$lines"
  printf 'exit /b 0\r\n'
} > "$scratch/examples.cmd"

status=0
"$wine" cmd /c "$work\\examples.cmd" > "$scratch/out.txt" 2>&1 || status=$?
tr -d '\r' < "$scratch/out.txt" > "$scratch/printed.txt"
[ "$status" -eq 0 ] || { cat "$scratch/printed.txt"; fail "cmd.exe: exit $status"; }

expect() { # FILE TEXT: FILE holds TEXT
  grep -qF -- "$2" "$scratch/$1" || { cat "$scratch/$1"; fail "$1 lacks $2"; }
}
expect app.config '<add key="Port" value="8080" />'
expect core-site.xml '<value>hdfs://nn:8020</value>'
expect server.xml '<Engine name="Catalina" defaultHost="www.example.com">'
expect server.xml 'defaultHost="localhost" jvmRoute="jvm1"'
expect web.config '<add key="Db" value="Server=db2;Password=p&amp;ss&lt;1" />'
expect web.config '<add key="Environment" value="Release" />'
expect pom.xml '<version>2.0.0</version>'
expect printed.txt '8080'
expect printed.txt 'changed'
expect printed.txt '+  <version>2.1.0</version>'
echo "cmd examples: $(grep -c '^tagsplice ' <<<"$lines") README lines run in cmd.exe, files as they say"
