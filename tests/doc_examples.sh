#!/usr/bin/env bash
# Runs the examples of the man page (EXAMPLES) and of the README's first
# sections (the opening block, Configuration files, Paths) on the files in
# tests/docs_fixtures/, each block on fresh copies: a block of commands must
# exit 0, a block of "$ " lines must print what it shows; then checks what a
# few of them wrote.
#   tests/doc_examples.sh TAGSPLICE
set -euo pipefail
command -v python3 >/dev/null || { echo "no python3"; exit 77; }
tool=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
exec python3 - "$tool" "$here/.." <<'PY'
import os, re, shutil, subprocess, sys, tempfile

tool, root = sys.argv[1], sys.argv[2]
fixtures = os.path.join(root, "tests", "docs_fixtures")
env = dict(os.environ, PATH=os.path.dirname(tool) + os.pathsep + os.environ["PATH"])
failures = []

def man_blocks():
    text = open(os.path.join(root, "docs", "tagsplice.1")).read()
    section = text[text.index(".SH EXAMPLES"):]
    section = section[:section.index("\n.SH ", 1)]
    for block in re.findall(r"^\.EX\n(.*?)^\.EE$", section, re.S | re.M):
        for roff, plain in (("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'),
                            ("\\&", ""), ("\\e", "\\")):
            block = block.replace(roff, plain)
        yield "man page", block

def readme_blocks(headings):
    text = open(os.path.join(root, "README.md")).read()
    parts = re.split(r"^## (.*)$", text, flags=re.M)
    sections = {"": parts[0]}
    sections.update(zip(parts[1::2], parts[2::2]))
    for heading in headings:
        block = []
        for line in sections[heading].split("\n") + [""]:
            if line.startswith("    "):
                block.append(line[4:])
            elif line.strip() or not block:
                if block:
                    yield "README " + (heading or "opening"), "\n".join(block) + "\n"
                block = []
            else:
                block.append("")

def fresh():
    work = tempfile.mkdtemp()
    for name in os.listdir(fixtures):
        shutil.copy(os.path.join(fixtures, name), work)
    return work

def run_block(where, block, work):
    if not block.lstrip().startswith("$ "):
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=work,
                                env=env, capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("%s: exit %d from\n%s%s" % (where, result.returncode,
                                                        block, result.stderr))
        return
    # A transcript: "$ " commands (with their "\" continuations) and what
    # each prints.
    steps, continued = [], False
    for line in block.rstrip("\n").split("\n"):
        if line.startswith("$ ") or continued:
            if not continued:
                steps.append([line[2:], ""])
            else:
                steps[-1][0] += "\n" + line
            continued = line.endswith("\\")
        else:
            steps[-1][1] += line + "\n"
    for command, expected in steps:
        result = subprocess.run(["bash", "-c", command], cwd=work, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        if result.stdout != expected:
            failures.append("%s: %s\nprinted:\n%sinstead of:\n%s" % (
                where, command, result.stdout, expected))

count = 0
for where, block in list(man_blocks()) + list(readme_blocks(
        ["", "Configuration files: `--strict`", "Paths"])):
    if "tagsplice" not in block:
        continue
    work = fresh()
    run_block(where, block, work)
    count += 1
    # What some of them must have written.
    for marker, name, wanted in (
            ('add[@key="Port"]/@value\' -t 8080', "app.config", 'key="Port" value="8080"'),
            ("fs.defaultFS\"]/value' -t hdfs", "core-site.xml", "<value>hdfs://nn:8020</value>"),
            ("@newVersion", "app.config", 'newVersion="13.0.0.0"'),
            ("Engine/@defaultHost -t www", "server.xml", '<Engine name="Catalina" defaultHost="www.example.com">'),
            ("Engine/@defaultHost -t www", "server.xml", 'defaultHost="localhost" jvmRoute="jvm1"'),
            ("-s \"$k\" db2", "app.config", 'key="Mode" value="fast"'),
            ("--delete /configuration/connectionStrings", "app.config", '<add key="Cache" value="on" />'),
            ("--transform", "web.config", 'value="Release"'),
            ("/project/version -t 2.1.0", "pom.xml", "<version>7</version>")):
        if marker in block:
            content = open(os.path.join(work, name)).read()
            if wanted not in content:
                failures.append("%s: after\n%s%s lacks %s" % (where, block, name, wanted))
    shutil.rmtree(work)

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print("%d example blocks run, %d failed" % (count, len(failures)))
sys.exit(1 if failures or count < 12 else 0)
PY
