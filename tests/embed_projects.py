#!/usr/bin/env python3
"""dolvenix_embed in other kinds of projects: two shared libraries built apart and loaded into
one program; the consumer with dolvenix brought in by FetchContent; dolvenix itself built from a
copy of its source without GoogleTest and Python, as the README's run command does; libraries
of a hundred files and more, whose build steps each take about a hundred of them, each step's
arrays in one source, and settle after a touch; LARGE in a static library, a shared one and a program with link-time optimisation; and
LARGE through a distributed compile whose host has other bytes at the file's path.

  python3 tests/embed_projects.py [Class]
"""
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import time
import unittest

import embed_support as es

SHARED_PROJECT = os.path.join(es.TESTS_DIR, "embed_shared")


class SharedLibraryTest(es.EmbedTest):
    """Two shared libraries, built apart, embed a logo.png each under the same default NAME, and
    its folder as the set `assets` of each, which C++ finds through the set header's string_view
    look-up and the views: loaded into one program, each reads its own bytes, and neither
    exports its arrays, nor the one whose size alone it uses, nor anything of its set or of the
    views; from the tool's text and with LARGE, and without optimisation, where the inline
    functions are functions of each library."""

    # (key, EMBED_OPTIONS, build type)
    ROWS = (
        ("text", "", "Release"),
        ("LARGE", "LARGE", "Release"),
        ("Debug", "", "Debug"),
    )

    def test_two_libraries(self):
        for way, options, build_type in self.ROWS:
            with self.subTest(way):
                self.two_libraries(way, options, build_type)

    def two_libraries(self, way, options, build_type):
        trees = []
        for library in ("one", "two"):
            with self.subTest(way, library=library):
                logo = self.path(way, "logo-" + library, "logo.png")
                os.makedirs(os.path.dirname(logo))
                with open(logo, "w", encoding="ascii") as f:
                    f.write("the logo.png of library %s" % library)
                tree = self.path(way, "build-" + library)
                es.configure(SHARED_PROJECT, tree, cc=None, flags=None,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DLIBRARY=" + library,
                                      "-DLOGO=" + logo, "-DEMBED_OPTIONS=" + options,
                                      "-DCMAKE_BUILD_TYPE=" + build_type])
                es.build(tree)
                trees.append(tree)
                exported = es.succeed(["nm", "-D", "--defined-only",
                                       os.path.join(tree, "lib%s.so" % library)],
                                      tree + ".nm", "nm").split()
                for symbol in ("logo_png", "logo_png_size", "logo_count", "logo_count_size"):
                    self.assertNotIn(symbol, exported, "lib%s.so exports %s" % (library, symbol))
                # The set's table, look-up and C++ overload, and the views' functions, which
                # C++ mangles with the set's or the namespace's name.
                leaked = [symbol for symbol in exported if "assets" in symbol or "dolvenix" in symbol]
                self.assertEqual(leaked, [], "lib%s.so exports these" % library)
        program = self.path(way, "two_libraries")
        es.succeed(["gcc", "-o", program, os.path.join(SHARED_PROJECT, "program.c"),
                    *("-L" + tree for tree in trees), "-lone", "-ltwo",
                    "-Wl,-rpath," + ":".join(trees)], program + ".log", "linking " + program)
        self.assertEqual(es.program_output([program], program + ".out", program),
                         ["the logo.png of library one", "the logo.png of library two"] * 2,
                         "what the two libraries hand on")


