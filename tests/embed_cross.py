#!/usr/bin/env python3
"""The consumer cross-built: for Windows with MinGW-w64, its programs run under Wine, and for
32-bit Linux against the installed 64-bit package; its C program for 32-bit ARM, 64-bit ARM and
big-endian s390x, run under qemu-user, for the sizes and byte orders of NAME_size that the
arrays embedded with LARGE write themselves. tests/embed_placement for 64-bit and 32-bit Windows,
whose LARGE arrays carry the label prefix and lie in .data and .rdata (a program writes to the
one in .data), and, compiled and inspected only, for macOS. In all the tool runs on the build
machine, and the objects of LARGE files and sets are written by the package in the format the
configure finds. Skipped where the cross compiler is not installed (Wine's and qemu's part where they
are not).

  python3 tests/embed_cross.py [Class]
"""
import os
import platform
import subprocess
import unittest

import embed_directory as ed
import embed_support as es

MINGW = "x86_64-w64-mingw32-gcc"
PLACEMENT = os.path.join(es.TESTS_DIR, "embed_placement")
PLACEMENT_DATA = os.path.join(PLACEMENT, "data", "every_byte.bin")
# tests/embed_placement for Windows: (MinGW-w64 triplet, the label prefix, whether Wine runs its
# programs: Debian's wine64 alone runs 64-bit ones).
WINDOWS_PLACEMENTS = (("x86_64-w64-mingw32", "", True), ("i686-w64-mingw32", "_", False))
# What nm shows for the LARGE arrays of c_placement: R read-only data (.rdata), D data.
WINDOWS_LARGE_SYMBOLS = ("R %slarge_page", "R %slarge_table", "D %slarge_vector",
                         "R %slarge_vector_size")
LLVM_NM = next((tool for tool in ("llvm-nm", "llvm-nm-19", "llvm-nm-14") if es.have(tool)), None)
# What llvm-nm -m shows for the LARGE arrays of the macOS library.
MACHO_SYMBOLS = ("(__TEXT,__const) private external _large_table",
                 "(__TEXT,__const) private external _large_table_size",
                 "(__DATA,__data) private external _large_vector",
                 "(__TEXT,__const) private external _large_vector_size")
I686 = "i686-linux-gnu-gcc"
I686_ROOT = "/usr/i686-linux-gnu"


