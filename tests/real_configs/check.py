#!/usr/bin/python3
"""Strict edits on real configuration files, checked against lxml.

For every XML file under CORPUS: edits of leaf texts and attributes, each
addressed by a strict path that names exactly one element (a condition on an
attribute or a child's text where names repeat, a position where nothing
else tells them apart), made by tagsplice and by lxml. The two results must
be the same tree, and tagsplice must change no byte outside the edited text
or value. An attribute is also set by the path that picks it by its own
value: an edit that undoes its path, made all the same (and said by -v),
refused with --create. In each file one insert beside the last (or first)
element of a repeated name, by [last()] (or [1]), run twice: as lxml the
first time, no change the second. A file lxml cannot read must be refused. Prints "N
passed, M failed" and exits 1 when anything failed.

    check.py TAGSPLICE CORPUS [EDITS_PER_FILE]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from lxml import etree

XML_NS = "http://www.w3.org/XML/1998/namespace"


def qualified(node, name):
    """The name as written in the file: prefix:local for a namespace."""
    if not name.startswith("{"):
        return name
    uri, local = name[1:].split("}", 1)
    if uri == XML_NS:
        return "xml:" + local
    prefix = None
    for p, u in (node.nsmap or {}).items():
        if u == uri:
            prefix = p
            if p is not None and name in node.attrib:
                break
    if node.tag == name and node.prefix is not None:
        prefix = node.prefix
    if name in node.attrib and prefix is None:
        # An attribute in a namespace always has a prefix.
        for p, u in (node.nsmap or {}).items():
            if u == uri and p is not None:
                prefix = p
    return local if prefix is None else prefix + ":" + local


def quoted(value):
    if "'" not in value:
        return "'" + value + "'"
    if '"' not in value:
        return '"' + value + '"'
    return None


def elements(node):
    return [c for c in node if isinstance(c.tag, str)]


def step_for(node, avoid=(None, None)):
    """A step that picks `node` alone among its parent's children, with no
    condition on what the edit `avoid` (a node, and an attribute or None for
    its text) changes: such an edit would undo its own path."""
    edited, edited_key = avoid
    name = qualified(node, node.tag)
    parent = node.getparent()
    if parent is None:
        return "/" + name
    same = [c for c in elements(parent) if c.tag == node.tag]
    if len(same) == 1:
        return "/" + name
    for key in sorted(node.attrib.keys(),
                      key=lambda k: (k not in ("key", "name", "id", "Include"), k)):
        if node is edited and key == edited_key:
            continue
        value = node.attrib[key]
        if sum(1 for c in same if c.get(key) == value) == 1:
            q = quoted(value)
            if q is not None:
                return "/%s[@%s=%s]" % (name, qualified(node, key), q)
    for child in elements(node):
        if len(child) or child.text is None:
            continue
        if edited_key is None and edited is not None and \
                child.tag == edited.tag and edited.getparent() is node:
            continue
        text = child.text
        count = 0
        for c in same:
            for cc in elements(c):
                if cc.tag == child.tag and cc.text == text and not len(cc):
                    count += 1
        q = quoted(text)
        if count == 1 and q is not None and "\n" not in text:
            return "/%s[%s=%s]" % (name, qualified(child, child.tag), q)
    return "/%s[%d]" % (name, same.index(node) + 1)


def path_for(node, avoid=(None, None)):
    steps = []
    while node is not None:
        steps.append(step_for(node, avoid))
        node = node.getparent()
    return "".join(reversed(steps))


def canonical(tree):
    return etree.tostring(tree, method="c14n")


def parse(data):
    parser = etree.XMLParser(resolve_entities=False, remove_blank_text=False,
                             huge_tree=True, load_dtd=False, no_network=True)
    return etree.fromstring(data, parser).getroottree()


def changed_middle(old, new):
    p = 0
    limit = min(len(old), len(new))
    while p < limit and old[p] == new[p]:
        p += 1
    q = 0
    while q < limit - p and old[len(old) - 1 - q] == new[len(new) - 1 - q]:
        q += 1
    return old[p:len(old) - q], new[p:len(new) - q]


def check_edit(tool, work, path, original, order, node, key, xpath, value,
               undoing):
    """Sets `value` at `xpath` (the text of `node`, or its attribute `key`)
    in a copy of the file at `path`: the result must be lxml's tree, with no
    byte changed outside the value. An edit `undoing` its own path says so
    under -v. Returns what went wrong, or None."""
    shutil.copyfile(path, work)
    before = subprocess.run([tool, "--strict", "--get", "-i", work,
                             "-x", xpath], capture_output=True)
    run = subprocess.run([tool, "--strict", "-v", "-i", work, "-x",
                          xpath, "-t", value], capture_output=True)
    if run.returncode != 0:
        return "exit %d: %s" % (run.returncode,
                                run.stderr.decode(errors="replace").strip())
    if undoing and b"no longer selects what it edited" not in run.stderr:
        return "undoes its own path, and -v does not say so"
    with open(work, "rb") as f:
        edited = f.read()
    expected = parse(original)
    target = list(expected.getroot().iter())[order.index(node)]
    if key is None:
        target.text = value
    else:
        target.set(key, value)
    try:
        got = parse(edited)
    except etree.XMLSyntaxError as error:
        return "the result does not parse: %s" % error
    if canonical(got) != canonical(expected):
        return "the tree differs from lxml's"
    # Every byte that changed stood in the value read before (as the file
    # holds it, in an 8-bit or UTF-8 file).
    old, new = changed_middle(original, edited)
    if before.returncode != 0 or (
            not original.startswith((b"\xff\xfe", b"\xfe\xff"))
            and old not in before.stdout):
        return "bytes outside the value changed: %r -> %r" % (old[:80],
                                                              new[:80])
    return None


def without_blanks(tree):
    """`tree` with its blank texts and tails gone: what two layouts of the
    same elements share."""
    for node in tree.getroot().iter():
        if node.text is not None and not node.text.strip():
            node.text = None
        if node.tail is not None and not node.tail.strip():
            node.tail = None
    return canonical(tree)


INSERT_FORMS = [("--insert-after", "[last()]", 1),
                ("--insert-before", "[1]", 1),
                ("--insert-after", "[last()]", 2)]


def check_insert(tool, work, path, original, order, node, form):
    """Puts new siblings named like `node` beside the last (or first) of its
    name, by a path with [last()] (or [1]), twice: the first run changes the
    file as lxml does (layout aside), the second finds them there and
    changes nothing (--detailed-exitcode 2, then 0). Returns what went
    wrong, or None."""
    option, position, count = form
    parent = node.getparent()
    name = qualified(node, node.tag)
    xpath = path_for(parent) + "/" + name + position
    fragment = "".join('<%s tsx-insert="%d"/>' % (name, k)
                       for k in range(count))
    shutil.copyfile(path, work)
    arguments = [tool, "--detailed-exitcode", "-i", work, option, xpath,
                 fragment]
    first = subprocess.run(arguments, capture_output=True)
    if first.returncode != 2:
        return "%s: exit %d: %s" % (option, first.returncode,
                                    first.stderr.decode(errors="replace"))
    with open(work, "rb") as f:
        once = f.read()
    expected = parse(original)
    same = [c for c in elements(list(expected.getroot().iter())[
        order.index(parent)]) if c.tag == node.tag]
    beside = same[-1] if position == "[last()]" else same[0]
    for k in reversed(range(count)) if option == "--insert-after" \
            else range(count):
        new = etree.Element(node.tag)
        new.set("tsx-insert", str(k))
        if option == "--insert-after":
            new.tail, beside.tail = beside.tail, None
            beside.addnext(new)
            beside.tail = None
        else:
            beside.addprevious(new)
    try:
        got = parse(once)
    except etree.XMLSyntaxError as error:
        return "%s: the result does not parse: %s" % (option, error)
    if without_blanks(got) != without_blanks(expected):
        return "%s: the tree differs from lxml's" % option
    second = subprocess.run(arguments, capture_output=True)
    with open(work, "rb") as f:
        twice = f.read()
    if second.returncode != 0 or twice != once:
        return "%s: the second run changed the file (exit %d)" % (
            option, second.returncode)
    return None


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    per_file = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    passed = failed = refused = unsettled = one_shot = 0
    inserted = inserts_tried = 0
    forms = {"child value": 0, "attribute": 0, "position": 0}
    scratch = tempfile.mkdtemp(prefix="tagsplice-real-")
    work = os.path.join(scratch, "f.xml")
    failures = []
    files = []
    for folder, _, names in os.walk(corpus):
        for name in names:
            if not name.endswith(".tsv"):
                files.append(os.path.join(folder, name))
    for path in sorted(files):
        with open(path, "rb") as f:
            original = f.read()
        try:
            tree = parse(original)
        except etree.XMLSyntaxError:
            shutil.copyfile(path, work)
            run = subprocess.run([tool, "--strict", "-i", work, "-x", "/x",
                                  "-t", "v"], capture_output=True)
            if run.returncode == 1:
                refused += 1
            else:
                failed += 1
                failures.append("%s: lxml cannot read it, tagsplice edited it"
                                % path)
            continue
        # New siblings beside the last (or first) element of a name that
        # repeats: one form a file, in turn.
        order = list(tree.getroot().iter())
        repeated = [n for n in order if isinstance(n.tag, str) and
                    n.getparent() is not None and
                    sum(1 for c in elements(n.getparent())
                        if c.tag == n.tag) > 1]
        if repeated:
            form = INSERT_FORMS[inserts_tried % len(INSERT_FORMS)]
            inserts_tried += 1
            failure = check_insert(tool, work, path, original, order,
                                   repeated[0], form)
            if failure is None:
                inserted += 1
            else:
                failed += 1
                failures.append("%s: %s" % (path, failure))
        leaves, attributes = [], []
        order = list(tree.getroot().iter())
        for node in order:
            if not isinstance(node.tag, str):
                continue
            if len(node) == 0 and node.text is not None and node.text.strip():
                leaves.append(node)
            for key in node.attrib.keys():
                attributes.append((node, key))
        # A spread over the file: every k-th leaf and attribute.
        chosen = []
        for group in (leaves, attributes):
            step = max(1, len(group) // (per_file // 2 or 1))
            chosen += group[::step][:per_file // 2]
        for n, item in enumerate(chosen):
            value = "TSX-%d" % n
            runs = []
            if isinstance(item, tuple):
                node, key = item
                xpath = path_for(node, (node, key)) + "/@" + qualified(node, key)
                runs.append(xpath)
                # The path a user might write first: the attribute picked by
                # its own value. Setting it undoes that path: a one-shot edit,
                # made and compared with lxml like any other; with --create
                # it is refused (a second run would make another element).
                own = path_for(node) + "/@" + qualified(node, key)
                if own != xpath:
                    runs.append(own)
                    shutil.copyfile(path, work)
                    run = subprocess.run([tool, "--create", "-v", "-i", work,
                                          "-x", own, "-t", value],
                                         capture_output=True)
                    with open(work, "rb") as f:
                        kept = f.read() == original
                    if run.returncode == 1 and kept and \
                            b"would not settle" in run.stderr:
                        unsettled += 1
                    else:
                        failed += 1
                        failures.append("%s: %s: with --create not refused "
                                        "as unsettling (exit %d)"
                                        % (path, own, run.returncode))
            else:
                node, key = item, None
                runs.append(path_for(node, (node, None)))
            for k, xpath in enumerate(runs):
                undoing = k > 0
                failure = check_edit(tool, work, path, original, order, node,
                                     key, xpath, value, undoing)
                if failure is not None:
                    failed += 1
                    failures.append("%s: %s: %s" % (path, xpath, failure))
                    continue
                passed += 1
                if undoing:
                    one_shot += 1
                if re.search(r"\[[^@\]\d][^=\]]*=", xpath):
                    forms["child value"] += 1
                if "[@" in xpath:
                    forms["attribute"] += 1
                if re.search(r"\[\d+\]", xpath):
                    forms["position"] += 1
    shutil.rmtree(scratch)
    for line in failures[:40]:
        print("FAIL " + line)
    print("paths with a condition on: " +
          ", ".join("%s %d" % item for item in forms.items()))
    print("%d passed, %d failed (%d files lxml cannot read, refused too; "
          "%d edits that undo their own path made, with -v's note; with "
          "--create %d refused)"
          % (passed, failed, refused, one_shot, unsettled))
    print("%d inserts beside [last()] or [1] made once, the second run "
          "changing nothing" % inserted)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
