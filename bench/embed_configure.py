#!/usr/bin/env python3
"""What dolvenix_embed costs the configure as the embedded files grow in number.

    python3 bench/embed_configure.py [BUILD_DIR] [--files 1000 4000 12000] [--rounds 5] [--compare DIR]
    python3 bench/embed_configure.py [BUILD_DIR] --generate DIR --files N [--bare]

Installs BUILD_DIR (configured and built) into a temporary prefix and writes, for
each count, FILES files of 64 bytes and two projects that both build a static
library of them against the installed package with Ninja:

  bare rule       one add_custom_command per file that runs the tool into a .c
                  file, and that .c file among the library's sources;
  dolvenix_embed  one dolvenix_embed call per file;
  by hand         the rules and files that dolvenix_embed makes (for each
                  batch of calls, cut where dolvenix_embed cuts them, their
                  records of the target's manifest, written at configure time,
                  a stamp of the files they read, and one step that writes their
                  headers and the batch's source and runs the tool, its texts
                  in the step's depfile; the batch's source and the step's
                  stamp the sources), written out without any of its checks:
                  what the rules cost on their own.

Each round configures every project from scratch (a fresh build directory), in
an order that is rotated from round to round, so that a change in the machine's
load falls on all alike; the table gives the medians. Then, once per count, the
dolvenix_embed project is reconfigured with nothing changed (the generated
files it rewrote are counted: there must be none), built, and built again with
nothing to do, whose time is the no-op build.

--embed-module FILE puts FILE in the place of the installed dolvenix_embed.cmake,
and --embed-module DIR the files dolvenix_embed*.cmake of DIR in the place of the
installed ones, to measure another version of the module (for example one from
`git worktree add`); --no-build
leaves out the reconfigure and the builds.

--compare DIR configures, in the same rounds, a third project of dolvenix_embed
calls against the files dolvenix_embed*.cmake of DIR (the module before a
change, say), so that the two modules are measured side by side on a machine
whose load changes; its column and ratio follow the others'.

--generate only writes one project (for a profile of its configure:
`cmake --profiling-format=google-trace --profiling-output=trace.json`).

Needs cmake, ninja, a C compiler and Python 3 (stdlib only). Builds nothing of
dolvenix itself.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILE_SIZE = 64


def batches(count):
    """The first call of each batch of `count` calls of files of FILE_SIZE bytes, as
    dolvenix_embed cuts them (cmake/dolvenix_embed_rules.cmake): where a NAME's MD5 begins
    with 00 or 01 past 8 KiB of weight, past 256 KiB where it begins with 0 to 7, or past
    1 MiB; a call weighs its file's bytes and 256."""
    firsts, weight = [], 1 << 20
    for i in range(count):
        digest = hashlib.md5(f"f_{i}_bin".encode()).hexdigest()
        if (weight >= 1 << 18 or digest < "02") and (digest < "8" and weight >= 8192 or weight >= 1 << 20):
            firsts.append(i)
            weight = 0
        weight += FILE_SIZE + 256
    return firsts


def by_hand(number, first, count):
    """The rules of `dolvenix_embed(arrays data/f_<i>.bin)` for the calls first..first+count-1,
    batch <number>, written out: the batch's records of the target's manifest, written at
    configure time, the stamp of the files they read, and the step that writes their headers
    and the batch's source and makes their texts."""
    d = "${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/arrays"
    steps = "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/arrays"
    manifest = f"{steps}/manifest"
    batch = f"{steps}/batch{number}"
    tool = "$<TARGET_FILE:dolvenix::dolvenix>"
    names = [f"f_{i}_bin" for i in range(first, first + count)]
    inputs = [f"${{CMAKE_CURRENT_SOURCE_DIR}}/data/f_{i}.bin" for i in range(first, first + count)]
    records = "\\n".join(f"file|{name}||data/f_{i}.bin|{path}|"
                           for i, name, path in zip(range(first, first + count), names, inputs))
    files = [f"{d}/{name}.h" for name in names] + [f"{d}/{names[0]}.c"]
    head = f'file(WRITE {manifest} "{d}\\n")\n' if first == 0 else ""
    return head + "\n".join([
        f'file(APPEND {manifest} "batch|{number}|dolvenix::dolvenix\\n{records}\\n")',
        f"add_custom_command(OUTPUT {batch}.inputs COMMAND ${{CMAKE_COMMAND}} -E touch {batch}.inputs "
        f"COMMENT \"\" VERBATIM DEPENDS {' '.join(inputs)})",
        f"add_custom_command(OUTPUT {batch}.done BYPRODUCTS {' '.join(files)} "
        f"DEPFILE CMakeFiles/dolvenix_embed/arrays/batch{number}.d "
        f"COMMAND $<TARGET_FILE:dolvenix::embed> --manifest {manifest} --batch {number} --tool {tool} --own-tool "
        "--texts-depfile "
        f'COMMENT "Writing the embedded arrays of arrays, batch {number}" VERBATIM '
        f"DEPENDS {manifest} $<TARGET_FILE:dolvenix::embed> {tool} {batch}.inputs)",
        f"target_sources(arrays PRIVATE {d}/{names[0]}.c {batch}.done)"])


