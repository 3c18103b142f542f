#!/usr/bin/env python3
"""What a directory of many files costs through dolvenix_embed_directory, against the same files
through one dolvenix_embed call each, against the floor, and against a set made at the
configure from a CONFIGURE_DEPENDS glob; and the set's look-up against a linear search.

    python3 bench/embed_directory.py [BUILD_DIR] [--files 12000] [--sizes 64 4096] [--rounds 3]
        [--jobs 6] [--no-calls]

Installs BUILD_DIR (configured and built) into a temporary prefix, writes FILES files of each
size in 100 folders, and four projects that build a program of them against it with Ninja:

  directory   one dolvenix_embed_directory call, the parts' objects written by the scan;
  assembled   the same, DOLVENIX_EMBED_WRITE_OBJECTS=OFF: the parts' assembler sources
              assembled by the C compiler driver;
  calls       one dolvenix_embed call per file (--no-calls leaves it out: it is the slow one);
  floor       one hand-written assembler source of FILES .incbin lines and a hand-written
              sorted table, compiled as the project's own sources, the files listed as the
              assembler source's dependencies: no scan, nothing checked;
  glob        file(GLOB_RECURSE CONFIGURE_DEPENDS) of the directory and the set's sources
              written at the configure by dolvenix-directory: the other way to be told of an
              added or removed file, which CMake checks at every build by globbing again.

For each: the configure from scratch, the full build from clean, the no-op build, and the
build after one file changed (its bytes rewritten, same size), medians of ROUNDS rounds, the
projects in turn. Then the look-up: 1 million <set>_find calls over the set of FILES paths, in
a random order, against a linear search of the same table for the same paths.

Needs cmake, ninja, a C compiler and Python 3 (stdlib only).
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def write_data(root, count, size):
    for i in range(count):
        folder = os.path.join(root, "d%02d" % (i % 100))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f_%d.bin" % i), "wb") as f:
            f.write(bytes((i + j) & 0xFF for j in range(size)))


def files_of(data):
    found = []
    for folder, _, names in os.walk(data):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), data))
    return sorted(found, key=os.fsencode)


MAIN = """\
#include <stdio.h>
#include "%s"
int main(void) { printf("%%lu\\n", (unsigned long)%s); return 0; }
"""


def write_project(root, kind, data, files, prefix):
    os.makedirs(root, exist_ok=True)
    lines = ["cmake_minimum_required(VERSION 3.20)", "project(directory_bench LANGUAGES C)"]
    if kind == "floor":
        # The table's symbol names and the assembler source as a user would write them.
        lines[1] = "project(directory_bench LANGUAGES C ASM)"
        with open(os.path.join(root, "bytes.S"), "w") as f:
            f.write('.section .rodata.set_bytes,"a",%progbits\n.globl set_bytes\n.hidden set_bytes\n'
                    "set_bytes:\n")
            for path in files:
                f.write('.incbin "%s/%s"\n.byte 0\n' % (data, path))
            f.write('.section .note.GNU-stack,"",%progbits\n')
        with open(os.path.join(root, "set.h"), "w") as f:
            f.write("#include <stddef.h>\nstruct file { const char *path; size_t path_size; "
                    "const char *data; size_t size; };\nextern const struct file set[];\n"
                    "extern const size_t set_count;\n")
        with open(os.path.join(root, "table.c"), "w") as f:
            f.write('#include "set.h"\nextern const char set_bytes[];\nconst struct file set[] = {\n')
            offset = 0
            for path in files:
                size = os.path.getsize(os.path.join(data, path))
                f.write('  {"%s", %d, set_bytes + %d, %d},\n' % (path, len(path), offset, size))
                offset += size + 1
            f.write("};\nconst size_t set_count = %d;\n" % len(files))
        with open(os.path.join(root, "main.c"), "w") as f:
            f.write(MAIN % ("set.h", "set_count"))
        lines.append("add_executable(program main.c table.c bytes.S)")
        # The compiler's dependency output does not name what .incbin reads.
        lines.append("set_source_files_properties(bytes.S PROPERTIES OBJECT_DEPENDS \"%s\")"
                     % ";".join("%s/%s" % (data, path) for path in files))
    elif kind == "calls":
        with open(os.path.join(root, "main.c"), "w") as f:
            f.write(MAIN % ("f_0_bin.h", "f_0_bin_size"))
        lines += ["find_package(dolvenix REQUIRED)", "add_executable(program main.c)"]
        lines += ["dolvenix_embed(program %s/%s)" % (data, path) for path in files]
    else:
        with open(os.path.join(root, "main.c"), "w") as f:
            f.write(MAIN % ("set.h", "set_count"))
        lines += ["find_package(dolvenix REQUIRED)", "add_executable(program main.c)"]
        if kind in ("directory", "assembled"):
            lines.append("dolvenix_embed_directory(program %s NAME set)" % data)
        else:
            # The set's sources made at the configure, which a glob that CMake checks at every
            # build makes run again when a file comes or goes; a changed file is a dependency
            # of the object.
            lines += [
                "file(GLOB_RECURSE files CONFIGURE_DEPENDS %s/*)" % data,
                "set(out ${CMAKE_CURRENT_BINARY_DIR})",
                "execute_process(COMMAND %s/bin/dolvenix-directory --name set --header ${out}/set.h "
                "--table ${out}/set.c --assembly ${out}/set.S --record ${out}/set.record %s "
                "COMMAND_ERROR_IS_FATAL ANY)" % (prefix, data),
                "configure_file(%s/include/dolvenix_directory.h ${out}/dolvenix_directory.h COPYONLY)"
                % prefix,
                "add_custom_command(OUTPUT ${out}/set.o COMMAND ${CMAKE_C_COMPILER} -x assembler-with-cpp "
                "-c ${out}/set.S -o ${out}/set.o DEPENDS ${out}/set.S ${files} VERBATIM)",
                "target_include_directories(program PRIVATE ${out})",
                "target_sources(program PRIVATE ${out}/set.c ${out}/set.o)"]
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def timed(command, cwd=None):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, cwd=cwd)
    return time.perf_counter() - start


def measure(source, prefix, jobs, changed, options=()):
    build = source + "-build"
    shutil.rmtree(build, ignore_errors=True)
    configure = timed(["cmake", "-S", source, "-B", build, "-G", "Ninja",
                       "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_PREFIX_PATH=" + prefix, *options])
    full = timed(["ninja", "-C", build, "-j", str(jobs)])
    no_op = statistics.median(timed(["ninja", "-C", build, "-j", str(jobs)]) for _ in range(3))
    with open(changed, "r+b") as f:
        data = bytearray(f.read())
        data[0] ^= 0xFF
        f.seek(0)
        f.write(data)
    one = timed(["ninja", "-C", build, "-j", str(jobs)])
    return configure, full, no_op, one


LOOKUP = r"""
#include <stdio.h>
#include <string.h>
#include <time.h>
#include "set.h"