class FetchContentTest(es.EmbedTest):
    """The consumer with dolvenix brought in by FetchContent: the tool is built in the tree,
    dolvenix's tests and package rules are left out, and a rebuilt tool makes every array
    again; with Ninja Multi-Config, a switch of configuration makes none."""
    ctest_timeout = 600

    def test_fetched(self):
        fetched = es.copy_source(self.path("dolvenix"))
        consumer = es.copy_consumer(self.path("consumer"))
        tree = self.path("build")
        es.configure(consumer, tree, options=["-DDOLVENIX_SOURCE_DIR=" + fetched])
        es.build(tree, jobs=es.TOOL_JOBS)
        self.assert_programs(consumer, tree)
        deps = os.path.join(tree, "_deps", "dolvenix-build")
        self.assertTrue(os.access(os.path.join(deps, "dolvenix"), os.X_OK),
                        "FetchContent did not build the tool in the tree")
        self.assertFalse(os.path.exists(os.path.join(deps, "tests")),
                         "FetchContent built dolvenix's tests")
        self.assertFalse(os.path.exists(os.path.join(deps, "CPackConfig.cmake")),
                         "FetchContent took in dolvenix's package rules")
        self.assert_no_work(tree, "Ninja")
        es.change_data(os.utime, os.path.join(fetched, "src", "main.cc"))
        log = es.build(tree, jobs=es.TOOL_JOBS)
        self.assert_embedded(log, es.names_of(es.TEXT_ARRAYS),
                             "after the tool was rebuilt, " + tree)

    def test_multi_config(self):
        # Ninja Multi-Config builds a tool for each configuration: the first build of the second
        # runs it over every file, and from then on a switch embeds and compiles nothing.
        fetched = es.copy_source(self.path("multi", "dolvenix"))
        consumer = es.copy_consumer(self.path("multi", "consumer"))
        tree = self.path("multi", "build")
        es.configure(consumer, tree, "Ninja Multi-Config",
                     options=["-DDOLVENIX_SOURCE_DIR=" + fetched])
        for round_, config in enumerate(("Release", "Debug", "Release", "Debug")):
            with self.subTest(config, round=round_):
                log = es.build(tree, "--config", config, jobs=es.TOOL_JOBS)
                if round_ >= 2:
                    self.assert_embedded(log, [], "switching to %s again" % config)
                    work = [line for line in log.splitlines() if re.search("Building|Linking", line)]
                    self.assertEqual(work, [], "switching to %s again compiled" % config)
                self.assert_programs(consumer, os.path.join(tree, config))


class NoTestPrerequisitesTest(es.EmbedTest):
    """The README's run command without GoogleTest and Python: the tool builds and works, and
    ctest fails, naming both."""
    ctest_timeout = 600

    def test_without_googletest_and_python(self):
        source = es.copy_source(self.path("dolvenix"))
        tree = self.path("build")
        es.succeed(["cmake", "-S", source, "-B", tree, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                    "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"], tree + ".configure.log",
                   "the configure without GoogleTest and Python")
        es.build(tree, jobs=es.TOOL_JOBS)
        sample = os.path.join(source, "samples", "abc.txt")
        output = subprocess.run([os.path.join(tree, "dolvenix"), sample], stdout=subprocess.PIPE,
                                check=True, timeout=60).stdout.decode("ascii")
        with open(sample, "rb") as f:
            self.assertEqual(output, es.array_text(f.read()),
                             "the output of the tool built without GoogleTest and Python")
        text = es.fail(["ctest", "--test-dir", tree, "--output-on-failure"], tree + ".ctest.log",
                       "ctest without GoogleTest and Python")
        for what in ("GoogleTest", "Python"):
            with self.subTest(what):
                self.assertIn("%s was not found when the build was configured" % what, text,
                              "ctest does not say that %s is missing" % what)


