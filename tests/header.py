#!/usr/bin/env python3
"""dolvenix_embed.h used by hand from C, as its comment and the Make example use it: a header per
array that defines NAME (and CONST, ALIGN) and includes dolvenix_embed.h, and one C file that
defines TEXT, the tool's own output, before including each of them. Several arrays in one file,
CONST for one and not for the next, the refusals the header makes with #error, and strict flags;
and the same arrays by INCBIN, in the objects of ELF, COFF and Mach-O.

Settings come from the environment (the CMake test registration sets them):
  DOLVENIX_TOOL        the tool that writes the texts
  DOLVENIX_EMULATOR    a command that runs the tool and the programs built here, may be empty
  DOLVENIX_CC          the C compiler of the tree [cc]
  DOLVENIX_CXX         its C++ compiler [c++]
  DOLVENIX_SOURCE_DIR  the source tree, whose include/ holds the header [the one this file is in]
By hand, after a build in build/:
  DOLVENIX_TOOL=build/dolvenix DOLVENIX_CC=gcc python3 tests/header.py

Compiling works in every tree, a cross one too; the programs built here run through the
emulator there. In a native tree the host's gcc and clang are both used for the strict flags.
"""
import collections
import functools
import itertools
import os
import shlex
import shutil
import struct
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402