static const struct dolvenix_file *linear(const char *path, size_t size) {
  size_t i;
  for (i = 0; i < set_count; ++i)
    if (set[i].path_size == size && memcmp(set[i].path, path, size) == 0) return &set[i];
  return NULL;
}

int main(void) {
  enum { CALLS = 1000000 };
  static size_t order[CALLS];
  size_t i, found = 0;
  unsigned long seed = 1;
  clock_t start;
  double binary, scan;
  for (i = 0; i < CALLS; ++i) {
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    order[i] = (size_t)(seed >> 33) % set_count;
  }
  start = clock();
  for (i = 0; i < CALLS; ++i) found += set_find(set[order[i]].path, set[order[i]].path_size) != NULL;
  binary = (double)(clock() - start) / CLOCKS_PER_SEC;
  start = clock();
  for (i = 0; i < CALLS; ++i) found += linear(set[order[i]].path, set[order[i]].path_size) != NULL;
  scan = (double)(clock() - start) / CLOCKS_PER_SEC;
  printf("%.3f %.3f %lu\n", binary, scan, (unsigned long)found);
  return 0;
}
"""


def lookup(work, prefix, data):
    root = os.path.join(work, "lookup")
    os.makedirs(root)
    with open(os.path.join(root, "main.c"), "w") as f:
        f.write(LOOKUP)
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(lookup LANGUAGES C)\n"
                "find_package(dolvenix REQUIRED)\nadd_executable(program main.c)\n"
                "dolvenix_embed_directory(program %s NAME set)\n" % data)
    build = root + "-build"
    subprocess.run(["cmake", "-S", root, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_PREFIX_PATH=" + prefix], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build], check=True, stdout=subprocess.DEVNULL)
    out = subprocess.run([os.path.join(build, "program")], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--files", type=int, default=12000)
    parser.add_argument("--sizes", type=int, nargs="+", default=[64, 4096])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--no-calls", action="store_true")
    args = parser.parse_args()
    build_dir = os.path.realpath(args.build_dir)
    if not os.path.isfile(os.path.join(build_dir, "cmake_install.cmake")):
        sys.exit("embed directory: %s is not a configured build tree" % build_dir)
    work = tempfile.mkdtemp()
    try:
        prefix = os.path.join(work, "prefix")
        subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        kinds = ["directory", "assembled", "floor", "glob"] + ([] if args.no_calls else ["calls"])
        print("%s, Ninja -j%d, %d cores, %d files, medians of %d rounds" % (
            subprocess.run(["cmake", "--version"], capture_output=True, text=True).stdout.split("\n")[0],
            args.jobs, os.cpu_count(), args.files, args.rounds))
        print()
        print("| files | way | configure | full build | no-op build | one file changed |")
        print("|---|---|---|---|---|---|")
        for size in args.sizes:
            data = os.path.join(work, "data-%d" % size)
            write_data(data, args.files, size)
            files = files_of(data)
            changed = os.path.join(data, files[len(files) // 2])
            results = {kind: [] for kind in kinds}
            for round_index in range(args.rounds):
                shift = round_index % len(kinds)
                for kind in kinds[shift:] + kinds[:shift]:
                    if kind == "calls" and round_index > 0:
                        continue  # a minute or more a round: once is enough to compare
                    source = os.path.join(work, "%s-%d" % (kind, size))
                    if not os.path.exists(source):
                        write_project(source, kind, data, files, prefix)
                    options = ["-DDOLVENIX_EMBED_WRITE_OBJECTS=OFF"] if kind == "assembled" else []
                    results[kind].append(measure(source, prefix, args.jobs, changed, options))
            for kind in kinds:
                medians = [statistics.median(sample[i] for sample in results[kind]) for i in range(4)]
                print("| %d x %d B | %s | %s |" % (args.files, size, kind,
                                                   " | ".join("%.3f s" % m for m in medians)))
        binary, scan = lookup(work, prefix, os.path.join(work, "data-%d" % args.sizes[0]))
        print()
        print("| 1 million look-ups over %d paths | time | per look-up |" % args.files)
        print("|---|---|---|")
        print("| set_find | %.3f s | %.0f ns |" % (binary, binary * 1000))
        print("| linear search | %.3f s | %.0f ns |" % (scan, scan * 1000))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