class ManyFilesTest(es.EmbedTest):
    """A library of hundreds of files and one of more than 1 MiB, which the build makes in steps
    of about a hundred calls, each step's arrays in one source, whatever their options and
    however the calls of two targets come between each other, the big file's call among them,
    which the assembler reads without LARGE (its object made and no text), and a library of the
    big file alone, in one step, linked with no source of its own. Each row is a generator, the
    numbers of files beside the big one that the library has in turn, each configured and built
    in one tree, and the targets and options that the calls take in turn: every array holds its
    file's bytes. Then fifty files touched without a change are embedded once, and an edit after
    them embeds one; a call put in front of all has only its own file embedded and only the
    source of its step compiled, named after it; and a NAME given another file, older than the
    text made before, reads that file's bytes."""
    ALIKE = (("arrays",), ("",))
    MIXED = (("arrays", "more"), ("CONST", "ALIGN 8", "", "ALIGN 8 CONST"))
    ROWS = (
        ("alike", "Ninja", (250,), ALIKE),
        ("alike", "Unix Makefiles", (250, 150, 250), ALIKE),
        ("mixed", "Ninja", (250,), MIXED),
        ("mixed", "Unix Makefiles", (250,), MIXED),
    )

    def write(self, root, calls, targets):
        with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="ascii") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(many LANGUAGES C)\n"
                    "find_package(dolvenix 1.1 REQUIRED)\n")
            f.writelines("add_library(%s STATIC)\n" % target for target in targets)
            f.writelines("dolvenix_embed(%s %s NAME %s %s)\n" % (target, file, name, options)
                         for name, file, target, options in calls)
            f.write("add_library(alone STATIC)\ndolvenix_embed(alone data/big.bin NAME big_alone)\n"
                    "add_executable(report main.c)\n")
            for target in targets:
                f.write("target_link_libraries(report PRIVATE %s)\n"
                        "get_target_property(dir %s DOLVENIX_EMBED_DIR)\n"
                        "target_include_directories(report PRIVATE ${dir})\n" % (target, target))

    def write_main(self, root, calls):
        """The program that prints each array's NAME, size and checksum."""
        names = [call[0] for call in calls]
        with open(os.path.join(root, "main.c"), "w", encoding="ascii") as f:
            f.write("#include <stdio.h>\n")
            f.writelines('#include "%s.h"\n' % name for name in names)
            f.write("static unsigned long fnv(const char *p, size_t n)\n{\n"
                    "    unsigned long h = 2166136261UL;\n"
                    "    while (n--) h = ((h ^ (unsigned char)*p++) * 16777619UL) & 0xFFFFFFFFUL;\n"
                    "    return h;\n}\nint main(void)\n{\n")
            f.writelines('    printf("%s %%lu %%08lx\\n", (unsigned long)%s_size, fnv(%s, %s_size));\n'
                         % (name, name, name, name) for name in names)
            f.write("    return 0;\n}\n")

    def report(self, tree, calls):
        program = os.path.join(tree, "report")
        return dict(zip([call[0] for call in calls],
                        es.program_output([program], program + ".out", program)))

    def expected(self, root, calls):
        lines = {}
        for name, file, _, _ in calls:
            with open(os.path.join(root, file), "rb") as f:
                data = f.read()
            lines[name] = "%s %d %08x" % (name, len(data), es.fnv1a32(data))
        return lines

    def steps(self, tree, target):
        """The calls of each of the target's steps, as the batches of its manifest name them."""
        return [sorted(fields[0] for fields in batch)
                for batch in es.manifest_batches(os.path.join(tree, "CMakeFiles", "dolvenix_embed", target))]

    def plain_project(self, key, sizes):
        """A project of plain calls, one of each of `sizes` (files of so many bytes), in one
        library, configured: (its folder, its tree, the calls, the steps' records)."""
        root = self.path(key, "project")
        os.makedirs(os.path.join(root, "data"))
        calls = []
        for i, size in enumerate(sizes):
            with open(os.path.join(root, "data", "f_%d.bin" % i), "wb") as f:
                f.write(bytes((i * 5 + j) & 0xFF for j in range(size)))
            calls.append(("f_%d_bin" % i, "data/f_%d.bin" % i, "arrays", ""))
        with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="ascii") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(plain LANGUAGES C)\n"
                    "find_package(dolvenix 1.1 REQUIRED)\nadd_library(arrays STATIC)\n")
            f.writelines("dolvenix_embed(arrays %s)\n" % file for _, file, _, _ in calls)
            f.write("add_executable(report main.c)\ntarget_link_libraries(report PRIVATE arrays)\n"
                    "get_target_property(dir arrays DOLVENIX_EMBED_DIR)\n"
                    "target_include_directories(report PRIVATE ${dir})\n")
        self.write_main(root, calls)
        tree = self.path(key, "build")
        es.configure(root, tree, "Ninja", options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
        batches = es.manifest_batches(os.path.join(tree, "CMakeFiles", "dolvenix_embed", "arrays"))
        return root, tree, calls, batches

    def compiled(self, log):
        """The batches' sources that a build's log compiled, by their names."""
        return sorted(re.findall(r"Building C object \S*?dolvenix_embed/\w+/(\w+)\.c\.o", log))

    def test_plain_calls(self):
        """The plain form alone, of small files under new names, as most projects call it: 201
        calls make steps in the calls' order, each record as the call gave it, each step's
        arrays in one source of the library, named after its first NAME, and each array holds
        its file's bytes."""
        root, tree, calls, batches = self.plain_project("plain", [i % 30 for i in range(201)])
        records = [(name, "", file, "", True) for name, file, _, _ in calls]
        self.assertEqual([(fields[0], fields[1], fields[2], fields[4], fields[3].endswith("/" + fields[2]))
                          for batch in batches for fields in batch], records, "the steps' records")
        log = es.build(tree)
        self.assertEqual(self.compiled(log), sorted(batch[0][0] for batch in batches),
                         "the sources of %d steps" % len(batches))
        self.assertEqual(self.report(tree, calls), self.expected(root, calls), "the build of the plain calls")

    def test_batch_weight(self):
        """Files of 100 KiB: a step holds at most about 1 MiB of them, whatever its NAMEs, so a
        one-file change compiles its step's source alone, which is named after its first
        NAME, and the others keep their objects."""
        root, tree, calls, batches = self.plain_project("weight", [100 * 1024] * 24)
        self.assertGreater(len(batches), 2, "the steps of 24 files of 100 KiB")
        for batch in batches:
            self.assertLess(100 * 1024 * (len(batch) - 1), 1024 * 1024, "a step of %d files" % len(batch))
        es.build(tree)
        edited = batches[1][-1][0]
        with open(os.path.join(root, "data", edited[:-len("_bin")] + ".bin"), "ab") as f:
            f.write(b"more")
        log = es.build(tree)
        self.assertEqual(es.embedded(log, ()), [edited], "what an edit embedded")
        self.assertEqual(self.compiled(log), [batches[1][0][0]], "what an edit of %s compiled" % edited)
        self.assertEqual(self.report(tree, calls), self.expected(root, calls), "after the edit")

    def test_parts(self):
        for row, generator, counts, (targets, options) in self.ROWS:
            with self.subTest(row, generator=generator, counts=counts):
                self.parts(row, generator, counts, targets, options)

    def parts(self, row, generator, counts, targets, options):
        key = "%s-%s-%s" % (row, generator.split()[0], "-".join(map(str, counts)))
        root = self.path(key, "project")
        os.makedirs(os.path.join(root, "data"))
        for i in range(max(counts)):
            with open(os.path.join(root, "data", "f_%d.bin" % i), "wb") as f:
                f.write(bytes((i * 7 + j) & 0xFF for j in range(i % 40)))
        with open(os.path.join(root, "data", "big.bin"), "wb") as f:
            f.write(bytes(range(256)) * 4097)
        tree = self.path(key, "build")
        for turn, count in enumerate(counts):
            # The big file first, so that the steps of the files after it are numbered alike
            # for any count, and one left over from a larger count would be taken as current.
            calls = [("big", "data/big.bin", targets[0], "")] + [
                ("f_%d" % i, "data/f_%d.bin" % i, targets[i % len(targets)], options[i % len(options)])
                for i in range(count)]
            self.write(root, calls, targets)
            self.write_main(root, calls)
            if turn == 0:
                es.configure(root, tree, generator, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
                # The steps of a target hold its calls in their order, the big file's among them.
                for target in targets:
                    batches = es.manifest_batches(os.path.join(tree, "CMakeFiles", "dolvenix_embed", target))
                    self.assertEqual([fields[0] for batch in batches for fields in batch],
                                     [call[0] for call in calls if call[2] == target], "the steps of " + target)
                self.assertIn("big", self.steps(tree, targets[0])[0], "the big file's step")
                self.assertEqual(self.steps(tree, "alone"), [["big_alone"]], "the steps of a big file alone")
            log = es.build(tree)
            if turn == 0:
                # A source for each step, which defines its arrays, the big file's object beside it.
                sources = sorted(texts[0] for target in targets
                                 for batch in es.manifest_batches(os.path.join(tree, "CMakeFiles", "dolvenix_embed", target))
                                 for texts in [[fields[0] for fields in batch if not fields[4]]] if texts)
                self.assertEqual(self.compiled(log), sources, "the sources of the steps")
            for target, name in ((targets[0], "big"), ("alone", "big_alone")):
                made = os.path.join(tree, "dolvenix_embed", target, name)
                self.assertEqual([os.path.exists(made + suffix) for suffix in (".o", ".inc", ".c")],
                                 [True, False, False], "the object and no text of " + made)
            self.assertEqual(self.report(tree, calls), self.expected(root, calls),
                             "the build of %d calls" % count)

        # Fifty files touched without a change: embedded once, nothing compiled; then a build
        # after an edit embeds the edited file alone.
        touched = ["f_%d" % i for i in range(50)]

        def touch():
            for name in touched:
                os.utime(os.path.join(root, "data", name + ".bin"))

        def edit():
            with open(os.path.join(root, "data", "f_60.bin"), "ab") as f:
                f.write(b"more")
        es.change_data(touch)
        log = es.build(tree)
        self.assertEqual(es.embedded(log, ()), sorted(touched), "what fifty touched files embedded")
        self.assertEqual(re.findall(r"Building C object|Linking", log), [],
                         "fifty touched files compiled or linked")
        es.change_data(edit)
        self.assertEqual(es.embedded(es.build(tree), ()), ["f_60"], "what an edit after them embedded")

        with open(os.path.join(root, "data", "first.bin"), "wb") as f:
            f.write(b"in front of all")
        self.write(root, [("first", "data/first.bin", targets[0], "")] + calls, targets)
        log = es.build(tree)
        compiled = sorted(re.findall(r"Building C object \S*?(\w+)\.c\.o", log))
        self.assertEqual(compiled, ["first"], "what a call in front of all compiled again")
        self.assertEqual(es.embedded(log, ()), ["first"], "what a call in front of all embedded again")
        self.assertEqual(self.report(tree, calls), self.expected(root, calls),
                         "after a call in front of all")

        # Older than every text: only what the step knows it made the text from tells.
        other = os.path.join(root, "data", "other.bin")
        with open(other, "wb") as f:
            f.write(b"another file for f_5")
        os.utime(other, (946684800, 946684800))
        index = [call[0] for call in calls].index("f_5")
        calls[index] = ("f_5", "data/other.bin") + calls[index][2:]
        self.write(root, calls, targets)
        es.build(tree)
        self.assertEqual(self.report(tree, calls), self.expected(root, calls),
                         "after f_5 was given an older file")
        self.assert_no_work(tree, generator)


# A project of one target of the kind KIND (STATIC, SHARED, OBJECT or EXECUTABLE) that embeds
# data/big.bin with LARGE and data/small.txt from the text, and a program that prints the size
# and checksum of each through functions of library.c, as a shared library hands them on.
SMALL_PROJECT = {
    "CMakeLists.txt": """cmake_minimum_required(VERSION 3.20)
project(kinds LANGUAGES C)
find_package(dolvenix 1.3 REQUIRED)
if(KIND STREQUAL "EXECUTABLE")
  add_executable(report main.c library.c)
  set(arrays report)
else()
  add_library(arrays ${KIND} library.c)
  set(arrays arrays)
  add_executable(report main.c)
  target_link_libraries(report PRIVATE arrays)
endif()
dolvenix_embed(${arrays} data/big.bin NAME big LARGE)
dolvenix_embed(${arrays} data/small.txt NAME small)
""",
    "library.c": """#include "big.h"
#include "small.h"
#include "library.h"
static unsigned long fnv(const char *p, size_t n)
{
    unsigned long h = 2166136261UL;
    while (n--) h = ((h ^ (unsigned char)*p++) * 16777619UL) & 0xFFFFFFFFUL;
    return h;
}
unsigned long big_sum(size_t *size) { *size = big_size; return fnv(big, big_size); }
unsigned long small_sum(size_t *size) { *size = small_size; return fnv(small, small_size); }
""",
    "library.h": """#include <stddef.h>
#if defined(__GNUC__)
#define SHOWN __attribute__((visibility("default")))
#else
#define SHOWN
#endif
SHOWN unsigned long big_sum(size_t *size);
SHOWN unsigned long small_sum(size_t *size);
""",
    "main.c": """#include <stdio.h>
#include "library.h"
int main(void)
{
    size_t size;
    unsigned long sum = big_sum(&size);
    printf("big %lu %08lx\\n", (unsigned long)size, sum);
    sum = small_sum(&size);
    printf("small %lu %08lx\\n", (unsigned long)size, sum);
    return 0;
}
""",
}
KINDS = ("STATIC", "SHARED", "OBJECT", "EXECUTABLE")


def write_small_project(root, big, small):
    os.makedirs(os.path.join(root, "data"))
    for name, text in SMALL_PROJECT.items():
        with open(os.path.join(root, name), "w", encoding="ascii") as f:
            f.write(text)
    for name, data in (("big.bin", big), ("small.txt", small)):
        with open(os.path.join(root, "data", name), "wb") as f:
            f.write(data)


def small_report(big, small):
    return ["%s %d %08x" % (name, len(data), es.fnv1a32(data))
            for name, data in (("big", big), ("small", small))]


BIG = bytes(range(256)) * 64 + b"the build machine's bytes"
SMALL = b"the text beside it"
LLVM_AR = shutil.which("llvm-ar")
LLVM_RANLIB = shutil.which("llvm-ranlib")
# Link-time optimisation: (key, C compiler, options). gcc's and clang's full one as CMake turns
# it on, gcc's with the assembler's objects too; clang's thin one by its flags, which needs lld
# and an archiver that reads bitcode.
LTO_BUILDS = (
    ("gcc", "gcc", ["-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON"]),
    ("gcc-assembled", "gcc", ["-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON",
                              "-DDOLVENIX_EMBED_WRITE_OBJECTS=OFF"]),
    ("clang-full", "clang", ["-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON"]),
    ("clang-thin", "clang", ["-DCMAKE_C_FLAGS=-flto=thin", "-DCMAKE_AR=%s" % LLVM_AR,
                             "-DCMAKE_RANLIB=%s" % LLVM_RANLIB,
                             *("-DCMAKE_%s_LINKER_FLAGS=-flto=thin -fuse-ld=lld" % kind
                               for kind in ("EXE", "SHARED"))]),
)


class LinkTimeOptimisationTest(es.EmbedTest):
    """LARGE with link-time optimisation in a static library, a shared library, an object
    library and a program, with gcc and clang (full and thin), Ninja and Make: the program links
    and reads the file's bytes, and the text's beside them. The object of a LARGE file is the
    package's, or the assembler's, which the optimisation does not see."""

    def test_kinds(self):
        for key, cc, options in LTO_BUILDS:
            if key == "clang-thin" and not (es.have("ld.lld") and LLVM_AR and LLVM_RANLIB):
                continue
            for generator in ("Ninja", "Unix Makefiles"):
                for kind in KINDS:
                    with self.subTest(key, generator=generator, kind=kind):
                        where = os.path.join(key, generator.split()[0], kind)
                        root = self.path(where, "project")
                        write_small_project(root, BIG, SMALL)
                        tree = self.path(where, "build")
                        es.configure(root, tree, generator, cc, cc + "++", flags=None,
                                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DKIND=" + kind,
                                              *options])
                        es.build(tree)
                        program = os.path.join(tree, "report")
                        self.assertEqual(es.program_output([program], program + ".out", program),
                                         small_report(BIG, SMALL), "what %s read" % program)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@unittest.skipUnless(es.have("distcc") and es.have("distccd") and es.have("unshare"),
                     "no distcc, distccd or unshare: the distributed compile is not checked")
class DistributedCompileTest(es.EmbedTest):
    """LARGE through distcc to a host that has other bytes at the file's path (a distccd in a
    mount namespace of its own, the other file bound over the path): the program holds the
    build machine's bytes, as the text beside it does, with Ninja and Make, the objects
    written, and with Ninja assembled."""

    def start_host(self, real, decoy, port, log):
        # distccd drops root for an unprivileged user, which must reach the path.
        os.chmod(self.scratch, 0o755)
        script = ('mount --bind "$1" "$2" && exec distccd --no-detach --daemon --listen 127.0.0.1 '
                  '--allow 127.0.0.1 --port "$3" --jobs 2 --log-stderr --log-level info')
        command = ["unshare", "-m", "sh", "-c", script, "sh", decoy, real, str(port)]
        with open(log, "wb") as out:
            host = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.stop_host, host)
        for _ in range(100):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    return
            if host.poll() is not None:
                self.skipTest("distccd in a mount namespace of its own does not run here "
                              "(exit status %d)" % host.returncode)
            time.sleep(0.1)
        self.skipTest("distccd did not listen on 127.0.0.1:%d" % port)

    @staticmethod
    def stop_host(host):
        if host.poll() is None:
            os.killpg(host.pid, signal.SIGTERM)
            host.wait(timeout=30)

    def test_decoy_on_the_host(self):
        for generator, written in (("Ninja", "ON"), ("Unix Makefiles", "ON"), ("Ninja", "OFF")):
            with self.subTest(generator, write_objects=written):
                where = generator.split()[0] + "-" + written
                root = self.path(where, "project")
                write_small_project(root, BIG, SMALL)
                decoy = self.path(where, "decoy.bin")
                with open(decoy, "wb") as f:
                    f.write(b"the compile host's bytes")
                os.chmod(decoy, 0o644)
                port = free_port()
                log = self.path(where, "distccd.log")
                self.start_host(os.path.join(root, "data", "big.bin"), decoy, port, log)
                tree = self.path(where, "build")
                # No compile on the build machine: a job the host refuses fails the build.
                env = {"DISTCC_HOSTS": "127.0.0.1:%d" % port, "DISTCC_FALLBACK": "0",
                       "DISTCC_SKIP_LOCAL_RETRY": "1", "DISTCC_DIR": self.path(where, "distcc")}
                os.makedirs(env["DISTCC_DIR"])
                es.configure(root, tree, generator, "gcc", "g++", flags=None,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DKIND=STATIC",
                                      "-DCMAKE_C_COMPILER_LAUNCHER=distcc",
                                      "-DDOLVENIX_EMBED_WRITE_OBJECTS=" + written], env=env)
                es.build(tree, env=env)
                with open(log, encoding="utf-8", errors="replace") as f:
                    self.assertIn("COMPILE_OK", f.read(), "the host compiled nothing")
                program = os.path.join(tree, "report")
                self.assertEqual(es.program_output([program], program + ".out", program),
                                 small_report(BIG, SMALL), "what %s read" % program)


if __name__ == "__main__":
    es.main()
