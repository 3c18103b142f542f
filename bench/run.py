#!/usr/bin/env python3
"""Measures a built dolvenix against the floor of its own work and a known encoder.

    python3 bench/run.py [path/to/dolvenix] [--runs N] [--dir DIR]

Builds nothing: pass the path of a built binary (default build/dolvenix). Inputs
are generated in a temporary directory (random 1 MiB, 64 MiB, 256 MiB; 64 MiB of
zeros, a 1 KiB file, 1000 files of 1-64 KiB), the commands of each input are run
interleaved, rotated each round, and every figure is a median of pair-by-pair
ratios taken within one round:

  floor ratio    dolvenix IN > FILE  /  (dd if=IN ibs=512 obs=1M of=/dev/null  +  cat OUT > FILE)
                 OUT is dolvenix's own output for IN, FILE is on the same file system:
                 the reads the tool makes and the writing of its text, each once;
  encoder ratio  dolvenix IN > /dev/null  /  basenc --base16 -w0 IN > /dev/null;
  reads alone    dd if=IN ibs=512 obs=1M of=/dev/null  /  the same basenc: the
                 part of the encoder ratio that 512-byte reads fix in advance;
  start-up       dolvenix SMALL > /dev/null  /  cat SMALL > /dev/null, for a
                 1 KiB SMALL;
  batch          1000 files of 1-64 KiB converted one process each, every output
                 to a file of its own, against cat copying each file's text to a
                 file of its own, one process each: a build rule's floor;
  peak RSS       of dolvenix for a 1 KiB and a 256 MiB input, by GNU time if it
                 is installed (Debian package time), else by wait4's rusage;
  heap           valgrind's DHAT on a 1 MiB input, split into blocks allocated
                 below main or in the binary (the tool's own) and blocks the C and
                 C++ runtimes allocate while starting up.

Needs Python 3 (stdlib only) and coreutils; GNU time and valgrind are optional.
hyperfine is not used: it runs all the runs of one command before the next,
and a ratio taken within one round cancels the drift between rounds.
"""

import argparse
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
INPUTS = [  # name, size, random?
    ("1 MiB random", 1 * MIB, True),
    ("64 MiB random", 64 * MIB, True),
    ("256 MiB random", 256 * MIB, True),
    ("64 MiB zeros", 64 * MIB, False),
]
SMALL = 1024
BATCH_FILES = 1000
BATCH_SIZES = (1024, 64 * 1024)
TARGETS = {"floor": "≤ 1.15", "encoder": "≤ 1.5 (aim 1.0)", "start-up": "≤ 1.0 (aim 0.7)"}
WRITE_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_TRUNC


def tool(name):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"bench: {name} not found")
    return path


def make_input(path, size, rand, seed):
    generator = random.Random(seed)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            piece = min(left, 8 * MIB)
            f.write(generator.randbytes(piece) if rand else bytes(piece))
            left -= piece


