#!/usr/bin/env python3
"""The objects that dolvenix-embed writes without an assembler (`file --object`, `set --object`):
for each format, the same symbols, sections, flags, alignment and bytes as the assembler makes of
the generator's own source of the same input; programs that link them and read the bytes back,
run under qemu-user or Wine where they are not this machine's; the same bytes from two runs; and
the errors of a file that grows while it is read and of a format the writer does not know.

Settings from the environment (the CMake test registration sets them): DOLVENIX_GENERATOR,
DOLVENIX_SOURCE_DIR.

  python3 tests/objects.py [Class]
"""
import os
import random
import re
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # importing testlib must leave no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402

GENERATOR = os.path.abspath(os.environ.get("DOLVENIX_GENERATOR", "build/dolvenix-embed"))
INCLUDE = os.path.join(os.path.abspath(os.environ.get("DOLVENIX_SOURCE_DIR", ".")), "include")
READOBJ = shutil.which("llvm-readobj") or shutil.which("llvm-readobj-14")
TIME_LIMIT = 300

# format: (the target triplet of its compilers, its qemu-user where Linux runs it). The
# assembler is the triplet's gcc where it is here, as a Linux build has it, else clang.
FORMATS = {
    "elf64-x86-64": ("x86_64-linux-gnu", "x86_64"),
    "elf32-i386": ("i686-linux-gnu", "i386"),
    "elf32-littlearm": ("arm-linux-gnueabihf", "arm"),
    "elf64-littleaarch64": ("aarch64-linux-gnu", "aarch64"),
    "elf64-s390": ("s390x-linux-gnu", "s390x"),
    "elf64-littleriscv": ("riscv64-linux-gnu", "riscv64"),
    "elf64-powerpcle": ("powerpc64le-linux-gnu", "ppc64le"),
    "coff-x86-64": ("x86_64-windows-gnu", None),
    "coff-i386": ("i686-windows-gnu", None),
    "coff-arm64": ("aarch64-windows-msvc", None),
    "macho-x86-64": ("x86_64-apple-macos11", None),
    "macho-arm64": ("arm64-apple-macos11", None),
}

DATA = random.Random(38).randbytes(70_000)
# A set of files whose sizes put each one's start off its alignment, an empty one among them.
SET_FILES = (("a.txt", b"alpha\n"), ("b/empty", b""), ("b/c.bin", bytes(range(256)) * 3),
             ("d.bin", random.Random(5).randbytes(1001)))
# The arrays of one program: NAME, options of `dolvenix-embed file`.
ARRAYS = (("data", []), ("aligned", ["--const", "--align", "64"]))
SET_PARTS = 5  # one more than the files: the last part is empty


def assembler(format):
    triplet = FORMATS[format][0]
    if format.startswith("elf") and shutil.which(triplet + "-gcc"):
        return [triplet + "-gcc"]
    return ["clang", "-target", triplet]


def readobj(path):
    """The sections and symbols of llvm-readobj: a dict of each block's `Key: value` lines (a
    bare word, such as Mach-O's PrivateExtern, as True), the index after a name left off."""
    listed = testlib.run([READOBJ, "-S", "--symbols", path])
    assert listed.returncode == 0, listed.stdout
    blocks, current, depth = {"Section": [], "Symbol": []}, None, 0
    for line in listed.stdout.splitlines():
        line = line.strip()
        flags = re.match(r"(\w+) \[ \((.*)\)$", line)  # a value, and its names on the lines below
        if depth == 0 and line in ("Section {", "Symbol {"):
            current, depth = {}, 1
            blocks[line.split()[0]].append(current)
        elif current is None:
            continue
        elif flags:
            if depth == 1:
                current[flags.group(1)] = flags.group(2)
            depth += 1
        elif line.endswith(("{", "[")):
            depth += 1
        elif line in ("}", "]"):
            depth -= 1
            if depth == 0:
                current = None
        elif depth == 1:
            key, colon, value = line.partition(":")
            value = value.strip()
            if key in ("Name", "Section", "Segment"):
                value = re.sub(r"\s*\(.*\)$", "", value)
            current[key] = value if colon else True
    return blocks["Section"], blocks["Symbol"]


def described(path):
    """What the object says of its defined global symbols and of the sections that hold them
    (and of the note of the stack): every field but places in the file, and each section's
    bytes."""
    sections, symbols = readobj(path)
    with open(path, "rb") as f:
        content = f.read()
    kept = [s for s in symbols if s.get("Binding", "").startswith("Global") or s.get("StorageClass", "").startswith("External")
            or s.get("Extern") is True]
    assert kept, "%s defines no global symbol" % path
    names = {s["Section"] for s in kept} | {".note.GNU-stack"}
    shown = {}
    for section in sections:
        if section["Name"] not in names:
            continue
        at = int(section.get("Offset", section.get("PointerToRawData", "0")), 0)
        size = int(section.get("Size", section.get("RawDataSize", "0")), 0)
        fields = {k: v for k, v in section.items()
                  if k not in ("Offset", "PointerToRawData", "Index", "Number", "RelocationOffset", "Link", "Info")}
        shown[(section.get("Segment", ""), section["Name"])] = (fields, content[at:at + size])
    return shown, sorted(tuple(sorted(s.items())) for s in kept)


