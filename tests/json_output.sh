#!/usr/bin/env bash
# Runs tagsplice --json on small files and reads what it prints with
# Python's json parser: an edit, a failure, a dry run with --diff, --count,
# --get --all (the array it has always printed) and -i -. Every run must
# print exactly one JSON value on standard output.
#   tests/json_output.sh TAGSPLICE
set -u
bin=$(realpath "$1")
python=/usr/bin/python3
[ -x "$python" ] || { echo "no $python"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fixture() {
  printf '%s\n' '<?xml version="1.0"?>' '<config>' \
    '  <item name="a&amp;b" tab="x&#9;y">one &lt;1&gt;</item>' \
    '  <item name="q&quot;">two' 'lines "quoted" \back</item>' \
    '  <note>caf&#233; &#x1F600;</note>' '</config>' > a.xml
}

# check NAME EXPECTED_STATUS PYTHON_ASSERTIONS ARGS...: runs the tool on a
# fresh a.xml; `out` in the assertions is the parsed output, `raw` the text,
# `before`/`after` the file's bytes.
check() {
  local name=$1 status=$2 assertions=$3
  shift 3
  fixture
  cp a.xml before.xml
  "$bin" "$@" > out.json 2> err.txt
  local rc=$?
  if [ "$rc" -ne "$status" ]; then
    echo "FAIL $name: exit $rc, expected $status"; failures=$((failures + 1))
    return
  fi
  if ! ASSERTIONS=$assertions "$python" - <<'PY'
import json, os, sys
raw = open('out.json', encoding='ascii').read()
out = json.loads(raw)
before = open('before.xml', 'rb').read()
after = open('a.xml', 'rb').read()
exec(os.environ['ASSERTIONS'])
PY
  then
    echo "FAIL $name: $(cat out.json)"; failures=$((failures + 1))
  fi
}

check "replace reports old and new values as XML reads them" 0 '
assert raw.endswith("}\n") and raw.count("\n") == 1
assert out["ok"] and out["changed"] and out["written"] and not out["dry_run"]
assert out["error"] is None and out["file"] == "a.xml"
(e,) = out["edits"]
assert e["action"] == "replace" and e["path"] == "/config/item[1]"
assert (e["line"], e["column"]) == (3, 37), e
assert e["old"] == "one <1>" and e["new"] == "new & <b/>", e
assert b"<item name=\"a&amp;b\" tab=\"x&#9;y\">new &amp; <b/></item>" in after
' -i a.xml -x '/config/item[1]' -t 'new &amp; <b/>' --json

check "attribute values with -e, old as lxml reads it" 0 '
from lxml import etree
(e,) = out["edits"]
assert e["old"] == etree.fromstring(before).find("item").get("tab"), e
assert e["attribute"] and e["old"] == "x\ty" and e["new"] == "p\"q", e
assert etree.fromstring(after).find("item").get("tab") == e["new"]
' -i a.xml -x '/config/item[1]/@tab' -t 'p"q' -e --json

check "a failure is an object with the reason" 1 '
assert not out["ok"] and not out["written"] and out["edits"] == []
err = out["error"]
assert err["kind"] == "ambiguous" and err["edit"] == 1, err
assert err["path"] == "/config/item" and (err["line"], err["column"]) == (3, 3)
assert "--all" in err["text"]
assert before == after
' -i a.xml -x /config/item -t x --json

check "the failure text is the -v line" 1 '
err = out["error"]
said = open("err.txt").read().splitlines()[0]
assert said == "tagsplice: a.xml: " + err["text"], (said, err)
assert err["kind"] == "no_match" and err["edit"] == 2, err
' -i a.xml -s /config/note x -s /config/none y --json -v

check "a missing file" 1 '
assert out["error"]["kind"] == "file_failed"
assert out["error"]["step"] == "open" and out["error"]["path"] is None
' -i missing.xml -x /config/note -t x --json

check "a dry run carries its diff and writes nothing" 0 '
assert out["dry_run"] and out["changed"] and not out["written"]
assert before == after
assert out["diff"].startswith("--- a.xml\n+++ a.xml\n"), out["diff"]
assert "-  <note>caf&#233; &#x1F600;</note>\n+  <note>tea</note>\n" in out["diff"]
(e,) = out["edits"]
from lxml import etree
assert e["old"] == etree.fromstring(before).find("note").text, e
assert e["old"] == "caf\u00e9 \U0001F600" and e["new"] == "tea", e
' -i a.xml -x /config/note -t tea -n --diff --json

check "--count" 0 '
assert out["count"] == 2 and out["edits"] == [] and not out["changed"]
' -i a.xml -x /config/item --count --json

check "--count of nothing" 0 '
assert out["count"] == 0
' -i a.xml -x /config/none --count --json

check "--get --all keeps its array" 0 '
assert [m["value"] for m in out] == ["one &lt;1&gt;",
                                     "two\nlines \"quoted\" \\back"], out
assert out[1]["attributes"] == {"name": "q&quot;"}
' -i a.xml -x /config/item --get --all --json

check "--get --all -e decodes" 0 '
assert [m["value"] for m in out] == ["one <1>", "two\nlines \"quoted\" \\back"]
assert out[0]["attributes"] == {"name": "a&b", "tab": "x\ty"}, out
' -i a.xml -x /config/item --get --all -e --json

check "--get --json that fails is an object" 1 '
assert out["error"]["kind"] == "no_match"
' -i a.xml -x /config/none --get --json

check "delete, make and nothing to delete" 2 '
kinds = [(e["action"], e.get("why")) for e in out["edits"]]
assert kinds == [("delete", None), ("create", None),
                 ("nothing", "nothing_to_delete")], kinds
assert out["edits"][0]["old"] == "two\nlines \"quoted\" \\back"
assert out["edits"][1]["new"] == "<" and out["edits"][1]["column"] is None
' -i a.xml --delete '/config/item[2]' --make /config/made '<' -e \
  --delete /config/gone --json --detailed-exitcode

# Standard input: the edited document comes inside the object.
fixture
"$bin" -i - -x /config/note -t 'x' --json < a.xml > out.json
if ! "$python" -c '
import json
out = json.load(open("out.json"))
assert out["file"] == "-" and out["changed"] and not out["written"]
assert out["document"] == open("a.xml").read().replace(
    "caf&#233; &#x1F600;", "x"), out
'; then
  echo "FAIL standard input: $(cat out.json)"; failures=$((failures + 1))
fi

# A transform: the object names it; its failure too, and nothing is written.
fixture
printf '%s\n' '<config xmlns:xdt="http://schemas.microsoft.com/XML-Document-Transform">' \
  '  <note xdt:Transform="Replace">n</note>' '</config>' > t.config
printf 'not xml' > broken.config
cp a.xml before.xml
"$bin" --transform t.config -i a.xml --json --diff > out.json 2> err.txt
if ! "$python" -c '
import json
out = json.load(open("out.json"))
assert out["transform"] == "t.config" and out["ok"] and out["changed"], out
assert out["written"] and "+  <note>n</note>" in out["diff"], out
assert "<note>n</note>" in open("a.xml").read()
'; then
  echo "FAIL transform: $(cat out.json)"; failures=$((failures + 1))
fi
fixture
cp a.xml before.xml
"$bin" --transform broken.config -i a.xml --json > out.json 2> err.txt
if [ $? -ne 1 ] || ! cmp -s a.xml before.xml || ! "$python" -c '
import json
out = json.load(open("out.json"))
assert out["transform"] == "broken.config" and not out["ok"], out
assert out["error"]["kind"] == "not_well_formed" and not out["written"], out
'; then
  echo "FAIL transform failure: $(cat out.json)"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all --json checks passed"
[ "$failures" -eq 0 ]
