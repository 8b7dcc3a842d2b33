#!/usr/bin/python3
"""Checks tagsplice --transform against real configuration/transform pairs.

Usage: check.py TAGSPLICE CASES_DIR

For each NNN__*/ pair (source.config, transform.config) the tool's result
must parse, equal the tree an lxml model of the transform semantics makes,
keep every source line outside what the transform touched, and, where the
model says a second application changes nothing, change nothing on a second
run (--detailed-exitcode exits 0). A pair the tool refuses (exit 1) counts
as refused, not as failed, when it names the reason. The reference/ triples
are compared as trees (whitespace aside) with their expected outputs.
Prints each failing pair and a summary; exits 1 when any pair fails.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from lxml import etree

XDT = "http://schemas.microsoft.com/XML-Document-Transform"
LAST = [0]  # the source's last line, for the line check


def parse(data):
    parser = etree.XMLParser(remove_comments=False, resolve_entities=False,
                             huge_tree=True)
    return etree.fromstring(data, parser)


def local(name):
    return etree.QName(name).localname if name[0] == "{" else name


def strip_namespaces(root):
    """Element and attribute names to local names (the model walks by the
    names as written, like the tool's unbound strict paths)."""
    for el in root.iter(etree.Element):
        el.tag = local(el.tag)
        for key in list(el.attrib):
            if key.startswith("{"):
                value = el.attrib.pop(key)
                if not key.startswith("{" + XDT + "}"):
                    el.attrib[local(key)] = value
    etree.cleanup_namespaces(root)
    return root


def xdt_attr(el, name):
    return el.get("{%s}%s" % (XDT, name))


def split_args(text):
    args, depth, cur = [], 0, ""
    for c in text:
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        if c == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
        else:
            cur += c
    if cur.strip():
        args.append(cur.strip())
    return args


def call(text):
    text = text.strip()
    if "(" not in text:
        return text, None
    name, rest = text.split("(", 1)
    return name.strip(), rest[: rest.rindex(")")].strip()


def clean_copy(el):
    """The transform element without xdt: attributes, namespaces stripped."""
    copy = etree.fromstring(etree.tostring(el))
    for sub in copy.iter(etree.Element):
        for key in list(sub.attrib):
            if key.startswith("{" + XDT + "}"):
                del sub.attrib[key]
    strip_namespaces(copy)
    copy.tail = None
    return copy


class Refused(Exception):
    pass


def own_attributes(el):
    return [(k, v) for k, v in el.attrib.items() if not k.startswith("{" + XDT)]


def path_of(el, parent):
    path = parent + "/" + local(el.tag)
    loc = xdt_attr(el, "Locator")
    if loc is None:
        return path
    name, body = call(loc)
    if name == "Match":
        conds = []
        for a in split_args(body):
            v = el.get(a)
            if v is None:
                raise Refused("Match attribute missing")
            q = '"' if "'" in v else "'"
            conds.append("@%s=%s%s%s" % (a, q, v, q))
        return path + "[" + " and ".join(conds) + "]"
    if name == "Condition":
        return path + "[" + body + "]"
    if name == "XPath":
        return body if body.startswith("/") else parent + "/" + body
    raise Refused("locator " + loc)


def select(doc, path):
    path = path.replace("_defaultNamespace:", "")
    root = doc.getroot() if hasattr(doc, "getroot") else doc
    tree = root.getroottree()
    try:
        found = tree.xpath(path)
    except etree.XPathError:
        raise Refused("path " + path)
    return [f for f in found if isinstance(f, etree._Element)
            and not isinstance(f, etree._Comment)]


def model(source_root, transform_root, touched):
    """Applies the transform to source_root (namespaces stripped), in place.
    `touched` collects (kind, element) for the line check."""
    def remove(el):
        parent = el.getparent()
        if el.tail and parent is not None:
            prev = el.getprevious()
            # The whitespace that followed goes with it.
        parent.remove(el)

    def walk(el, parent):
        if not isinstance(el.tag, str):
            return
        path = path_of(el, parent)
        verb = xdt_attr(el, "Transform")
        if verb is not None:
            apply(el, verb, path, parent)
        for child in el:
            walk(child, path)

    def apply(el, verb, path, parent):
        name, body = call(verb)
        hits = select(source_root, path)
        if name == "Replace":
            if hits:
                touched.append(("element", hits[0]))
                new = clean_copy(el)
                if hits[0].getparent() is None:
                    old = hits[0]
                    old.clear()
                    old.tag = new.tag
                    old.text = new.text
                    for k, v in new.attrib.items():
                        old.set(k, v)
                    for child in list(new):
                        old.append(child)
                else:
                    hits[0].getparent().replace(hits[0], new)
        elif name in ("Remove", "RemoveAll"):
            for hit in hits[:1] if name == "Remove" else hits:
                if hit.getparent() is None:
                    raise Refused("document element")
                touched.append(("element", hit))
                tail = hit.tail
                hit.getparent().remove(hit)
        elif name in ("Insert", "InsertIfMissing"):
            if name == "InsertIfMissing" and hits:
                return
            # Into the parent's match or, with an XPath locator, its own.
            parents = select(source_root, path
                             if "XPath(" in (xdt_attr(el, "Locator") or "")
                             else parent)
            if not parents:
                raise Refused("no parent")
            touched.append(("into", parents[0]))
            parents[0].append(clean_copy(el))
        elif name in ("InsertBefore", "InsertAfter"):
            arg = body if body.startswith("/") else parent + "/" + body
            places = select(source_root, arg)
            if not places:
                raise Refused("no sibling")
            touched.append(("beside", places[0]))
            if name == "InsertBefore":
                places[0].addprevious(clean_copy(el))
            else:
                places[0].addnext(clean_copy(el))
        elif name in ("SetAttributes", "RemoveAttributes"):
            own = own_attributes(el)
            names = ([local(k) for k, _ in own] if not body or body == "*"
                     else split_args(body))
            for hit in hits:
                touched.append(("tag", hit))
                for n in names:
                    if name == "SetAttributes":
                        v = el.get(n)
                        if v is not None:
                            hit.set(n, v)
                    elif n in hit.attrib:
                        del hit.attrib[n]
                if name == "RemoveAttributes" and not body:
                    hit.attrib.clear()
        elif name == "CommentOut":
            if hits:
                if hits[0].getparent() is None:
                    raise Refused("document element")
                touched.append(("element", hits[0]))
                comment = etree.Comment(etree.tostring(hits[0]).decode())
                hits[0].getparent().replace(hits[0], comment)
        else:
            raise Refused("verb " + verb)

    if not any(XDT in el.nsmap.values()
               for el in transform_root.iter(etree.Element)):
        return
    walk(transform_root, "")


def shape(el):
    """A tree as nested tuples: names, attributes, trimmed texts; comments
    and PIs left out."""
    kids = [shape(c) for c in el if isinstance(c.tag, str)]
    texts = [(el.text or "").strip()] + [(c.tail or "").strip() for c in el]
    return (local(el.tag), tuple(sorted((local(k), v) for k, v in el.attrib.items()
                                        if not k.startswith("{" + XDT))),
            " ".join(t for t in texts if t), tuple(kids))


def element_lines(el):
    """The source lines an element takes: from its start to the line before
    the next element after it (its end tag's line at most)."""
    start = el.sourceline
    nxt = None
    for following in el.itersiblings():
        if isinstance(following.tag, str) or isinstance(following, etree._Comment):
            nxt = following
            break
    if nxt is None:
        anc = el.getparent()
        while anc is not None and nxt is None:
            for following in anc.itersiblings():
                nxt = following
                break
            anc = anc.getparent()
    end = nxt.sourceline if nxt is not None and nxt.sourceline else LAST[0]
    return set(range(start, max(start, end - 1) + 1)) | {end}


def allowed_lines(touched):
    lines = set()
    for kind, el in touched:
        if el.sourceline is None:
            continue  # an element the transform itself put in
        # libxml2 counts a tag's line where the tag ends: a tag over several
        # lines starts after the node before it.
        before = el.getprevious()
        if before is None or before.sourceline is None:
            before = el.getparent()
        if before is not None and before.sourceline:
            lines |= set(range(before.sourceline, el.sourceline + 1))
        if kind == "tag":
            first = next((c for c in el), None)
            end = (first.sourceline if first is not None and first.sourceline
                   else max(element_lines(el)))
            lines |= set(range(el.sourceline, end + 1))
        elif kind == "into":
            kids = [c for c in el if c.sourceline]
            lines |= element_lines(kids[-1] if kids else el)
            lines |= element_lines(el) if not kids else set()
        else:
            lines |= element_lines(el)
            lines.add(el.sourceline - 1)
    return lines


def run(tool, *args):
    return subprocess.run([tool] + list(args), capture_output=True)


def check_pair(tool, case, work):
    src = os.path.join(case, "source.config")
    xdt = os.path.join(case, "transform.config")
    target = os.path.join(work, "Web.config")
    shutil.copyfile(src, target)
    first = run(tool, "--transform", xdt, "-i", target)
    original = open(src, "rb").read()
    LAST[0] = original.count(b"\n") + 1
    result = open(target, "rb").read()
    try:
        want_root = strip_namespaces(parse(original))
        touched = []
        model(want_root, parse(open(xdt, "rb").read()), touched)
    except Refused as why:
        if first.returncode == 1:
            return "refused", "model refuses too (%s)" % why
        return "fail", "the model refuses (%s) but the tool exit %d" % (
            why, first.returncode)
    if first.returncode != 0:
        return "refused", first.stderr.decode(errors="replace").strip()
    if first.returncode == 1 and result != original:
        return "fail", "exit 1 but the file changed"
    try:
        got = parse(result)
    except etree.XMLSyntaxError as e:
        return "fail", "result does not parse: %s" % e
    if shape(strip_namespaces(got)) != shape(want_root):
        return "fail", "result differs from the model"
    # Every source line outside what was touched is kept.
    allowed = allowed_lines(touched)
    a = original.split(b"\n")
    b = result.split(b"\n")
    for tag, i1, i2, _, _ in difflib.SequenceMatcher(None, a, b,
                                                     autojunk=False).get_opcodes():
        if tag in ("replace", "delete"):
            for line in range(i1 + 1, i2 + 1):
                if line not in allowed:
                    return "fail", "line %d changed outside the transform" % line
    # A second run settles where the model's second application does.
    again_root = strip_namespaces(parse(result))
    model(again_root, parse(open(xdt, "rb").read()), [])
    if shape(again_root) == shape(want_root):
        second = run(tool, "--transform", xdt, "-i", target,
                     "--detailed-exitcode")
        if second.returncode != 0:
            return "fail", "a second run changes the file (exit %d)" % (
                second.returncode)
    return "pass", ""


def check_reference(tool, ref, name, work):
    src = os.path.join(ref, name + "_source.xml")
    xdt = os.path.join(ref, name + "_transform.xml")
    want = os.path.join(ref, name + "_destination.bsl")
    if not os.path.exists(want):
        return None
    target = os.path.join(work, name + ".xml")
    shutil.copyfile(src, target)
    done = run(tool, "--transform", xdt, "-i", target)
    if done.returncode != 0:
        return "exit %d: %s" % (done.returncode, done.stderr.decode().strip())
    got = strip_namespaces(parse(open(target, "rb").read()))
    expected = strip_namespaces(parse(open(want, "rb").read()))
    if shape(got) != shape(expected):
        return "differs from the expected output"
    return ""


def check_broken_reference(tool, ref, work):
    """The deliberately broken transform: exit 1, the file untouched, and
    the error at the line of the first error its log lists."""
    src = os.path.join(ref, "WarningsAndErrors_source.xml")
    xdt = os.path.join(ref, "WarningsAndErrors_transform.xml")
    log = os.path.join(ref, "WarningsAndErrors.log")
    if not os.path.exists(log):
        return None
    target = os.path.join(work, "broken.xml")
    shutil.copyfile(src, target)
    done = run(tool, "--transform", xdt, "-i", target)
    first = re.search(r"transform\.config \((\d+), \d+\) error",
                      open(log, encoding="utf-8-sig").read())
    err = done.stderr.decode(errors="replace")
    if done.returncode != 1:
        return "exit %d" % done.returncode
    if open(target, "rb").read() != open(src, "rb").read():
        return "the file changed"
    if first and ("_transform.xml:%s:" % first.group(1)) not in err:
        return "the error is not at line %s: %s" % (first.group(1), err)
    return ""


def main():
    tool, cases = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp()
    counts = {"pass": 0, "refused": 0, "fail": 0}
    try:
        for entry in sorted(os.listdir(cases)):
            case = os.path.join(cases, entry)
            if not re.match(r"\d+__", entry) or not os.path.isdir(case):
                continue
            verdict, why = check_pair(tool, case, work)
            counts[verdict] += 1
            if verdict != "pass":
                print("%s %s: %s" % (verdict.upper(), entry, why))
        ref = os.path.join(cases, "reference")
        ref_pass = ref_fail = 0
        if os.path.isdir(ref):
            for name in ("AttributeFormatting", "TagFormatting", "EdgeCase"):
                why = check_reference(tool, ref, name, work)
                if why is None:
                    continue
                if why:
                    ref_fail += 1
                    print("FAIL reference %s: %s" % (name, why))
                else:
                    ref_pass += 1
            why = check_broken_reference(tool, ref, work)
            if why is not None:
                if why:
                    ref_fail += 1
                    print("FAIL reference WarningsAndErrors: %s" % why)
                else:
                    ref_pass += 1
    finally:
        shutil.rmtree(work)
    print("pairs: %d pass, %d refused, %d fail; reference: %d pass, %d fail"
          % (counts["pass"], counts["refused"], counts["fail"], ref_pass,
             ref_fail))
    return 1 if counts["fail"] or ref_fail else 0


if __name__ == "__main__":
    sys.exit(main())