class ObjectTest(testlib.ScratchTest):
    """Each object written, and its assembler's counterpart, in a folder of the format."""

    ctest_labels = ("embed",)
    # The generator runs here, and the compilers of other machines with it.
    ctest_native_only = True
    ctest_timeout = 600

    def generator(self, arguments, cwd):
        return testlib.run([GENERATOR] + arguments, cwd=cwd, timeout=TIME_LIMIT)

    def runner(self, triplet, qemu, compiler):
        """What runs a program of `triplet` here: nothing on this machine's own, else qemu-`qemu`
        with the triplet's libraries; the test is skipped without `triplet`-`compiler` or qemu."""
        native = qemu == os.uname().machine
        if not shutil.which(triplet + "-" + compiler) or not (native or shutil.which("qemu-" + qemu)):
            self.skipTest("no %s-%s or qemu-%s here" % (triplet, compiler, qemu))
        return [] if native else ["qemu-" + qemu, "-L", "/usr/" + triplet]

    def make(self, format, object=True):
        """The arrays and the set of the program, as objects of `format` (object) or as the
        generator's sources assembled by the format's assembler: their object files."""
        folder = os.path.join(self.scratch, format + ("-written" if object else "-assembled"))
        if os.path.isdir(folder):
            return folder, sorted(f for f in os.listdir(folder) if f.endswith(".o"))
        os.makedirs(folder)
        data = os.path.join(self.scratch, "data.bin")
        if not os.path.exists(data):
            with open(data, "wb") as f:
                f.write(DATA)
            testlib.make_tree(os.path.join(self.scratch, "set"), SET_FILES)
        parts = ["part%d" % n for n in range(SET_PARTS)]
        for name, options in ARRAYS:
            out = (["--object", name + ".o", "--format", format] if object else ["--assembly", name + ".S"])
            made = self.generator(["file", "--name", name] + options + ["--header", name + ".h", "--large"]
                                  + out + [data], folder)
            self.assertEqual(made.returncode, 0, made.stdout)
        out = ([a for p in parts for a in ("--object", p + ".o")] + ["--object-format", format] if object
               else [a for p in parts for a in ("--assembly", p + ".S")])
        made = self.generator(["set", "--name", "files", "--align", "16", "--header", "files.h",
                               "--table", "files_table.c"] + out + [os.path.join(self.scratch, "set")], folder)
        self.assertEqual(made.returncode, 0, made.stdout)
        # A set for a server: each file's compressed copy follows its bytes in the part.
        served = ["--object", "served.o", "--object-format", format] if object else ["--assembly", "served.S"]
        made = self.generator(["set", "--name", "served", "--header", "served.h", "--table", "served_table.c",
                               "--record", "served.record", "--compress", "gzip"] + served
                              + [os.path.join(self.scratch, "set")], folder)
        self.assertEqual(made.returncode, 0, made.stdout)
        if not object:
            for source in [name for name, _ in ARRAYS] + parts + ["served"]:
                built = testlib.run(assembler(format) + ["-x", "assembler-with-cpp", "-c", source + ".S",
                                                         "-o", source + ".o"], cwd=folder)
                self.assertEqual(built.returncode, 0, built.stdout)
        return folder, sorted([name + ".o" for name, _ in ARRAYS] + [p + ".o" for p in parts] + ["served.o"])


@unittest.skipUnless(READOBJ and shutil.which("clang"), "needs llvm-readobj and clang")
class AssemblerTest(ObjectTest):
    """For each format, each object holds what the assembler's object of the generator's source
    holds: the symbols with their binding, visibility, type, size and place, and the sections
    that hold them with their flags, alignment, size and bytes; and a second run writes the
    same bytes. (What the assembler adds besides, such as empty .text sections, the attributes
    of ARM and RISC-V code, and Mach-O's platform, holds none of the data.)"""

    def test_objects_are_the_assemblers(self):
        for format in FORMATS:
            with self.subTest(format=format):
                written, objects = self.make(format)
                assembled, _ = self.make(format, object=False)
                for name in objects:
                    with self.subTest(format=format, object=name):
                        self.assertEqual(described(os.path.join(written, name)),
                                         described(os.path.join(assembled, name)))

    def test_two_runs_are_the_same_bytes(self):
        written, objects = self.make("elf64-x86-64")
        again = os.path.join(self.scratch, "again")
        shutil.copytree(written, again)
        for name in objects:
            os.remove(os.path.join(again, name))
        for format in ("elf64-x86-64", "coff-i386", "macho-arm64"):
            with self.subTest(format=format):
                first, _ = self.make(format)
                for run in ("one", "two"):
                    made = self.generator(["file", "--name", "data", "--header", "data.h", "--large", "--object",
                                           run + ".o", "--format", format, os.path.join(self.scratch, "data.bin")],
                                          again)
                    self.assertEqual(made.returncode, 0, made.stdout)
                with open(os.path.join(again, "one.o"), "rb") as a, open(os.path.join(again, "two.o"), "rb") as b, \
                        open(os.path.join(first, "data.o"), "rb") as c:
                    self.assertEqual(a.read(), b.read())
                    a.seek(0)
                    self.assertEqual(a.read(), c.read())