def write_project(root, count, bare, prefix):
    data = os.path.join(root, "data")
    os.makedirs(data, exist_ok=True)
    for i in range(count):
        path = os.path.join(data, f"f_{i}.bin")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(bytes((i + j) & 0xFF for j in range(FILE_SIZE)))
    lines = ["cmake_minimum_required(VERSION 3.20)", "project(configure_bench LANGUAGES C)",
             "find_package(dolvenix 1.1 REQUIRED)", "add_library(arrays STATIC)"]
    if bare == "by hand":
        lines.append("target_include_directories(arrays PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/arrays)")
        lines.append('configure_file(${dolvenix_DIR}/../../../include/dolvenix_embed.h '
                     '${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/arrays/dolvenix_embed.h COPYONLY)')
        firsts = batches(count)
        for number, (first, end) in enumerate(zip(firsts, firsts[1:] + [count])):
            lines.append(by_hand(number, first, end - first))
    elif bare:
        for i in range(count):
            lines.append(f"add_custom_command(OUTPUT f_{i}.c COMMAND dolvenix::dolvenix "
                         f"${{CMAKE_CURRENT_SOURCE_DIR}}/data/f_{i}.bin > f_{i}.c "
                         f"DEPENDS ${{CMAKE_CURRENT_SOURCE_DIR}}/data/f_{i}.bin VERBATIM)")
            lines.append(f"target_sources(arrays PRIVATE ${{CMAKE_CURRENT_BINARY_DIR}}/f_{i}.c)")
    else:
        for i in range(count):
            lines.append(f"dolvenix_embed(arrays data/f_{i}.bin)")
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(root, "prefix"), "w") as f:
        f.write(prefix + "\n")


def put_module(prefix, module):
    """The module <module> (a file, dolvenix_embed.cmake, or a directory of dolvenix_embed*.cmake)
    in the place of the one installed in <prefix>."""
    package = os.path.join(prefix, "lib", "cmake", "dolvenix")
    if os.path.isdir(module):
        for name in os.listdir(module):
            if name.startswith("dolvenix_embed") and name.endswith(".cmake"):
                shutil.copyfile(os.path.join(module, name), os.path.join(package, name))
    else:
        shutil.copyfile(module, os.path.join(package, "dolvenix_embed.cmake"))


