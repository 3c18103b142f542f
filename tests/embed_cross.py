#!/usr/bin/env python3
"""The consumer cross-built: for Windows with MinGW-w64, its programs run under Wine, and for
32-bit Linux against the installed 64-bit package; its C program for 32-bit ARM, 64-bit ARM and
big-endian s390x, run under qemu-user, for the sizes and byte orders of NAME_size that the
arrays embedded with LARGE write themselves. tests/embed_placement for 64-bit and 32-bit Windows,
whose LARGE arrays carry the label prefix and lie in .data and .rdata (a program writes to the
one in .data), and, compiled and inspected only, for macOS. In all the tool runs on the build
machine. Skipped where the cross compiler is not installed (Wine's and qemu's part where they
are not).

  python3 tests/embed_cross.py [Class]
"""
import os
import platform
import subprocess
import unittest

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
# The Linux hosts that qemu-user runs: (Debian triplet, qemu program).
QEMU_HOSTS = (
    ("arm-linux-gnueabihf", "qemu-arm"),
    ("aarch64-linux-gnu", "qemu-aarch64"),
    ("s390x-linux-gnu", "qemu-s390x"),
)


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


class QemuCrossTest(es.EmbedTest):
    """c_reader, the consumer's C program, built for each host of QEMU_HOSTS whose cross
    compiler is installed, and run under qemu-user: every array as the data files give it."""

    def test_hosts(self):
        ran = 0
        for triplet, qemu in QEMU_HOSTS:
            with self.subTest(triplet):
                if not es.have(triplet + "-gcc"):
                    continue
                consumer = es.copy_consumer(self.path(triplet, "consumer"))
                tree = self.path(triplet, "build")
                es.configure(consumer, tree, "Ninja", triplet + "-gcc", triplet + "-g++",
                             options=["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(
                                 es.SOURCE_DIR, "cmake", triplet + ".cmake"),
                                 "-Ddolvenix_DIR=" + es.PACKAGE_DIR])
                self.assert_silent(es.build(tree, "--target", "c_reader"), "the build of " + tree)
                if not es.have(qemu):
                    continue
                program = os.path.join(tree, "c_reader")
                actual = es.program_output([qemu, "-L", "/usr/" + triplet, program],
                                           program + ".out", program)
                self.assertEqual(actual, es.expected_report(consumer, "c_reader"),
                                 "%s under %s printed other arrays than the data files hold"
                                 % (program, qemu))
                ran += 1
        if not ran:
            self.skipTest("no cross compiler with its qemu-user: the qemu hosts are not checked")


if __name__ == "__main__":
    es.main()
