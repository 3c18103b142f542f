#!/usr/bin/env python3
"""dolvenix-directory, the scanner of a set, as the tree built it, run on a small tree through
the emulator where there is one (Wine for the Windows tree, qemu-user for a Linux cross tree):
what it takes, the table it writes, and that it writes only what changed.

Where the scanner is built for another system, a scanner for this machine is built from the
same sources, and both write for the same tree with the same options: the header, the table
and the text must be the same bytes, and the assembler source too once the directory's path
is spelt as this machine spells it (Wine gives Z:/... for /...). The scanner writes its files
in binary on every host, so a line end is compared as any other byte. The record holds each
host's own stamps; its keys and sizes are compared.

`dolvenix-embed set`, the same code under the generator's name, writes the same files.

Settings from the environment (the CMake test registration sets them): DOLVENIX_SCANNER,
DOLVENIX_GENERATOR, DOLVENIX_EMULATOR, DOLVENIX_SYSTEM and DOLVENIX_SOURCE_DIR.

  python3 tests/scanner.py [Class]
"""
import base64
import gzip
import hashlib
import os
import random
import re
import shlex
import shutil
import sys
import unittest
import zlib

sys.dont_write_bytecode = True  # importing testlib must leave no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402

SOURCE_DIR = os.path.abspath(os.environ.get("DOLVENIX_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..")))
SCANNER = os.environ.get("DOLVENIX_SCANNER", "build/dolvenix-directory")
GENERATOR = os.environ.get("DOLVENIX_GENERATOR", "build/dolvenix-embed")
EMULATOR = shlex.split(os.environ.get("DOLVENIX_EMULATOR", ""))
WINDOWS_TOOL = os.environ.get("DOLVENIX_SYSTEM", "") == "Windows"
TIME_LIMIT = 120

# (path below the directory, bytes): folders in folders, an empty file, a 1-byte file, a name
# with a blank and letters beyond ASCII, hidden ones, and names for each kind of pattern.
TREE = (
    ("empty", b""),
    ("one", b"1"),
    ("a.txt", b"top text"),
    ("c1", b"c one"),
    ("cx", b"c x"),
    ("nested/deeper/deepest/leaf.txt", b"leaf"),
    ("nested/deeper/x.bin", bytes(range(256))),
    ("nested/été ünï.txt", "é".encode()),
    (".hidden", b"hidden file"),
    (".folder/inside.txt", b"in a hidden folder"),
    ("nested/.dot/x.txt", b"below a hidden folder"),
)
# (key, options, keys the table must hold, in its order)
ROWS = (
    ("default", (), ["a.txt", "c1", "cx", "empty", "nested/deeper/deepest/leaf.txt",
                     "nested/deeper/x.bin", "nested/été ünï.txt", "one"]),
    ("double star", ("--files", "**/*.txt"), ["a.txt", "nested/deeper/deepest/leaf.txt",
                                              "nested/été ünï.txt"]),
    ("question mark and class", ("--files", "c?", "--files", "nested/[a-f]*/*.bin"),
     ["c1", "cx", "nested/deeper/x.bin"]),
    ("complement", ("--files", "c[!0-9]"), ["cx"]),
    ("a letter beyond ASCII", ("--files", "nested/?t[é] *.txt"), ["nested/été ünï.txt"]),
    ("exclude", ("--exclude", "nested/**", "--exclude", "c*"), ["a.txt", "empty", "one"]),
    ("hidden named", ("--files", ".folder/*.txt", "--files", ".hidden"),
     [".folder/inside.txt", ".hidden"]),
    ("prefix", ("--files", "nested/*.txt", "--prefix", "wéb/"), ["wéb/nested/été ünï.txt"]),
)
OUTPUTS = ("s.h", "s.c", "s.S", "s.record")
LONG_AGO = 1000000000  # seconds: a time no output of a run can have


def table_entries(text):
    """(key, size) of each line of a table, in its order."""
    entries = []
    for line in text.split(b"\n"):
        if line.startswith(b'  {"'):
            key = line[4:line.index(b'", ')].decode("unicode_escape").encode("latin-1")
            entries.append((key, int(line.rsplit(b", ", 1)[1].rstrip(b"u},"))))
    return entries