def configure(source, build, prefix):
    shutil.rmtree(build, ignore_errors=True)
    start = time.perf_counter()
    subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={prefix}"],
                   check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def generated_times(build):
    """Modification times of every file that dolvenix_embed writes: the generated files, its
    lists of them, and its steps' lists and stamps."""
    times = {}
    for top in (os.path.join(build, "dolvenix_embed"), os.path.join(build, "CMakeFiles", "dolvenix_embed")):
        for directory, _, files in os.walk(top):
            for name in files:
                path = os.path.join(directory, name)
                times[path] = os.stat(path).st_mtime_ns
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--files", type=int, nargs="+", default=[1000, 4000, 12000])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--generate", metavar="DIR")
    parser.add_argument("--bare", action="store_true", help="with --generate: the bare rule")
    parser.add_argument("--jobs", type=int, default=4, help="for the one full build per count")
    parser.add_argument("--embed-module", metavar="FILE or DIR")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--compare", metavar="DIR")
    args = parser.parse_args()
    build_dir = os.path.realpath(args.build_dir)
    if not os.path.isfile(os.path.join(build_dir, "cmake_install.cmake")):
        sys.exit(f"embed configure: {build_dir} is not a configured build tree")

    work = tempfile.mkdtemp()
    try:
        prefix = os.path.join(work, "prefix")
        if args.generate:
            prefix = os.path.join(os.path.realpath(args.generate), "prefix-install")
        subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        if args.embed_module:
            put_module(prefix, args.embed_module)
        compared_prefix = None
        if args.compare:
            compared_prefix = os.path.join(work, "prefix-compared")
            subprocess.run(["cmake", "--install", build_dir, "--prefix", compared_prefix], check=True,
                           stdout=subprocess.DEVNULL)
            put_module(compared_prefix, args.compare)
        if args.generate:
            write_project(os.path.realpath(args.generate), args.files[0], args.bare, prefix)
            print(f"cmake -S {args.generate} -B <build> -G Ninja -DCMAKE_PREFIX_PATH={prefix}")
            return

        projects = []  # (count, kind, source, prefix)
        kinds = ["bare rule", "by hand", "dolvenix_embed"] + (["compared"] if args.compare else [])
        for count in args.files:
            for kind in kinds:
                source = os.path.join(work, f"{kind.replace(' ', '_')}-{count}")
                kind_prefix = compared_prefix if kind == "compared" else prefix
                write_project(source, count, {"bare rule": True, "by hand": "by hand"}.get(kind, False), kind_prefix)
                projects.append((count, kind, source, kind_prefix))
        times = {(count, kind): [] for count, kind, _, _ in projects}
        for round_index in range(args.rounds):
            shift = round_index % len(projects)
            for count, kind, source, kind_prefix in projects[shift:] + projects[:shift]:
                times[(count, kind)].append(configure(source, source + "-build", kind_prefix))

        no_op = {}
        rewritten = {}
        reconfigure = {}
        for count, kind, source, _ in projects:
            if kind != "dolvenix_embed" or args.no_build:
                continue
            build = source + "-build"
            subprocess.run(["cmake", "--build", build, "--parallel", str(args.jobs)], check=True,
                           stdout=subprocess.DEVNULL)
            before = generated_times(build)
            time.sleep(0.01)
            start = time.perf_counter()
            subprocess.run(["cmake", build], check=True, stdout=subprocess.DEVNULL)
            reconfigure[count] = time.perf_counter() - start
            after = generated_times(build)
            rewritten[count] = sum(1 for path, stamp in after.items() if before.get(path) != stamp)
            samples = []
            for _ in range(args.rounds):
                start = time.perf_counter()
                out = subprocess.run(["ninja", "-C", build], check=True, capture_output=True, text=True).stdout
                samples.append(time.perf_counter() - start)
                if "no work to do" not in out:
                    sys.exit(f"embed configure: a second build of {count} files had work to do:\n{out}")
            no_op[count] = statistics.median(samples)

        cmake_version = subprocess.run(["cmake", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
        print(f"{cmake_version}, Ninja, {os.cpu_count()} cores, files of {FILE_SIZE} bytes, "
              f"medians of {args.rounds} alternating rounds")
        print()
        compared = " compared | its ratio |" if args.compare else ""
        if args.no_build:
            print("| files | bare rule | by hand | dolvenix_embed | ratio to the bare rule |" + compared)
            print("|---|---|---|---|---|" + "---|---|" * bool(args.compare))
        else:
            print("| files | bare rule | by hand | dolvenix_embed | ratio to the bare rule |" + compared
                  + " reconfigure | files rewritten | no-op build |")
            print("|---|---|---|---|---|" + "---|---|" * bool(args.compare) + "---|---|---|")
        for count in args.files:
            bare = statistics.median(times[(count, "bare rule")])
            hand = statistics.median(times[(count, "by hand")])
            embed = statistics.median(times[(count, "dolvenix_embed")])
            row = f"| {count} | {bare:.2f} s | {hand:.2f} s | {embed:.2f} s | {embed / bare:.2f}x |"
            if args.compare:
                other = statistics.median(times[(count, "compared")])
                row += f" {other:.2f} s | {other / bare:.2f}x |"
            if not args.no_build:
                row += f" {reconfigure[count]:.2f} s | {rewritten[count]} | {no_op[count]:.3f} s |"
            print(row)
        # From each count to the next: linear growth is a ratio near the
        # files' own.
        if len(args.files) > 1:
            print()
        for first, last in zip(args.files, args.files[1:]):
            growth = statistics.median(times[(last, "dolvenix_embed")]) / statistics.median(times[(first, "dolvenix_embed")])
            print(f"{first} to {last} files ({last / first:g} times): dolvenix_embed {growth:.2f} times the time")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