@unittest.skipUnless(es.have(MINGW), "no %s: the Windows cross build is not checked" % MINGW)
class WindowsCrossTest(es.EmbedTest):
    """The consumer built for Windows: with the installed package its native tool runs as it
    is; with dolvenix brought in by FetchContent the tree's tool is a Windows one, so the
    configure asks for DOLVENIX_EXECUTABLE, and with it the build works."""
    ctest_timeout = 600
    toolchain = os.path.join(es.SOURCE_DIR, "cmake", "mingw-w64-x86_64.cmake")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A Wine prefix of the class's own, so that no test depends on the user's Wine setup.
        cls.wine_env = None
        if es.have("wine"):
            cls.wine_env = {"WINEPREFIX": os.path.join(cls.scratch, "wine-prefix"),
                            "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
            # Made before the first program runs: a program that makes the prefix on its own
            # way in can end with status 1 and no word while the prefix is still being set up,
            # as it did on a loaded machine.
            made = subprocess.run(["wine", "wineboot", "-i"], env=dict(os.environ, **cls.wine_env),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=300, check=False)
            if made.returncode != 0 or not os.path.isdir(
                    os.path.join(cls.wine_env["WINEPREFIX"], "drive_c")):
                raise AssertionError("wineboot failed (exit status %d):\n%s"
                                     % (made.returncode, made.stdout.decode(errors="replace")))

    @classmethod
    def tearDownClass(cls):
        if cls.wine_env and os.path.isdir(cls.wine_env["WINEPREFIX"]):
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, **cls.wine_env),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        super().tearDownClass()

    def assert_windows_programs(self, consumer, tree):
        for program in (*es.REPORTING_PROGRAMS, "shadow_probe"):
            self.assertTrue(os.path.isfile(os.path.join(tree, program + ".exe")),
                            "%s.exe was not built in %s" % (program, tree))
        if self.wine_env:
            self.assert_programs(consumer, tree, suffix=".exe", runner=("wine",), env=self.wine_env)

    def test_installed_package(self):
        consumer = es.copy_consumer(self.path("package", "consumer"))
        tree = self.path("package", "build")
        es.configure(consumer, tree, "Ninja", "x86_64-w64-mingw32-gcc", "x86_64-w64-mingw32-g++",
                     options=["-DCMAKE_TOOLCHAIN_FILE=" + self.toolchain,
                              "-Ddolvenix_DIR=" + es.PACKAGE_DIR])
        es.build(tree)
        self.assert_windows_programs(consumer, tree)

    def test_large_placement(self):
        """c_placement for each of WINDOWS_PLACEMENTS whose compiler is installed: the LARGE
        symbols with the label prefix, in their sections; under Wine, the default LARGE array
        written to and read back."""
        for triplet, prefix, runs in WINDOWS_PLACEMENTS:
            with self.subTest(triplet):
                if not es.have(triplet + "-gcc"):
                    continue
                tree = self.path("placement-" + triplet)
                es.configure(PLACEMENT, tree, "Ninja", triplet + "-gcc", triplet + "-g++",
                             options=["-DCMAKE_SYSTEM_NAME=Windows",
                                      "-DCMAKE_EXE_LINKER_FLAGS=-static",
                                      "-Ddolvenix_DIR=" + es.PACKAGE_DIR,
                                      "-DDOLVENIX_EXECUTABLE=" + es.tool()])
                es.build(tree, "--target", "c_placement")
                program = os.path.join(tree, "c_placement.exe")
                symbols = es.succeed([triplet + "-nm", program], tree + ".nm", "nm")
                shown = {" ".join(line.split()[1:]) for line in symbols.splitlines()}
                missing = [expected % prefix for expected in WINDOWS_LARGE_SYMBOLS
                           if expected % prefix not in shown]
                self.assertEqual(missing, [], "what nm does not show of %s" % program)
                if runs and self.wine_env:
                    out = program + ".large_vector"
                    with open(out, "wb") as f:
                        status = subprocess.run(["wine", program, "large_vector"], stdout=f,
                                                stdin=subprocess.DEVNULL, timeout=300,
                                                env=dict(os.environ, **self.wine_env)).returncode
                    self.assertEqual(status, 0, "%s large_vector failed under Wine" % program)
                    with open(out, "rb") as f, open(PLACEMENT_DATA, "rb") as g:
                        self.assertTrue(f.read() == g.read(), "%s wrote other bytes" % program)

    def test_written_objects(self):
        """c_reader and c_set built with each MinGW-w64 of WINDOWS_PLACEMENTS, the objects
        written as COFF of its machine; run under Wine where it runs them."""
        for triplet, _, runs in WINDOWS_PLACEMENTS:
            with self.subTest(triplet):
                if not es.have(triplet + "-gcc"):
                    continue
                form = "coff-x86-64" if triplet.startswith("x86_64") else "coff-i386"
                built = built_with_objects(self, triplet, triplet + "-gcc", triplet + "-g++",
                                           ["-DCMAKE_SYSTEM_NAME=Windows",
                                            "-DCMAKE_EXE_LINKER_FLAGS=-static",
                                            "-DDOLVENIX_EXECUTABLE=" + es.tool()], form)
                if runs and self.wine_env:
                    run_with_objects(self, built, ("wine",), ".exe", self.wine_env)

    def test_fetched_needs_native_tool(self):
        fetched = es.copy_source(self.path("fetched", "dolvenix"))
        consumer = es.copy_consumer(self.path("fetched", "consumer"))
        tree = self.path("fetched", "build")
        command = ["cmake", "-S", consumer, "-B", tree, "-G", "Ninja",
                   "-DCMAKE_TOOLCHAIN_FILE=" + self.toolchain, "-DDOLVENIX_SOURCE_DIR=" + fetched]
        text = es.fail(command, tree + ".configure.log",
                       "a cross build with the tree's tool and no DOLVENIX_EXECUTABLE")
        self.assertIn("set DOLVENIX_EXECUTABLE to a dolvenix built for it", es.one_blank(text),
                      "the refused cross build does not name DOLVENIX_EXECUTABLE")
        es.succeed(["cmake", "-S", consumer, "-B", tree, "-DDOLVENIX_EXECUTABLE=" + es.tool()],
                   tree + ".configure.log", "the configure with DOLVENIX_EXECUTABLE")
        es.build(tree, "--target", "c_reader", "cxx_reader", "shadow_probe")
        self.assert_windows_programs(consumer, tree)