def run(argv, stdout):
    """Runs argv with stdout opened (and truncated) in the child, as a shell's
    `> FILE` would; returns (wall seconds, rusage)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout, WRITE_FLAGS, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench: {' '.join(argv)} failed with status {status}")
    return elapsed, usage


def time_input(commands, runs):
    """Runs every command once per round, rotating the order each round so that
    none is always first after another; returns the seconds of each command per round.
    A command is an (argv, stdout) pair, or a list of them run one after another."""
    names = list(commands)
    times = {name: [] for name in names}
    for round_ in range(runs + 1):  # the first round only warms caches up
        shift = round_ % len(names)
        for name in names[shift:] + names[:shift]:
            steps = commands[name]
            elapsed = sum(run(argv, stdout)[0] for argv, stdout in (steps if isinstance(steps, list) else [steps]))
            if round_ > 0:
                times[name].append(elapsed)
    return times


def ratio_row(measure, name, times, mine, reference, note, shown):
    """A table row: the medians of both commands, each as shown(seconds) gives
    it, and the median of their per-round ratios."""
    ratios = [m / r for m, r in zip(times[mine], times[reference])]
    return (measure, name, shown(statistics.median(times[mine])),
            f"{reference}: {shown(statistics.median(times[reference]))}",
            f"{statistics.median(ratios):.2f}", note)


def peak_rss_kib(argv, work, runs):
    """Median peak resident size of argv in KiB. GNU time is preferred: a child's
    peak also counts the memory of the process it was started from until it
    execs, which for this script is all of Python; GNU time is small."""
    gnu_time = shutil.which("time")
    # Address randomisation moves the libraries against the page boundaries,
    # which changes how many of their pages are mapped by up to ~100 KiB.
    # setarch goes in front of GNU time, whose children keep the setting: run
    # between GNU time and the tool, its own peak (about 1.5 MiB) would be
    # counted as the tool's, and the tool is smaller than that.
    setarch = shutil.which("setarch")
    launch = [setarch, "-R"] if setarch else []
    sizes = []
    for _ in range(runs):
        if gnu_time:
            report = os.path.join(work, "rss.txt")
            run(launch + [gnu_time, "-f", "%M", "-o", report] + argv, os.devnull)
            with open(report) as f:
                sizes.append(int(f.read().split()[-1]))
        else:
            sizes.append(run(launch + argv, os.devnull)[1].ru_maxrss)
    how = "GNU time" if gnu_time else "wait4, includes Python's own size"
    return statistics.median(sizes), how + (", no ASLR" if setarch else "")


def heap_report(dolvenix, path, work):
    """Returns (own, start-up) as (blocks, bytes, where) from DHAT, or None without valgrind."""
    valgrind = shutil.which("valgrind")
    if valgrind is None:
        return None
    out_file = os.path.join(work, "dhat.json")
    subprocess.run([valgrind, "--tool=dhat", f"--dhat-out-file={out_file}", dolvenix, path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(out_file) as f:
        profile = json.load(f)
    binary = os.path.realpath(dolvenix)
    own, startup = [0, 0, set()], [0, 0, set()]
    for point in profile["pps"]:
        frames = [profile["ftbl"][i] for i in point["fs"]]
        mine = any(f"(in {binary})" in frame or ": main (" in frame for frame in frames)
        group = own if mine else startup
        group[0] += point["tbk"]
        group[1] += point["tb"]
        # The first frame past the allocator names who asked for the memory.
        caller = next((fr for fr in frames[1:] if "vgpreload" not in fr), "?")
        group[2].add(caller.split("(in ")[-1].rstrip(")").rsplit("/", 1)[-1] if "(in " in caller
                     else caller.split(": ", 1)[-1])
    return own, startup


def ms(seconds, digits=1):
    return f"{seconds * 1000:.{digits}f} ms"


def fine_ms(seconds):
    return ms(seconds, 2)


def seconds_shown(seconds):
    return f"{seconds:.2f} s"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dolvenix", nargs="?", default="build/dolvenix")
    parser.add_argument("--runs", type=int, default=9, help="timed rounds per input (default 9)")
    parser.add_argument("--startup-runs", type=int, default=101,
                        help="timed rounds for the 1 KiB start-up figure (default 101)")
    parser.add_argument("--dir", help="where the temporary inputs and outputs go (default: the system's)")
    args = parser.parse_args()
    dolvenix = os.path.abspath(args.dolvenix)
    if not os.access(dolvenix, os.X_OK):
        sys.exit(f"bench: no built dolvenix at {args.dolvenix}; build it first")
    dd, cat, basenc = tool("dd"), tool("cat"), tool("basenc")

    rows = []
    with tempfile.TemporaryDirectory(prefix="dolvenix-bench-", dir=args.dir) as work:
        target = os.path.join(work, "out.c")
        for seed, (name, size, rand) in enumerate(INPUTS):
            source = os.path.join(work, f"in-{seed}.bin")
            made = os.path.join(work, f"made-{seed}.c")
            make_input(source, size, rand, seed)
            run([dolvenix, source], made)
            commands = {
                "file": ([dolvenix, source], target),
                "cat": ([cat, made], target),
                "null": ([dolvenix, source], os.devnull),
                "basenc": ([basenc, "--base16", "-w0", source], os.devnull),
                # The reads alone, gathered into large writes: what any encoder
                # bound to 512-byte reads pays before it converts a byte.
                "reads": ([dd, f"if={source}", "ibs=512", f"obs={MIB}", "of=/dev/null"], os.devnull),
            }
            t = time_input(commands, args.runs)
            # The floor's input half is the reads alone: a write per block to
            # /dev/null as well would count the output side twice.
            floor = [f / (r + c) for f, r, c in zip(t["file"], t["reads"], t["cat"])]
            encoder = [n / b for n, b in zip(t["null"], t["basenc"])]
            reads = [r / b for r, b in zip(t["reads"], t["basenc"])]
            med = {k: statistics.median(v) for k, v in t.items()}
            rows.append(("floor ratio", name, ms(med["file"]), ms(med["reads"] + med["cat"]),
                         f"{statistics.median(floor):.2f}", TARGETS["floor"] if size == 64 * MIB and rand else ""))
            rows.append(("encoder ratio", name, ms(med["null"]), ms(med["basenc"]),
                         f"{statistics.median(encoder):.2f}", TARGETS["encoder"] if size == 64 * MIB and rand else ""))
            rows.append(("reads alone", name, ms(med["reads"]), ms(med["basenc"]),
                         f"{statistics.median(reads):.2f}", "bound on the encoder ratio" if size == 64 * MIB and rand else ""))
            os.remove(made)
            os.remove(target)
            if size == 256 * MIB:
                big_rss, rss_how = peak_rss_kib([dolvenix, source], work, 9)
            if size == MIB:
                heap = heap_report(dolvenix, source, work)
            os.remove(source)
        order = ["floor ratio", "encoder ratio", "reads alone"]
        rows.sort(key=lambda r: order.index(r[0]))

        # Start-up: for a small file the cost of a run is that of starting it.
        tiny = os.path.join(work, "tiny.bin")
        make_input(tiny, SMALL, True, 99)
        commands = {"dolvenix": ([dolvenix, tiny], os.devnull), "cat": ([cat, tiny], os.devnull)}
        t = time_input(commands, args.startup_runs)
        rows.append(ratio_row("start-up", "1 KiB random", t, "dolvenix", "cat", TARGETS["start-up"], fine_ms))

        # A build that embeds many small files: one process a file, each
        # writing a file of its own, as a build rule does.
        label = f"{BATCH_FILES} files, 1-64 KiB"
        sizes = random.Random(7).choices(range(BATCH_SIZES[0], BATCH_SIZES[1] + 1), k=BATCH_FILES)
        batch = os.path.join(work, "batch")
        os.mkdir(batch)
        mine, floor = [], []
        for index, size in enumerate(sizes):
            source = os.path.join(batch, f"{index}.bin")
            text = os.path.join(batch, f"{index}.text")
            make_input(source, size, True, 1000 + index)
            run([dolvenix, source], text)
            mine.append(([dolvenix, source], os.path.join(batch, f"{index}.c")))
            floor.append(([cat, text], os.path.join(batch, f"{index}.copy.c")))
        t = time_input({"dolvenix": mine, "cat": floor}, args.runs)
        rows.append(ratio_row("batch", label, t, "dolvenix", "cat", "one process a file", seconds_shown))
        shutil.rmtree(batch)

        small_rss, _ = peak_rss_kib([dolvenix, tiny], work, 9)
        true_rss, _ = peak_rss_kib([tool("true")], work, 9)

    rows.append(("peak RSS", "1 KiB random", f"{small_rss:.0f} KiB", f"true: {true_rss:.0f} KiB", "", rss_how))
    rows.append(("peak RSS", "256 MiB random", f"{big_rss:.0f} KiB", "", f"{big_rss - small_rss:+.0f} KiB",
                 "≤ +256 KiB"))
    if heap is None:
        rows.append(("heap blocks", "1 MiB random", "valgrind not found", "", "", "none"))
    else:
        own, startup = heap
        rows.append(("heap, own code", "1 MiB random", f"{own[0]} blocks, {own[1]} B", "", "", "none"))
        rows.append(("heap, start-up", "1 MiB random", f"{startup[0]} blocks, {startup[1]} B", "", "",
                     ", ".join(sorted(startup[2])) or "-"))

    header = ("measure", "input", "dolvenix", "reference", "ratio", "target / note")
    print(f"# {platform.machine()} {platform.system()} {platform.release()}, {os.cpu_count()} CPUs, "
          f"{args.runs} rounds, {args.dolvenix}")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
