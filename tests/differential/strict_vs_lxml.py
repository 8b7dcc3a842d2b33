#!/usr/bin/python3
"""Random documents and paths, each run by tagsplice --strict and by lxml.

Every case is a small random document (same names nested in each other,
attributes, text, CDATA with CR LF, comments, references) and a random path
of the strict grammar. Checked:

- selection: `--get --all -x PATH/@i` (every element carries a unique `i`)
  prints exactly the elements lxml's XPath selects, in document order; a
  path that selects nothing fails;
- edits: `--all -x PATH -t NEW` and `--all --delete PATH` give the tree lxml
  gives for the same edit (or are refused where the targets nest);
- several edits: one run of `-s`/`--delete`/`--create` edits gives the same
  bytes as one run per edit, one after the other;
- `--diff` prints byte for byte what GNU `diff -u` prints for the bytes
  before and after;
- malformed documents (a valid one with one byte added or removed): a run
  succeeds only where lxml reads the document, and what it writes is read by
  lxml too;
- values: `--get -e` prints the element's own text as lxml reads it (CDATA
  unwrapped, references decoded) with child markup as written; a new text
  with the same value as lxml reads it (an empty CDATA section is no text)
  is no change with --detailed-exitcode;
- values holding an entity of the DOCTYPE: no condition (`=`, `!=`) selects
  their element, every other element as lxml selects it.

Prints one line per kind of check and exits 1 on the first mismatch, with the
document and the command line.

    strict_vs_lxml.py TAGSPLICE [CASES] [SEED]
"""
import json
import os
import random
import subprocess
import sys
import tempfile

from lxml import etree

NAMES = ["a", "b", "c"]
VALUES = ["1", "2", "x y"]


class Maker:
    def __init__(self, rng):
        self.rng = rng
        self.next_id = 0

    def text(self):
        r = self.rng.random()
        if r < 0.5:
            return self.rng.choice(VALUES)
        if r < 0.6:
            return "<![CDATA[1]]>"
        if r < 0.7:
            return "x\r\ny" if self.rng.random() < 0.5 else "<![CDATA[x\r\ny]]>"
        if r < 0.8:
            return "&#49;" if self.rng.random() < 0.5 else "&amp;"
        if r < 0.9:
            return "<!-- c -->" + self.rng.choice(VALUES)
        return ""

    def element(self, depth):
        name = self.rng.choice(NAMES)
        self.next_id += 1
        attrs = ' i="%d"' % self.next_id
        if self.rng.random() < 0.4:
            q = self.rng.choice("\"'")
            attrs += " k=%s%s%s" % (q, self.rng.choice(VALUES[:2]), q)
        if depth <= 0 or self.rng.random() < 0.25:
            if self.rng.random() < 0.3:
                return "<%s%s/>" % (name, attrs)
            return "<%s%s>%s</%s>" % (name, attrs, self.text(), name)
        parts = []
        for _ in range(self.rng.randint(1, 3)):
            if self.rng.random() < 0.3:
                parts.append(self.rng.choice(["\n  ", self.text()]))
            parts.append(self.element(depth - 1))
        if self.rng.random() < 0.3:
            parts.append(self.text())
        return "<%s%s>%s</%s>" % (name, attrs, "".join(parts), name)

    def document(self):
        self.next_id = 0
        body = "".join(self.element(self.rng.randint(1, 4))
                       for _ in range(self.rng.randint(1, 3)))
        return '<?xml version="1.0"?>\n<r i="0">%s</r>\n' % body


def predicate(rng):
    v = rng.choice(VALUES[:2])
    q = "'%s'" % v if rng.random() < 0.5 else '"%s"' % v
    return rng.choice([
        "[@k]", "[@k=%s]" % q, "[%s]" % rng.choice(NAMES),
        "[%s=%s]" % (rng.choice(NAMES), q), "[.=%s]" % q,
        "[%d]" % rng.randint(1, 3), "[%s/@k=%s]" % (rng.choice(NAMES), q),
        "[%s/%s=%s]" % (rng.choice(NAMES), rng.choice(NAMES), q),
        "[*]", "[.='x\ny']",
        "[ @k = %s ]" % q, "[@k!=%s]" % q, "[%s!=%s]" % (rng.choice(NAMES), q),
        "[last()]", "[@k and %s]" % rng.choice(NAMES),
        "[%s and .!=%s]" % (rng.choice(NAMES), q),
    ])