def record_entries(text, count):
    """(key, size) of the last `count` lines of a record, one a file (no key here holds a line
    end): each field with its length before it, the stamp's first field the size."""
    entries = []
    for line in text.split(b"\n")[-count - 1:-1]:
        size, rest = line.split(b" ", 1)
        key, rest = rest[:int(size)], rest[int(size) + 1:]
        size, rest = rest.split(b" ", 1)
        entries.append((key, int(rest[int(size) + 1:].split(b" ", 1)[0])))
    return entries


def read(path):
    with open(path, "rb") as f:
        return f.read()


def built_scanner(test, folder, *definitions, windows=False):
    """A scanner built from the same sources in the test's scratch `folder`, with `definitions`
    (-D...): for this machine, or for Windows by the tree's MinGW-w64 toolchain file."""
    native_build = os.path.join(test.scratch, folder)
    if windows:
        definitions += ("-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(SOURCE_DIR, "cmake", "mingw-w64-x86_64.cmake"),)
    # This machine's compilers, whatever the environment says of another's.
    env = {name: value for name, value in os.environ.items() if name not in
           ("CC", "CXX", "CFLAGS", "CXXFLAGS", "LDFLAGS", "CMAKE_TOOLCHAIN_FILE")}
    for command in (["cmake", "-S", SOURCE_DIR, "-B", native_build, "-G", "Ninja",
                     "-DBUILD_TESTING=OFF", *definitions],
                    ["cmake", "--build", native_build, "--target", "dolvenix_directory"]):
        result = testlib.run(command, env=env)
        test.assertEqual(result.returncode, 0, result.stdout)
    return os.path.join(native_build, "dolvenix-directory.exe" if windows else "dolvenix-directory")


class ScannerTest(testlib.ScratchTest):
    """The scanner this tree built, on the tree above: every row's keys in bytewise order with
    their sizes, the same outputs as this machine's scanner writes, nothing written by a run
    that finds the tree as it was, and the outputs written again after each change."""
    ctest_labels = ("embed",)

    def setUp(self):
        # A directory whose own name has a blank and a letter beyond ASCII, which reaches the
        # scanner as an argument.
        self.tree = testlib.make_tree(os.path.join(self.scratch, self._testMethodName, "tree é"),
                                      TREE)

    def scan(self, out, *options, scanner=None, assembly=True):
        """Runs the scanner (this tree's unless told: a program, or a command as a list) on the
        tree from inside it, where a
        wildcard that a runtime expanded would match, its outputs in `out`; it must succeed
        without a word."""
        os.makedirs(out, exist_ok=True)
        command = EMULATOR + [os.path.abspath(SCANNER)] if scanner is None else \
            [scanner] if isinstance(scanner, str) else list(scanner)
        outputs = []
        for option, name in zip(("--header", "--table", "--assembly", "--record"), OUTPUTS):
            if assembly or option != "--assembly":
                outputs += [option, os.path.join(out, name)]
        result = testlib.run(command + ["--name", "s", *outputs, *options, self.tree],
                             cwd=self.tree, merged=False, text=False, timeout=TIME_LIMIT)
        self.assertEqual((result.returncode, result.stderr), (0, b""), command)

    @staticmethod
    def expected(keys):
        sizes = dict(TREE)
        return [(key.encode(), len(sizes[key.removeprefix("wéb/")])) for key in keys]

    def test_rows(self):
        for key, options, keys in ROWS:
            with self.subTest(key):
                out = os.path.join(self.scratch, "rows", key.replace(" ", "-"))
                self.scan(out, *options)
                expected = self.expected(keys)
                self.assertEqual(table_entries(read(os.path.join(out, "s.c"))), expected)
                self.assertEqual(record_entries(read(os.path.join(out, "s.record")), len(keys)),
                                 expected)

    def outputs_touched(self, out, names=OUTPUTS):
        """The outputs a run wrote: each was set to a time long ago before it."""
        return [name for name in names
                if os.stat(os.path.join(out, name)).st_mtime_ns != LONG_AGO * 10**9]

    def set_long_ago(self, out, names=OUTPUTS):
        for name in names:
            os.utime(os.path.join(out, name), (LONG_AGO, LONG_AGO))

    def test_writes_only_what_changed(self):
        """With an assembler source, and with an object written, whose part is written again
        by its files' stamps (no hash): touched, the same bytes keep the object as it was."""
        for way, bytes_out in (("assembly", "s.S"), ("object", "s.o")):
            with self.subTest(way):
                self.writes_only_what_changed(way, bytes_out)

    def writes_only_what_changed(self, way, bytes_out):
        out = os.path.join(self.scratch, "changes-" + way)
        # A tree of its own: the rows change it.
        self.tree = testlib.make_tree(os.path.join(self.scratch, "tree " + way), TREE)
        names = OUTPUTS[:2] + (bytes_out,) + OUTPUTS[3:]
        options = () if way == "assembly" else \
            ("--object", os.path.join(out, bytes_out), "--object-format", "elf64-x86-64")
        scan = lambda: self.scan(out, *options, assembly=way == "assembly")
        scan()
        one = os.path.join(self.tree, "one")
        leaf = os.path.join(self.tree, "nested", "deeper", "deepest", "leaf.txt")
        stat = os.stat(leaf)

        def same_size_time_put_back():
            with open(leaf, "wb") as f:
                f.write(b"LEAF")
            os.utime(leaf, ns=(stat.st_atime_ns, stat.st_mtime_ns))

        def touched_within_its_second():
            os.utime(one, ns=(stat.st_atime_ns, stat.st_mtime_ns // 10**9 * 10**9 + 300000000))

        def one_byte_more():
            with open(one, "ab") as f:
                f.write(b"2")

        # (key, change, outputs it writes)
        rows = (
            ("nothing", lambda: None, []),
            ("an output removed", lambda: os.remove(os.path.join(out, "s.h")), ["s.h", "s.record"]),
            ("same size, its time put back", same_size_time_put_back, [bytes_out, "s.record"]),
            ("touched within its second", touched_within_its_second, ["s.record"]),
            ("one byte more", one_byte_more, ["s.c", bytes_out, "s.record"]),
        )
        for key, change, written in rows:
            with self.subTest(way, change=key):
                self.set_long_ago(out, names)
                # The first touch sets the time that the next one stays within.
                os.utime(one, ns=(stat.st_atime_ns, stat.st_mtime_ns // 10**9 * 10**9 + 100000000))
                scan()
                self.set_long_ago(out, names)
                change()
                scan()
                self.assertEqual(self.outputs_touched(out, names), written)
        self.assertEqual(table_entries(read(os.path.join(out, "s.c")))[-1], (b"one", 2))

    def run_scanner(self, *arguments):
        return testlib.run(EMULATOR + [os.path.abspath(SCANNER), *arguments], merged=False,
                           text=False, timeout=TIME_LIMIT)

    def test_options_rewrite(self):
        """ALIGN alone changed writes the table and the assembler source again; after a run
        that failed part-way (its table written, its assembler source not), a run with the
        earlier options gives the earlier table back."""
        out = os.path.join(self.scratch, "options")
        self.scan(out)
        self.set_long_ago(out)
        self.scan(out, "--align", "16")
        self.assertEqual(self.outputs_touched(out), ["s.c", "s.S", "s.record"])
        table = read(os.path.join(out, "s.c"))
        blocked = os.path.join(out, "a-file")
        with open(blocked, "wb") as f:
            f.write(b"")
        result = self.run_scanner("--name", "s", "--table", os.path.join(out, "s.c"),
                                  "--record", os.path.join(out, "s.record"), "--prefix", "p/",
                                  "--assembly", os.path.join(blocked, "s.S"), self.tree)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertNotEqual(read(os.path.join(out, "s.c")), table, "the failed run wrote no table")
        self.scan(out, "--align", "16")
        self.assertEqual(read(os.path.join(out, "s.c")), table)

    def test_text_const(self):
        """--text with --const gives read-only arrays, as the assembler's bytes are."""
        compiler = os.environ.get("DOLVENIX_CC") or "cc"
        if not shutil.which(compiler) or not shutil.which("nm"):
            self.skipTest("no %s or nm" % compiler)
        out = os.path.join(self.scratch, "text-const")
        text = os.path.join(out, "s.text.c")
        self.scan(out, "--text", text, "--const", assembly=False)
        result = testlib.run([compiler, "-c", text, "-o", text + ".o"])
        self.assertEqual(result.returncode, 0, result.stdout)
        symbols = [line.split()[1:] for line in testlib.run(["nm", text + ".o"]).stdout.splitlines()
                   if " s__" in line]
        self.assertEqual(len(symbols), 8)
        self.assertEqual([kind for kind, _ in symbols if kind not in "Rr"], [], symbols)

    def test_generator_writes_the_same(self):
        # The header, the table, the assembler source and the text, byte for byte, and the
        # record's files (its first lines name the outputs, which lie elsewhere).
        options = ("--files", "**", "--files", ".hidden", "--prefix", "wéb/", "--align", "16")
        scanner, generator = os.path.join(self.scratch, "by-scanner"), os.path.join(self.scratch, "by-generator")
        self.scan(scanner, *options)
        self.scan(generator, *options, scanner=EMULATOR + [os.path.abspath(GENERATOR), "set"])
        for name in OUTPUTS[:3]:
            with self.subTest(name):
                self.assertEqual(read(os.path.join(generator, name)), read(os.path.join(scanner, name)))
        count = len(table_entries(read(os.path.join(scanner, "s.c"))))
        self.assertEqual(record_entries(read(os.path.join(generator, "s.record")), count),
                         record_entries(read(os.path.join(scanner, "s.record")), count))
        texts = [os.path.join(out + "-text", "s.text.c") for out in (scanner, generator)]
        self.scan(scanner + "-text", "--text", texts[0], *options, assembly=False)
        self.scan(generator + "-text", "--text", texts[1], *options, assembly=False,
                  scanner=EMULATOR + [os.path.abspath(GENERATOR), "set"])
        self.assertEqual(read(texts[1]), read(texts[0]))

    @unittest.skipUnless(EMULATOR, "the scanner is this machine's own")
    def test_same_as_this_machine(self):
        native = built_scanner(self, "native-build")
        here = os.path.join(self.scratch, "same-native")
        there = os.path.join(self.scratch, "same")
        options = ("--files", "**", "--files", ".hidden", "--prefix", "wéb/")
        self.scan(here, *options, scanner=native)
        self.scan(there, *options)
        for name in OUTPUTS[:3]:
            with self.subTest(name):
                got = read(os.path.join(there, name))
                if WINDOWS_TOOL:
                    got = got.replace(b'.incbin "Z:/', b'.incbin "/')
                self.assertEqual(got, read(os.path.join(here, name)))
        count = len(table_entries(read(os.path.join(here, "s.c"))))
        self.assertEqual(record_entries(read(os.path.join(there, "s.record")), count),
                         record_entries(read(os.path.join(here, "s.record")), count))
        text_here, text_there = os.path.join(here, "s.text.c"), os.path.join(there, "s.text.c")
        self.scan(here + "-text", "--text", text_here, *options, scanner=native, assembly=False)
        self.scan(there + "-text", "--text", text_there, *options, assembly=False)
        self.assertEqual(read(text_there), read(text_here))


# A set for a server: the FIPS 180-4 one-block and two-block messages, text that every method
# makes smaller, random bytes that none does, an empty file, and names for each kind of type.
FIPS = {b"abc": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
        b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq":
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"}
SERVED_TREE = (
    ("abc.txt", b"abc"),
    ("two-block.TXT", b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
    ("index.html", b"<!doctype html><p>" + b"a page of text, said again and again. " * 400),
    ("js/app.mjs", b"export const x = [" + b"1, 2, 3, " * 900 + b"];\n"),
    ("photo.PNG", random.Random(1).randbytes(4096)),
    ("fonts/a.woff2", random.Random(2).randbytes(1000)),
    ("data.weird", b"weird " * 300),
    ("manifest.json", b'{"name": "a site"}'),
    ("notes", b"no extension"),
    ("empty.css", b""),
)
SERVED_OPTIONS = ("--hash", "--mime", "--mime-type", ".weird=application/x-weird",
                  "--mime-type", ".JSON=application/x-own+json", "--compress", "zstd",
                  "--compress", "gzip", "--compress", "br")
# (name, media type): the table, its case ignored, a type added, one overridden, none.
SERVED_TYPES = (
    ("abc.txt", "text/plain; charset=utf-8"),
    ("two-block.TXT", "text/plain; charset=utf-8"),
    ("index.html", "text/html; charset=utf-8"),
    ("js/app.mjs", "text/javascript; charset=utf-8"),
    ("photo.PNG", "image/png"),
    ("fonts/a.woff2", "font/woff2"),
    ("data.weird", "application/x-weird"),
    ("manifest.json", "application/x-own+json"),
    ("notes", "application/octet-stream"),
    ("empty.css", "text/css; charset=utf-8"),
)
METHODS = ("gzip", "br", "zstd")
# Prints each file's info through the set's C API and writes each copy it holds to a file.
SERVED_MAIN = r"""
#include <stdio.h>
#include "s.h"
int main(int argc, char **argv) {
  size_t i;
  int method;
  (void)argc;
  for (i = 0; i < s_count; ++i) {
    const struct dolvenix_file_info *info = s_info(&s[i]);
    printf("%s\t%s\t%s\t%s", s[i].path, info->etag, info->integrity, info->mime);
    for (method = 0; method < DOLVENIX_ENCODINGS; ++method) {
      const struct dolvenix_encoding *copy = &info->encodings[method];
      printf("\t%lu", (unsigned long)copy->size);
      if (copy->data) {
        char name[4096];
        FILE *out;
        snprintf(name, sizeof name, "%s/%lu.%d", argv[1], (unsigned long)i, method);
        out = fopen(name, "wb");
        if (!out || fwrite(copy->data, 1, copy->size, out) != copy->size || fclose(out) != 0) return 1;
      }
    }
    printf("\n");
  }
  return 0;
}
"""


def decompressed(method, data):
    if method == "gzip":
        return gzip.decompress(data)
    tool = {"br": "brotli", "zstd": "zstd"}[method]
    result = testlib.run([tool, "-dc"], merged=False, text=False, input=data, stdin=None)
    return result.stdout if result.returncode == 0 else None


class ServeTest(testlib.ScratchTest):
    """--hash, --mime and --compress on SERVED_TREE, read back through the set's C API: each
    digest against hashlib, sha256sum and the FIPS 180-4 examples, the ETag and integrity texts,
    the media types, each copy decompressed and kept only where it saves 5 %; two output folders
    give the same sources and objects; a changed file is the only one hashed and compressed
    again; and the refusals."""
    ctest_labels = ("embed",)

    def setUp(self):
        self.tree = testlib.make_tree(os.path.join(self.scratch, self._testMethodName, "tree"),
                                      SERVED_TREE)
        probe = ScannerTest.run_scanner(self, "--name", "s", "--check", *SERVED_OPTIONS, self.tree)
        if probe.returncode != 0:
            self.skipTest(probe.stderr.decode("utf-8", "replace").strip())
        self.compiler = os.environ.get("DOLVENIX_CC") or "cc"
        if EMULATOR or not shutil.which(self.compiler):
            self.skipTest("the set is built and run on this machine only")

    def scan(self, out, *options):
        os.makedirs(out, exist_ok=True)
        names = [os.path.join(out, name) for name in OUTPUTS]
        result = testlib.run(EMULATOR + [os.path.abspath(SCANNER), "--name", "s",
                                         "--header", names[0], "--table", names[1],
                                         "--assembly", names[2], "--record", names[3],
                                         *options, self.tree], merged=False, text=False,
                             timeout=TIME_LIMIT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def build(self, out):
        """The set in `out` built with SERVED_MAIN and run: {path: (etag, integrity, mime,
        {method: copy})}."""
        shutil.copy(os.path.join(SOURCE_DIR, "include", "dolvenix_directory.h"), out)
        with open(os.path.join(out, "main.c"), "w", encoding="utf-8") as f:
            f.write(SERVED_MAIN)
        program = os.path.join(out, "main")
        for command in ([self.compiler, "-c", "-x", "assembler-with-cpp", "s.S", "-o", "s.o"],
                        [self.compiler, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Wconversion",
                         "-Werror", "main.c", "s.c", "s.o", "-o", program]):
            result = testlib.run(command, cwd=out)
            self.assertEqual(result.returncode, 0, result.stdout)
        copies = os.path.join(out, "copies")
        os.makedirs(copies, exist_ok=True)
        result = testlib.run([program, copies], merged=False, text=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        served = {}
        for index, line in enumerate(result.stdout.decode().splitlines()):
            path, etag, integrity, mime, *sizes = line.split("\t")
            got = {}
            for method, size in enumerate(sizes):
                if int(size):
                    got[METHODS[method]] = read(os.path.join(copies, "%d.%d" % (index, method)))
                    self.assertEqual(len(got[METHODS[method]]), int(size))
            served[path] = (etag, integrity, mime, got)
        return served

    def test_served(self):
        out = os.path.join(self.scratch, "served")
        self.scan(out, *SERVED_OPTIONS)
        served = self.build(out)
        self.assertEqual(sorted(served), sorted(name for name, _ in SERVED_TREE))
        listed = testlib.run(["sha256sum", "--", *[name for name, _ in SERVED_TREE]], cwd=self.tree)
        sums = {line.split("  ", 1)[1]: line.split()[0] for line in listed.stdout.splitlines()}
        for name, data in SERVED_TREE:
            etag, integrity, mime, copies = served[name]
            with self.subTest(name):
                digest = hashlib.sha256(data).digest()
                self.assertEqual(etag, '"%s"' % digest.hex())
                self.assertEqual(etag, '"%s"' % sums[name])
                if data in FIPS:
                    self.assertEqual(etag, '"%s"' % FIPS[data])
                self.assertEqual(integrity, "sha256-" + base64.b64encode(digest).decode())
                self.assertEqual(mime, dict(SERVED_TYPES)[name])
                # zlib's level 9 is the same library's: the gzip copy is there exactly where it
                # saves 5 %; the others are never bigger than that.
                compressor = zlib.compressobj(9, zlib.DEFLATED, 31, 9)
                gzip_size = len(compressor.compress(data) + compressor.flush())
                self.assertEqual("gzip" in copies, gzip_size * 100 <= len(data) * 95)
                if name.endswith((".html", ".mjs", ".weird")):
                    self.assertEqual(sorted(copies), sorted(METHODS))
                elif name != "two-block.TXT":
                    self.assertEqual(sorted(copies), [], "random bytes, or too few to save 5 %")
                for method, copy in copies.items():
                    self.assertLessEqual(len(copy) * 100, len(data) * 95, method)
                    self.assertEqual(decompressed(method, copy), data, method)
                if "gzip" in copies:
                    # No time, no name, and the same system byte on every machine.
                    header = copies["gzip"][:10]
                    self.assertEqual((header[3], header[4:8], header[9]), (0, b"\0\0\0\0", 255))

    def test_two_folders_same_bytes(self):
        """Two output folders give byte-identical sources (the copies named from the assembler
        source's own folder), copies and objects."""
        folders = [os.path.join(self.scratch, "first", "out"), os.path.join(self.scratch, "other", "x", "out")]
        for out in folders:
            self.scan(out, *SERVED_OPTIONS)
            result = testlib.run([self.compiler, "-c", "-x", "assembler-with-cpp", "s.S", "-o", "s.o"],
                                 cwd=out)
            self.assertEqual(result.returncode, 0, result.stdout)
        copies = sorted(os.listdir(os.path.join(folders[0], "s.record.copies")))
        self.assertTrue(copies)
        self.assertEqual(sorted(os.listdir(os.path.join(folders[1], "s.record.copies"))), copies)
        for name in ["s.h", "s.c", "s.S", "s.o"] + [os.path.join("s.record.copies", c) for c in copies]:
            with self.subTest(name):
                self.assertEqual(read(os.path.join(folders[1], name)), read(os.path.join(folders[0], name)))

    def test_one_file_changed(self):
        """The record keeps each bytes' digest and copies: after one file changed, it alone is
        hashed and compressed again, and the copies of its old bytes are removed. (The record's
        digest and a copy of another file, falsified, stay as they are: nothing read them
        again.)"""
        out = os.path.join(self.scratch, "changed")
        self.scan(out, *SERVED_OPTIONS)
        record = os.path.join(out, "s.record")
        copies = os.path.join(out, "s.record.copies")
        old = set(os.listdir(copies))
        sha_app = hashlib.sha256(dict(SERVED_TREE)["js/app.mjs"]).hexdigest()
        text = read(record)
        self.assertIn(sha_app.encode(), text)
        with open(record, "wb") as f:
            f.write(text.replace(sha_app.encode(), b"f" * 64))
        kept = [name for name in old if name.endswith(".br")]
        app_copy = None
        for name in kept:
            if decompressed("br", read(os.path.join(copies, name))) == dict(SERVED_TREE)["js/app.mjs"]:
                app_copy = os.path.join(copies, name)
        # The assembler takes the copy's .byte lines.
        falsified = bytes(len(read(app_copy)))
        with open(app_copy + ".s", "w", encoding="ascii") as f:
            f.write("".join(".byte 0\n" for _ in falsified))
        page = b"<!doctype html><p>" + b"another page, said again. " * 300
        with open(os.path.join(self.tree, "index.html"), "wb") as f:
            f.write(page)
        self.scan(out, *SERVED_OPTIONS)
        served = self.build(out)
        self.assertEqual(served["js/app.mjs"][0], '"%s"' % ("f" * 64))
        self.assertEqual(served["js/app.mjs"][3]["br"], falsified)
        self.assertEqual(served["index.html"][0], '"%s"' % hashlib.sha256(page).hexdigest())
        for method in METHODS:
            self.assertEqual(decompressed(method, served["index.html"][3][method]), page)
        now = set(os.listdir(copies))
        # Three copies and their lines gone, three and their lines new.
        self.assertEqual((len(old - now), len(now - old)), (6, 6))

    def test_plain_set_as_before(self):
        """Without the options a set keeps its layout: each file's bytes right after the last's
        0, no table of infos (a NULL pointer), no copies and nothing more in the record."""
        out = os.path.join(self.scratch, "plain")
        self.scan(out)
        table = read(os.path.join(out, "s.c"))
        self.assertIn(b"const struct dolvenix_file_info *const s__info = NULL;", table)
        offsets = [int(m) for m in re.findall(rb"s__bytes0 \+ ([0-9]+)u", table)]
        sizes = [size for _, size in table_entries(table)]
        self.assertEqual(offsets, [sum(size + 1 for size in sizes[:i]) for i in range(len(sizes))])
        self.assertFalse(os.path.exists(os.path.join(out, "s.record.copies")))
        self.assertNotIn(b"\n=", read(os.path.join(out, "s.record")))
        self.assertNotIn(b"\nserve", read(os.path.join(out, "s.record")))

    def test_refused(self):
        """Each refusal names its option and writes nothing; a scanner built without a library
        refuses the option that needs it, naming the package."""
        without = os.path.join(self.scratch, "without-build")
        for command in (["cmake", "-S", SOURCE_DIR, "-B", without, "-G", "Ninja", "-DBUILD_TESTING=OFF",
                         "-DDOLVENIX_WITHOUT_ZSTD=ON", "-DDOLVENIX_WITHOUT_NETTLE=ON"],
                        ["cmake", "--build", without, "--target", "dolvenix_directory"]):
            result = testlib.run(command)
            self.assertEqual(result.returncode, 0, result.stdout)
        lacking = os.path.join(without, "dolvenix-directory")
        # (key, scanner, options, what the message holds)
        rows = (
            ("no libzstd", lacking, ("--compress", "gzip", "--compress", "zstd"),
             "--compress zstd needs libzstd, which this program was built without: build dolvenix "
             "where the package libzstd-dev is installed"),
            ("no nettle", lacking, ("--hash",), "the package nettle-dev"),
            ("unknown method", SCANNER, ("--compress", "lzma"), "--compress lzma is none of gzip, br and zstd"),
            ("method twice", SCANNER, ("--compress", "br", "--compress", "br"), "--compress br is given twice"),
            ("type without =", SCANNER, ("--mime-type", ".x"), "--mime-type .x is not .<extension>=<type>"),
            ("type without /", SCANNER, ("--mime-type", ".x=text"), "has no type/subtype"),
            ("extension with a dot", SCANNER, ("--mime-type", ".tar.gz=a/b"), "an extension with a . or a /"),
            ("copies without a record", SCANNER, ("--compress", "gzip"), "--compress needs --record"),
            # ALIGN in plain decimal only, as dolvenix-embed file and the CMake call take it.
            ("align with a sign", SCANNER, ("--align", "+4"), "--align +4 is not a power of two"),
            ("align with a leading zero", SCANNER, ("--align", "016"), "--align 016 is not a power of two"),
        )
        for key, scanner, options, message in rows:
            with self.subTest(key):
                out = os.path.join(self.scratch, "refused", key.replace(" ", "-"))
                os.makedirs(out)
                record = () if key == "copies without a record" else ("--record", os.path.join(out, "s.record"))
                command = ([] if scanner == lacking else EMULATOR) + [os.path.abspath(scanner)]
                result = testlib.run(command + ["--name", "s", "--table", os.path.join(out, "s.c"), *record,
                                                *options, self.tree], merged=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.startswith("dolvenix-directory: "), result.stderr)
                self.assertEqual(os.listdir(out), [])



@unittest.skipUnless(WINDOWS_TOOL and EMULATOR, "the Windows tree's scanner under Wine")
class WindowsServeTest(testlib.ScratchTest):
    """The Windows scanner and generator, which have zlib linked in and none of the other
    libraries: --compress gzip on SERVED_TREE writes copies that decompress to the files' bytes
    and are the very bytes that this machine's scanner writes (the same deflate settings), and
    the options whose library Windows lacks are refused naming its package."""
    ctest_labels = ("embed",)

    def setUp(self):
        self.tree = testlib.make_tree(os.path.join(self.scratch, self._testMethodName, "tree"),
                                      SERVED_TREE)

    def scan(self, out, command, *options):
        os.makedirs(out)
        names = [os.path.join(out, name) for name in OUTPUTS]
        return testlib.run(command + ["--name", "s", "--header", names[0], "--table", names[1],
                                      "--assembly", names[2], "--record", names[3], *options,
                                      self.tree], merged=False, text=False, timeout=TIME_LIMIT)

    def test_gzip_as_this_machine(self):
        options = ("--mime", "--compress", "gzip")
        here = os.path.join(self.scratch, "native")
        result = self.scan(here, [built_scanner(self, "native-build")], *options)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        copies = sorted(os.listdir(os.path.join(here, "s.record.copies")))
        # zlib's level 9 decides which files get a copy; this machine's scanner keeps those.
        worth = []
        for _, data in SERVED_TREE:
            compressor = zlib.compressobj(9, zlib.DEFLATED, 31, 9)
            if len(compressor.compress(data) + compressor.flush()) * 100 <= len(data) * 95:
                worth.append(data)
        self.assertTrue(worth)
        for name, command in (("scanner", [os.path.abspath(SCANNER)]),
                              ("generator", [os.path.abspath(GENERATOR), "set"])):
            with self.subTest(name):
                there = os.path.join(self.scratch, name)
                result = self.scan(there, EMULATOR + command, *options)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                folder = os.path.join(there, "s.record.copies")
                self.assertEqual(sorted(os.listdir(folder)), copies)
                for copy in copies:
                    self.assertEqual(read(os.path.join(folder, copy)),
                                     read(os.path.join(here, "s.record.copies", copy)), copy)
                self.assertEqual(sorted(gzip.decompress(read(os.path.join(folder, copy)))
                                        for copy in copies if copy.endswith(".gz")), sorted(worth))
                for output in OUTPUTS[:3]:
                    got = read(os.path.join(there, output)).replace(b'.incbin "Z:/', b'.incbin "/')
                    self.assertEqual(got, read(os.path.join(here, output)), output)

    def test_refused(self):
        """Each library that Windows lacks, and zlib where the configure did not find its MinGW
        build, refused naming the package that gives it."""
        without = built_scanner(self, "without-zlib", "-DDOLVENIX_WITHOUT_ZLIB=ON", windows=True)
        # (key, options, the message[, the scanner])
        rows = (
            ("br", ("--compress", "gzip", "--compress", "br"),
             "--compress br needs libbrotlienc, which this program was built without: build "
             "dolvenix where the package libbrotli-dev is installed"),
            ("zstd", ("--compress", "zstd"), "--compress zstd needs libzstd, which this program "
             "was built without: build dolvenix where the package libzstd-dev is installed"),
            ("hash", ("--hash", "--compress", "gzip"), "--hash needs nettle, which this program "
             "was built without: build dolvenix where the package nettle-dev is installed"),
            ("no zlib", ("--compress", "gzip"), "--compress gzip needs zlib, which this program "
             "was built without: build dolvenix where the package libz-mingw-w64-dev is installed",
             without),
        )
        for key, options, message, *scanner in rows:
            with self.subTest(key):
                out = os.path.join(self.scratch, "refused", key.replace(" ", "-"))
                result = self.scan(out, EMULATOR + [os.path.abspath((scanner or [SCANNER])[0])], *options)
                self.assertEqual((result.returncode, result.stderr.decode().strip()),
                                 (1, "dolvenix-directory: " + message))
                self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    testlib.main()
