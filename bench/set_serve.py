#!/usr/bin/env python3
"""What HASH and COMPRESS cost a set's build: the scan and the assembling of its parts for a
folder of mixed web assets, at the first build and after one file changed, without them, with
each alone and with all of them.

    python3 bench/set_serve.py [BUILD_DIR] [--mib 100] [--rounds 3] [--jobs 4]

Writes MIB MiB of assets (text, HTML, CSS, JavaScript, JSON and SVG made of words, which every
method makes smaller, and images of random bytes, which none does; 4 KiB to 1 MiB a file),
then, for each way, runs BUILD_DIR's dolvenix-directory as a build does (a record, an assembler
source for each 16 MiB) from nothing, assembles the sources JOBS at a time with the C compiler
driver, appends to the largest text file and does both again. The scanner spreads its compressing over
the cores it may use: run it under `taskset` to hold it to some. Medians of ROUNDS rounds.
Needs a C compiler and Python 3 (stdlib only).
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
WAYS = (
    ("none", ()),
    ("HASH", ("--hash",)),
    ("COMPRESS gzip", ("--compress", "gzip")),
    ("COMPRESS br", ("--compress", "br")),
    ("COMPRESS zstd", ("--compress", "zstd")),
    ("HASH MIME COMPRESS gzip br zstd", ("--hash", "--mime", "--compress", "gzip", "--compress", "br",
                                         "--compress", "zstd")),
)
TEXT_KINDS = (".html", ".css", ".js", ".json", ".svg", ".txt")


def write_assets(root, total):
    rng = random.Random(1)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(3000)]
    written, index, texts = 0, 0, []
    while written < total:
        size = min(int(4096 * (256 ** rng.random())), total - written)
        text = rng.random() < 0.6
        name = os.path.join(root, "d%02d" % (index % 40),
                            "f%05d%s" % (index, rng.choice(TEXT_KINDS) if text else ".png"))
        os.makedirs(os.path.dirname(name), exist_ok=True)
        if text:
            data = " ".join(rng.choice(words) for _ in range(size // 5)).encode()[:size]
            texts.append(name)
        else:
            data = rng.randbytes(size)
        with open(name, "wb") as f:
            f.write(data)
        written += len(data)
        index += 1
    return texts


def build(scanner, root, out, options, parts, jobs):
    """The scan and the assembling: their seconds."""
    start = time.perf_counter()
    sources = [os.path.join(out, "s.%d.S" % part) for part in range(parts)]
    subprocess.run([scanner, "--name", "s", "--header", os.path.join(out, "s.h"),
                    "--table", os.path.join(out, "s.c"), "--record", os.path.join(out, "s.record"),
                    *[word for source in sources for word in ("--assembly", source)], *options, root],
                   check=True)
    scanned = time.perf_counter()
    changed = [source for source in sources
               if not os.path.exists(source + ".o") or os.path.getmtime(source + ".o") < os.path.getmtime(source)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for result in pool.map(lambda source: subprocess.run(
                ["cc", "-c", "-x", "assembler-with-cpp", source, "-o", source + ".o"]), changed):
            result.check_returncode()
    return scanned - start, time.perf_counter() - scanned


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--mib", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    scanner = os.path.join(os.path.realpath(args.build_dir), "dolvenix-directory")
    if not os.path.isfile(scanner):
        sys.exit("set serve: no %s: build the tree first" % scanner)
    work = tempfile.mkdtemp()
    try:
        root = os.path.join(work, "assets")
        texts = write_assets(root, args.mib * MIB)
        parts = (args.mib * MIB + 16 * MIB - 1) // (16 * MIB)
        # The change that costs most: the largest text file, which every method compresses.
        largest = max(texts, key=os.path.getsize)
        print("%d MiB of assets in %d files (%d of text), %d assembler sources, %d cores for the scan,"
              " the changed file %d KiB, medians of %d rounds" % (
                  args.mib, sum(len(f) for _, _, f in os.walk(root)), len(texts), parts,
                  len(os.sched_getaffinity(0)), os.path.getsize(largest) // 1024, args.rounds))
        print()
        print("| way | first scan | first assembling | scan after one file changed | assembling after |"
              " copies kept |")
        print("|---|---|---|---|---|---|")
        for way, options in WAYS:
            samples = []
            for round_index in range(args.rounds):
                out = os.path.join(work, "out-%d" % round_index)
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                first = build(scanner, root, out, options, parts, args.jobs)
                changed = largest
                with open(changed, "ab") as f:
                    f.write(b" changed %d" % round_index)
                again = build(scanner, root, out, options, parts, args.jobs)
                copies = os.path.join(out, "s.record.copies")
                kept = sum(os.path.getsize(os.path.join(copies, name)) for name in os.listdir(copies)
                           if not name.endswith(".s")) if os.path.isdir(copies) else 0
                samples.append(first + again + (kept,))
            medians = [statistics.median(sample[i] for sample in samples) for i in range(5)]
            print("| %s | %.2f s | %.2f s | %.2f s | %.2f s | %.1f MiB |" % (
                way, medians[0], medians[1], medians[2], medians[3], medians[4] / MIB))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