@unittest.skipUnless(es.have(I686), "no %s: the 32-bit cross build is not checked" % I686)
class I686CrossTest(es.EmbedTest):
    """A 32-bit target and the build machine's 64-bit package: the package's tool runs on the
    build machine, so its pointer size must not turn it away."""

    def test_installed_64_bit_package(self):
        consumer = es.copy_consumer(self.path("consumer"))
        tree = self.path("build")
        es.configure(consumer, tree, "Ninja", "i686-linux-gnu-gcc", "i686-linux-gnu-g++",
                     options=["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(es.SOURCE_DIR, "cmake",
                                                                       "i686-linux-gnu.cmake"),
                              "-Ddolvenix_DIR=" + es.PACKAGE_DIR])
        es.build(tree)
        if platform.machine() != "x86_64":
            self.skipTest("built; the 32-bit programs run on an x86-64 machine only")
        # Run as the toolchain's tests run them: natively, through the cross tree's loader.
        loader = os.path.join(I686_ROOT, "lib", "ld-linux.so.2")
        self.assert_programs(consumer, tree,
                             runner=(loader, "--library-path", os.path.join(I686_ROOT, "lib")))


@unittest.skipUnless(es.have("clang") and LLVM_NM, "no clang or llvm-nm: Mach-O is not checked")
class MachOTest(es.EmbedTest):
    """A library of LARGE arrays for x86-64 macOS, compiled and inspected only: each symbol with
    the label prefix and hidden, the CONST one in __TEXT,__const, the default in
    __DATA,__data."""

    def test_sections(self):
        tree = self.path("build")
        es.configure(PLACEMENT, tree, "Ninja", cc=None, flags=None,
                     options=["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(PLACEMENT, "macos.cmake"),
                              "-Ddolvenix_DIR=" + es.PACKAGE_DIR, "-DDOLVENIX_EXECUTABLE=" + es.tool()])
        es.build(tree)
        library = os.path.join(tree, "libmacho.a")
        symbols = es.succeed([LLVM_NM, "-m", library], tree + ".nm", "llvm-nm")
        shown = {" ".join(line.split()[1:]) for line in symbols.splitlines()
                 if line.startswith("0")}
        for expected in MACHO_SYMBOLS:
            with self.subTest(expected):
                self.assertIn(expected, shown, "llvm-nm's view of %s:\n%s" % (library, symbols))


# The Linux hosts of CI, each run under qemu-user where it is not this machine: (Debian
# triplet, what runs its programs, the object format that the configure finds).
LINUX_HOSTS = tuple((triplet, (qemu, "-L", "/usr/" + triplet), form) for triplet, qemu, form in (
    ("arm-linux-gnueabihf", "qemu-arm", "elf32-littlearm"),
    ("aarch64-linux-gnu", "qemu-aarch64", "elf64-littleaarch64"),
    ("s390x-linux-gnu", "qemu-s390x", "elf64-s390"),
)) + (("i686-linux-gnu", (os.path.join(I686_ROOT, "lib", "ld-linux.so.2"), "--library-path",
                          os.path.join(I686_ROOT, "lib")), "elf32-i386"),)


def built_with_objects(test, key, cc, cxx, options, form):
    """The consumer's c_reader (LARGE arrays) and c_set of tests/embed_directory (a set CONST
    ALIGN 64 and a file), configured with the cross compiler `cc` and `options` into folders of
    `key`: each configure says, once for each of those targets, that its objects are written in
    `form`. Returns (consumer, its tree, the set's tree, its build)."""
    consumer = es.copy_consumer(test.path(key, "consumer"))
    tree = test.path(key, "build")
    options = [*options, "-Ddolvenix_DIR=" + es.PACKAGE_DIR]
    text = es.configure(consumer, tree, "Ninja", cc, cxx, options=options)
    test.assertEqual(text.count("-- dolvenix_embed: c_reader: objects written (%s)\n" % form), 1,
                     text)
    test.assert_silent(es.build(tree, "--target", "c_reader"), "the build of " + tree)
    files = es.make_tree(test.path(key, "files"), ed.TREE)
    set_build = test.path(key, "set-build")
    text = es.configure(ed.PROJECT, set_build, "Ninja", cc, cxx, flags=ed.DirectoryTest.FLAGS,
                        options=[*options, "-DTREE=" + files, "-DSET_OPTIONS=CONST;ALIGN;64"])
    test.assertEqual(text.count("-- dolvenix_embed: c_set: objects written (%s)\n" % form), 1, text)
    es.build(set_build, "--target", "c_set")
    return consumer, tree, files, set_build


