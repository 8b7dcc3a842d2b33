#!/usr/bin/env bash
# A configuration transform under Windows: a Web.Release.config with CR LF
# line ends and a UTF-8 byte order mark applied to a Web.config of the same
# kind, by name and on standard input (-i -); the bytes of the result are
# checked, line ends, BOM and all, and a second run changes nothing.
source "$(dirname "$0")/common.sh"

bom=$'\xEF\xBB\xBF'
# lines FILE LINE...: FILE holds the BOM, then each LINE ended by CR LF.
lines() {
  local file=$1
  shift
  { printf '%s' "$bom"; printf '%s\r\n' "$@"; } > "$file"
}

web="$scratch/Web.config"
transform="$scratch/Web.Release.config"
expected="$scratch/expected.config"
lines "$web" \
  '<?xml version="1.0" encoding="utf-8"?>' \
  '<configuration>' \
  '  <appSettings>' \
  '    <add key="Environment" value="Debug" />' \
  '    <add key="Feature.Beta" value="on" />' \
  '  </appSettings>' \
  '  <system.web>' \
  '    <compilation debug="true" targetFramework="4.8" />' \
  '    <customErrors mode="Off" />' \
  '  </system.web>' \
  '</configuration>'
lines "$transform" \
  '<?xml version="1.0" encoding="utf-8"?>' \
  '<configuration xmlns:xdt="http://schemas.microsoft.com/XML-Document-Transform">' \
  '  <appSettings>' \
  '    <add key="Environment" value="Release"' \
  '         xdt:Transform="SetAttributes" xdt:Locator="Match(key)" />' \
  '    <add key="Feature.Beta" xdt:Transform="Remove" xdt:Locator="Match(key)" />' \
  '    <add key="Région" value="Zürich" xdt:Transform="InsertIfMissing" xdt:Locator="Match(key)" />' \
  '  </appSettings>' \
  '  <system.web>' \
  '    <compilation xdt:Transform="RemoveAttributes(debug)" />' \
  '    <customErrors mode="RemoteOnly" xdt:Transform="Replace" />' \
  '  </system.web>' \
  '</configuration>'
lines "$expected" \
  '<?xml version="1.0" encoding="utf-8"?>' \
  '<configuration>' \
  '  <appSettings>' \
  '    <add key="Environment" value="Release" />' \
  '    <add key="Région" value="Zürich" />' \
  '  </appSettings>' \
  '  <system.web>' \
  '    <compilation targetFramework="4.8" />' \
  '    <customErrors mode="RemoteOnly" />' \
  '  </system.web>' \
  '</configuration>'

shown() {
  od -c "$1" | head -40
}

# By name, with --detailed-exitcode: 2, then 0 on a second run.
cp "$web" "$scratch/f.config"
status=0
run_exe --transform "$(windows_path "$transform")" \
  -i "$(windows_path "$scratch/f.config")" --detailed-exitcode \
  > "$scratch/out" 2> "$scratch/err" || status=$?
[ "$status" -eq 2 ] || fail "by name: exit status $status: $(cat "$scratch/err")"
[ -s "$scratch/out" ] && fail "by name: printed on standard output"
[ -s "$scratch/err" ] && fail "by name: said $(cat "$scratch/err")"
cmp -s "$scratch/f.config" "$expected" || {
  shown "$scratch/f.config"
  fail "by name: the file is not as expected"
}
status=0
run_exe --transform "$(windows_path "$transform")" \
  -i "$(windows_path "$scratch/f.config")" --detailed-exitcode \
  2> "$scratch/err" || status=$?
[ "$status" -eq 0 ] || fail "second run: exit status $status: $(cat "$scratch/err")"
cmp -s "$scratch/f.config" "$expected" || fail "second run: the file changed"

# In a dry run with --diff: the diff of the file's own lines, CR LF kept, and
# the file as it was.
cp "$web" "$scratch/g.config"
run_exe --transform "$(windows_path "$transform")" \
  -i "$(windows_path "$scratch/g.config")" -n --diff > "$scratch/diff" ||
  fail "dry run failed"
cmp -s "$scratch/g.config" "$web" || fail "dry run: the file changed"
grep -q $'^-    <compilation debug="true" targetFramework="4.8" />\r$' "$scratch/diff" ||
  fail "dry run: the diff lacks the old compilation line: $(cat -A "$scratch/diff")"
grep -q $'^+    <add key="R\xC3\xA9gion" value="Z\xC3\xBCrich" />\r$' "$scratch/diff" ||
  fail "dry run: the diff lacks the inserted setting: $(cat -A "$scratch/diff")"

# On standard input: the transformed document on standard output, byte for
# byte (no line end translated), and nothing else.
run_exe --transform "$(windows_path "$transform")" -i - \
  < "$web" > "$scratch/stdout" 2> "$scratch/err" ||
  fail "-i -: the run failed: $(cat "$scratch/err")"
cmp -s "$scratch/stdout" "$expected" || {
  shown "$scratch/stdout"
  fail "-i -: standard output is not the transformed document"
}

# A broken transform: exit 1, the file as it was, the reason with the
# transform's line:column.
lines "$scratch/broken.config" \
  '<configuration xmlns:xdt="http://schemas.microsoft.com/XML-Document-Transform">' \
  '  <appSettings xdt:Transform="Erase" />' \
  '</configuration>'
cp "$web" "$scratch/h.config"
status=0
run_exe --transform "$(windows_path "$scratch/broken.config")" \
  -i "$(windows_path "$scratch/h.config")" 2> "$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "broken transform: exit status $status"
cmp -s "$scratch/h.config" "$web" || fail "broken transform: the file changed"
grep -q 'broken.config:2:3: error: ' "$scratch/err" ||
  fail "broken transform: said $(cat "$scratch/err")"
only_entries "$scratch" Web.config Web.Release.config expected.config \
  f.config g.config h.config broken.config out err diff stdout
echo "transform: CR LF and BOM kept by name and on standard input; a second run changes nothing"
