#!/usr/bin/env python3
"""Where dolvenix_embed puts the bytes, as a project that uses it sees it: tests/embed_placement
built against the installed package. On this machine, with gcc and clang, C99 and C11, under
strict flags and silent, every array holds the file's exact bytes at the alignment asked for
(the programs check it), CONST arrays lie in a section without the W flag, the default in a
writable one. Cross-built for a Cortex-M0 with gcc-arm-none-eabi, a static library keeps its
CONST array in read-only data and the default in data. (The bad ALIGN values that stop the
configure are rows of embed_refusals.py.)

  python3 tests/embed_placement.py [Class]
"""
import os
import re
import subprocess
import unittest

import embed_support as es

PROJECT = os.path.join(es.TESTS_DIR, "embed_placement")
DATA = os.path.join(PROJECT, "data", "every_byte.bin")
ARM = "arm-none-eabi-gcc"

# The compilers and C standards: (key, C compiler, C++ compiler, C standard, C flags, C++ flags).
BUILDS = (
    ("gcc-c99", "gcc", "g++", "99", es.STRICT, es.STRICT),
    ("gcc-c11", "gcc", "g++", "11", es.STRICT, es.STRICT),
    ("clang-c99", "clang", "clang++", "99", es.STRICT, es.STRICT),
    ("clang-c11", "clang", "clang++", "11", "-Weverything -Werror",
     "-Weverything -Wno-c++98-compat -Wno-c++98-compat-pedantic -Werror"),
)
# clang 19 where it is installed, as CI installs it.
if es.have("clang-19"):
    BUILDS += (("clang19-c11", "clang-19", "clang++-19", "11", es.STRICT, es.STRICT),)
# The arrays of tests/embed_placement/CMakeLists.txt: (program, its argument, the array's symbol,
# whether its section is writable). c_placement writes the array its argument names; the C++
# program takes one array and no argument.
ARRAYS = (
    ("c_placement", "page", "page", False),
    ("c_placement", "table", "table", False),
    ("c_placement", "vector", "vector", True),
    ("cxx_placement", None, "rom", False),
    ("c_placement", "large_page", "large_page", False),
    ("c_placement", "large_table", "large_table", False),
    ("c_placement", "large_vector", "large_vector", True),
)
# What nm shows for the firmware's arrays: R read-only data, D data.
FIRMWARE_SYMBOLS = ("R font", "R font_size", "D scratch",
                    "R large_font", "R large_font_size", "D large_scratch")
# The sections of the aligned arrays, from the text and with LARGE.
FIRMWARE_FONT_SECTIONS = (".rodata.font", ".rodata.large_font")
FIRMWARE_FONT_ALIGN = 256  # more than the compiler gives a char array of its own accord (4)


def sections(readelf_text):
    """readelf -SW's section tables (an archive has one for each member): a list of
    (index, name, flags, alignment)."""
    found = []
    # [Nr] Name Type Address Off Size ES Flg Lk Inf Al
    for line in readelf_text.splitlines():
        row = re.match(r"\s*\[\s*(\d+)\]\s+(.*)", line)
        if row:
            fields = row.group(2).split()
            if len(fields) >= 10:
                found.append((row.group(1), fields[0], fields[6], fields[-1]))
    return found


def section_of(readelf_symbols, symbol):
    """The section index of `symbol` in readelf -sW's symbol table."""
    for line in readelf_symbols.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[7] == symbol:
            return fields[6]
    return None


class PlacementTest(es.EmbedTest):
    """CONST and ALIGN from C and C++ on this machine."""

    def assert_placed(self, tree, program, argument, symbol, writable):
        path = os.path.join(tree, program)
        command = [path] + ([argument] if argument else [])
        out = self.path(os.path.basename(tree) + "-" + symbol + ".bytes")
        with open(out, "wb") as f:
            status = subprocess.run(command, stdout=f, timeout=60).returncode
        self.assertEqual(status, 0, "%s failed" % " ".join(command))
        with open(out, "rb") as f, open(DATA, "rb") as g:
            self.assertTrue(f.read() == g.read(), "%s wrote other bytes than %s"
                            % (" ".join(command), DATA))
        index = section_of(es.succeed(["readelf", "-sW", path], out + ".symbols", "readelf"),
                           symbol)
        self.assertIsNotNone(index, "%s has no symbol %s" % (path, symbol))
        table = sections(es.succeed(["readelf", "-SW", path], out + ".sections", "readelf"))
        name, flags = {row[0]: row[1:3] for row in table}[index]
        self.assertEqual("W" in flags, writable, "%s in %s lies in %s, flags '%s'"
                         % (symbol, path, name, flags))

    def test_const_and_align(self):
        for key, cc, cxx, c_standard, c_flags, cxx_flags in BUILDS:
            with self.subTest(key):
                tree = self.path("build-" + key)
                es.configure(PROJECT, tree, "Ninja", cc, cxx, flags=(c_flags, cxx_flags),
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX,
                                      "-DCMAKE_C_STANDARD=" + c_standard,
                                      "-DCMAKE_C_EXTENSIONS=OFF"])
                self.assert_silent(es.build(tree), "the build of " + tree)
                for program, argument, symbol, writable in ARRAYS:
                    with self.subTest(key, array=symbol):
                        self.assert_placed(tree, program, argument, symbol, writable)


@unittest.skipUnless(es.have(ARM), "no %s: the firmware build is not checked" % ARM)
class CortexM0Test(es.EmbedTest):
    """Firmware: a Cortex-M0 library keeps its CONST array in flash, at the alignment asked
    for, and its default array in data."""

    def test_firmware(self):
        tree = self.path("build")
        # The tool runs on the build machine: the native one, named as a cross build names it.
        # CFLAGS adds to the toolchain's flags, where CMAKE_C_FLAGS would replace them; one
        # section for each array, as firmware is often built.
        es.configure(PROJECT, tree, "Ninja", cc=None, flags=None,
                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX,
                              "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(PROJECT, "cortex-m0.cmake"),
                              "-DDOLVENIX_EXECUTABLE=" + es.tool()],
                     env={"CFLAGS": es.STRICT + " -fdata-sections"})
        self.assert_silent(es.build(tree), "the build of " + tree)
        with open(os.path.join(tree, "build.ninja"), encoding="utf-8") as f:
            self.assertIn("-mcpu=cortex-m0", f.read(),
                          "the firmware is not built for the Cortex-M0")
        library = os.path.join(tree, "libfirmware.a")
        symbols = es.succeed(["arm-none-eabi-nm", library], tree + ".nm", "nm")
        shown = {" ".join(line.split()[1:]) for line in symbols.splitlines()
                 if re.match(r"[0-9a-f]+ ", line)}
        for expected in FIRMWARE_SYMBOLS:
            with self.subTest(expected):
                self.assertIn(expected, shown, "nm's view of %s:\n%s" % (library, symbols))
        table = sections(es.succeed(["arm-none-eabi-readelf", "-SW", library],
                                    tree + ".sections", "readelf"))
        for section in FIRMWARE_FONT_SECTIONS:
            with self.subTest(section):
                found = [alignment for _, name, _, alignment in table if name == section]
                self.assertEqual(len(found), 1, "the sections named %s in %s" % (section, library))
                self.assertGreaterEqual(int(found[0]), FIRMWARE_FONT_ALIGN,
                                        "the alignment of %s" % section)


if __name__ == "__main__":
    es.main()