def path(rng):
    steps = []
    if rng.random() < 0.5:
        steps.append("/r")
    for _ in range(rng.randint(1, 3)):
        sep = "//" if rng.random() < 0.5 else "/"
        name = rng.choice(NAMES + ["*"])
        preds = "".join(predicate(rng) for _ in range(rng.randint(0, 2)
                                                      if rng.random() < 0.6
                                                      else 0))
        steps.append(sep + name + preds)
    if not steps[0].startswith("/r") and steps[0].startswith("/") \
            and not steps[0].startswith("//"):
        steps[0] = "/" + steps[0]  # a first "/x" step: make it "//x"
    return "".join(steps)


class Runner:
    def __init__(self, tool, folder):
        self.tool = tool
        self.file = os.path.join(folder, "doc.xml")

    def run(self, document, arguments):
        with open(self.file, "wb") as f:
            f.write(document)
        done = subprocess.run([self.tool, "-i", self.file] + arguments,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=20)
        with open(self.file, "rb") as f:
            after = f.read()
        return done.returncode, done.stdout, after


def parse(data):
    return etree.fromstring(data, etree.XMLParser(resolve_entities=False))


def canonical(root, blanks=True):
    """The tree as text, whitespace-only text left out; without `blanks`,
    every blank of every text left out (a delete takes the whole lines of an
    element that stands alone on them, indentation and line end included)."""
    for node in root.iter():
        for field in ("text", "tail"):
            value = getattr(node, field)
            if value is None:
                continue
            if not blanks:
                value = "".join(value.split())
            setattr(node, field, value if value.strip() else None)
    return etree.tostring(root, method="c14n")


def nested(nodes):
    ids = set(id(n) for n in nodes)
    for n in nodes:
        p = n.getparent()
        while p is not None:
            if id(p) in ids:
                return True
            p = p.getparent()
    return False


def fail(what, document, arguments, detail):
    sys.stderr.write("MISMATCH (%s)\ndocument: %r\narguments: %r\n%s\n" %
                     (what, document, arguments, detail))
    sys.exit(1)


def check_selection(runner, document, xpath, counts):
    root = parse(document)
    try:
        expected = [n.get("i") for n in root.getroottree().xpath(xpath)
                    if isinstance(n, etree._Element)]
    except etree.XPathError:
        return
    arguments = ["--strict", "--get", "--all", "-x", xpath + "/@i"]
    code, out, _ = runner.run(document, arguments)
    got = out.decode().split("\n")[:-1] if code == 0 else []
    if code not in (0, 1) or got != expected:
        fail("selection", document, arguments,
             "lxml: %r\ntagsplice (exit %d): %r" % (expected, code, got))
    counts["selection"] += 1
    # --get --json: each match's name, attributes and a path that selects
    # it alone, against lxml.
    if expected and rng_json(xpath):
        arguments = ["--strict", "--get", "--json", "--all", "-e", "-x", xpath]
        code, out, _ = runner.run(document, arguments)
        nodes = [n for n in root.getroottree().xpath(xpath)
                 if isinstance(n, etree._Element)]
        # --all takes the matches that lie inside no other match.
        chosen = set(nodes)
        nodes = [n for n in nodes
                 if not any(a in chosen for a in n.iterancestors())]
        if code != 0:
            fail("json", document, arguments, "exit %d" % code)
        got = json.loads(out.decode())
        want = [{"name": n.tag, "attributes": dict(n.attrib)} for n in nodes]
        mine = [{"name": m["name"], "attributes": m["attributes"]} for m in got]
        if mine != want:
            fail("json", document, arguments, "lxml: %r\ntagsplice: %r"
                 % (want, mine))
        for m, n in zip(got, nodes):
            alone = root.getroottree().xpath(m["path"])
            if len(alone) != 1 or alone[0] is not n:
                fail("json", document, arguments,
                     "path %s does not select its element alone" % m["path"])
        counts["json"] += 1


