#!/usr/bin/env python3
"""What a program with one large embedded file costs to build, four ways:

  LARGE     dolvenix_embed(... LARGE): the assembler reads the file (.incbin)
  text      dolvenix_embed(... TEXT): the compiler reads the tool's text (without
            LARGE or TEXT a file past 1 MiB goes to the assembler as with LARGE)
  .incbin   the floor: a hand-written assembler source that .incbin's the file
  ld -r     the file made an object by `ld -r -b binary`, beside the floor

    python3 bench/embed_large.py [--prefix DIR] [--sizes 1,16,256] [--rounds N]
                                 [--text-limit MIB] [--cc gcc]

--prefix is an installed dolvenix (default build/test-install: `cmake --install
build --prefix build/test-install`). Each way is the same CMake project (Ninja)
around one C program that prints the array's size and a checksum. Each round
configures every way afresh, untimed, then builds each from clean, the ways in
an order rotated from round to round, so that the drift of a shared machine
falls on all of them alike. A figure is the median over the rounds of the wall
time and the peak resident memory of the whole build (`cmake --build`, the
largest process of its tree, from wait4). The text way is run up to
--text-limit MiB (default 16): past it, its figures are extrapolated linearly
from the largest size run, as the compiler's cost grows with the size.

Needs Python 3 (stdlib only), CMake, Ninja, the C compiler and binutils.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
WAYS = ("LARGE", "text", ".incbin", "ld -r")

PROGRAM = r"""#include <stdio.h>
#include <stddef.h>
#include "bench_data.h"

/* The size and a checksum of every byte, so that each way is checked. */
int main(void)
{
    unsigned long sum = 0;
    size_t i;
    for (i = 0; i < DATA_SIZE; ++i)
        sum = (sum * 31 + (unsigned char)DATA[i]) & 0xffffffffUL;
    printf("%lu %08lx\n", (unsigned long)DATA_SIZE, sum);
    return 0;
}
"""

PROJECT = {
    "LARGE": """cmake_minimum_required(VERSION 3.20)
project(bench LANGUAGES C)
find_package(dolvenix 1.0 REQUIRED)
add_executable(bench main.c)
dolvenix_embed(bench "@data@" NAME data LARGE)
""",
    "text": """cmake_minimum_required(VERSION 3.20)
project(bench LANGUAGES C)
find_package(dolvenix 1.0 REQUIRED)
add_executable(bench main.c)
dolvenix_embed(bench "@data@" NAME data TEXT)
""",
    ".incbin": """cmake_minimum_required(VERSION 3.20)
project(bench LANGUAGES C ASM)
add_executable(bench main.c data.S)
""",
    "ld -r": """cmake_minimum_required(VERSION 3.20)
