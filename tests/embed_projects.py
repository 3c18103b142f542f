#!/usr/bin/env python3
"""dolvenix_embed in other kinds of projects: two shared libraries built apart and loaded into
one program; the consumer with dolvenix brought in by FetchContent; dolvenix itself built from a
copy of its source without GoogleTest and Python, as the README's run command does; and
libraries of a hundred files and more, whose build steps each take a hundred of them and settle
after a touch.

  python3 tests/embed_projects.py [Class]
"""
import glob
import os
import re
import subprocess

import embed_support as es

SHARED_PROJECT = os.path.join(es.TESTS_DIR, "embed_shared")


class SharedLibraryTest(es.EmbedTest):
    """Two shared libraries, built apart, embed a logo.png each under the same default NAME:
    loaded into one program, each reads its own bytes, and neither exports its array; from the
    tool's text and with LARGE."""

    def test_two_libraries(self):
        for way, options in (("text", ""), ("LARGE", "LARGE")):
            with self.subTest(way):
                self.two_libraries(way, options)

    def two_libraries(self, way, options):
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
                                      "-DLOGO=" + logo, "-DEMBED_OPTIONS=" + options])
                es.build(tree)
                trees.append(tree)
                exported = es.succeed(["nm", "-D", "--defined-only",
                                       os.path.join(tree, "lib%s.so" % library)],
                                      tree + ".nm", "nm")
                self.assertNotIn("logo_png", exported.split(),
                                 "lib%s.so exports logo_png" % library)
        program = self.path(way, "two_libraries")
        es.succeed(["gcc", "-o", program, os.path.join(SHARED_PROJECT, "program.c"),
                    *("-L" + tree for tree in trees), "-lone", "-ltwo",
                    "-Wl,-rpath," + ":".join(trees)], program + ".log", "linking " + program)
        self.assertEqual(es.program_output([program], program + ".out", program),
                         ["the logo.png of library one", "the logo.png of library two"],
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
    of a hundred calls, the big file's call in a step of its own, and a library of the big file
    alone, in one step. Each row is a generator and the numbers of files beside the big one that
    the library has in turn, each configured and built in one tree: every array holds its file's
    bytes. Then a call
    put in front of all, which moves every call into another step, has only its own file
    embedded and its own source compiled; and a NAME given another file, older than the text made
    before, reads that file's bytes."""
    # With the big file's, 100 and 200 calls exactly in the last two.
    ROWS = (
        ("Ninja", (250,)),
        ("Unix Makefiles", (250, 150, 250)),
        ("Ninja", (99,)),
        ("Ninja", (199,)),
    )

    def write(self, root, calls):
        with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="ascii") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(many LANGUAGES C)\n"
                    "find_package(dolvenix 1.1 REQUIRED)\nadd_library(arrays STATIC)\n")
            f.writelines("dolvenix_embed(arrays %s NAME %s)\n" % (file, name) for name, file in calls)
            f.write("add_library(alone STATIC)\ndolvenix_embed(alone data/big.bin NAME big_alone)\n"
                    "add_executable(report main.c)\ntarget_link_libraries(report PRIVATE arrays)\n"
                    "get_target_property(dir arrays DOLVENIX_EMBED_DIR)\n"
                    "target_include_directories(report PRIVATE ${dir})\n")

    def write_main(self, root, calls):
        """The program that prints each array's NAME, size and checksum."""
        names = [name for name, _ in calls]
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
        return dict(zip([name for name, _ in calls],
                        es.program_output([program], program + ".out", program)))

    def expected(self, root, calls):
        lines = {}
        for name, file in calls:
            with open(os.path.join(root, file), "rb") as f:
                data = f.read()
            lines[name] = "%s %d %08x" % (name, len(data), es.fnv1a32(data))
        return lines

    def steps(self, tree, target):
        """The calls of each of the target's steps, as the step's lists name them (after the
        lines of the directory and the tool)."""
        lists = glob.glob(os.path.join(tree, "CMakeFiles", "dolvenix_embed", target, "part*[0-9]"))
        calls = []
        for path in sorted(lists):
            with open(path, encoding="utf-8") as f:
                calls.append(sorted(line.split("|")[0] for line in f.read().splitlines()[2:]))
        return calls

    def test_parts(self):
        for generator, counts in self.ROWS:
            with self.subTest(generator, counts=counts):
                self.parts(generator, counts)

    def parts(self, generator, counts):
        key = "%s-%s" % (generator.split()[0], "-".join(map(str, counts)))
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
            calls = [("big", "data/big.bin")] + [("f_%d" % i, "data/f_%d.bin" % i) for i in range(count)]
            self.write(root, calls)
            self.write_main(root, calls)
            if turn == 0:
                es.configure(root, tree, generator, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
                steps = self.steps(tree, "arrays")
                self.assertEqual(len(steps), (len(calls) + 99) // 100 + 1,
                                 "the steps of %d calls" % len(calls))
                self.assertIn(["big"], steps, "the big file's step")
                self.assertEqual(self.steps(tree, "alone"), [["big_alone"]], "the steps of a big file alone")
            es.build(tree)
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
        self.write(root, [("first", "data/first.bin")] + calls)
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
        calls[calls.index(("f_5", "data/f_5.bin"))] = ("f_5", "data/other.bin")
        self.write(root, calls)
        es.build(tree)
        self.assertEqual(self.report(tree, calls), self.expected(root, calls),
                         "after f_5 was given an older file")
        self.assert_no_work(tree, generator)


if __name__ == "__main__":
    es.main()