def rng_json(xpath):
    """About one selection in four also checks --json (by the path's hash,
    so a seed gives the same runs)."""
    return sum(map(ord, xpath)) % 4 == 0


def check_edit(runner, document, xpath, counts, rng):
    root = parse(document)
    try:
        selected = root.getroottree().xpath(xpath)
    except etree.XPathError:
        return
    remove = rng.random() < 0.4
    if remove:
        arguments = ["--strict", "--all", "--delete", xpath]
    else:
        arguments = ["--strict", "--all", "-x", xpath, "-t", "NEW"]
    code, _, after = runner.run(document, arguments)
    if remove and not selected:
        if code == 0 and after != document:
            fail("edit", document, arguments, "nothing selected, file changed")
        counts["edit"] += 1
        return
    refused = not selected or nested(selected) or (
        remove and any(n.getparent() is None for n in selected))
    if refused:
        if code != 1 or after != document:
            fail("edit", document, arguments,
                 "expected a refusal, got exit %d" % code)
        counts["edit"] += 1
        return
    for n in selected:
        if remove:
            parent = n.getparent()
            tail = n.tail
            previous = n.getprevious()
            if tail:
                if previous is not None:
                    previous.tail = (previous.tail or "") + tail
                else:
                    parent.text = (parent.text or "") + tail
            parent.remove(n)
        else:
            for child in list(n):
                n.remove(child)
            n.text = "NEW"
    if not remove:
        # The edit must settle: the same path, run again, selects none but
        # elements edited (each now holding NEW), or the run is refused. An
        # edit that undoes the path's own condition (the path then selects
        # fewer of them) is made: no --create here.
        again = root.getroottree().xpath(xpath)
        if not set(map(id, again)) <= set(map(id, selected)):
            if code != 1 or after != document:
                fail("edit", document, arguments,
                     "the edit does not settle (lxml selects %d after it), "
                     "expected a refusal, got exit %d" % (len(again), code))
            counts["edit"] += 1
            return
        if set(map(id, again)) != set(map(id, selected)):
            # With --create the same edit is refused: a second run would
            # make the element again.
            made = ["--create"] + arguments
            made_code, _, made_after = runner.run(document, made)
            if made_code != 1 or made_after != document:
                fail("edit", document, made,
                     "the edit undoes its own path (lxml selects %d of %d "
                     "after it), expected a refusal with --create, got exit "
                     "%d" % (len(again), len(selected), made_code))
            counts["undoing own path"] += 1
    if code != 0:
        fail("edit", document, arguments, "exit %d" % code)
    try:
        mine = parse(after)
    except etree.XMLSyntaxError as e:
        fail("edit", document, arguments, "result not XML: %s\n%r" % (e, after))
    if canonical(mine, not remove) != canonical(root, not remove):
        fail("edit", document, arguments,
             "lxml: %r\ntagsplice: %r" % (canonical(root, not remove),
                                           canonical(mine, not remove)))
    counts["edit"] += 1


def random_edit(rng):
    xpath = path(rng)
    r = rng.random()
    if r < 0.25:
        return ["--delete", xpath]
    if r < 0.5:
        return ["-s", xpath + "/@k", rng.choice(["1", "z"])]
    return ["-s", xpath, rng.choice(["1", "Q", ""])]


