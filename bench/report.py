#!/usr/bin/env python3
"""Turns bench/run's hyperfine and /usr/bin/time results into
docs/benchmark.md and the data file that bench/plot.gp draws."""
import glob
import json
import os
import statistics
import sys

TOOLS = ["tagsplice", "sed -i", "perl -0777 -pi", "xmlstarlet ed -L", "cp"]
MEM_NAMES = {"tagsplice": "tagsplice", "sed": "sed -i", "perl": "perl -0777 -pi",
             "xmlstarlet": "xmlstarlet ed -L", "cp": "cp"}


def size_label(kib):
    return f"{kib // 1024} MiB" if kib >= 1024 else f"{kib} KiB"


def main():
    results, docs, machine = sys.argv[1], sys.argv[2], sys.argv[3]
    medians = {}  # (kib, depth) -> {tool: seconds}
    for path in glob.glob(os.path.join(results, "time-*.json")):
        parts = os.path.basename(path)[:-5].split("-")
        kib, depth = int(parts[-2]), int(parts[-1])
        with open(path) as f:
            for result in json.load(f)["results"]:
                medians.setdefault((kib, depth), {})[result["command"]] = (
                    statistics.median(result["times"]))
    memory = {}
    for path in glob.glob(os.path.join(results, "mem-*.txt")):
        parts = os.path.basename(path)[:-4].split("-")
        kib, depth = int(parts[-2]), int(parts[-1])
        with open(path) as f:
            for line in f:
                name, rss = line.split()
                memory.setdefault((kib, depth), {})[MEM_NAMES[name]] = int(rss)

    lines = [
        "# Benchmark",
        "",
        "Made by `bench/run` on this project's machine "
        f"({machine}). Each cell: median wall time of one in-place edit (or of",
        "`cp` of the same file), its ratio to `cp`, and the peak resident memory "
        "of one run. The edited element stands at the end of the document, so "
        "every first occurrence is found last.",
        "",
        "| document | depth | tool | median | × cp | peak memory |",
        "|---|---|---|---|---|---|",
    ]
    for kib, depth in sorted(medians):
        row = medians[(kib, depth)]
        floor = row.get("cp")
        for tool in TOOLS:
            if tool not in row:
                continue
            t = row[tool]
            ratio = f"{t / floor:.2f}" if floor else "-"
            rss = memory.get((kib, depth), {}).get(tool)
            mem = f"{rss / 1024:.1f} MiB" if rss else "-"
            name = f"**{tool}**" if tool == "tagsplice" else tool
            lines.append(f"| {size_label(kib)} | {depth} | {name} | "
                         f"{t * 1000:.2f} ms | {ratio} | {mem} |")
    table_end = len(lines)

    startup = os.path.join(results, "startup.json")
    if os.path.exists(startup):
        with open(startup) as f:
            runs = json.load(f)["results"]
        lines += ["", "## Start-up", "",
                  "A 1 KiB edit (depth 4) with the executable linked statically "
                  "(as shipped) and dynamically, against a static program that "
                  "does nothing: the floor of any process start here.", "",
                  "| command | median |", "|---|---|"]
        for result in runs:
            lines.append(f"| {result['command']} | "
                         f"{statistics.median(result['times']) * 1000:.2f} ms |")

    utf16 = os.path.join(results, "utf16.json")
    if os.path.exists(utf16):
        with open(utf16) as f:
            row = {r["command"]: statistics.median(r["times"])
                   for r in json.load(f)["results"]}
        rss = ""
        mem_path = os.path.join(results, "utf16-mem.txt")
        if os.path.exists(mem_path):
            with open(mem_path) as f:
                rss = f"{int(f.read().split()[0]) / 1024:.1f} MiB"
        lines += ["", "## A UTF-16 document", "",
                  "The 64 MiB document of depth 4 above, transcoded to UTF-16LE "
                  "with a byte-order mark (128 MiB). tagsplice transcodes it to "
                  "its 8-bit working form to walk it, and writes the file's own "
                  "bytes around the new text, which alone is encoded.", "",
                  "| document | depth | tool | median | × cp | peak memory |",
                  "|---|---|---|---|---|---|",
                  f"| 64 MiB as UTF-16 | 4 | **tagsplice** | "
                  f"{row['tagsplice'] * 1000:.2f} ms | "
                  f"{row['tagsplice'] / row['cp']:.2f} | {rss or '-'} |",
                  f"| 64 MiB as UTF-16 | 4 | cp | {row['cp'] * 1000:.2f} ms | "
                  f"1.00 | - |"]
    kinds = os.path.join(results, "kinds.txt")
    before = {}  # label -> (ms, ratio) of the run before, where kept
    if len(sys.argv) > 4 and os.path.exists(os.path.join(sys.argv[4], "kinds.txt")):
        with open(os.path.join(sys.argv[4], "kinds.txt")) as f:
            for row in f:
                label, ms, ratio, rss, size = row.rstrip("\n").split("\t")
                before[label] = (ms, ratio)
    if os.path.exists(kinds):
        lines += ["", "## Kinds of edit", "",
                  "The 256 MiB document of depth 4, edited with --strict (a "
                  "path of plain steps, and a selector on the last <item>) "
                  "and with three -s edits (selectors on the last <item>, and "
                  "under --strict one path with a position): edits that do "
                  "not see each other's changes are kept as splices over the "
                  "loaded file; when one puts in markup, the next walks over "
                  "the whole new text. Then the 64 MiB UTF-16 document with "
                  "--strict, and 6 MB hostile documents (a tag that never "
                  "ends, repeated) read by a selector path. Each against cp "
                  "of the same file; the last columns are the run of "
                  "bench/run before this one, on the same machine.", "",
                  "| edit | document | median | × cp | peak memory "
                  "| median, run before | × cp, run before |",
                  "|---|---|---|---|---|---|---|"]
        with open(kinds) as f:
            for row in f:
                label, ms, ratio, rss, size = row.rstrip("\n").split("\t")
                was_ms, was_ratio = before.get(label, ("-", "-"))
                was_ms = was_ms if was_ms == "-" else f"{was_ms} ms"
                lines.append(f"| {label} | {int(size) / 1048576:.0f} MiB | {ms} ms | "
                             f"{ratio} | {int(rss) / 1024:.1f} MiB | {was_ms} | {was_ratio} |")
    lines.append("")
    with open(os.path.join(docs, "benchmark.md"), "w") as f:
        f.write("\n".join(lines))

    # README shows the 256 MiB rows between its benchmark markers.
    readme_path = os.path.join(docs, "..", "README.md")
    with open(readme_path) as f:
        readme = f.read()
    begin, end = "<!-- benchmark:begin -->", "<!-- benchmark:end -->"
    if begin in readme and end in readme:
        largest = max(kib for kib, _ in medians)
        rows = [l for l in lines[7:table_end]
                if l.startswith(f"| {size_label(largest)} ")]
        table = "\n".join(lines[5:7] + rows)
        head, rest = readme.split(begin, 1)
        _, tail = rest.split(end, 1)
        with open(readme_path, "w") as f:
            f.write(f"{head}{begin}\n{table}\n{end}{tail}")

    with open(os.path.join(results, "plot.dat"), "w") as f:
        f.write("kib " + " ".join(f'"{t}"' for t in TOOLS) + "\n")
        for kib, depth in sorted(medians):
            if depth != 4:
                continue
            row = medians[(kib, depth)]
            values = [f"{row[t] * 1000:.4f}" if t in row else "NaN" for t in TOOLS]
            f.write(f"{kib} " + " ".join(values) + "\n")


if __name__ == "__main__":
    main()