SOURCE = os.path.abspath(os.environ.get("DOLVENIX_SOURCE_DIR")
                         or os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = os.path.join(SOURCE, "include")
TOOL = os.path.abspath(os.environ.get("DOLVENIX_TOOL", "build/dolvenix"))
EMULATOR = shlex.split(os.environ.get("DOLVENIX_EMULATOR", ""))
CC = shlex.split(os.environ.get("DOLVENIX_CC") or "cc")
CXX = shlex.split(os.environ.get("DOLVENIX_CXX") or "c++")
SYSTEM = os.environ.get("DOLVENIX_SYSTEM", os.uname().sysname)
PROGRAM_SUFFIX = ".exe" if SYSTEM == "Windows" else ""
TIME_LIMIT = 120  # seconds for one command; a hang is a failure, not a wait

# The flags the header's comment promises silence under, for the text it includes and for the
# declarations every user of an array sees. gcc reports a byte of 0x80 to 0xFF in plain char as
# an overflow under -Wpedantic and as a conversion without it, so each is tried alone as well.
GCC_STRICT = ["-Wall", "-Wextra", "-Wpedantic", "-Wconversion", "-Warith-conversion", "-Werror"]
GCC_FLAG_SETS = {"strict": GCC_STRICT,
                 "conversion": ["-Wconversion", "-Warith-conversion", "-Werror"],
                 "pedantic": ["-Wpedantic", "-Werror"], "pedantic errors": ["-pedantic-errors"]}
CLANG_FLAG_SETS = {"everything": ["-Weverything", "-Werror"]}
# C89 and C99 take the GNU attribute for ALIGN, C11 and later _Alignas.
C_STANDARDS = ["c89", "c99", "c11", "c17"]
CXX_STANDARDS = ["c++98", "c++11", "c++17"]

ERROR_NAME = "dolvenix_embed.h: define DOLVENIX_EMBED_NAME to the array's name first"
ERROR_ALIGN = "dolvenix_embed.h: DOLVENIX_EMBED_ALIGN must be a power of two from 1 to 4096"
ERROR_CXX = "dolvenix_embed.h: the file that defines DOLVENIX_EMBED_TEXT must be compiled as C"
ERROR_NO_ALIGNMENT = ("dolvenix_embed.h: DOLVENIX_EMBED_ALIGN needs C11 or a compiler with GNU "
                      "attributes")

# The arrays of the program: every byte value (where char is signed, 0x80 to 0xFF are what strict
# flags report), one byte past a full line of the text, and nothing at all. `second` is neither
# const nor aligned although it comes right after `first`, which is both.
Array = collections.namedtuple("Array", "name data const align")
ARRAYS = [
    Array("first", bytes(range(256)), True, 4096),
    Array("second", b"Writable, 17 byte", False, None),
    Array("third", b"", True, None),
]
# What the program writes into `second` before it shows the arrays.
WRITTEN = b"W"


def array_header(array):
    """The header that declares `array`, as the Make example's message.h does."""
    guard = array.name.upper() + "_H"
    lines = ["#ifndef " + guard, "#define " + guard, "#define DOLVENIX_EMBED_NAME " + array.name]
    if array.const:
        lines.append("#define DOLVENIX_EMBED_CONST")
    if array.align is not None:
        lines.append("#define DOLVENIX_EMBED_ALIGN %d" % array.align)
    return "\n".join(lines + ["#include <dolvenix_embed.h>", "#endif", ""])


def defining_file(arrays):
    """The one C file that defines `arrays`, as the Make example's embed.c does, for each."""
    return "".join('#define DOLVENIX_EMBED_TEXT "%s_hex.c"\n#include "%s.h"\n'
                   % (array.name, array.name) for array in arrays)


# Shows each array as `name size hex-bytes end-byte`, and where `first` lies modulo its
# alignment; it writes into `second` first, which only a writable array compiles and runs with.
# Written to be silent under the strict flags itself, as C and as C++, whose -Weverything takes
# no C cast.
SHOW_PROGRAM = r"""#include <stddef.h>
#include <stdio.h>
#include "first.h"
#include "second.h"
#include "third.h"

#ifdef __cplusplus
#define AS(type, value) static_cast<type>(value)
#define ADDRESS(pointer) reinterpret_cast<size_t>(pointer)
#else
#define AS(type, value) ((type)(value))
#define ADDRESS(pointer) ((size_t)(pointer))
#endif

static void show(const char *name, const char *bytes, size_t size)
{
    size_t i;
    printf("%s %lu ", name, AS(unsigned long, size));
    for (i = 0; i < size; ++i)
        printf("%02x", AS(unsigned, AS(unsigned char, bytes[i])));
    printf(" %d\n", bytes[size]);
}

int main(void)
{
    second[0] = 'W';
    show("first", first, first_size);
    show("second", second, second_size);
    show("third", third, third_size);
    printf("first at %lu modulo 4096\n", AS(unsigned long, ADDRESS(first) % 4096));
    return 0;
}
"""


# The declarations alone in C++, where the show program's C casts would be what -Weverything
# reports.
# Declaring `second` once more with C linkage is an error unless the header's declaration has
# it: the C++ ABIs here do not mangle a variable's name, so the link alone would not tell.
USES_PROGRAM = """#include "first.h"
#include "second.h"
#include "third.h"
extern "C" char second[];
char last_of_first();
char last_of_first() { return first[first_size - 1]; }
"""


def expected_show():
    lines = []
    for array in ARRAYS:
        data = WRITTEN + array.data[1:] if array.name == "second" else array.data
        lines.append("%s %d %s 0" % (array.name, len(data), data.hex()))
    return lines + ["first at 0 modulo 4096"]


# Where an object file keeps a symbol: whether its section is writable, the section's alignment
# (one section per object under -fdata-sections), for ELF whether the symbol is hidden, the
# section's name, and the symbol's name as the object has it (a COFF key is without its _).
Placement = collections.namedtuple("Placement", "writable align hidden section name")


def elf_placements(blob):
    wide = blob[4] == 2
    order = "<" if blob[5] == 1 else ">"
    if wide:
        shoff, = struct.unpack_from(order + "Q", blob, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", blob, 0x3A)
        section_format, symbol_format = order + "IIQQQQIIQQ", order + "IBBHQQ"
    else:
        shoff, = struct.unpack_from(order + "I", blob, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", blob, 0x2E)
        section_format, symbol_format = order + "IIIIIIIIII", order + "IIIBBH"
    sections = [struct.unpack_from(section_format, blob, shoff + i * shentsize)
                for i in range(shnum)]

    def c_string(at):
        return blob[at:blob.index(b"\0", at)].decode()
    found = {}
    for section in sections:
        if section[1] != 2:  # SHT_SYMTAB
            continue
        _, _, _, _, offset, size, link, _, _, entsize = section
        strings = sections[link][4]
        for at in range(offset, offset + size, entsize):
            fields = struct.unpack_from(symbol_format, blob, at)
            if wide:
                name, _, other, shndx, _, _ = fields
            else:
                name, _, _, _, other, shndx = fields
            if not 0 < shndx < len(sections):
                continue
            name = c_string(strings + name)
            flags, align = sections[shndx][2], sections[shndx][8]
            found[name] = Placement(bool(flags & 0x1), align, other & 3 == 2,  # SHF_WRITE, hidden
                                    c_string(sections[shstrndx][4] + sections[shndx][0]), name)
    return found


def coff_placements(blob):
    sections_count, = struct.unpack_from("<H", blob, 2)
    symbols_at, symbols_count, optional = struct.unpack_from("<IIH", blob, 8)
    characteristics = [struct.unpack_from("<I", blob, 20 + optional + i * 40 + 36)[0]
                       for i in range(sections_count)]
    strings = symbols_at + 18 * symbols_count
    # A long section name is /<offset> into the string table.
    section_names = [blob[20 + optional + i * 40:][:8].rstrip(b"\0").decode()
                     for i in range(sections_count)]
    section_names = [blob[strings + int(n[1:]):blob.index(b"\0", strings + int(n[1:]))].decode()
                     if n.startswith("/") else n for n in section_names]
    found = {}
    index = 0
    while index < symbols_count:
        at = symbols_at + 18 * index
        raw, aux = blob[at:at + 8], blob[at + 17]
        section, = struct.unpack_from("<h", blob, at + 12)
        if raw[:4] == b"\0\0\0\0":
            offset = strings + struct.unpack_from("<I", raw, 4)[0]
            name = blob[offset:blob.index(b"\0", offset)].decode()
        else:
            name = raw.rstrip(b"\0").decode()
        if 0 < section <= sections_count:
            flags = characteristics[section - 1]
            align_code = (flags >> 20) & 0xF
            found[name.lstrip("_")] = Placement(bool(flags & 0x80000000),
                                                1 << (align_code - 1) if align_code else 1, None,
                                                section_names[section - 1], name)
        index += 1 + aux
    return found


def placements(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] == b"\x7fELF":
        return elf_placements(blob)
    if blob[:2] in (b"\x64\x86", b"\x4c\x01", b"\x64\xaa"):  # COFF for x86-64, i386, arm64
        return coff_placements(blob)
    return None


def is_clang(compiler):
    result = testlib.run(compiler + ["-dM", "-E", "-x", "c", os.devnull])
    return "__clang__" in result.stdout


def strict_compilers():
    """The C compilers whose strict flags are checked, each with its sets of those flags: the
    tree's, and in a native tree the host's gcc and clang as well, whichever are there."""
    found = [CC]
    if not EMULATOR:
        found += [[name] for name in ("gcc", "clang") if shutil.which(name)]
    chosen = {}
    for compiler in found:
        family = "clang" if is_clang(compiler) else "gcc"
        chosen.setdefault(family, compiler)
    return [(compiler, CLANG_FLAG_SETS if family == "clang" else GCC_FLAG_SETS)
            for family, compiler in sorted(chosen.items())]


@functools.lru_cache(maxsize=None)
def tree_strict():
    """The strict flags of the tree's own compiler, gcc's or clang's."""
    return CLANG_FLAG_SETS["everything"] if is_clang(CC) else GCC_STRICT


def cxx_for(compiler):
    """The C++ compiler of the same family as the C compiler `compiler`."""
    if compiler == CC:
        return CXX
    return ["clang++"] if is_clang(compiler) else ["g++"]


class HeaderTest(testlib.ScratchTest):
    """A scratch directory with the arrays' headers and the tool's text for each."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for array in ARRAYS:
            cls.write(array.name + ".bin", array.data)
            cls.write(array.name + ".h", array_header(array).encode())
            with open(os.path.join(cls.scratch, array.name + "_hex.c"), "wb") as out:
                result = subprocess.run(EMULATOR + [TOOL, array.name + ".bin"], cwd=cls.scratch,
                                        stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.PIPE, timeout=TIME_LIMIT, check=False)
            if result.returncode != 0:
                raise AssertionError("the tool failed (%d) on %s.bin: %s"
                                     % (result.returncode, array.name, result.stderr))
        cls.write("embed.c", defining_file(ARRAYS).encode())
        cls.write("show.c", SHOW_PROGRAM.encode())
        cls.write("show.cc", SHOW_PROGRAM.encode())
        cls.write("uses.cc", USES_PROGRAM.encode())

    @classmethod
    def write(cls, name, data):
        path = os.path.join(cls.scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def compile(self, source, flags=(), compiler=None, output=None):
        """Compiles the scratch file `source` to an object; returns the finished compiler."""
        if compiler is None:
            compiler = CXX if source.endswith(".cc") else CC
        output = output or os.path.splitext(source)[0] + ".o"
        return testlib.run(compiler + ["-I", INCLUDE, "-I", ".", *flags, "-c", source, "-o", output],
                   cwd=self.scratch)

    def assert_compiles_silently(self, source, flags=(), compiler=None, output=None):
        result = self.compile(source, flags, compiler, output)
        self.assertEqual((result.returncode, result.stdout), (0, ""),
                         "%s with %s" % (source, " ".join((compiler or CC) + list(flags))))


class ProgramTest(HeaderTest):
    """Three arrays defined in one C file and used from C and from C++: the bytes, the 0 that is
    not counted, NAME_size, the alignment of `first`, and `second` written to."""

    def test_program_shows_the_bytes(self):
        builds = {"C89": ("show.c", ["-std=c89"]), "C11": ("show.c", ["-std=c11"]),
                  "C++ declarations": ("show.cc", ["-std=c++11", "-fno-exceptions"])}
        for build, (main, standard) in builds.items():
            with self.subTest(build=build):
                embed_object = "embed-%s.o" % build.split()[0].lower()
                main_object = "show-%s.o" % build.split()[0].lower()
                embed_standard = standard if main.endswith(".c") else ["-std=c11"]
                self.assert_compiles_silently("embed.c", embed_standard + tree_strict(),
                                              output=embed_object)
                compiler = CXX if main.endswith(".cc") else CC
                self.assert_compiles_silently(main, standard + tree_strict(), compiler, main_object)
                program = os.path.join(self.scratch,
                                       "show-%s%s" % (build.split()[0].lower(), PROGRAM_SUFFIX))
                # Linked as C: the C++ file uses the C library alone, and its declarations
                # must have C linkage to find the arrays.
                linked = testlib.run(CC + ["-o", program, main_object, embed_object], cwd=self.scratch)
                self.assertEqual(linked.returncode, 0, linked.stdout)
                shown = testlib.run(EMULATOR + [program], cwd=self.scratch)
                self.assertEqual(shown.returncode, 0, shown.stdout)
                self.assertEqual(shown.stdout.splitlines(), expected_show())


OWN_SYMBOLS = ("after_the_arrays", "hexdata")


class PlacementTest(HeaderTest):
    """Where the object file keeps each array: a CONST one in read-only data and the next one,
    without CONST, in writable data; ALIGN's alignment on `first` alone; hidden on ELF."""

    def test_sections_of_the_arrays(self):
        # The file's own definitions after the arrays: with its own visibility, and `hexdata`,
        # the name the header gives the text while it includes it, free for the file again.
        self.write("placed.c", (defining_file(ARRAYS) + "".join(
            "extern const char %s[];\nconst char %s[] = \"after\";\n" % (name, name)
            for name in OWN_SYMBOLS)).encode())
        self.assert_compiles_silently("placed.c", ["-std=c11", "-fdata-sections"] + tree_strict())
        found = placements(os.path.join(self.scratch, "placed.o"))
        if found is None:
            self.skipTest("an object format other than ELF and COFF")
        for symbol in OWN_SYMBOLS:
            with self.subTest(symbol=symbol):
                self.assertIn(symbol, found)
                self.assertFalse(found[symbol].hidden, "%s is hidden" % symbol)
        for array in ARRAYS:
            for symbol in (array.name, array.name + "_size"):
                with self.subTest(symbol=symbol):
                    self.assertIn(symbol, found)
                    placement = found[symbol]
                    writable = not array.const and symbol == array.name
                    self.assertEqual(placement.writable, writable)
                    if placement.hidden is not None:
                        self.assertTrue(placement.hidden, "%s is not hidden" % symbol)
                    if symbol == array.name and array.align is not None:
                        self.assertEqual(placement.align, array.align)
                    else:
                        self.assertLess(placement.align, 4096)


def macho_placements(path):
    """The symbols of a Mach-O object as `llvm-nm -m` shows them: segment and section, and
    whether private extern; a symbol's key is without the _ of C's names."""
    listed = testlib.run(["llvm-nm", "-m", path])
    if listed.returncode != 0:
        raise AssertionError("llvm-nm -m %s: %s" % (path, listed.stdout))
    found = {}
    for line in listed.stdout.splitlines():
        fields = line.split()
        if len(fields) < 3 or not fields[1].startswith("("):
            continue
        section, name = fields[1].strip("()"), fields[-1]
        found[name.lstrip("_")] = Placement(section.startswith("__DATA"), None,
                                            "private external" in line, section, name)
    return found


# The file that defines ARRAYS by INCBIN, reading the arrays' files where the compiler runs.
INCBIN_FILE = "".join('#define DOLVENIX_EMBED_INCBIN "%s.bin"\n#include "%s.h"\n'
                      % (array.name, array.name) for array in ARRAYS)
# The targets whose objects the INCBIN branch is checked in, each built with a compiler of the
# machine where it is there: (compiler, the label prefix of C's names, where an array goes by
# whether it is CONST, where NAME_size goes). {} is the array's name.
INCBIN_TARGETS = {
    "ELF x86-64": (["gcc"], "", {True: ".rodata.{}", False: ".data.{}"}, ".rodata.{}_size"),
    "COFF x86-64": (["x86_64-w64-mingw32-gcc"], "", {True: ".rdata", False: ".data"}, ".rdata"),
    "COFF i686": (["i686-w64-mingw32-gcc"], "_", {True: ".rdata", False: ".data"}, ".rdata"),
    "Mach-O x86-64": (["clang", "-target", "x86_64-apple-macos11"], "_",
                      {True: "__TEXT,__const", False: "__DATA,__data"}, "__TEXT,__const"),
}
INCBIN_STRICT = ["-std=c11", "-Wall", "-Wextra", "-Wpedantic", "-Werror"]


class IncbinTest(HeaderTest):
    """The arrays defined by DOLVENIX_EMBED_INCBIN, as Make and Meson users of LARGE have them:
    the tree's program shows the bytes, the uncounted 0, NAME_size, the alignment and the
    writable array; and in the objects of ELF, COFF and Mach-O each symbol has the target's
    label prefix, a CONST array read-only data and the next one writable data, the size
    symbol read-only data, hidden where the format has it, and ALIGN on `first`."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.write("incbin.c", INCBIN_FILE.encode())

    def test_program_shows_the_bytes(self):
        self.assert_compiles_silently("incbin.c", ["-std=c11"] + tree_strict())
        self.assert_compiles_silently("show.c", ["-std=c11"] + tree_strict(), output="show-incbin.o")
        program = os.path.join(self.scratch, "show-incbin" + PROGRAM_SUFFIX)
        linked = testlib.run(CC + ["-o", program, "show-incbin.o", "incbin.o"], cwd=self.scratch)
        self.assertEqual(linked.returncode, 0, linked.stdout)
        shown = testlib.run(EMULATOR + [program], cwd=self.scratch)
        self.assertEqual((shown.returncode, shown.stdout.splitlines()), (0, expected_show()))

    def test_objects_of_each_format(self):
        for target, (compiler, prefix, array_section, size_section) in INCBIN_TARGETS.items():
            with self.subTest(target=target):
                if not shutil.which(compiler[0]):
                    self.skipTest("no %s" % compiler[0])
                output = "incbin-%s.o" % target.replace(" ", "-")
                self.assert_compiles_silently("incbin.c", INCBIN_STRICT, compiler, output)
                path = os.path.join(self.scratch, output)
                found = (macho_placements(path) if target.startswith("Mach-O")
                         else placements(path))
                for array in ARRAYS:
                    for symbol in (array.name, array.name + "_size"):
                        is_array = symbol == array.name
                        with self.subTest(target=target, symbol=symbol):
                            self.assertIn(symbol, found)
                            placement = found[symbol]
                            self.assertEqual(placement.name, prefix + symbol)
                            expected = (array_section[array.const] if is_array
                                        else size_section).format(array.name)
                            self.assertEqual((placement.section, placement.writable),
                                             (expected, is_array and not array.const))
                            if not target.startswith("COFF"):
                                self.assertTrue(placement.hidden, "%s is not hidden" % symbol)
                            if is_array and array.align is not None and placement.align:
                                self.assertEqual(placement.align, array.align)
                            if target.startswith("ELF") and not is_array:
                                self.assertEqual(placement.align, 8)  # a size_t of x86-64


class ConstTest(HeaderTest):
    """CONST applies to its own array and not to the next one in the same file: code that
    writes to `first` is refused, code that writes to `second` compiles, in a file that only
    declares the two and in the one that defines them."""

    def test_writes(self):
        cases = {  # (file, array written): compiles
            ("declares", "first"): False, ("declares", "second"): True,
            ("defines", "first"): False, ("defines", "second"): True,
        }
        for (kind, name), compiles in cases.items():
            with self.subTest(file=kind, array=name):
                head = (defining_file(ARRAYS[:2]) if kind == "defines"
                        else '#include "first.h"\n#include "second.h"\n')
                source = "write-%s-%s.c" % (kind, name)
                self.write(source, (head + "void poke(void);\nvoid poke(void) { %s[1] = 'x'; }\n"
                                    % name).encode())
                result = self.compile(source, tree_strict())
                self.assertEqual(result.returncode == 0, compiles, result.stdout)


class RefusalTest(HeaderTest):
    """What the header refuses with its own #error: no NAME, an ALIGN that is no power of two
    from 1 to 4096, and a defining file compiled as C++; and the ALIGNs at and inside the
    bounds, which it takes."""

    def test_refused(self):
        cases = {  # case: (file name, text, the header's message)
            "no NAME, declaring": ("noname.c", "#include <dolvenix_embed.h>\n", ERROR_NAME),
            "no NAME, defining": ("noname-def.c", '#define DOLVENIX_EMBED_TEXT "second_hex.c"\n'
                                  "#include <dolvenix_embed.h>\n", ERROR_NAME),
            "ALIGN 0": ("align0.c", None, ERROR_ALIGN),
            "ALIGN 3": ("align3.c", None, ERROR_ALIGN),
            "ALIGN 8192": ("align8192.c", None, ERROR_ALIGN),
            "ALIGN -4096": ("align-4096.c", None, ERROR_ALIGN),
            # As `-DDOLVENIX_EMBED_ALIGN=$(ALIGN)` defines it when the variable is empty.
            "ALIGN empty": ("align-empty.c", None, ERROR_ALIGN),
            "C++ defining file": ("embed-cxx.cc", defining_file(ARRAYS[1:2]), ERROR_CXX),
            # A C99 compiler without GNU attributes, as near as gcc and clang come to one.
            "ALIGN 16, C99 without GNU attributes": ("align16.c", None, ERROR_NO_ALIGNMENT),
        }
        flags = {"ALIGN 16, C99 without GNU attributes": ["-std=c99", "-U__GNUC__"]}
        for case, (source, text, message) in cases.items():
            with self.subTest(case=case):
                if text is None:
                    text = self.aligned(case.split()[1].rstrip(",").replace("empty", ""))
                self.write(source, text.encode())
                result = self.compile(source, flags.get(case, ()))
                self.assertNotEqual(result.returncode, 0, "%s compiled" % source)
                self.assertIn(message, result.stdout)

    def test_accepted(self):
        for align in ("1", "2", "4096", "0x1000"):
            with self.subTest(align=align):
                self.write("align.c", self.aligned(align).encode())
                self.assert_compiles_silently("align.c", tree_strict())

    @staticmethod
    def aligned(align):
        return ("#define DOLVENIX_EMBED_NAME second\n#define DOLVENIX_EMBED_ALIGN %s\n"
                '#define DOLVENIX_EMBED_TEXT "second_hex.c"\n#include <dolvenix_embed.h>\n'
                % align)


class StrictFlagsTest(HeaderTest):
    """Silent under gcc's strict flags and clang's -Weverything, each an error: the file that
    defines the arrays in every C standard, and the program that uses them as C and as C++. The
    warnings are off for the included text alone: the rest of the file keeps its flags."""

    def test_rest_of_the_file_keeps_its_flags(self):
        # The text's own fault, written after the arrays: it must still be reported there (a
        # warning, not an error, under -pedantic-errors alone). 0x100 overflows either char.
        self.write("after.c", (defining_file(ARRAYS) + "char after_the_arrays[] = { 0x100 };\n"
                               "void poke(void);\nvoid poke(void) { after_the_arrays[0] = 1; }\n")
                   .encode())
        line = defining_file(ARRAYS).count("\n") + 1
        for compiler, flag_sets in strict_compilers():
            for flag_set, flags in flag_sets.items():
                with self.subTest(compiler=compiler[0], flags=flag_set):
                    result = self.compile("after.c", ["-std=c11"] + flags, compiler)
                    self.assertIn("after.c:%d:" % line, result.stdout, "not reported")

    def test_own_pragmas_stay_in_force(self):
        # A file that turns a warning off around the includes and its own code: the header's
        # pragmas must leave that state as they found it.
        self.write("own.c", ('#pragma GCC diagnostic push\n'
                             '#pragma GCC diagnostic ignored "-Wunused-parameter"\n'
                             + defining_file(ARRAYS)
                             + "void poke(int unused);\nvoid poke(int unused) { second[0] = 1; }\n"
                             "#pragma GCC diagnostic pop\n").encode())
        for compiler, flag_sets in strict_compilers():
            for flag_set, flags in flag_sets.items():
                with self.subTest(compiler=compiler[0], flags=flag_set):
                    self.assert_compiles_silently("own.c", ["-std=c11", "-Wunused-parameter"]
                                                  + flags, compiler)

    def test_silent(self):
        for compiler, flag_sets in strict_compilers():
            cxx = cxx_for(compiler)
            # The text's bytes from 0x80 up are reported only where plain char is signed: the
            # defining file is built both ways, whatever the target's own char is.
            builds = [("embed.c", [std, char], compiler)
                      for std in C_STANDARDS for char in ("-fsigned-char", "-funsigned-char")]
            builds += [("show.c", [std], compiler) for std in ("c89", "c11")]
            builds += [("uses.cc", [std], cxx) for std in CXX_STANDARDS]
            for (source, options, used), (flag_set, flags) in itertools.product(
                    builds, flag_sets.items()):
                with self.subTest(compiler=used[0], source=source, options=options,
                                  flags=flag_set):
                    output = "%s-%s%s.o" % (os.path.basename(used[0]), source, "".join(options))
                    self.assert_compiles_silently(
                        source, ["-std=" + options[0]] + options[1:] + flags, used, output)


if __name__ == "__main__":
    testlib.main()