def check_chain(runner, document, counts, rng):
    edits = [random_edit(rng) for _ in range(rng.randint(2, 3))]
    flags = ["--strict", "--all"]
    if rng.random() < 0.3:
        flags.append("--create")
    arguments = flags + [a for edit in edits for a in edit]
    code, _, after = runner.run(document, arguments)
    current = document
    expected_code = 0
    for edit in edits:
        step_code, _, step_after = runner.run(current, flags + edit)
        if step_code != 0:
            expected_code = 1
            break
        current = step_after
    if expected_code == 1:
        if code == 0:
            fail("several edits", document, arguments,
                 "one after the other fails, one run succeeds: %r" % after)
        if after != document:
            fail("several edits", document, arguments, "failed but wrote")
    elif code != 0 or after != current:
        fail("several edits", document, arguments,
             "one after the other: %r\none run (exit %d): %r" %
             (current, code, after))
    counts["several edits"] += 1


def check_diff(runner, document, counts, rng):
    """--diff prints what GNU diff -u prints for the bytes before and after."""
    # One element a line, more or less, so that hunks have lines to align.
    document = document.replace(b"><", b">\n<") if rng.random() < 0.7 \
        else document
    xpath = rng.choice([path(rng), "//" + rng.choice(NAMES + ["*"])])
    text = rng.choice(["\n", "x\n", "\n<!-- x -->\n", "1", "\n\n", "",
                       "\n  <c i='n'>1</c>\n"])
    arguments = ["--strict", "--all", "--diff", "-x", xpath, "-t", text]
    code, out, after = runner.run(document, arguments)
    if code != 0:
        return
    with tempfile.TemporaryDirectory() as folder:
        before_file = os.path.join(folder, "before")
        after_file = os.path.join(folder, "after")
        with open(before_file, "wb") as f:
            f.write(document)
        with open(after_file, "wb") as f:
            f.write(after)
        gnu = subprocess.run(["diff", "-u", "--label", runner.file, "--label",
                              runner.file, before_file, after_file],
                             stdout=subprocess.PIPE).stdout
        if gnu != out:
            fail("diff", document, arguments,
                 "GNU diff:\n%s\ntagsplice:\n%s" %
                 (gnu.decode(), out.decode()))
    counts["diff"] += 1


def check_malformed(runner, document, counts, rng):
    data = bytearray(document)
    at = rng.randrange(len(data))
    if rng.random() < 0.5:
        del data[at]
    else:
        data[at:at] = rng.choice([b"<", b">", b"&", b"'", b'"', b"]]>", b"-",
                                  b"/", b"\x01", b"<x>", b"</a>", b" k='1'",
                                  b"\xff", b"\xc3", b"\xef\xbf\xbe",
                                  b"\xed\xa0\x80", b"\xc3\xa9",
                                  b" xmlns:p=''", b" xmlns:xml='urn:x'",
                                  b" xmlns='http://www.w3.org/2000/xmlns/'",
                                  b" xmlns:p='u' xmlns:q='u' p:k='1' q:k='2'",
                                  b" xmlns:p='u' xmlns:q='v' p:k='1' q:k='2'"])
    data = bytes(data)
    try:
        parse(data)
        readable = True
    except etree.XMLSyntaxError:
        readable = False
    arguments = ["--strict", "-x", "/*", "-t", "NEW"]
    code, _, after = runner.run(data, arguments)
    if code == 0 and not readable:
        fail("malformed", data, arguments, "lxml refuses, tagsplice edits")
    if code == 0:
        try:
            parse(after)
        except etree.XMLSyntaxError as e:
            fail("malformed", data, arguments, "result not XML: %s" % e)
    if readable and code != 0:
        fail("malformed", data, arguments, "lxml reads it, tagsplice refuses")
    counts["malformed"] += 1


TEXT_PIECES = ["1", "&amp;", "&#49;", "<![CDATA[x]]>", "<![CDATA[]]>",
               "<![CDATA[&amp;]]>", "x\r\ny", ""]
CHILD_PIECES = ["<c>&#33;</c>", "<!-- &amp; -->", "<c><![CDATA[y]]></c>",
                "<c k='&amp;'/>", "<?p &#33;?>"]


def own_text(element):
    """The element's own text as lxml reads it: its text and its children's
    tails."""
    return (element.text or "") + "".join(c.tail or "" for c in element)


