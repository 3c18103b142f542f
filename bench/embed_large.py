#!/usr/bin/env python3
"""What a program with one large embedded file costs to build, five ways:

  LARGE     dolvenix_embed(... LARGE): the build's step writes the object itself
  assembled the same, DOLVENIX_EMBED_WRITE_OBJECTS=OFF: the assembler reads the file
            (.incbin) of the step's source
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
largest process of its tree, from wait4), and the time of the build's step that
makes the bytes' object (for the floor, its assembly; from Ninja's log), beside
a `cp` of the file. The text way is run up to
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
WAYS = ("LARGE", "assembled", "text", ".incbin", "ld -r")
# The output of the build's edge that makes the bytes' object, for each way.
STEP = {"LARGE": "batch0.done", "assembled": "batch0.done", "text": "batch0.done",
        ".incbin": "data.S.o", "ld -r": "data.o"}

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

LARGE_PROJECT = """cmake_minimum_required(VERSION 3.20)
project(bench LANGUAGES C)
find_package(dolvenix 1.0 REQUIRED)
add_executable(bench main.c)
dolvenix_embed(bench "@data@" NAME data LARGE)
"""

PROJECT = {
    "LARGE": LARGE_PROJECT,
    "assembled": LARGE_PROJECT,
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
    "assembled": '#include "data.h"\n#define DATA data\n#define DATA_SIZE data_size\n',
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


def step_seconds(tree, way):
    """The time of the edge that makes the bytes' object, from Ninja's log."""
    with open(os.path.join(tree, ".ninja_log"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 5 and fields[3].endswith(STEP[way]):
                return (int(fields[1]) - int(fields[0])) / 1000.0
    sys.exit("no step of %s in %s/.ninja_log" % (STEP[way], tree))


def copy_seconds(data, work):
    """A `cp` of the file, and its data written out (as a build's object is once the build
    ends, without a sync): the least that writing the bytes again costs."""
    target = os.path.join(work, "copy.bin")
    started = time.monotonic()
    subprocess.run(["cp", data, target], check=True)
    wall = time.monotonic() - started
    os.remove(target)
    return wall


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
        copies = {}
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
                    written = "OFF" if way == "assembled" else "ON"
                    quiet(["cmake", "-S", root, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                           "-DCMAKE_C_COMPILER=" + args.cc, "-DCMAKE_PREFIX_PATH=" + prefix,
                           "-DDOLVENIX_EMBED_WRITE_OBJECTS=" + written],
                          root, os.path.join(root, "configure.log"))
                    figures[way].append(run_measured(["cmake", "--build", tree], root,
                                                     os.path.join(root, "build.log"))
                                        + (step_seconds(tree, way),))
                    shown = subprocess.run([os.path.join(tree, "bench")], stdout=subprocess.PIPE,
                                           check=True).stdout.decode().strip()
                    if shown != expected:
                        sys.exit("%s at %d MiB built a program that reads %s, not %s"
                                 % (way, mib, shown, expected))
                    shutil.rmtree(root)
                    print("  %d MiB %s round %d: %.2f s, %.0f MiB, step %.2f s"
                          % (mib, way, round_number + 1, *figures[way][-1]),
                          file=sys.stderr, flush=True)
            results[mib] = {way: tuple(statistics.median(value[i] for value in values)
                                       for i in range(3))
                            for way, values in figures.items()}
            copies[mib] = statistics.median(copy_seconds(data, work) for _ in range(args.rounds))
            os.remove(data)
        report(results, copies, sizes, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def report(results, copies, sizes, args):
    version = subprocess.run([args.cc, "--version"], stdout=subprocess.PIPE).stdout.decode()
    print("%s, %d cores, medians of %d rounds, whole build (`cmake --build`, Ninja), and the "
          "step that makes the bytes' object" % (version.splitlines()[0], os.cpu_count(), args.rounds))
    print()
    print("| file | way | whole build | peak memory | its step | step / floor's | step / cp |")
    print("|---|---|---|---|---|---|---|")
    text_run = [mib for mib in sizes if "text" in results[mib]]
    for mib in sizes:
        row = results[mib]
        floor = row[".incbin"]
        for way in WAYS:
            if way in row:
                wall, memory, step = row[way]
                print("| %d MiB | %s | %.2f s | %.0f MiB | %.2f s | %.2fx | %.2fx |"
                      % (mib, way, wall, memory, step, step / floor[2], step / copies[mib]))
            elif text_run:
                # Linear in the size, from the largest size that was run.
                base = max(text_run)
                seconds, memory, _ = results[base]["text"]
                print("| %d MiB | %s | not run: about %.0f s | about %.0f GiB | | | |"
                      % (mib, way, seconds * mib / base, memory * mib / base / 1024))
        print("| %d MiB | cp of the file | | | %.2f s | | |" % (mib, copies[mib]))
    top = max(sizes)
    large, floor = results[top]["LARGE"], results[top][".incbin"]
    print()
    print("At %d MiB: LARGE's step %.2fx the floor's assembly (goal 0.5x: %s) and %.2fx a cp "
          "(goal 1.5x: %s); its whole build %.2fx the floor's (goal: no slower, %s); its peak "
          "memory %.0f MiB over the file's size (goal 64 MiB: %s)"
          % (top, large[2] / floor[2], "met" if large[2] <= 0.5 * floor[2] else "missed",
             large[2] / copies[top], "met" if large[2] <= 1.5 * copies[top] else "missed",
             large[0] / floor[0], "met" if large[0] <= floor[0] else "missed",
             large[1] - top, "met" if large[1] - top <= 64 else "missed"))


if __name__ == "__main__":
    main()