project(bench LANGUAGES C)
add_custom_command(OUTPUT data.o
  COMMAND ld -r -b binary -z noexecstack -o ${CMAKE_CURRENT_BINARY_DIR}/data.o data.bin
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  DEPENDS "@data@")
add_executable(bench main.c data.o)
""",
}

# The declarations main.c reads, for each way: dolvenix_embed's from its data.h.
HEADER = {
    "LARGE": '#include "data.h"\n#define DATA data\n#define DATA_SIZE data_size\n',
    "text": '#include "data.h"\n#define DATA data\n#define DATA_SIZE data_size\n',
    ".incbin": "extern const char data[];\nextern const size_t data_size;\n"
               "#define DATA data\n#define DATA_SIZE data_size\n",
    "ld -r": "extern const char _binary_data_bin_start[], _binary_data_bin_end[];\n"
             "#define DATA _binary_data_bin_start\n"
             "#define DATA_SIZE ((size_t)(_binary_data_bin_end - _binary_data_bin_start))\n",
}

# The floor: the least an assembler source can be, on x86-64 ELF.
FLOOR = """\t.section .rodata
\t.globl data
data:
\t.incbin "@data@"
1:
\t.byte 0
\t.balign 8
\t.globl data_size
data_size:
\t.quad 1b - data
\t.section .note.GNU-stack,"",@progbits
"""


def run_measured(command, cwd, log):
    """Runs `command`; returns (wall seconds, peak RSS in MiB of its whole process tree)."""
    with open(log, "wb") as out:
        started = time.monotonic()
        process = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        with open(log, encoding="utf-8", errors="replace") as f:
            sys.exit("%s failed in %s:\n%s" % (" ".join(command), cwd, f.read()[-3000:]))
    return wall, usage.ru_maxrss / 1024.0


def quiet(command, cwd, log):
    with open(log, "wb") as out:
        if subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode:
            with open(log, encoding="utf-8", errors="replace") as f:
                sys.exit("%s failed in %s:\n%s" % (" ".join(command), cwd, f.read()[-3000:]))


def write_project(root, way, data):
    os.makedirs(root)
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write(PROJECT[way].replace("@data@", data))
    with open(os.path.join(root, "main.c"), "w") as f:
        f.write(PROGRAM)
    with open(os.path.join(root, "bench_data.h"), "w") as f:
        f.write(HEADER[way])
    if way == ".incbin":
        with open(os.path.join(root, "data.S"), "w") as f:
            f.write(FLOOR.replace("@data@", data))
    if way == "ld -r":
        # ld names the symbols after the path it is given: the file under a short name.
        os.symlink(data, os.path.join(root, "data.bin"))


def checksum(data_path):
    total = 0
    with open(data_path, "rb") as f:
        data = f.read()
    for byte in data:
        total = (total * 31 + byte) & 0xFFFFFFFF
    return "%d %08x" % (len(data), total)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--prefix", default=os.path.join(here, "..", "build", "test-install"))
    parser.add_argument("--sizes", default="1,16,256")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--text-limit", type=int, default=16)
    parser.add_argument("--cc", default="gcc")
    parser.add_argument("--dir", default=None, help="scratch directory (default: a temporary one)")
    args = parser.parse_args()
    prefix = os.path.abspath(args.prefix)
    if not os.path.isdir(os.path.join(prefix, "lib", "cmake", "dolvenix")):
        sys.exit("no installed dolvenix in %s" % prefix)
    sizes = [int(size) for size in args.sizes.split(",")]
    work = os.path.abspath(tempfile.mkdtemp(prefix="embed_large-", dir=args.dir))
    try:
        results = {}
        for mib in sizes:
            data = os.path.join(work, "data-%d.bin" % mib)
            with open(data, "wb") as f:
                for _ in range(mib):
                    f.write(os.urandom(MIB))
            expected = checksum(data)
            ways = [way for way in WAYS if way != "text" or mib <= args.text_limit]
            figures = {way: [] for way in ways}
            for round_number in range(args.rounds):
                shift = round_number % len(ways)
                order = ways[shift:] + ways[:shift]
                for way in order:
                    root = os.path.join(work, "%d-%s" % (mib, way.replace(" ", "").replace(".", "")))
                    shutil.rmtree(root, ignore_errors=True)
                    write_project(root, way, data)
                    tree = os.path.join(root, "build")
                    quiet(["cmake", "-S", root, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                           "-DCMAKE_C_COMPILER=" + args.cc, "-DCMAKE_PREFIX_PATH=" + prefix],
                          root, os.path.join(root, "configure.log"))
                    figures[way].append(run_measured(["cmake", "--build", tree], root,
                                                     os.path.join(root, "build.log")))
                    shown = subprocess.run([os.path.join(tree, "bench")], stdout=subprocess.PIPE,
                                           check=True).stdout.decode().strip()
                    if shown != expected:
                        sys.exit("%s at %d MiB built a program that reads %s, not %s"
                                 % (way, mib, shown, expected))
                    shutil.rmtree(root)
                    print("  %d MiB %s round %d: %.2f s, %.0f MiB" % (mib, way, round_number + 1,
                                                                     *figures[way][-1]),
                          file=sys.stderr, flush=True)
            results[mib] = {way: (statistics.median(t for t, _ in values),
                                  statistics.median(m for _, m in values))
                            for way, values in figures.items()}
            os.remove(data)
        report(results, sizes, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def report(results, sizes, args):
    version = subprocess.run([args.cc, "--version"], stdout=subprocess.PIPE).stdout.decode()
    print("%s, %d cores, medians of %d rounds, whole build (`cmake --build`, Ninja)"
          % (version.splitlines()[0], os.cpu_count(), args.rounds))
    print()
    print("| file | LARGE | text (TEXT) | .incbin (floor) | ld -r -b binary | LARGE / floor |")
    print("|---|---|---|---|---|---|")
    text_run = [mib for mib in sizes if "text" in results[mib]]
    for mib in sizes:
        row = results[mib]

        def cell(way):
            if way in row:
                return "%.2f s, %.0f MiB" % row[way]
            if text_run:
                # Linear in the size, from the largest size that was run.
                base = max(text_run)
                seconds, memory = results[base]["text"]
                return "not run: about %.0f s, %.0f GiB" % (seconds * mib / base,
                                                              memory * mib / base / 1024)
            return "not run"
        large, floor = row["LARGE"], row[".incbin"]
        print("| %d MiB | %s | %s | %s | %s | %.2fx time, %.2fx memory |"
              % (mib, cell("LARGE"), cell("text"), cell(".incbin"), cell("ld -r"),
                 large[0] / floor[0], large[1] / floor[1]))
    top = max(sizes)
    large, floor = results[top]["LARGE"], results[top][".incbin"]
    print()
    print("Target at %d MiB: LARGE within 1.5x the floor's time (%.2fx: %s) and 1.25x its peak "
          "memory + 32 MiB (%.0f MiB against %.0f MiB: %s)"
          % (top, large[0] / floor[0], "met" if large[0] <= 1.5 * floor[0] else "missed",
             large[1], 1.25 * floor[1] + 32,
             "met" if large[1] <= 1.25 * floor[1] + 32 else "missed"))


if __name__ == "__main__":
    main()