def check_values(runner, counts, rng):
    pieces = [rng.choice(TEXT_PIECES + CHILD_PIECES)
              for _ in range(rng.randint(0, 4))]
    content = "".join(pieces)
    document = ("<r><a>%s</a></r>" % content).encode()
    a = parse(document)[0]
    decoded = "".join(p if p in CHILD_PIECES else own_text(parse(
        ("<w>%s</w>" % p).encode())) for p in pieces).replace("\r", "")
    own = "".join(own_text(parse(("<w>%s</w>" % p).encode()))
                  for p in pieces if p not in CHILD_PIECES)
    if own != own_text(a):
        fail("values", document, [], "the pieces read %r, lxml %r"
             % (own, own_text(a)))
    arguments = ["--strict", "--get", "-e", "-x", "/r/a"]
    code, out, _ = runner.run(document, arguments)
    if code != 0 or out.decode() != decoded:
        fail("values", document, arguments, "expected %r, got (exit %d) %r"
             % (decoded, code, out))
    counts["values"] += 1
    if any(p in CHILD_PIECES for p in pieces):
        return
    text = "".join(rng.choice(TEXT_PIECES) for _ in range(rng.randint(0, 2)))
    same = own_text(parse(("<w>%s</w>" % text).encode())) == own_text(a)
    arguments = ["--strict", "--detailed-exitcode", "-x", "/r/a", "-t", text]
    code, _, after = runner.run(document, arguments)
    if code != (0 if same else 2) or (same and after != document):
        fail("values", document, arguments, "lxml reads the same value: %s, "
             "got exit %d" % (same, code))
    counts["same value"] += 1


def check_entities(runner, counts, rng):
    values, elements, unknown = ["1", "&e;", "2", "2&e;"], [], {}
    for i in range(1, rng.randint(2, 6)):
        text = rng.choice(values)
        k = rng.choice(values + [None])
        unknown[str(i)] = ("&e;" in text, k is not None and "&e;" in k)
        elements.append("<a i='%d'%s>%s</a>" % (
            i, "" if k is None else " k='%s'" % k, text))
    document = ('<!DOCTYPE r [<!ENTITY e "1">]>\n<r>%s</r>'
                % "".join(elements)).encode()
    attribute = rng.random() < 0.5
    xpath = "//a[%s%s'%s']" % ("@k" if attribute else ".",
                               rng.choice(["=", "!="]), rng.choice(["1", "2",
                                                                   "11"]))
    root = etree.fromstring(document)  # entities resolved: lxml knows them
    expected = [n.get("i") for n in root.xpath(xpath)
                if not unknown[n.get("i")][1 if attribute else 0]]
    arguments = ["--strict", "--get", "--all", "-x", xpath + "/@i"]
    code, out, _ = runner.run(document, arguments)
    got = out.decode().split("\n")[:-1] if code == 0 else []
    if code not in (0, 1) or got != expected:
        fail("entities", document, arguments,
             "lxml, but for values holding &e;: %r\ntagsplice (exit %d): %r"
             % (expected, code, got))
    counts["entity values"] += 1


def main():
    tool = sys.argv[1]
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    maker = Maker(rng)
    counts = {"selection": 0, "json": 0, "edit": 0, "undoing own path": 0,
              "several edits": 0, "diff": 0, "malformed": 0,
              "values": 0, "same value": 0, "entity values": 0}
    with tempfile.TemporaryDirectory() as folder:
        runner = Runner(tool, folder)
        for _ in range(cases):
            document = maker.document().encode()
            for _ in range(3):
                check_selection(runner, document, path(rng), counts)
            check_edit(runner, document, path(rng), counts, rng)
            check_chain(runner, document, counts, rng)
            check_diff(runner, document, counts, rng)
            check_malformed(runner, document, counts, rng)
            check_values(runner, counts, rng)
            check_entities(runner, counts, rng)
    for kind, count in counts.items():
        print("strict vs lxml, %s: %d agreed" % (kind, count))


if __name__ == "__main__":
    main()