# A program of the arrays and the set: their sizes, the FNV-1a of `data`, whether `aligned` is
# at 64, and each file of the set found by its path with its size and first byte.
MAIN = r"""#include <stdint.h>
#include <stdio.h>
#include "data.h"
#include "aligned.h"
#include "files.h"
int main(void) {
  unsigned long h = 2166136261UL;
  size_t i;
  static const char *paths[] = {"a.txt", "b/empty", "b/c.bin", "d.bin"};
  for (i = 0; i < data_size; ++i) h = ((h ^ (unsigned char)data[i]) * 16777619UL) & 0xFFFFFFFFUL;
  printf("%lu %08lx %d %lu %d\n", (unsigned long)data_size, h, data[data_size], (unsigned long)aligned_size,
         (int)((uintptr_t)aligned % 64));
  for (i = 0; i < 4; ++i) {
    const struct dolvenix_file *file = files_find(paths[i], strlen(paths[i]));
    printf("%s %lu %d %d\n", paths[i], file ? (unsigned long)file->size : 0UL,
           file && file->size ? (unsigned char)file->data[0] : -1, file ? file->data[file->size] : -1);
  }
  return 0;
}
"""


def expected_output():
    h = testlib.fnv1a32(DATA)
    lines = ["%d %08x 0 %d 0" % (len(DATA), h, len(DATA))]
    for path, content in SET_FILES:
        lines.append("%s %d %d 0" % (path, len(content), content[0] if content else -1))
    return lines


class ProgramTest(ObjectTest):
    """Programs linked with the objects: for each Linux architecture that has a cross compiler
    here, built with it and run (under qemu-user where it is not this machine); MinGW x86-64 and
    i686, the x86-64 program run under Wine; COFF linked by lld-link as a DLL, as link.exe
    takes objects; and Mach-O linked by ld64.lld into a library, where it links."""

    def build(self, format, compiler, suffix=""):
        folder, objects = self.make(format)
        with open(os.path.join(folder, "main.c"), "w", encoding="utf-8") as f:
            f.write(MAIN.replace("#include <stdio.h>", "#include <stdio.h>\n#include <string.h>"))
        program = "program" + suffix
        built = testlib.run(compiler + ["-std=c11", "-I" + INCLUDE, "-I.", "main.c", "files_table.c"] + objects
                            + ["-o", program], cwd=folder)
        self.assertEqual(built.returncode, 0, built.stdout)
        return folder, os.path.join(folder, program)

    def test_linux_programs_read_the_bytes(self):
        for format, (triplet, qemu) in FORMATS.items():
            if not format.startswith("elf"):
                continue
            with self.subTest(format=format):
                runner = self.runner(triplet, qemu, "g++")
                _, program = self.build(format, [triplet + "-gcc"])
                run = runner + [program]
                shown = testlib.run(run, timeout=TIME_LIMIT)
                self.assertEqual((shown.returncode, shown.stdout.splitlines()), (0, expected_output()))

    def test_mingw_programs_link_and_run_under_wine(self):
        for format, compiler in (("coff-x86-64", "x86_64-w64-mingw32-gcc"), ("coff-i386", "i686-w64-mingw32-gcc")):
            with self.subTest(format=format):
                if not shutil.which(compiler):
                    self.skipTest("no " + compiler)
                folder, program = self.build(format, [compiler], ".exe")
                if format != "coff-x86-64" or not shutil.which("wine"):
                    continue
                env = {"WINEPREFIX": os.path.join(self.scratch, "wine-prefix"), "WINEDEBUG": "-all",
                       "WINEDLLOVERRIDES": "mscoree,mshtml="}
                shown = testlib.run(["wine", program], extra_env=env, merged=False, timeout=TIME_LIMIT)
                if shutil.which("wineserver"):  # the prefix's server goes with the scratch folder
                    testlib.run(["wineserver", "-k"], extra_env=env)
                self.assertEqual((shown.returncode, shown.stdout.replace("\r\n", "\n").splitlines()),
                                 (0, expected_output()), shown.stderr)

    def test_lld_link_takes_coff(self):
        linker = shutil.which("lld-link") or shutil.which("lld-link-14")
        if not linker:
            self.skipTest("no lld-link")
        # i386 with /safeseh, which takes only objects that say they are safe for it.
        for format, machine in (("coff-x86-64", "x64"), ("coff-arm64", "arm64"), ("coff-i386", "x86 /safeseh")):
            with self.subTest(format=format):
                folder, objects = self.make(format)
                linked = testlib.run([linker, "/dll", "/noentry", "/nodefaultlib"]
                                     + ["/machine:" + machine.split()[0]] + machine.split()[1:]
                                     + ["/out:data.dll"] + objects, cwd=folder)
                self.assertEqual(linked.returncode, 0, linked.stdout)

    def test_macho_links_with_ld64(self):
        linker = shutil.which("ld64.lld") or shutil.which("ld64.lld-14")
        nm = shutil.which("llvm-nm") or shutil.which("llvm-nm-14")
        for format, arch in (("macho-x86-64", "x86_64"), ("macho-arm64", "arm64")):
            with self.subTest(format=format):
                folder, objects = self.make(format)
                listed = testlib.run([nm, "-m"] + objects, cwd=folder)
                self.assertIn("(__TEXT,__const) private external _aligned", listed.stdout)
                self.assertIn("(__DATA,__data) private external _data", listed.stdout)
                if not linker:
                    continue
                # A function of the arrays, compiled without the system's headers, which are not here.
                with open(os.path.join(folder, "uses.c"), "w", encoding="utf-8") as f:
                    f.write('#include <stddef.h>\n#include "data.h"\n#include "aligned.h"\n'
                            "size_t uses(void) { return data_size + aligned_size + (size_t)data[0]; }\n")
                built = testlib.run(["clang", "-target", FORMATS[format][0], "-I" + INCLUDE, "-c", "uses.c"],
                                    cwd=folder)
                self.assertEqual(built.returncode, 0, built.stdout)
                linked = testlib.run([linker, "-arch", arch, "-platform_version", "macos", "11.0", "11.0",
                                      "-dylib", "-o", "data.dylib", "uses.o"] + objects, cwd=folder)
                self.assertEqual(linked.returncode, 0, linked.stdout)


