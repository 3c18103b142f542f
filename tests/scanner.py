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
import os
import shlex
import shutil
import sys
import unittest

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

    def outputs_touched(self, out):
        """The outputs a run wrote: each was set to a time long ago before it."""
        return [name for name in OUTPUTS
                if os.stat(os.path.join(out, name)).st_mtime_ns != LONG_AGO * 10**9]

    def set_long_ago(self, out):
        for name in OUTPUTS:
            os.utime(os.path.join(out, name), (LONG_AGO, LONG_AGO))

    def test_writes_only_what_changed(self):
        out = os.path.join(self.scratch, "changes")
        self.scan(out)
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
            ("same size, its time put back", same_size_time_put_back, ["s.S", "s.record"]),
            ("touched within its second", touched_within_its_second, ["s.record"]),
            ("one byte more", one_byte_more, ["s.c", "s.S", "s.record"]),
        )
        for key, change, written in rows:
            with self.subTest(key):
                self.set_long_ago(out)
                # The first touch sets the time that the next one stays within.
                os.utime(one, ns=(stat.st_atime_ns, stat.st_mtime_ns // 10**9 * 10**9 + 100000000))
                self.scan(out)
                self.set_long_ago(out)
                change()
                self.scan(out)
                self.assertEqual(self.outputs_touched(out), written)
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
        native_build = os.path.join(self.scratch, "native-build")
        # This machine's compilers, whatever the environment says of another's.
        env = {name: value for name, value in os.environ.items() if name not in
               ("CC", "CXX", "CFLAGS", "CXXFLAGS", "LDFLAGS", "CMAKE_TOOLCHAIN_FILE")}
        for command in (["cmake", "-S", SOURCE_DIR, "-B", native_build, "-G", "Ninja",
                         "-DBUILD_TESTING=OFF"],
                        ["cmake", "--build", native_build, "--target", "dolvenix_directory"]):
            result = testlib.run(command, env=env)
            self.assertEqual(result.returncode, 0, result.stdout)
        native = os.path.join(native_build, "dolvenix-directory")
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


if __name__ == "__main__":
    testlib.main()
