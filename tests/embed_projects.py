#!/usr/bin/env python3
"""dolvenix_embed in other kinds of projects: two shared libraries built apart and loaded into
one program; the consumer with dolvenix brought in by FetchContent; and dolvenix itself built
from a copy of its source without GoogleTest and Python, as the README's run command does.

  python3 tests/embed_projects.py [Class]
"""
import os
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
    again."""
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


if __name__ == "__main__":
    es.main()