class SetTest(ObjectTest):
    """A set written again after one file changed: the object of that file's part alone is
    written again, and it is the object a fresh run writes; the others stay as they were."""

    def test_changed_file_writes_its_part_only(self):
        root = os.path.join(self.scratch, "tree")
        testlib.make_tree(root, SET_FILES)
        arguments = ["set", "--name", "files", "--table", "files_table.c", "--record", "files.record",
                     "--object", "part0.o", "--object", "part1.o", "--object-format", "elf64-x86-64", root]
        for folder in ("again", "fresh"):
            os.makedirs(os.path.join(self.scratch, folder))
        made = self.generator(arguments, os.path.join(self.scratch, "again"))
        self.assertEqual(made.returncode, 0, made.stdout)
        identity = lambda name: (lambda s: (s.st_ino, s.st_mtime_ns))(
            os.stat(os.path.join(self.scratch, "again", name)))
        before = {name: identity(name) for name in ("part0.o", "part1.o")}
        with open(os.path.join(root, "d.bin"), "r+b") as f:  # the last file, in the last part
            f.write(b"changed")
        for folder in ("again", "fresh"):
            made = self.generator(arguments, os.path.join(self.scratch, folder))
            self.assertEqual(made.returncode, 0, made.stdout)
        self.assertEqual(identity("part0.o"), before["part0.o"])
        self.assertNotEqual(identity("part1.o"), before["part1.o"])
        for name in ("part0.o", "part1.o"):
            with open(os.path.join(self.scratch, "again", name), "rb") as a, \
                    open(os.path.join(self.scratch, "fresh", name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)


# Each file of the set as its table gives it, its info's strings and copies, and absent paths: the
# same lines from a table compiled from its C as from the table's object.
TABLE_MAIN = r"""#include <stdio.h>
#include <string.h>
#include "files.h"
static unsigned long fnv(const char *p, size_t n) {
  unsigned long h = 2166136261UL;
  size_t i;
  for (i = 0; i < n; ++i) h = ((h ^ (unsigned char)p[i]) * 16777619UL) & 0xFFFFFFFFUL;
  return h;
}
int show(void) {
  static const char *absent[] = {"", "a", "b", "b/", "b/c.bi", "zz"};
  size_t i, m;
  printf("%lu\n", (unsigned long)files_count);
  for (i = 0; i < files_count; ++i) {
    const struct dolvenix_file *f = &files[i];
    const struct dolvenix_file_info *info = files_info(f);
    printf("%s %lu %lu %08lx %d %d", f->path, (unsigned long)f->path_size, (unsigned long)f->size,
           fnv(f->data, f->size), f->data[f->size], files_find(f->path, f->path_size) == f);
    if (info) {
      printf(" %s %s %s %lu", info->etag ? info->etag : "-", info->integrity ? info->integrity : "-",
             info->mime ? info->mime : "-", (unsigned long)info->mime_size);
      for (m = 0; m < DOLVENIX_ENCODINGS; ++m)
        printf(" %lu %08lx %d", (unsigned long)info->encodings[m].size,
               fnv(info->encodings[m].data, info->encodings[m].size),
               info->encodings[m].data ? info->encodings[m].data[info->encodings[m].size] : -1);
    }
    printf("\n");
  }
  for (i = 0; i < sizeof absent / sizeof absent[0]; ++i) printf("%s %d\n", absent[i], files_find_cstr(absent[i]) == NULL);
  return 0;
}
#ifndef LIBRARY
int main(void) { return show(); }
#endif
"""

# format: (the relocation of an address, the table's section, the label prefix).
TABLE_FORMATS = {
    "elf64-x86-64": ("R_X86_64_64", ".data.rel.ro.files", ""),
    "elf32-i386": ("R_386_32", ".data.rel.ro.files", ""),
    "elf32-littlearm": ("R_ARM_ABS32", ".data.rel.ro.files", ""),
    "elf64-littleaarch64": ("R_AARCH64_ABS64", ".data.rel.ro.files", ""),
    "elf64-s390": ("R_390_64", ".data.rel.ro.files", ""),
    "elf64-littleriscv": ("R_RISCV_64", ".data.rel.ro.files", ""),
    "elf64-powerpcle": ("R_PPC64_ADDR64", ".data.rel.ro.files", ""),
    "coff-x86-64": ("IMAGE_REL_AMD64_ADDR64", ".rdata", ""),
    "coff-i386": ("IMAGE_REL_I386_DIR32", ".rdata", "_"),
    "coff-arm64": ("IMAGE_REL_ARM64_ADDR64", ".rdata", ""),
    "macho-x86-64": ("X86_64_RELOC_UNSIGNED", "__DATA,__const", "_"),
    "macho-arm64": ("ARM64_RELOC_UNSIGNED", "__DATA,__const", "_"),
}


@unittest.skipUnless(READOBJ, "needs llvm-readobj")
class TableTest(ObjectTest):
    """A set's table written as an object (`--table-object`, its look-up from `--find`): its
    relocations, each of the machine's address type, name the paths' array, the parts' bytes
    and the info's array alone, in a section of read-only data that the loader relocates
    (ELF's .data.rel.ro, writable as C's is; COFF's .rdata; Mach-O's __DATA,__const); a program
    of it gives every file, its info and the absent paths as one of the table's C does, on
    each Linux architecture here (under qemu-user), as a PIE, a program at a fixed address
    and a shared library, and through MinGW (under Wine); lld-link and ld64.lld link it; two
    scans into other folders write the same bytes."""

    def scan(self, format, folder, table_object=True):
        """The set `files` of SET_FILES with HASH, MIME and gzip copies, ALIGN 16, in
        SET_PARTS parts, into `folder`: its table as an object (and its look-up's C) or as C."""
        root = os.path.join(self.scratch, "set")
        if not os.path.isdir(root):
            testlib.make_tree(root, SET_FILES)
        os.makedirs(folder, exist_ok=True)
        parts = [a for n in range(SET_PARTS) for a in ("--object", "part%d.o" % n)]
        table = ["--table-object", "table.o", "--find", "find.c"] if table_object else ["--table", "table.c"]
        made = self.generator(["set", "--name", "files", "--align", "16", "--header", "files.h", "--record",
                               "files.record", "--hash", "--mime", "--compress", "gzip"] + table + parts
                              + ["--object-format", format, root], folder)
        self.assertEqual(made.returncode, 0, made.stdout)
        with open(os.path.join(folder, "main.c"), "w", encoding="utf-8") as f:
            f.write(TABLE_MAIN)
        return ["find.c", "table.o"] if table_object else ["table.c"]

    def relocations(self, path):
        listed = testlib.run([READOBJ, "-r", "--expand-relocs", path])
        self.assertEqual(listed.returncode, 0, listed.stdout)
        types = re.findall(r"^\s*Type: (\w+)", listed.stdout, re.M)
        symbols = re.findall(r"^\s*Symbol: (\w+)", listed.stdout, re.M)
        return types, symbols

    def test_relocations_and_sections(self):
        for format, (relocation, section, prefix) in TABLE_FORMATS.items():
            with self.subTest(format=format):
                folder = os.path.join(self.scratch, format)
                self.scan(format, folder)
                types, symbols = self.relocations(os.path.join(folder, "table.o"))
                self.assertEqual(set(types), {relocation})
                # Each file's bytes and each gzip copy kept (b/c.bin's saves 5 %) in the parts
                # but the last, empty one; each path, etag and integrity in the strings; the
                # info's pointer.
                named = {name: symbols.count(prefix + name) for name in
                         ["files__strings", "files__infos"] + ["files__bytes%d" % n for n in range(SET_PARTS)]}
                self.assertEqual(sum(named.values()), len(symbols), symbols)
                self.assertGreaterEqual(named["files__strings"], 3 * len(SET_FILES))
                self.assertEqual(named["files__infos"], 1)
                self.assertGreaterEqual(sum(named["files__bytes%d" % n] for n in range(SET_PARTS)), len(SET_FILES) + 1)
                self.assertEqual(named["files__bytes%d" % (SET_PARTS - 1)], 0)
                sections, defined = readobj(os.path.join(folder, "table.o"))
                by_name = {(s.get("Segment", "") + "," if "Segment" in s else "") + s["Name"]: s for s in sections}
                self.assertIn(section, by_name)
                # ELF: SHF_ALLOC | SHF_WRITE, as C's .data.rel.ro; COFF: initialised data, read
                # and never written.
                if format.startswith("elf"):
                    self.assertEqual(int(by_name[section]["Flags"], 0), 0x3)
                    self.assertEqual(int(by_name[".rodata.files__strings"]["Flags"], 0), 0x2)
                elif format.startswith("coff"):
                    self.assertEqual(int(by_name[section]["Characteristics"], 0) & 0xC0000040, 0x40000040)
                names = {s["Name"]: s for s in defined}
                for name in ("files", "files_count", "files__info", "files__slots", "files__slot_mask"):
                    symbol = names[prefix + name]
                    if format.startswith("elf"):
                        self.assertEqual(int(symbol["Other"], 0), 2, name)  # STV_HIDDEN
                    elif format.startswith("macho"):
                        self.assertIn("PrivateExtern", symbol, name)

    def test_programs_give_what_the_c_table_gives(self):
        for format, (triplet, qemu) in FORMATS.items():
            if not format.startswith("elf"):
                continue
            with self.subTest(format=format):
                runner = self.runner(triplet, qemu, "gcc")
                shown = {}
                links = [("c", False, [])]
                links += [("pie", True, ["-fPIE", "-pie"]), ("fixed", True, ["-fno-PIE", "-no-pie"])]
                for name, table_object, flags in links:
                    folder = os.path.join(self.scratch, format + "-" + name)
                    sources = self.scan(format, folder, table_object)
                    built = testlib.run([triplet + "-gcc", "-std=c99", "-I" + INCLUDE, "-I.", *flags, "main.c",
                                         *sources] + ["part%d.o" % n for n in range(SET_PARTS)]
                                        + ["-o", "program"], cwd=folder)
                    self.assertEqual(built.returncode, 0, built.stdout)
                    run = testlib.run(runner + [os.path.join(folder, "program")], timeout=TIME_LIMIT)
                    self.assertEqual(run.returncode, 0, run.stdout)
                    shown[name] = run.stdout
                if not runner:
                    # The table in a shared library, which the program calls.
                    folder = os.path.join(self.scratch, format + "-pie")
                    with open(os.path.join(folder, "calls.c"), "w", encoding="utf-8") as f:
                        f.write("int show(void);\nint main(void) { return show(); }\n")
                    for command in ([triplet + "-gcc", "-std=c99", "-I" + INCLUDE, "-I.", "-fPIC", "-shared",
                                     "-DLIBRARY", "main.c", "find.c", "table.o"]
                                    + ["part%d.o" % n for n in range(SET_PARTS)] + ["-o", "libfiles.so"],
                                    [triplet + "-gcc", "calls.c", "-L.", "-lfiles", "-o", "calls"]):
                        built = testlib.run(command, cwd=folder)
                        self.assertEqual(built.returncode, 0, built.stdout)
                    run = testlib.run([os.path.join(folder, "calls")], extra_env={"LD_LIBRARY_PATH": folder})
                    self.assertEqual(run.returncode, 0, run.stdout)
                    shown["shared"] = run.stdout
                lines = shown["c"].splitlines()
                self.assertEqual(lines[0], str(len(SET_FILES)))
                self.assertIn(" 1 \"", lines[2])  # b/c.bin, found, with its etag
                self.assertNotIn(" 0 00000000 -1", lines[2], "b/c.bin has no gzip copy")
                for name, text in shown.items():
                    self.assertEqual(text, shown["c"], name)

    def test_mingw_and_lld_link(self):
        for format, compiler in (("coff-x86-64", "x86_64-w64-mingw32-gcc"), ("coff-i386", "i686-w64-mingw32-gcc")):
            with self.subTest(format=format):
                if not shutil.which(compiler):
                    self.skipTest("no " + compiler)
                shown = {}
                for name, table_object in (("c", False), ("object", True)):
                    folder = os.path.join(self.scratch, format + "-mingw-" + name)
                    sources = self.scan(format, folder, table_object)
                    built = testlib.run([compiler, "-std=c99", "-I" + INCLUDE, "-I.", "main.c", *sources]
                                        + ["part%d.o" % n for n in range(SET_PARTS)] + ["-o", "program.exe"],
                                        cwd=folder)
                    self.assertEqual(built.returncode, 0, built.stdout)
                    if format != "coff-x86-64" or not shutil.which("wine"):
                        continue
                    env = {"WINEPREFIX": os.path.join(self.scratch, "wine-prefix"), "WINEDEBUG": "-all",
                           "WINEDLLOVERRIDES": "mscoree,mshtml="}
                    run = testlib.run(["wine", os.path.join(folder, "program.exe")], extra_env=env, merged=False,
                                      timeout=TIME_LIMIT)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    shown[name] = run.stdout.replace("\r\n", "\n")
                if shown:
                    if shutil.which("wineserver"):
                        testlib.run(["wineserver", "-k"], extra_env=env)
                    self.assertEqual(shown["object"], shown["c"])
        linker = shutil.which("lld-link") or shutil.which("lld-link-14")
        for format, machine in (("coff-x86-64", "x64"), ("coff-arm64", "arm64"), ("coff-i386", "x86")):
            with self.subTest(format=format, linker="lld-link"):
                if not linker:
                    self.skipTest("no lld-link")
                folder = os.path.join(self.scratch, format + "-lld")
                self.scan(format, folder)
                linked = testlib.run([linker, "/dll", "/noentry", "/nodefaultlib", "/machine:" + machine,
                                      "/out:files.dll", "table.o"] + ["part%d.o" % n for n in range(SET_PARTS)],
                                     cwd=folder)
                self.assertEqual(linked.returncode, 0, linked.stdout)
        linker = shutil.which("ld64.lld") or shutil.which("ld64.lld-14")
        for format, arch in (("macho-x86-64", "x86_64"), ("macho-arm64", "arm64")):
            with self.subTest(format=format, linker="ld64.lld"):
                if not linker or not shutil.which("clang"):
                    self.skipTest("no ld64.lld or clang")
                folder = os.path.join(self.scratch, format + "-ld64")
                self.scan(format, folder)
                # The table's names from a function, compiled without the system's headers.
                with open(os.path.join(folder, "uses.c"), "w", encoding="utf-8") as f:
                    f.write("#include <stddef.h>\nstruct file { const char *path; size_t path_size; "
                            "const char *data; size_t size; };\nextern const struct file files[];\n"
                            "extern const size_t files_count;\n"
                            "size_t uses(void) { return files_count + (size_t)files[0].data[0]; }\n")
                built = testlib.run(["clang", "-target", FORMATS[format][0], "-ffreestanding", "-c", "uses.c"],
                                    cwd=folder)
                self.assertEqual(built.returncode, 0, built.stdout)
                linked = testlib.run([linker, "-arch", arch, "-platform_version", "macos", "11.0", "11.0", "-dylib",
                                      "-o", "files.dylib", "uses.o", "table.o"]
                                     + ["part%d.o" % n for n in range(SET_PARTS)], cwd=folder)
                self.assertEqual(linked.returncode, 0, linked.stdout)

    def test_coff_past_65535_relocations(self):
        """A COFF section of more relocations than its header's count holds: the count in a first
        entry of its own, which MinGW's linker reads (33000 files, 66000 addresses)."""
        compiler = "x86_64-w64-mingw32-gcc"
        if not shutil.which(compiler):
            self.skipTest("no " + compiler)
        folder = os.path.join(self.scratch, "many")
        os.makedirs(os.path.join(folder, "set"))
        for n in range(33000):
            open(os.path.join(folder, "set", "f%05d" % n), "wb").close()
        made = self.generator(["set", "--name", "files", "--header", "files.h", "--table-object", "table.o",
                               "--find", "find.c", "--object", "part.o", "--object-format", "coff-x86-64", "set"],
                              folder)
        self.assertEqual(made.returncode, 0, made.stdout)
        sections, _ = readobj(os.path.join(folder, "table.o"))
        rdata = [s for s in sections if s["Name"] == ".rdata"][0]
        self.assertTrue(int(rdata["Characteristics"], 0) & 0x01000000, "no IMAGE_SCN_LNK_NRELOC_OVFL")
        with open(os.path.join(folder, "main.c"), "w", encoding="utf-8") as f:
            f.write('#include <stdio.h>\n#include "files.h"\nint main(void) {\n'
                    '  const struct dolvenix_file *last = files_find_cstr("f32999");\n'
                    '  printf("%s %s %d\\n", files[0].path, files[files_count - 1].path, last == &files[32999]);\n'
                    "  return 0;\n}\n")
        built = testlib.run([compiler, "-I" + INCLUDE, "-I.", "main.c", "find.c", "table.o", "part.o", "-o",
                             "program.exe"], cwd=folder)
        self.assertEqual(built.returncode, 0, built.stdout)
        if not shutil.which("wine"):
            return
        env = {"WINEPREFIX": os.path.join(self.scratch, "wine-prefix"), "WINEDEBUG": "-all",
               "WINEDLLOVERRIDES": "mscoree,mshtml="}
        run = testlib.run(["wine", os.path.join(folder, "program.exe")], extra_env=env, merged=False,
                          timeout=TIME_LIMIT)
        if shutil.which("wineserver"):
            testlib.run(["wineserver", "-k"], extra_env=env)
        self.assertEqual((run.returncode, run.stdout.strip()), (0, "f00000 f32999 1"), run.stderr)

    def test_two_scans_are_the_same_bytes(self):
        for format in ("elf64-x86-64", "elf32-i386", "elf64-s390", "coff-i386", "macho-arm64"):
            with self.subTest(format=format):
                made = []
                for run in ("one", "two"):
                    folder = os.path.join(self.scratch, format + "-" + run)
                    self.scan(format, folder)
                    with open(os.path.join(folder, "table.o"), "rb") as f, \
                            open(os.path.join(folder, "find.c"), "rb") as g:
                        made.append((f.read(), g.read()))
                self.assertEqual(made[0], made[1])


class RefusalTest(ObjectTest):
    """A file that is longer when read than when it was looked at (a file of /proc, which says 0
    bytes and holds more) stops the run naming it, and leaves no object, as do sizes past what
    32-bit ELF and COFF hold; a format that the writer does not know is refused, naming those it
    knows; and a compiler's object format is found from its object."""

    def test_refusals(self):
        cases = {  # row: (arguments, message)
            "grows_while_read": (["file", "--name", "data", "--header", "data.h", "--large", "--object", "data.o",
                                  "--format", "elf64-x86-64", "/proc/self/stat"],
                                 "/proc/self/stat changed while it was read"),
            "elf32_past_4_gib": (["file", "--name", "data", "--header", "data.h", "--large", "--object", "data.o",
                                  "--format", "elf32-littlearm", "../big.bin"],
                                 "would be past 4 GiB, which elf32-littlearm objects cannot hold"),
            "coff_past_4_gib": (["file", "--name", "data", "--header", "data.h", "--large", "--object", "data.o",
                                 "--format", "coff-x86-64", "../big.bin"],
                                "would be past 4 GiB, which coff-x86-64 objects cannot hold"),
            "set_unknown_format": (["set", "--name", "files", "--table", "t.c", "--object", "p.o",
                                    "--object-format", "coff-vax", "."], "--object-format coff-vax is none of"),
            "set_object_without_format": (["set", "--name", "files", "--table", "t.c", "--object", "p.o", "."],
                                          "--object goes with --object-format"),
            # The offset that a 32-bit size_t cannot hold: the scan's own error, where the C
            # table's compile would stop, before the table or a part is written.
            "table_past_size_max": (["set", "--name", "big", "--table-object", "t.o", "--object", "p.o",
                                     "--object-format", "elf32-i386", "../big-set"],
                                    "the set big: the file huge ends 4294967296 bytes into its part, past this "
                                    "target's SIZE_MAX"),
            "table_object_and_c_table": (["set", "--name", "files", "--table", "t.c", "--table-object", "t.o",
                                          "--object", "p.o", "--object-format", "elf64-x86-64", "."],
                                         "--table and --table-object are given together"),
            "table_object_without_objects": (["set", "--name", "files", "--table-object", "t.o", "."],
                                             "--table-object goes with --object and --object-format"),
        }
        # 4 GiB that take no room: the sizes are refused before a byte is read.
        with open(os.path.join(self.scratch, "big.bin"), "wb") as f:
            f.truncate(1 << 32)
        os.makedirs(os.path.join(self.scratch, "big-set"))
        with open(os.path.join(self.scratch, "big-set", "huge"), "wb") as f:
            f.truncate(1 << 32)
        for row, (arguments, message) in cases.items():
            with self.subTest(row):
                if row == "grows_while_read" and not os.path.exists("/proc/self/stat"):
                    self.skipTest("no /proc")
                folder = os.path.join(self.scratch, row)
                os.makedirs(folder)
                made = self.generator(arguments, folder)
                self.assertEqual(made.returncode, 1, made.stdout)
                self.assertIn(message, made.stdout)
                self.assertEqual([f for f in os.listdir(folder) if f.endswith((".o", ".tmp"))], [])

    def test_format_of_a_compiler(self):
        for format in ("elf64-x86-64", "elf32-littlearm", "coff-i386", "macho-arm64"):
            with self.subTest(format=format):
                if not shutil.which("clang"):
                    self.skipTest("no clang")
                found = testlib.run([GENERATOR, "object-format", "--cc", "clang", "-target", FORMATS[format][0]],
                                    merged=False)
                self.assertEqual((found.returncode, found.stdout), (0, format + "\n"), found.stderr)
        found = testlib.run([GENERATOR, "object-format", "--cc", "clang", "-target", "mips-linux-gnu"])
        self.assertEqual(found.returncode, 1)
        self.assertIn("ELF32 big-endian object of machine 8", found.stdout)


if __name__ == "__main__":
    testlib.main()