def run_with_objects(test, built, runner, suffix="", env=None):
    """The programs of built_with_objects run by `runner`: each prints its arrays and set as
    the files hold them."""
    consumer, tree, files, set_build = built
    program = os.path.join(tree, "c_reader" + suffix)
    test.assertEqual(es.program_output([*runner, program], program + ".out", program, env=env),
                     es.expected_report(consumer, "c_reader"),
                     "%s printed other arrays than the data files hold" % program)
    program = os.path.join(set_build, "c_set" + suffix)
    test.assertEqual(es.program_output([*runner, program], program + ".out", program, env=env),
                     ed.expected_c(files), "what %s holds" % program)


class ObjectFormatTest(es.EmbedTest):
    """What the configure's line says for toolchains that CMake's own variables would take
    wrongly, configured only: Mach-O for arm64 by CMAKE_OSX_ARCHITECTURES where the compiler's
    target says x86_64, and x32 (4-byte pointers on x86-64, an ELF32 object of x86-64), which
    the writer does not know, so it keeps the assembler. Each row is skipped where its compiler
    is missing."""

    def test_lines(self):
        macos = os.path.join(PLACEMENT, "macos.cmake")
        # (key, what runs it, source, C compiler, options, the line)
        rows = (
            ("macos-arm64", es.have("clang") and LLVM_NM, PLACEMENT, None,
             ["-DCMAKE_TOOLCHAIN_FILE=" + macos, "-DCMAKE_OSX_ARCHITECTURES=arm64",
              "-DDOLVENIX_EXECUTABLE=" + es.tool()],
             "macho: objects written (macho-arm64)"),
            ("x32", platform.machine() == "x86_64", None, "gcc",
             ["-DCMAKE_C_FLAGS=-mx32", "-DCMAKE_CXX_FLAGS=-mx32",
              "-DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY"],
             "c_reader: objects assembled by the C compiler"),
        )
        for key, runs, source, cc, options, line in rows:
            with self.subTest(key):
                if not runs:
                    continue
                os.makedirs(self.path(key), exist_ok=True)
                source = source or es.copy_consumer(self.path(key, "consumer"))
                tree = self.path(key, "build")
                text = es.configure(source, tree, "Ninja", cc, cc and "g++", flags=None,
                                    options=[*options, "-Ddolvenix_DIR=" + es.PACKAGE_DIR])
                self.assertIn("-- dolvenix_embed: %s\n" % line, text)


class QemuCrossTest(es.EmbedTest):
    """c_reader, the consumer's C program, and c_set, a set CONST ALIGN 64, built for each
    host of LINUX_HOSTS whose cross compiler is installed, the objects written by the package
    in the format that the configure found, and run: every array and file as the data give
    them. With DOLVENIX_EMBED_WRITE_OBJECTS=OFF, the assembler's objects, for the first host."""
    ctest_timeout = 900

    def test_hosts(self):
        ran = 0
        for triplet, runner, form in LINUX_HOSTS:
            with self.subTest(triplet):
                if not es.have(triplet + "-gcc"):
                    continue
                toolchain = ["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(
                    es.SOURCE_DIR, "cmake", triplet + ".cmake")]
                built = built_with_objects(self, triplet, triplet + "-gcc", triplet + "-g++",
                                           toolchain, form)
                if not es.have(runner[0]) or (triplet.startswith("i686")
                                              and platform.machine() != "x86_64"):
                    continue
                run_with_objects(self, built, runner)
                ran += 1
        if not ran:
            self.skipTest("no cross compiler with its qemu-user: the qemu hosts are not checked")

    def test_assembler_kept(self):
        triplet, runner, _ = LINUX_HOSTS[0]
        if not (es.have(triplet + "-gcc") and es.have(runner[0])):
            self.skipTest("no %s-gcc with %s" % (triplet, runner[0]))
        consumer = es.copy_consumer(self.path("consumer"))
        tree = self.path("build")
        text = es.configure(consumer, tree, "Ninja", triplet + "-gcc", triplet + "-g++",
                            options=["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(
                                es.SOURCE_DIR, "cmake", triplet + ".cmake"),
                                "-Ddolvenix_DIR=" + es.PACKAGE_DIR,
                                "-DDOLVENIX_EMBED_WRITE_OBJECTS=OFF"])
        self.assertIn("-- dolvenix_embed: c_reader: objects assembled by the C compiler\n", text)
        es.build(tree, "--target", "c_reader")
        self.assertTrue(os.path.isfile(os.path.join(tree, "dolvenix_embed", "c_reader",
                                                    "large_bytes.S")))
        program = os.path.join(tree, "c_reader")
        self.assertEqual(es.program_output([*runner, program], program + ".out", program),
                         es.expected_report(consumer, "c_reader"))


if __name__ == "__main__":
    es.main()
