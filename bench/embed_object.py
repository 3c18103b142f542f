#!/usr/bin/env python3
"""What one large file's object costs to make, three ways, side by side:

  object    dolvenix-embed file --large --object: the generator writes the object itself
  .incbin   the assembler on a hand-written source that .incbin's the file (`cc -c`), the
            floor of the assembler's path
  cp        a copy of the file, the floor of anything that writes its bytes once

    python3 bench/embed_object.py [--generator build/dolvenix-embed] [--size 256]
                                  [--rounds 5] [--cc cc] [--format elf64-x86-64]

Each round runs each way once, in an order rotated from round to round, on a file of random
bytes that is read once first, so that every way finds it in the page cache; each output is
removed before its way runs. A figure is the median over the rounds of the wall time and of the
peak resident memory of the way's largest process (GNU time's %M where /usr/bin/time is here,
else wait4's), and the peak over that of doing nothing (`true`).

Then two sets, 12000 files of 64 B and 2000 files of 100 MiB in all, in --parts parts (default 8),
written from scratch (no record) two ways: `dolvenix-embed set --object` for each part, and
`dolvenix-embed set --assembly` followed by the compiler's assembly of every part, --jobs at a
time (default 4), as a build runs them. The table's source is written and compiled alike in both
ways, so it is left out of both.

Needs Python 3 (stdlib only), the C compiler and its assembler.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
WAYS = ("object", ".incbin", "cp")

INCBIN = """\t.section .rodata.data,"a",@progbits
\t.globl data
\t.hidden data
\t.type data,@object
data:
\t.incbin "data.bin"
\t.byte 0
1:
\t.size data, . - data
\t.section .rodata.data_size,"a",@progbits
\t.balign 8
\t.globl data_size
\t.hidden data_size
\t.type data_size,@object
data_size:
\t.quad 1b - data - 1
\t.size data_size, 8
\t.section .note.GNU-stack,"",@progbits
"""


GNU_TIME = "/usr/bin/time"


def run_measured(command, cwd):
    """Runs `command`; returns (wall seconds, peak RSS in MiB of its largest process). The peak
    is GNU time's where it is here: a child of this process starts its count at this process's
    own size, which it was forked from."""
    report = os.path.join(cwd, "peak.txt")
    measured = [GNU_TIME, "-f", "%M", "-o", report] + command if os.path.exists(GNU_TIME) else command
    started = time.monotonic()
    process = subprocess.Popen(measured, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (" ".join(command), process.stderr.read().decode(errors="replace")))
    process.stderr.close()
    if measured is command:
        return wall, usage.ru_maxrss / 1024.0
    with open(report, encoding="utf-8") as f:
        return wall, int(f.read().split()[-1]) / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--generator", default="build/dolvenix-embed")
    parser.add_argument("--size", type=int, default=256, help="MiB")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--format", default="elf64-x86-64")
    parser.add_argument("--parts", type=int, default=8)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    generator = os.path.abspath(args.generator)
    commands = {
        "object": [generator, "file", "--name", "data", "--header", "data.h", "--large", "--object", "out.o",
                   "--format", args.format, "data.bin"],
        ".incbin": [args.cc, "-c", "data.s", "-o", "out.o"],
        "cp": ["cp", "data.bin", "out.o"],
    }
    with tempfile.TemporaryDirectory(prefix="embed-object-") as root:
        data = os.path.join(root, "data.bin")
        with open(data, "wb") as f:
            for _ in range(args.size):
                f.write(os.urandom(MIB))
        with open(os.path.join(root, "data.s"), "w", encoding="utf-8") as f:
            f.write(INCBIN)
        with open(data, "rb") as f:
            while f.read(16 * MIB):
                pass
        nothing = statistics.median(run_measured(["true"], root)[1] for _ in range(3))
        figures = {way: [] for way in WAYS}
        for round in range(args.rounds):
            for way in WAYS[round % len(WAYS):] + WAYS[:round % len(WAYS)]:
                out = os.path.join(root, "out.o")
                if os.path.exists(out):
                    os.remove(out)
                figures[way].append(run_measured(commands[way], root))
        print("%d MiB, %d rounds, medians; peak memory over `true` (%.1f MiB)" % (args.size, args.rounds, nothing))
        print("| way | time | peak memory | over nothing |")
        print("|---|---|---|---|")
        medians = {}
        for way in WAYS:
            wall = statistics.median(w for w, _ in figures[way])
            peak = statistics.median(m for _, m in figures[way])
            medians[way] = wall
            print("| %s | %.3f s | %.1f MiB | %.1f MiB |" % (way, wall, peak, peak - nothing))
        print("object / .incbin: %.2fx time; object / cp: %.2fx time"
              % (medians["object"] / medians[".incbin"], medians["object"] / medians["cp"]))
        print()
        print("| set | objects | sources and assembler | objects / assembler |")
        print("|---|---|---|---|")
        for count, size in ((12000, 64), (2000, 100 * MIB // 2000)):
            tree = os.path.join(root, "set-%d" % count)
            for i in range(count):
                folder = os.path.join(tree, "d%02d" % (i % 50))
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, "f%05d.bin" % i), "wb") as f:
                    f.write(os.urandom(size))
            parts = ["part%d" % n for n in range(args.parts)]
            base = [generator, "set", "--name", "files", "--table", "files_table.c"]
            objects = base + [a for p in parts for a in ("--object", p + ".o")] + ["--object-format", args.format, tree]
            sources = base + [a for p in parts for a in ("--assembly", p + ".S")] + [tree]
            times = {"objects": [], "assembler": []}
            for round in range(args.rounds):
                for way in (("objects", "assembler") if round % 2 == 0 else ("assembler", "objects")):
                    for name in os.listdir(root):
                        if name.startswith("part"):
                            os.remove(os.path.join(root, name))
                    started = time.monotonic()
                    if way == "objects":
                        run_measured(objects, root)
                    else:
                        run_measured(sources, root)
                        running = []
                        for part in parts:
                            running.append(subprocess.Popen([args.cc, "-x", "assembler-with-cpp", "-c", part + ".S",
                                                             "-o", part + ".o"], cwd=root))
                            if len(running) == args.jobs:
                                if running.pop(0).wait():
                                    sys.exit("the assembler failed")
                        if any(process.wait() for process in running):
                            sys.exit("the assembler failed")
                    times[way].append(time.monotonic() - started)
            made, assembled = (statistics.median(times[way]) for way in ("objects", "assembler"))
            print("| %d files of %d B | %.3f s | %.3f s | %.2fx |" % (count, size, made, assembled, made / assembled))


if __name__ == "__main__":
    main()
