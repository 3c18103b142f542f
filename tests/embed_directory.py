#!/usr/bin/env python3
"""dolvenix_embed_directory: a directory embedded as one set, against the installed package.
tests/embed_directory is the project: c_set (C99) prints each file of its set, checks its
look-ups and prints its second set and a dolvenix_embed file; cxx_set (C++20) does the same
through the C++ helpers. What they print is compared with the tree as this test walks it.
examples/set is built from make and Meson on a tree of the same kind. The patterns, links and
refusals are checked on the installed dolvenix-directory itself, the code that the configure and
every build run as dolvenix-embed, and through the configure where it must stop.

  python3 tests/embed_directory.py [Class]
"""
import base64
import hashlib
import os
import platform
import re
import shutil
import socket
import subprocess
import tempfile
import unittest
import zlib

import embed_support as es

PROJECT = os.path.join(es.TESTS_DIR, "embed_directory")
EXAMPLES = os.path.join(es.SOURCE_DIR, "examples", "set")
SCANNER = os.path.join(es.PREFIX, "bin", "dolvenix-directory")
MiB = 1024 * 1024

# The tree: (path below the directory, bytes). Hidden files and folders are in it and not in
# the set; `one` is also embedded alone, and the top-level *.txt are the second set.
TREE = (
    ("a.txt", b"hello\n"),
    ("b.txt", b"x"),
    ("empty", b""),
    ("one", b"1"),
    ("all bytes", bytes(range(256))),
    ("big.bin", bytes(i * 7 % 251 for i in range(MiB + 3))),
    ("nested/deeper/deepest/leaf", b"leaf"),
    ("nested/deeper/x.txt", b"nested text"),
    ("nested/z", b"z"),
    ("names/with blank", b"1"),
    ("names/semi;colon", b"2"),
    ("names/hash#", b"3"),
    ("names/$dollar", b"4"),
    ("names/été ünï", b"5"),
    ("names/quote\"back\\slash'", b"6"),
    ("names/tab\tline\nend", b"7"),
    ("names/trigraph??=", b"8"),
    ("names/3d model--v2.obj", b"9"),
    ("small/icon-1.png", b"small"),
    ("large/icon-1.png", b"large"),
    (".hidden", b"hidden file"),
    (".folder/inside", b"in a hidden folder"),
    ("nested/.dot/x", b"below a hidden folder"),
    # Keys that are prefixes of each other, a file where a folder's name could be, and folders
    # whose names a shorter one starts: - sorts before the /, x after it.
    ("a", b"a"),
    ("ab", b"ab"),
    ("abc", b"abc"),
    ("icons/logo.png", b"icon"),
    ("icons-old/logo.png", b"old icon"),
    ("iconsx/logo.png", b"another icon"),
)


def make_tree(root, tree=TREE):
    return es.make_tree(root, tree)


def walk(root):
    """The set's keys and bytes as FILES' default takes them: every file below root whose path
    has no component starting with ., sorted bytewise."""
    found = {}
    for folder, folders, files in os.walk(root, followlinks=True):
        folders[:] = [name for name in folders if not name.startswith(".")]
        for name in files:
            if name.startswith("."):
                continue
            full = os.path.join(folder, name)
            key = os.fsencode(os.path.relpath(full, root))
            with open(full, "rb") as f:
                found[key] = f.read()
    return sorted(found.items())


# The folders whose immediate entries c_set and cxx_set print: the top, folders with and without
# a final /, a file and a name that is nothing.
FOLDERS = ("", "nested", "names/", "icons", "nested/deeper", "a", "zz")
# The media types of the tree's extensions, for a set with MIME.
TREE_TYPES = {".txt": "text/plain; charset=utf-8", ".png": "image/png"}


def gzip_size(data):
    """The size of the gzip copy that COMPRESS gzip keeps of `data` (zlib's level 9, the same
    library), or 0 where it would save less than 5 %."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31, 9)
    size = len(compressor.compress(data) + compressor.flush())
    return size if size * 100 <= len(data) * 95 else 0


def file_lines(root, served):
    """Each file's line, and with `served` (HASH MIME COMPRESS gzip br zstd) its info line."""
    lines = []
    for key, data in walk(root):
        lines.append("%s %d %08x" % (key.hex(), len(data), es.fnv1a32(data)))
        if served:
            digest = hashlib.sha256(data).digest()
            mime = TREE_TYPES.get(os.path.splitext(key.decode("latin-1"))[1], "application/octet-stream")
            lines.append("info \"%s\" sha256-%s %s %d <br> <zstd>" % (
                digest.hex(), base64.b64encode(digest).decode(), mime, gzip_size(data)))
    return lines


def folder_lines(root):
    keys = [key for key, _ in walk(root)]
    lines = []
    for folder in FOLDERS:
        prefix = folder.rstrip("/").encode() + b"/" if folder.rstrip("/") else b""
        entries = []
        for key in keys:
            if key.startswith(prefix):
                name, slash, _ = key[len(prefix):].partition(b"/")
                entry = name.hex() + ("/" if slash else "")
                if entry not in entries:
                    entries.append(entry)
        lines.append("folder %s:%s" % (folder, "".join(" " + entry for entry in entries)))
    return lines


def expected_c(root, served=False):
    second = sorted(name for name in os.listdir(root)
                    if name.endswith(".txt") and not name.startswith("."))
    with open(os.path.join(root, "one"), "rb") as f:
        single = len(f.read())
    return file_lines(root, served) + folder_lines(root) + ["second " + " ".join(second),
                                                            "single %d" % single]


def expected_cxx(root, served=False):
    with open(os.path.join(root, "one"), "rb") as f:
        single = f.read().decode("latin-1")
    return file_lines(root, served) + folder_lines(root) + ["single %d %s" % (len(single), single)]


def same_but_copies(test, expected, got, message):
    """The lines of a program against those expected, the br and zstd sizes of each info line
    checked for the 5 % rule alone: their encoders are this program's."""
    test.assertEqual(len(got), len(expected), message)
    size = None
    for want, line in zip(expected, got):
        if not want.startswith("info "):
            size = int(want.split(" ")[1]) if " " in want and not want.startswith(("folder", "second", "single")) else None
            test.assertEqual(line, want, message)
            continue
        head, tail = want.rsplit(" ", 2)[0], line.rsplit(" ", 2)
        test.assertEqual(tail[0], head, message)
        for copy in tail[1:]:
            test.assertTrue(int(copy) == 0 or int(copy) * 100 <= size * 95, "%s: %s" % (message, line))


def scan(directory, *options, check=True, name="s"):
    """The keys of the table that dolvenix-directory writes for `directory`, or its message
    where it fails (check=False)."""
    table = directory.rstrip("/") + ".table.c"
    result = subprocess.run([SCANNER, "--name", name, "--table", table, *options, directory],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    if not check:
        return result.returncode, result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        raise AssertionError("dolvenix-directory failed on %s: %s"
                             % (directory, result.stderr.decode("utf-8", "replace")))
    keys = []
    with open(table, "rb") as f:
        for line in f.read().split(b"\n"):
            if line.startswith(b'  {"'):
                keys.append(line[4:line.index(b'", ')].decode("unicode_escape").encode("latin-1"))
    return keys


class DirectoryTest(es.EmbedTest):
    """The tree embedded, with each compiler, the C99 and C++20 programs under strict flags: each
    file's bytes under its path, sorted, found and not found, and silent; CONST and ALIGN; a set
    in a shared library, which exports nothing of it."""
    ctest_timeout = 600
    FLAGS = (es.STRICT, es.STRICT)
    # (key, C compiler, C++ compiler, set options)
    ROWS = (
        ("gcc", "gcc", "g++", ""),
        ("clang-14", "clang-14", "clang++-14", ""),
        ("clang-19", "clang-19", "clang++-19", ""),
        ("gcc-const-align", "gcc", "g++", "CONST;ALIGN;64"),
        ("clang-const-align", "clang", "clang++", "CONST;ALIGN;4096"),
        # Each file's digest, type and copies, the copies among the bytes as ALIGN places them.
        ("gcc-served", "gcc", "g++", "HASH;MIME;COMPRESS;gzip;br;zstd;ALIGN;16"),
    )

    def test_compilers(self):
        tree = make_tree(self.path("tree"))
        for key, cc, cxx, options in self.ROWS:
            with self.subTest(key):
                if not es.have(cc):
                    self.skipTest("no " + cc)
                build = self.path("build-" + key)
                es.configure(PROJECT, build, cc=cc, cxx=cxx, flags=self.FLAGS,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree,
                                      "-DSET_OPTIONS=" + options])
                self.assert_silent(es.build(build), "the build of " + build)
                self.assert_sets(tree, build, served="HASH" in options)
                if "CONST" in options:
                    sections = es.succeed(["objdump", "-h", os.path.join(
                        build, "CMakeFiles", "dolvenix_embed", "c_set", "set.tree.0.o")],
                        build + ".objdump", "objdump")
                    self.assertIn(".rodata.tree__bytes0", sections, "CONST's bytes not read-only")

    def assert_sets(self, tree, build, runner=(), suffix="", cxx=True, env=None, served=False):
        program = os.path.join(build, "c_set" + suffix)
        same = (lambda expected, got, message: same_but_copies(self, expected, got, message)) \
            if served else self.assertEqual
        same(expected_c(tree, served),
             es.program_output([*runner, program], program + ".out", program, env=env),
             "what c_set holds, expected (-) against actual (+)")
        for name in ("cxx_set", "cxx17_set") if cxx else ():
            program = os.path.join(build, name + suffix)
            same(expected_cxx(tree, served),
                 es.program_output([*runner, program], program + ".out", program, env=env),
                 "what %s holds" % name)

    def test_launcher_and_lto(self):
        """Under a compiler launcher and -flto the set's bytes never go through the launcher:
        it sees the table and the programs, and no assembler source, with the objects written
        and with the assembler's."""
        tree = make_tree(self.path("tree"))
        for written in ("ON", "OFF"):
            with self.subTest(write_objects=written):
                log = self.path("launched-" + written)
                launcher = self.path("launcher-" + written)
                with open(launcher, "w", encoding="utf-8") as f:
                    f.write('#!/bin/sh\necho "$@" >> "%s"\nexec "$@"\n' % log)
                os.chmod(launcher, 0o755)
                build = self.path("build-" + written)
                flags = es.STRICT + " -flto"
                es.configure(PROJECT, build, flags=(flags, flags),
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree,
                                      "-DCMAKE_C_COMPILER_LAUNCHER=" + launcher,
                                      "-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher,
                                      "-DDOLVENIX_EMBED_WRITE_OBJECTS=" + written])
                self.assert_silent(es.build(build), "the build of " + build)
                self.assert_sets(tree, build)
                with open(log, encoding="utf-8") as f:
                    launched = f.read()
                # With the objects written, the table is an object of the scan's, and its look-up
                # the C that the launcher compiles.
                self.assertIn("tree.find.c" if written == "ON" else "tree.c", launched,
                              "the launcher did not compile the table")
                self.assertNotIn(".S", launched, "the launcher assembled the bytes")

    def test_parts(self):
        """Many files go to the assembler in several sources, one for each 2000 at the
        configure and at most four, each file's bytes and place in its own (ALIGN 16 pads
        between them), the table's offsets starting again in each."""
        # (key, files below f/, assembler sources)
        rows = (("4100 files", 4100, 2), ("10000 files", 10000, 4))
        for key, count, parts in rows:
            with self.subTest(key):
                tree = make_tree(self.path(key, "tree"), [("one", b"1"), ("a.txt", b"a")] + [
                    ("f/%05d" % i, bytes(range(i % 37))) for i in range(count)])
                build = self.path(key, "build")
                es.configure(PROJECT, build, flags=self.FLAGS,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree,
                                      "-DSET_OPTIONS=ALIGN;16"])
                es.build(build)
                objects = os.listdir(os.path.join(build, "CMakeFiles", "dolvenix_embed", "c_set"))
                self.assertIn("set.tree.%d.o" % (parts - 1), objects)
                self.assertNotIn("set.tree.%d.o" % parts, objects)
                self.assert_sets(tree, build)

    def test_parts_by_bytes(self):
        """A set of large files is cut by bytes as well: two files of 8.5 MiB take two
        parts, a file changed in place makes its own part's object alone, and a set that
        shrinks to one part leaves the other empty, which links; with the objects written and
        with the assembler (DOLVENIX_EMBED_WRITE_OBJECTS=OFF), which assembles the one part."""
        big = 17 << 19
        for written in ("ON", "OFF"):
            with self.subTest(write_objects=written):
                tree = make_tree(self.path("bytes-" + written, "tree"),
                                 [("one", b"1"), ("a.txt", b"a"), ("f/0", b"\x01" * big),
                                  ("f/1", b"\x02" * big)])
                build = self.path("bytes-" + written, "build")
                es.configure(PROJECT, build, flags=self.FLAGS,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree,
                                      "-DDOLVENIX_EMBED_WRITE_OBJECTS=" + written])
                es.build(build)
                folder = os.path.join(build, "CMakeFiles", "dolvenix_embed", "c_set")
                objects = os.listdir(folder)
                self.assertIn("set.tree.1.o", objects)
                self.assertNotIn("set.tree.2.o", objects)
                self.assertEqual("set.tree.0.S" in objects, written == "OFF", objects)
                times = [os.stat(os.path.join(folder, "set.tree.%d.o" % part)).st_mtime_ns
                         for part in (0, 1)]
                with open(os.path.join(tree, "f", "1"), "wb") as f:
                    f.write(b"\x03" * big)
                log = es.build(build)
                after = [os.stat(os.path.join(folder, "set.tree.%d.o" % part)).st_mtime_ns
                         for part in (0, 1)]
                self.assertEqual([times[0] == after[0], times[1] == after[1]], [True, False],
                                 "which parts' objects were made again")
                if written == "OFF":
                    self.assertEqual(len(re.findall(r"Assembling the files of the set tree ", log)),
                                     1, log)
                os.remove(os.path.join(tree, "f", "0"))
                es.build(build)
                self.assert_sets(tree, build)

    def test_two_folders(self):
        """Two builds of the same tree in two folders, at different depths, write the sets'
        objects byte for byte the same: no path or time is in them."""
        tree = make_tree(self.path("tree"))
        objects = []
        for build in (self.path("one"), self.path("two", "deeper", "build")):
            os.makedirs(os.path.dirname(build), exist_ok=True)
            es.configure(PROJECT, build, flags=self.FLAGS, options=[
                "-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree, "-DSET_OPTIONS=CONST;ALIGN;64"])
            es.build(build, "--target", "c_set")
            folder = os.path.join(build, "CMakeFiles", "dolvenix_embed", "c_set")
            found = {}
            for name in sorted(os.listdir(folder)):
                if name.endswith(".o"):
                    with open(os.path.join(folder, name), "rb") as f:
                        found[name] = f.read()
            objects.append(found)
        self.assertIn("set.tree.0.o", objects[0])
        self.assertEqual(objects[0], objects[1], "the sets' objects of the two folders")

    def test_shared_library(self):
        tree = make_tree(self.path("tree"))
        build = self.path("build")
        es.configure(PROJECT, build, flags=self.FLAGS,
                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree, "-DSHARED=ON"])
        es.build(build)
        self.assert_sets(tree, build, cxx=False)
        exported = es.succeed(["nm", "-D", "--defined-only", os.path.join(build, "libsets.so")],
                              build + ".nm", "nm").split()
        self.assertIn("sets_main", exported)
        for symbol in ("tree", "tree_count", "tree_find", "tree__bytes0", "second", "single"):
            self.assertNotIn(symbol, exported, "libsets.so exports " + symbol)


class StaleTest(es.EmbedTest):
    """Never stale, with Ninja and Make: a file added, removed, renamed, changed, and changed to
    other bytes of the same size under an older time stamp, each followed by a build, which gives
    the programs exactly the new tree; a build after it compiles and links nothing (only the
    scan runs), and one change assembles the set's bytes again, compiling no file of it. A set
    whose files are all gone stops the build, naming it."""
    ctest_timeout = 600

    def changes(self, tree):
        def add():
            with open(os.path.join(tree, "nested", "added"), "wb") as f:
                f.write(b"added")

        def remove():
            os.remove(os.path.join(tree, "nested", "z"))

        def rename():
            os.rename(os.path.join(tree, "a.txt"), os.path.join(tree, "renamed.txt"))

        def change():
            with open(os.path.join(tree, "nested", "deeper", "x.txt"), "ab") as f:
                f.write(b" and more")

        def into_the_past():
            path = os.path.join(tree, "b.txt")
            before = os.stat(path)
            with open(path, "wb") as f:
                f.write(b"y")
            os.utime(path, ns=(before.st_atime_ns - 10**9, before.st_mtime_ns - 10**9))

        return (("add", add), ("remove", remove), ("rename", rename), ("change", change),
                ("into the past", into_the_past))

    def test_changes(self):
        for generator in ("Ninja", "Unix Makefiles"):
            with self.subTest(generator):
                tree = make_tree(self.path(generator, "tree"))
                build = self.path(generator, "build")
                es.configure(PROJECT, build, generator,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree])
                es.build(build)
                self.assert_nothing_made(build)
                for what, change in self.changes(tree):
                    with self.subTest(generator, change=what):
                        es.change_data(change)
                        log = es.build(build)
                        self.assertNotRegex(log, r"Building C object .*c_set\.c",
                                            "%s compiled the program again" % what)
                        self.assertEqual(
                            es.program_output([os.path.join(build, "c_set")],
                                              build + ".out", "c_set"),
                            expected_c(tree), "c_set after %s" % what)
                        self.assert_nothing_made(build)
                with self.subTest(generator, change="the second set's files removed"):
                    for name in os.listdir(tree):
                        if name.endswith(".txt"):
                            os.remove(os.path.join(tree, name))
                    self.assertIn("the set second matches no file in %s (FILES *.txt)" % tree,
                                  es.build_fails(build, jobs="1"))

    def test_set_removed(self):
        """A set that the project no longer embeds leaves no header that a source could still
        include: the configure removes it, and its table."""
        tree = make_tree(self.path("tree"))
        project = self.path("project")
        shutil.copytree(PROJECT, project)
        shutil.copytree(os.path.join(es.TESTS_DIR, "embed_consumer"), self.path("embed_consumer"))
        lists = os.path.join(project, "CMakeLists.txt")
        with open(lists, encoding="utf-8") as f:
            original = f.read()
        with open(lists, "a", encoding="utf-8") as f:
            f.write('dolvenix_embed_directory(cxx_set "${TREE}" NAME extra)\n')
        build = self.path("build")
        es.configure(project, build, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree])
        es.build(build)
        made = [os.path.join(build, "dolvenix_embed", "cxx_set", "extra.h")] + [
            os.path.join(build, "CMakeFiles", "dolvenix_embed", "cxx_set", "set.extra" + suffix)
            for suffix in (".table.o", ".find.c")]
        self.assertTrue(all(os.path.exists(path) for path in made), "no set extra")
        with open(lists, "w", encoding="utf-8") as f:
            f.write(original)
        es.build(build)
        self.assertEqual([path for path in made if os.path.exists(path)], [],
                         "the set that left the project left files behind")
        self.assertTrue(os.path.exists(os.path.join(build, "dolvenix_embed", "cxx_set",
                                                    "cxx_tree.h")), "a set that stayed lost its header")
        # A target whose single file goes keeps its set, and nothing of the file's step.
        with open(os.path.join(project, "empty.c"), "w", encoding="utf-8") as f:
            f.write("typedef int not_empty;\n")
        later = ('add_library(later OBJECT empty.c)\n'
                 'dolvenix_embed_directory(later "${TREE}" NAME later_set)\n')
        step = os.path.join(build, "CMakeFiles", "dolvenix_embed", "later")
        for calls, kept in (('dolvenix_embed(later "${TREE}/one" NAME later_single)\n', True),
                            ("", False)):
            with open(lists, "w", encoding="utf-8") as f:
                f.write(original + later + calls)
            es.build(build)
            self.assertEqual([os.path.exists(os.path.join(step, name))
                              for name in ("batch0.done", "batch0.inputs")]
                             + [bool(es.manifest_batches(step))], [kept] * 3,
                             "the step of later with %r" % calls)

    def test_made_files(self):
        """A file of the set that a custom command of the directory makes, below a directory of
        the build tree: the first build has it, and a change of the command's input makes it
        again before the scan, which takes the new bytes, with Ninja and Make; also where
        custom commands alone fill the directory, which the configure does not find."""
        for generator, made in (("Ninja", "ON"), ("Unix Makefiles", "ON"), ("Ninja", "ALONE"),
                                ("Unix Makefiles", "ALONE")):
            with self.subTest(generator, made=made):
                tree = make_tree(self.path(generator + made, "tree"), TREE[:1])
                build = self.path(generator + made, "build")
                es.configure(PROJECT, build, generator,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree,
                                      "-DMADE=" + made])
                def change(data):
                    with open(os.path.join(tree, "a.txt"), "wb") as f:
                        f.write(data)

                for what, data in (("first build", b"hello\n"), ("changed input", b"changed\n")):
                    with self.subTest(generator, build=what):
                        if what != "first build":
                            es.change_data(change, data)
                        es.build(build)
                        assets = os.path.join(build, "assets")
                        self.assertEqual(
                            es.program_output([os.path.join(build, "show_set")],
                                              build + ".out", "show_set"),
                            ["%s %d %08x" % (key.decode(), len(held), es.fnv1a32(held))
                             for key, held in walk(assets)], "show_set after the " + what)
                        self.assertIn((b"made/a.txt", data), walk(assets))
                        self.assertIn((b"relative.txt", data), walk(assets))

    def test_bytes_decide(self):
        """4100 files in two parts, with Ninja and Make: a touch or a chmod of one assembles and
        links nothing (its bytes are the same), and a byte changed in one assembles its own part
        alone, with the table compiled nowhere."""
        for generator in ("Ninja", "Unix Makefiles"):
            with self.subTest(generator):
                tree = make_tree(self.path(generator, "bytes", "tree"),
                                 [("one", b"1"), ("a.txt", b"a")] +
                                 [("f/%04d" % i, b"%d" % i) for i in range(4100)])
                build = self.path(generator, "bytes", "build")
                es.configure(PROJECT, build, generator,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree])
                es.build(build)
                first = os.path.join(tree, "f", "0000")
                for what, change in (("touch", lambda: os.utime(first)),
                                     ("chmod", lambda: os.chmod(first, 0o600))):
                    with self.subTest(generator, change=what):
                        es.change_data(change)
                        self.assert_nothing_made(build)
                objects = os.path.join(build, "CMakeFiles", "dolvenix_embed")
                before = {name: os.stat(os.path.join(objects, name)).st_mtime_ns
                          for target in ("c_set", "cxx_set")
                          for name in (target + "/" + file for file in
                                       os.listdir(os.path.join(objects, target)))
                          if name.endswith(".o")}
                self.assertIn("c_set/set.tree.1.o", before)
                es.change_data(make_tree, tree, [("f/0000", b"9")])
                log = es.build(build)
                self.assertNotRegex(log, r"Building C object .*(c_set|tree)\.c", "compiled the table")
                made = sorted(name for name, stamp in before.items()
                              if os.stat(os.path.join(objects, name)).st_mtime_ns != stamp)
                self.assertEqual(made, ["c_set/set.tree.0.o", "cxx_set/set.cxx_tree.0.o"])
                self.assertEqual(es.program_output([os.path.join(build, "c_set")],
                                                   build + ".out", "c_set"), expected_c(tree))

    def test_build_tree_inside(self):
        """A set of the project's own source folder with the build tree below it: the build tree
        is never part of the set, the first build settles, and a second makes nothing, with
        Ninja and Make."""
        for generator in ("Ninja", "Unix Makefiles"):
            with self.subTest(generator):
                project = self.path(generator, "inside")
                os.makedirs(project)
                with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
                    f.write("cmake_minimum_required(VERSION 3.20)\nproject(inside C)\n"
                            "find_package(dolvenix 1.4 REQUIRED)\nadd_executable(keys keys.c)\n"
                            # The test's own logs are beside the build tree.
                            'dolvenix_embed_directory(keys . NAME src EXCLUDE "*.log")\n')
                with open(os.path.join(project, "keys.c"), "w", encoding="utf-8") as f:
                    f.write('#include <stdio.h>\n#include "src.h"\nint main(void) {\n'
                            '  size_t i;\n  for (i = 0; i < src_count; ++i) puts(src[i].path);\n'
                            '  return 0;\n}\n')
                build = os.path.join(project, "build")
                es.configure(project, build, generator, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
                es.build(build)
                self.assert_nothing_made(build)
                self.assertEqual(es.program_output([os.path.join(build, "keys")],
                                                   build + ".out", "keys"),
                                 ["CMakeLists.txt", "keys.c"])

    def assert_nothing_made(self, build):
        text = es.build(build)
        work = [line for line in text.splitlines()
                if "Building" in line or "Linking" in line or "Assembling" in line]
        self.assertEqual(work, [], "a second build of %s made something" % build)


class RulesTest(es.EmbedTest):
    """The build rules of a set, on a small project of show_set (tests/embed_directory) and the
    set `assets`, with Ninja and Make: a set in an object library, `make <target>/fast`, the
    generated directory removed, C flags that no assembler source takes, PREFIX and
    FOLLOW_OUTSIDE_LINKS, and what a set that leaves a target leaves behind."""
    ctest_timeout = 600
    HEAD = ("cmake_minimum_required(VERSION 3.20)\nproject(rules C)\n"
            "find_package(dolvenix 1.4 REQUIRED)\n")
    TREE = (("a.txt", b"hello\n"), ("sub/b", b"bb"), ("one", b"1"))

    def project(self, key, body, tree=TREE):
        """A project of `body` in a folder of its own, beside its tree; returns both."""
        root = self.path(key)
        tree = make_tree(os.path.join(root, "tree"), tree)
        make_tree(root, [("project/empty.c", b"typedef int not_empty;\n"),
                         ("project/prelude.h", b"typedef int prelude_only_c;\n"),
                         ("project/main.c", b"int main(void) { return 0; }\n")])
        shutil.copy(os.path.join(PROJECT, "show_set.c"), os.path.join(root, "project"))
        os.makedirs(os.path.join(root, "embed_consumer"), exist_ok=True)
        shutil.copy(os.path.join(es.TESTS_DIR, "embed_consumer", "checksum.h"),
                    os.path.join(root, "embed_consumer"))
        self.write(key, body)
        return os.path.join(root, "project"), tree

    def configure(self, project, build, generator="Ninja", flags=es.STRICT, write_objects="ON"):
        es.configure(project, build, generator, flags=flags,
                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX,
                              "-DDOLVENIX_EMBED_WRITE_OBJECTS=" + write_objects])

    def write(self, key, body):
        with open(self.path(key, "project", "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(self.HEAD + body)

    def printed(self, build):
        program = os.path.join(build, "show_set")
        return es.program_output([program], program + ".out", program)

    def expected(self, tree, prefix=""):
        return ["%s%s %d %08x" % (prefix, key.decode(), len(data), es.fnv1a32(data))
                for key, data in walk(tree)]

    def test_object_library(self):
        """The set's bytes reach the users of an object library that holds it: those that
        link it, and those that take its $<TARGET_OBJECTS> and link its interface, as the
        documentation shows."""
        rows = (
            ("linked", "add_executable(show_set empty.c)\n"
                       "target_link_libraries(show_set PRIVATE lib)\n"),
            ("objects", "add_executable(show_set empty.c $<TARGET_OBJECTS:lib>)\n"
                        "target_link_libraries(show_set PRIVATE "
                        "$<TARGET_PROPERTY:lib,INTERFACE_LINK_LIBRARIES>)\n"),
        )
        for key, users in rows:
            for name, generator in es.GENERATORS.items():
                with self.subTest(key, generator=name):
                    project, tree = self.project(key + "-" + name,
                                                 'add_library(lib OBJECT show_set.c)\n'
                                                 'dolvenix_embed_directory(lib ../tree NAME assets)\n'
                                                 + users)
                    build = self.path(key + "-" + name, "build")
                    self.configure(project, build, generator)
                    es.build(build)
                    self.assertEqual(self.printed(build), self.expected(tree))

    def test_make_fast(self):
        """`make show_set/fast`, which builds no other target, has a changed file's bytes."""
        project, tree = self.project("fast", 'add_executable(show_set show_set.c)\n'
                                             'dolvenix_embed_directory(show_set ../tree NAME assets)\n')
        build = self.path("fast", "build")
        self.configure(project, build, "Unix Makefiles")
        es.build(build)
        es.change_data(make_tree, tree, [("a.txt", b"changed, and longer\n"), ("added", b"+")])
        es.succeed(["make", "-C", build, "show_set/fast"], build + ".fast.log", "make show_set/fast")
        self.assertEqual(self.printed(build), self.expected(tree))

    def test_compiles_wait_for_no_scan(self):
        """With Ninja a source of the target that includes the set's header compiles without
        the scan and the assembler: the configure wrote the header."""
        project, tree = self.project("unordered", 'add_executable(show_set show_set.c)\n'
                                                  'dolvenix_embed_directory(show_set ../tree NAME assets)\n')
        build = self.path("unordered", "build")
        self.configure(project, build)
        log = es.build(build, "--target", "CMakeFiles/show_set.dir/show_set.c.o")
        self.assertIn("Building C object", log)
        self.assertNotRegex(log, "Looking over|Assembling", "the compile waited for the scan")
        es.build(build)
        self.assertEqual(self.printed(build), self.expected(tree))

    def test_generated_directory_removed(self):
        """The build after the target's directory of generated files is removed makes it again,
        dolvenix_directory.h and dolvenix_embed.h too, without a configure."""
        for name, generator in es.GENERATORS.items():
            with self.subTest(generator=name):
                project, tree = self.project("removed-" + name,
                                             'add_executable(show_set show_set.c)\n'
                                             'dolvenix_embed_directory(show_set ../tree NAME assets)\n'
                                             'dolvenix_embed(show_set ../tree/one NAME single)\n')
                build = self.path("removed-" + name, "build")
                self.configure(project, build, generator)
                es.build(build)
                shutil.rmtree(os.path.join(build, "dolvenix_embed"))
                es.build(build)
                self.assertEqual(self.printed(build), self.expected(tree))

    def test_options_reach_the_build(self):
        """CMAKE_C_FLAGS with -include of a C header, which no assembler source takes, the set's
        nor LARGE's, and PREFIX and FOLLOW_OUTSIDE_LINKS, which the build's scan is given as the
        configure's."""
        project, tree = self.project(
            "options", 'add_executable(show_set show_set.c)\n'
                       'dolvenix_embed_directory(show_set ../tree NAME assets PREFIX web/ '
                       'FOLLOW_OUTSIDE_LINKS)\n'
                       'dolvenix_embed(show_set ../tree/one NAME single LARGE)\n')
        outside = make_tree(self.path("options", "outside"), [("secret", b"outside")])
        os.symlink(os.path.join(outside, "secret"), os.path.join(tree, "leak"))
        build = self.path("options", "build")
        prelude = os.path.join(project, "prelude.h")
        self.configure(project, build, flags=("%s -include %s" % (es.STRICT, prelude), es.STRICT))
        es.build(build)
        self.assertEqual(self.printed(build), self.expected(tree, "web/"))
        self.assertIn("web/leak 7", " ".join(self.printed(build)))
        es.change_data(make_tree, tree, [("sub/added", b"added")])
        es.build(build)
        self.assertEqual(self.printed(build), self.expected(tree, "web/"))

    def test_record_follows_the_call(self):
        """The scan takes the call's arguments from its record of the target's manifest: a
        reconfigure that changes nothing leaves the manifest as it was, and a changed call is
        in the next build, with Ninja and with Make."""
        for name, generator in es.GENERATORS.items():
            with self.subTest(generator=name):
                key = "record-" + name
                call = 'add_executable(show_set show_set.c)\ndolvenix_embed_directory(show_set ../tree NAME assets %s)\n'
                project, tree = self.project(key, call % "PREFIX a/")
                build = self.path(key, "build")
                self.configure(project, build, generator)
                es.build(build)
                self.assertEqual(self.printed(build), self.expected(tree, "a/"))
                manifest = os.path.join(build, "CMakeFiles", "dolvenix_embed", "show_set", "manifest")
                written = os.stat(manifest).st_mtime_ns
                self.configure(project, build, generator)
                self.assertEqual(os.stat(manifest).st_mtime_ns, written, "the reconfigure wrote the manifest")
                # A pattern's line end is its own, not the record's end.
                self.write(key, call % 'PREFIX "b c/" EXCLUDE sub/b "one\\nx"')
                self.configure(project, build, generator)
                es.build(build)
                self.assertEqual(self.printed(build),
                                 [line for line in self.expected(tree, "b c/") if not line.startswith("b c/sub/b ")])

    def test_generator_beside_the_scanner_setting(self):
        """DOLVENIX_DIRECTORY_EXECUTABLE, which named 1.4's scanner, names the install whose
        dolvenix-embed the build runs, for the set and the single file alike."""
        project, tree = self.project("beside", 'add_executable(show_set show_set.c)\n'
                                               'dolvenix_embed_directory(show_set ../tree NAME assets)\n'
                                               'dolvenix_embed(show_set ../tree/one NAME single)\n')
        other = self.path("beside", "other", "bin")
        os.makedirs(other)
        for program in ("dolvenix-directory", "dolvenix-embed"):
            shutil.copy(os.path.join(es.PREFIX, "bin", program), other)
        build = self.path("beside", "build")
        es.configure(project, build, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX,
                                              "-DDOLVENIX_DIRECTORY_EXECUTABLE=" +
                                              os.path.join(other, "dolvenix-directory")])
        commands = es.succeed(["ninja", "-C", build, "-t", "commands"], build + ".commands.log", "ninja -t commands")
        steps = [line for line in commands.splitlines() if "dolvenix-embed" in line]
        self.assertTrue(steps and all(os.path.join(other, "dolvenix-embed") in line for line in steps), steps)
        es.build(build)
        self.assertEqual(self.printed(build), self.expected(tree))

    def test_list_of_1_4_0(self):
        """A build tree of 1.4.0, which kept the list of a directory's sets in the directory: the
        next configure removes what a set of that list made and the project left, and the
        list."""
        project, tree = self.project("old-list", 'add_executable(show_set show_set.c)\n'
                                                 'dolvenix_embed_directory(show_set ../tree NAME assets)\n')
        build = self.path("old-list", "build")
        self.configure(project, build)
        gone = os.path.join(build, "dolvenix_embed", "show_set", "gone.h")
        old_list = os.path.join(build, "CMakeFiles", "dolvenix_embed", "directory_sets")
        make_tree(build, [(gone, b""), (old_list, ("show_set|gone|%s!%s.c\n" % (gone, gone))
                                                 .encode())])
        self.configure(project, build)
        self.assertEqual([path for path in (gone, old_list) if os.path.exists(path)], [])
        es.build(build)
        self.assertEqual(self.printed(build), self.expected(tree))

    def test_set_leaves(self):
        """What a set that leaves its target leaves behind, once the configure ran again: no
        header, table, record, assembler source or object of it, and nothing of the file step
        of a target that now has sets alone."""
        embedded = 'dolvenix_embed(show_set ../tree/one NAME single)\n'
        other_set = 'dolvenix_embed_directory(show_set ../tree NAME kept FILES "*.txt")\n'
        assets = 'dolvenix_embed_directory(show_set ../tree NAME assets)\n'
        # (key, the calls before, the calls after, files that go, files that stay), the files
        # below the build tree; a set needs show_set.c, which includes assets.h.
        rows = (
            ("set removed, a file kept", assets + embedded, embedded,
             ["dolvenix_embed/show_set/assets.h", "CMakeFiles/dolvenix_embed/show_set/set.assets.table.o",
              "CMakeFiles/dolvenix_embed/show_set/set.assets.find.c",
              "CMakeFiles/dolvenix_embed/show_set/set.assets.record",
              "CMakeFiles/dolvenix_embed/show_set/set.assets.0.o"],
             ["dolvenix_embed/show_set/single.h"]),
            ("set removed, assembled", assets + embedded, embedded,
             ["dolvenix_embed/show_set/assets.c", "CMakeFiles/dolvenix_embed/show_set/set.assets.0.S",
              "CMakeFiles/dolvenix_embed/show_set/set.assets.0.o"],
             ["dolvenix_embed/show_set/single.h"]),
            ("file removed, sets kept", assets + other_set + embedded, assets + other_set,
             ["CMakeFiles/dolvenix_embed/show_set/batch0.done",
              "CMakeFiles/dolvenix_embed/show_set/batch0.inputs",
              "dolvenix_embed/show_set/single.h"],
             ["dolvenix_embed/show_set/assets.h", "dolvenix_embed/show_set/kept.h"]),
            ("every call removed", assets + embedded, "",
             ["dolvenix_embed/show_set/assets.h", "CMakeFiles/dolvenix_embed/show_set/set.assets.table.o",
              "CMakeFiles/dolvenix_embed/show_set/set.assets.0.o",
              "dolvenix_embed/show_set/single.h"], []),
        )
        for key, before, after, gone, kept in rows:
            for name, generator in es.GENERATORS.items():
                with self.subTest(key, generator=name):
                    folder = key.replace(" ", "-").replace(",", "") + "-" + name
                    source = "show_set.c" if "assets" in after else "main.c"
                    project, tree = self.project(folder, "add_executable(show_set show_set.c)\n"
                                                 + before)
                    build = self.path(folder, "build")
                    self.configure(project, build, generator,
                                   write_objects="OFF" if "assembled" in key else "ON")
                    es.build(build)
                    self.assertEqual([path for path in gone + kept
                                      if not os.path.exists(os.path.join(build, path))], [],
                                     "%s: not made" % key)
                    self.write(folder, "add_executable(show_set %s)\n" % source + after)
                    es.build(build)
                    self.assertEqual([path for path in gone
                                      if os.path.exists(os.path.join(build, path))], [],
                                     "%s: left behind" % key)
                    self.assertEqual([path for path in kept
                                      if not os.path.exists(os.path.join(build, path))], [],
                                     "%s: lost" % key)


class PatternTest(es.EmbedTest):
    """FILES, EXCLUDE and PREFIX as dolvenix-directory takes them: one row each, the keys of
    the table it writes against the row's."""
    TREE = ("a.txt", "b.md", "x/a.txt", "x/y/a.txt", "x/y/b.bin", "c1", "c2", "cx", ".well-known/k",
            ".hidden.txt", "x/.h/a.txt")
    # (key, options, keys)
    ROWS = (
        ("default", (), ["a.txt", "b.md", "c1", "c2", "cx", "x/a.txt", "x/y/a.txt", "x/y/b.bin"]),
        ("star", ("--files", "*.txt"), ["a.txt"]),
        ("double star", ("--files", "**/*.txt"), ["a.txt", "x/a.txt", "x/y/a.txt"]),
        ("double star in the middle", ("--files", "x/**/a.txt"), ["x/a.txt", "x/y/a.txt"]),
        ("question mark", ("--files", "c?"), ["c1", "c2", "cx"]),
        ("class", ("--files", "c[0-9]"), ["c1", "c2"]),
        ("complement", ("--files", "c[!0-9]"), ["cx"]),
        ("two patterns", ("--files", "c1", "--files", "*.md"), ["b.md", "c1"]),
        ("exclude", ("--exclude", "x/**", "--exclude", "c*"), ["a.txt", "b.md"]),
        ("exclude wins", ("--files", "**/*.txt", "--exclude", "x/y/*"), ["a.txt", "x/a.txt"]),
        ("hidden named", ("--files", ".well-known/**"), [".well-known/k"]),
        ("hidden file named", ("--files", ".*.txt"), [".hidden.txt"]),
        ("prefix", ("--files", "x/*", "--prefix", "web/"), ["web/x/a.txt"]),
    )

    def test_patterns(self):
        root = make_tree(self.path("tree"), [(name, b"") for name in self.TREE])
        for key, options, keys in self.ROWS:
            with self.subTest(key):
                self.assertEqual(scan(root, *options), [k.encode() for k in keys])

    # Names for what ?, a class and a final ** take: letters beyond ASCII, a name that is not
    # UTF-8 (bytewise), brackets, and a file named as a folder elsewhere.
    CHARACTER_TREE = ("a", "c", "c9", "cx", "cé", "]", "x", "a[b", "e.txt", "é.txt", b"\xe9.bin",
                      "sub/in", "other/sub")
    # (key, options, keys)
    CHARACTER_ROWS = (
        ("star takes nothing more", ("--files", "c*"), ["c", "c9", "cx", "cé"]),
        ("class of one", ("--files", "[ab]"), ["a"]),
        ("range", ("--files", "c[0-9]"), ["c9"]),
        ("bracket first in a class", ("--files", "[]x]"), ["]", "x"]),
        ("caret complement of a letter", ("--files", "c[^0-9]"), ["cx", "cé"]),
        ("question mark a letter", ("--files", "?.txt"), ["e.txt", "é.txt"]),
        ("class of a letter", ("--files", "[é].txt"), ["é.txt"]),
        ("not UTF-8, bytewise", ("--files", "?.bin"), [b"\xe9.bin"]),
        ("unclosed bracket", ("--files", "a[b"), ["a[b"]),
        ("final double star below a folder only", ("--files", "**/sub/**"), ["sub/in"]),
    )

    def test_characters(self):
        root = make_tree(self.path("characters"),
                         [(os.fsdecode(name) if isinstance(name, bytes) else name, b"")
                          for name in self.CHARACTER_TREE])
        for key, options, keys in self.CHARACTER_ROWS:
            with self.subTest(key):
                self.assertEqual(scan(root, *options),
                                 [k if isinstance(k, bytes) else k.encode() for k in keys])

    def test_links(self):
        """A link inside is followed, a folder is walked once (a link back up, or to a folder
        walked under its own path, is not followed again), and one that leads out is refused,
        naming it, unless the option is given. (to-folder/file is no key since each folder is
        walked once: folder is walked under its own name.)"""
        outside = make_tree(self.path("outside"), [("secret", b"key")])
        root = make_tree(self.path("links"), [("folder/file", b"f")])
        os.symlink("folder/file", os.path.join(root, "to-file"))
        os.symlink("folder", os.path.join(root, "to-folder"))
        os.symlink("..", os.path.join(root, "folder", "up"))
        self.assertEqual(scan(root), [b"folder/file", b"to-file"])
        os.symlink(os.path.join(outside, "secret"), os.path.join(root, "leak"))
        status, message = scan(root, check=False)
        self.assertEqual(status, 1)
        self.assertIn("the symbolic link %s leads to %s" % (os.path.join(root, "leak"),
                                                           os.path.join(outside, "secret")),
                      message)
        self.assertEqual(scan(root, "--exclude", "leak"), [b"folder/file", b"to-file"])
        self.assertIn(b"leak", scan(root, "--follow-outside-links"))
        os.remove(os.path.join(root, "leak"))
        os.symlink(outside, os.path.join(root, "out"))
        status, message = scan(root, check=False)
        self.assertIn("the symbolic link %s leads to" % os.path.join(root, "out"), message)

    # (key, links to make {name: target, @out@ the folder outside, @sibling@ a folder beside the
    # tree whose name starts with the tree's}, options, keys or the refusal's message)
    LINK_ROWS = (
        ("a folder only a link reaches", {}, ("--files", "to-folder/**"), ["to-folder/file"]),
        ("the first link, sorted", {"z": ".store/d", "b": ".store/d"}, (), ["b/x", "folder/file"]),
        ("a link out excluded", {"out": "@out@"}, ("--exclude", "out"), ["folder/file"]),
        ("below a link out excluded", {"out": "@out@"}, ("--exclude", "out/**"), ["folder/file"]),
        ("a link out no pattern enters", {"folder/y": "@out@"}, ("--files", "folder/*"),
         ["folder/file"]),
        ("a sibling with the tree's name", {"near": "@sibling@/s"}, (),
         "the symbolic link @root@/near leads to @sibling@/s, outside @root@"),
        ("dangling and taken", {"gone": "nothing"}, (), "the symbolic link @root@/gone leads to no file"),
        ("dangling and excluded", {"gone": "nothing"}, ("--exclude", "gone"), ["folder/file"]),
    )

    def test_link_rows(self):
        outside = make_tree(self.path("rows-outside"), [("secret", b"key")])
        for key, links, options, expected in self.LINK_ROWS:
            with self.subTest(key):
                root = make_tree(self.path("link-row", key), [("folder/file", b"f"),
                                                             (".store/d/x", b"x")])
                sibling = make_tree(root + "2", [("s", b"s")])
                os.symlink("folder", os.path.join(root, "to-folder"))
                for name, target in links.items():
                    os.symlink(target.replace("@out@", outside).replace("@sibling@", sibling),
                               os.path.join(root, name))
                if isinstance(expected, list):
                    self.assertEqual(scan(root, *options), [k.encode() for k in expected])
                else:
                    status, message = scan(root, *options, check=False)
                    self.assertEqual(status, 1, message)
                    self.assertIn(expected.replace("@root@", root).replace("@sibling@", sibling),
                                  message)

    def test_links_walk_each_folder_once(self):
        """Folders that each link to all the others: each folder's files once, under its own
        path, however many paths lead to it."""
        names = ["m%d" % i for i in range(6)]
        root = make_tree(self.path("mesh"), [(name + "/f", name.encode()) for name in names])
        for name in names:
            for other in names:
                if other != name:
                    os.symlink(os.path.join("..", other), os.path.join(root, name, "to-" + other))
        self.assertEqual(scan(root), [(name + "/f").encode() for name in names])


class ScanRefusalTest(es.EmbedTest):
    """What dolvenix-directory refuses, before it writes anything: a special file that a
    pattern takes, an output inside the directory, a FILES pattern that names only a folder,
    and a command line it cannot read; and what it takes instead (EXCLUDE, a build tree)."""
    # (key, what to make in the tree, options, the message; @root@ is the tree)
    ROWS = (
        ("FIFO", "fifo", (), "@root@/special is a FIFO: only regular files, and links to them, are "
                             "files of a set; EXCLUDE it to leave it out"),
        ("socket", "socket", (), "@root@/special is a socket: only regular files"),
        ("character device", "device", ("--follow-outside-links",),
         "@root@/special is a character device: only regular files"),
        ("a folder named", "", ("--files", "x"),
         "the set s matches no file in @root@ (FILES x): x matches a folder; x/** would take what "
         "is below it"),
        ("output inside", "", ("--header", "@root@/a"),
         "the output @root@/a is inside the directory @root@ of the set s"),
        ("output in a new folder inside", "", ("--record", "@root@/new/r"),
         "the output @root@/new/r is inside the directory"),
        ("output in a folder that is a file", "", ("--header", "@root@.table.c/s.h"),
         "cannot write @root@.table.c/s.h: Not a directory"),
        ("a full disk", "full", (), "cannot write @root@.table.c: No space left on device"),
        ("name", "", (), "--name 3d is not a C identifier"),
        ("given twice", "", ("--prefix", "a/", "--prefix", "b/"), "--prefix is given twice"),
        ("flag given twice", "", ("--const", "--const"), "--const is given twice"),
        ("assembly and text", "", ("--assembly", "@root@.S", "--text", "@root@.text.c"),
         "--assembly and --text are given together"),
        ("unknown option", "", ("--colour",), "unknown option --colour"),
        ("unknown option last", "", ("@root@", "-q"), "unknown option -q"),
    )

    def make(self, root, what):
        special = os.path.join(root, "special")
        if what == "fifo":
            os.mkfifo(special)
        elif what == "socket":
            here = os.getcwd()
            os.chdir(root)
            try:
                listener = socket.socket(socket.AF_UNIX)
                listener.bind("special")
                listener.close()
            finally:
                os.chdir(here)
        elif what == "device":
            os.symlink(os.devnull, special)
        elif what == "full":
            # The table's temporary name leads to a device that takes no byte.
            os.symlink("/dev/full", root + ".table.c.tmp")

    def test_refused(self):
        for key, what, options, message in self.ROWS:
            with self.subTest(key):
                root = make_tree(self.path(key, "tree"), [("a", b"a"), ("x/b", b"b")])
                self.make(root, what)
                table = root + ".table.c"
                if key == "output in a folder that is a file":
                    with open(table, "wb") as f:
                        f.write(b"not a table")
                status, text = scan(root, *[o.replace("@root@", root) for o in options],
                                    check=False, name="3d" if key == "name" else "s")
                self.assertEqual(status, 1, text)
                self.assertIn(message.replace("@root@", root), text)
                with open(os.path.join(root, "a"), "rb") as f:
                    self.assertEqual(f.read(), b"a", "a refused run wrote over a file of the set")
                left = [name for folder, _, names in os.walk(self.path(key)) for name in names
                        if name.endswith(".tmp") or name in ("s.h", "r")]
                self.assertEqual(left, [], "a refused run wrote files")
                if key != "output in a folder that is a file":
                    self.assertFalse(os.path.exists(table), "a refused run wrote its table")

    def test_taken_instead(self):
        """EXCLUDE takes a special file out, and a build tree below the directory is no part of
        the set and may hold the outputs."""
        root = make_tree(self.path("instead", "tree"),
                         [("a", b"a"), ("build/CMakeCache.txt", b""), ("build/out/x.c", b"")])
        self.make(root, "fifo")
        header = os.path.join(root, "build", "out", "s.h")
        self.assertEqual(scan(root, "--exclude", "special", "--header", header), [b"a"])
        self.assertTrue(os.path.exists(header))

    def test_help(self):
        result = subprocess.run([SCANNER, "--name", "s", "--help"], stdin=subprocess.DEVNULL,
                                capture_output=True)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(b"usage: dolvenix-directory --name <set>"))


@unittest.skipUnless(hasattr(os, "geteuid"), "runs as another user")
class UnreadableTest(es.EmbedTest):
    """A file the scan cannot read stops it, naming the file and the system's reason, before
    the assembler would: one that its user may not read (as nobody, where the tests run as
    root, from a copy of the scanner in a folder of the system's temporary one that nobody can
    enter), and one whose path passes PATH_MAX. The configure's check stops on it too."""

    def refused_as_nobody(self, files, unreadable, special, message_path):
        """The scan of a tree of `files`, each (path, mode) of `unreadable` given its mode, with
        a FIFO at `special` (or none), run as nobody where the tests run as root, with and
        without --check: each refused, naming `message_path` and the system's reason, writing
        nothing."""
        place = tempfile.mkdtemp(prefix="dolvenix-unreadable-")
        try:
            os.chmod(place, 0o755)
            scanner = shutil.copy(SCANNER, os.path.join(place, "dolvenix-directory"))
            root = make_tree(os.path.join(place, "tree"), files)
            if special:
                os.mkfifo(os.path.join(root, special))
            for path, mode in unreadable:
                os.chmod(os.path.join(root, path), mode)
            out = os.path.join(place, "out")
            os.makedirs(out)
            options = {}
            if os.geteuid() == 0:
                os.chown(out, 65534, 65534)
                options = {"user": 65534, "group": 65534, "extra_groups": []}
                try:
                    started = subprocess.run([scanner, "--help"], stdin=subprocess.DEVNULL,
                                             capture_output=True, **options).returncode
                except OSError as error:
                    started = error
                if started != 0:
                    self.skipTest("nobody cannot run the scanner from %s: %s" % (place, started))
            for check in ((), ("--check",)):
                with self.subTest(check=check):
                    result = subprocess.run([scanner, "--name", "s", "--table",
                                             os.path.join(out, "s.c"), *check, root],
                                            stdin=subprocess.DEVNULL, capture_output=True,
                                            **options)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(b"cannot read %s: Permission denied"
                                  % os.path.join(root, message_path).encode(), result.stderr)
                    self.assertEqual(os.listdir(out), [])
        finally:
            for path, _ in unreadable:
                try:
                    os.chmod(os.path.join(place, "tree", path), 0o755)
                except OSError:
                    pass
            shutil.rmtree(place, ignore_errors=True)

    def test_unreadable(self):
        self.refused_as_nobody([("a", b"a"), ("secret", b"s")], [("secret", 0)], None, "secret")

    def test_first_in_walk_order(self):
        """A file whose stamp cannot be taken (its folder can be listed, not entered) stops the
        scan before what the walk finds after it (a FIFO): the stamps, taken side by side once
        the folders are read, are taken before the walk stops."""
        self.refused_as_nobody([("a", b"a"), ("d/f", b"f")], [("d", 0o644)], "z", "d/f")

    def test_path_too_long(self):
        root = make_tree(self.path("long"), [("a", b"a")])
        fd = os.open(root, os.O_RDONLY)
        try:
            for _ in range(20):
                os.mkdir("d" * 250, dir_fd=fd)
                inner = os.open("d" * 250, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = inner
            os.close(os.open("leaf", os.O_WRONLY | os.O_CREAT, dir_fd=fd))
        finally:
            os.close(fd)
        status, message = scan(root, check=False)
        self.assertEqual(status, 1, message)
        self.assertIn("File name too long", message)
        self.assertIn(root + "/" + "d" * 250, message)


class ChangedDuringBuildTest(es.EmbedTest):
    """A file whose size changes between the scan and the assembler, longer or shorter, stops
    the assembler, with gcc's and with clang's, where the table would have the wrong size."""

    def test_changed(self):
        for change, data in (("longer", b"longer"), ("shorter", b"")):
            tree = make_tree(self.path(change, "tree"), [("a", b"a"), ("b", b"bb"), ("c", b"ccc")])
            assembly = self.path(change, "bytes.S")
            scan(tree, "--assembly", assembly)
            make_tree(tree, [("b", data)])
            for cc in ("gcc", "clang"):
                with self.subTest(cc, change=change):
                    text = es.fail([cc, "-x", "assembler-with-cpp", "-c", assembly, "-o",
                                    self.path(change, cc + ".o")], self.path(change, cc + ".log"),
                                   "assembling")
                    self.assertIn("dolvenix-directory: file 1 of the set s (its table's index) "
                                  "changed during the build: build again", text)


GiB = 1 << 30
SHOW_LARGE = r"""#include <stdio.h>
#include "big.h"
int main(void) {
  size_t i;
  for (i = 0; i < big_count; ++i)
    printf("%s %lu %d\n", big[i].path, (unsigned long)big[i].size, big[i].data[big[i].size - 1]);
  return 0;
}
"""


def sparse_tree(root, size):
    """A tree of a sparse file `size` bytes long, its last byte 7, and a small one."""
    make_tree(root, [("small", b"s")])
    with open(os.path.join(root, "huge"), "wb") as f:
        f.truncate(size - 1)
        f.seek(size - 1)
        f.write(b"\x07")
    return root


class SizeLimitTest(es.EmbedTest):
    """A file past 4 GiB in a set for a target whose size_t is 32 bits: its table stops the
    compile, naming the file and SIZE_MAX, where the offsets would wrap; this machine's
    compiler takes the same table."""

    def test_past_size_max(self):
        cross = "i686-linux-gnu-gcc"
        if not es.have(cross):
            self.skipTest("no " + cross)
        tree = sparse_tree(self.path("tree"), 5 * GiB)
        table = tree + ".table.c"
        scan(tree, "--header", self.path("big.h"), name="big")
        include = ["-I", os.path.join(es.PREFIX, "include"), "-I", self.path()]
        es.succeed(["gcc", *include, "-c", table, "-o", self.path("native.o")],
                   self.path("native.log"), "the table for this machine")
        text = es.fail([cross, *include, "-c", table, "-o", self.path("i686.o")],
                       self.path("i686.log"), "the table for i686")
        self.assertIn("dolvenix-directory: the set big: the file huge ends 5368709120 bytes into "
                      "its part, past this target's SIZE_MAX", text)


@unittest.skipUnless(platform.machine() == "x86_64", "the large data sections of x86-64")
class LargeFileTest(es.EmbedTest):
    """A 5 GiB file (sparse) in a set links on x86-64, its bytes in the large data sections
    placed after everything else, writable and CONST, and the program reads its last byte.
    Labelled slow: the object and the program are each as big as the file, and are removed."""
    ctest_labels = ("embed", "slow")
    ctest_timeout = 1500

    def test_links(self):
        tree = sparse_tree(self.path("tree"), 5 * GiB)
        with open(self.path("show.c"), "w", encoding="utf-8") as f:
            f.write(SHOW_LARGE)
        for options in ((), ("--const",)):
            with self.subTest(options=options):
                made = [self.path(name) for name in ("big.o", "show")]
                try:
                    scan(tree, "--header", self.path("big.h"), "--assembly", self.path("big.S"),
                         *options, name="big")
                    es.succeed(["gcc", "-x", "assembler-with-cpp", "-c", self.path("big.S"), "-o",
                                made[0]], self.path("as.log"), "assembling")
                    es.succeed(["gcc", "-I", os.path.join(es.PREFIX, "include"), "-I",
                                self.path(), self.path("show.c"), tree + ".table.c", made[0],
                                "-o", made[1]], self.path("link.log"), "linking")
                    self.assertEqual(es.program_output([made[1]], self.path("show.out"), "show"),
                                     ["huge 5368709120 7", "small 1 115"])
                finally:
                    for path in made:
                        if os.path.exists(path):
                            os.remove(path)


class RefusalTest(es.EmbedTest):
    """What stops the configure, with the message that says why."""
    # (key, the call, part of the message); @tree@ is the tree's path, @line:N@ the line of the
    # call's Nth line in the project's CMakeLists.txt, and @project:TEXT@ the line there of the
    # project's own call that holds TEXT. The tree's sub/ is a directory of the project, for
    # add_subdirectory, that embeds its a.txt as sub_file.
    ROWS = (
        ("missing", 'dolvenix_embed_directory(c_set "@tree@/nothing" NAME s)',
         "dolvenix_embed_directory at CMakeLists.txt:@line:1@: "
         "the directory @tree@/nothing of the set s does not exist"),
        ("a file", 'dolvenix_embed_directory(c_set "@tree@/a.txt" NAME s)',
         "@tree@/a.txt, the directory of the set s, is a file, not a directory"),
        ("no match", 'dolvenix_embed_directory(c_set "@tree@" NAME s FILES "*.tx" "*.mdd" EXCLUDE x)',
         "dolvenix_embed_directory at CMakeLists.txt:@line:1@: "
         "the set s matches no file in @tree@ (FILES *.tx *.mdd) (EXCLUDE x)"),
        ("everything excluded", 'dolvenix_embed_directory(c_set "@tree@" NAME s EXCLUDE "**")',
         "the set s matches no file in @tree@ (FILES **) (EXCLUDE **)"),
        ("no name", 'dolvenix_embed_directory(c_set "@tree@")',
         "NAME is required for @tree@: usage: dolvenix_embed_directory("),
        ("bad name", 'dolvenix_embed_directory(c_set "@tree@" NAME 3d)',
         "NAME '3d' for @tree@ is not a C identifier"),
        ("reserved name", 'dolvenix_embed_directory(c_set "@tree@" NAME printf)',
         "NAME 'printf' for @tree@ is an external name of the C library"),
        ("name taken", 'dolvenix_embed_directory(c_set "@tree@" NAME single)',
         "c_set already has an embedded single or single_size"),
        ("find taken", 'dolvenix_embed_directory(cxx_set "@tree@" NAME tree_find)',
         "dolvenix_embed_directory: the set tree_find of cxx_set (CMakeLists.txt:@line:1@) would "
         "define tree_find, which is already the look-up of the set tree that "
         "dolvenix_embed_directory at CMakeLists.txt:@project:c_set \"${TREE}\" NAME tree@ gives "
         "c_set (tree, tree_count and tree_find)"),
        # A set NAME, like a file's, is one table in the whole program: two calls that would give
        # it other files are refused, where linking both would bind one's look-ups to the other.
        ("same name, other files",
         'dolvenix_embed_directory(c_set "@tree@" NAME web FILES "a*")\n'
         'dolvenix_embed_directory(cxx_set "@tree@" NAME web FILES "b*")',
         "dolvenix_embed_directory: the set web of cxx_set (CMakeLists.txt:@line:2@) would define "
         "web, which is already the table of the set web that dolvenix_embed_directory at "
         "CMakeLists.txt:@line:1@ gives c_set (web, web_count and web_find), from other files or "
         "options"),
        ("same name, other prefix",
         'dolvenix_embed_directory(c_set "@tree@" NAME web PREFIX a/)\n'
         'dolvenix_embed_directory(cxx_set "@tree@" NAME web PREFIX b/)',
         "the set web of cxx_set (CMakeLists.txt:@line:2@) would define web, which is already "
         "the table of the set web that dolvenix_embed_directory at CMakeLists.txt:@line:1@ "
         "gives c_set"),
        ("same name, other folder",
         'dolvenix_embed_directory(c_set "@tree@" NAME web)\n'
         'dolvenix_embed_directory(cxx_set "@tree@/.." NAME web)',
         "the set web of cxx_set (CMakeLists.txt:@line:2@) would define web"),
        ("set after a file", 'dolvenix_embed(cxx_set "@tree@/b.txt" NAME web_count)\n'
                             'dolvenix_embed_directory(c_set "@tree@" NAME web)',
         "dolvenix_embed: web_count, for @tree@/b.txt in cxx_set, is already the count of the set "
         "web that dolvenix_embed_directory at CMakeLists.txt:@line:2@ gives c_set (web, "
         "web_count and web_find): a NAME is an external name of the whole program, so give the "
         "file or the set another NAME"),
        ("file named as a set of its target", 'dolvenix_embed(c_set "@tree@/a.txt" NAME tree)',
         "c_set already has an embedded tree or tree_size: give @tree@/a.txt another NAME (the set "
         "tree (CMakeLists.txt:@project:c_set \"${TREE}\" NAME tree@) has tree)"),
        ("file name taken", 'add_subdirectory("@tree@/sub" "@tree@/sub-build")\n'
                            'dolvenix_embed_directory(c_set "@tree@" NAME sub_file)',
         "dolvenix_embed_directory: the set sub_file of c_set (CMakeLists.txt:@line:2@) would "
         "define sub_file, which is already the array of @tree@/sub/a.txt in sub_reader"),
        ("directory header", 'dolvenix_embed_directory(c_set "@tree@" NAME dolvenix_directory)',
         "NAME 'dolvenix_directory' for @tree@ would name the header dolvenix_directory.h, which "
         "every set's header includes: give it another NAME"),
        ("directory header in any case", 'dolvenix_embed_directory(c_set "@tree@" NAME Dolvenix_Directory)',
         "NAME 'Dolvenix_Directory' for @tree@ would name the header dolvenix_directory.h"),
        ("folder with a semicolon", 'file(MAKE_DIRECTORY "@tree@/semi" "@tree@/semi;colon")\n'
                                    'file(WRITE "@tree@/semi;colon/x" "x")\n'
                                    'dolvenix_embed_directory(c_set "@tree@/semi;colon" NAME s)',
         "dolvenix_embed_directory: the directory @tree@/semi;colon of the set s holds a ;, which "
         "CMake takes for a separator of two paths: rename the folder"),
        ("prefix twice", 'dolvenix_embed_directory(c_set "@tree@" NAME s PREFIX a/ PREFIX b/)',
         "dolvenix_embed_directory: PREFIX is given twice for @tree@: give it once"),
        ("prefix with a semicolon", 'dolvenix_embed_directory(c_set "@tree@" NAME s PREFIX "a;b/")',
         "dolvenix_embed_directory: PREFIX 'a;b/' for @tree@ holds a ;, which CMake takes for a "
         "separator of two arguments"),
        ("pattern with a semicolon", 'dolvenix_embed_directory(c_set "@tree@" NAME s EXCLUDE x "a;b")',
         "dolvenix_embed_directory: the EXCLUDE pattern 'a;b' for @tree@ holds a ;, which CMake "
         "takes for a separator of two arguments: give each pattern as an argument of its own, "
         "and ? for a ; of a name"),
        ("bad align", 'dolvenix_embed_directory(c_set "@tree@" NAME s ALIGN 3)',
         "ALIGN 3 for @tree@ is not a power of two"),
        # The values of a set for a server, checked by the configure's scan.
        ("unknown method", 'dolvenix_embed_directory(c_set "@tree@" NAME s COMPRESS gzip lzma)',
         "dolvenix_embed_directory at CMakeLists.txt:@line:1@: --compress lzma is none of gzip, br "
         "and zstd"),
        ("bad media type", 'dolvenix_embed_directory(c_set "@tree@" NAME s MIME_TYPES .glb)',
         "dolvenix_embed_directory at CMakeLists.txt:@line:1@: --mime-type .glb is not "
         ".<extension>=<type>"),
        ("compress without a method", 'dolvenix_embed_directory(c_set "@tree@" NAME s HASH COMPRESS)',
         "dolvenix_embed_directory: COMPRESS for @tree@ needs a value: usage: "
         "dolvenix_embed_directory(<target> <directory> NAME <set>"),
        ("no target", 'dolvenix_embed_directory(nothing "@tree@" NAME s)',
         "dolvenix_embed_directory: there is no target 'nothing': call dolvenix_embed_directory "
         "after the add_executable or add_library that makes it"),
        ("interface", 'add_library(headers_only INTERFACE)\n'
                      'dolvenix_embed_directory(headers_only "@tree@" NAME s)',
         "dolvenix_embed_directory: headers_only is an INTERFACE library, which compiles no "
         "sources: embed the set into a target that does"),
        ("alias", 'add_executable(c_alias ALIAS c_set)\n'
                  'dolvenix_embed_directory(c_alias "@tree@" NAME s)',
         "dolvenix_embed_directory: c_alias is an ALIAS of c_set: give c_set itself"),
        ("imported", 'add_library(prebuilt STATIC IMPORTED)\n'
                     'dolvenix_embed_directory(prebuilt "@tree@" NAME s)',
         "dolvenix_embed_directory: prebuilt is an IMPORTED target, built outside this build: "
         "embed the set into a target that this build compiles"),
        ("custom", 'add_custom_target(custom_step)\n'
                   'dolvenix_embed_directory(custom_step "@tree@" NAME s)',
         "dolvenix_embed_directory: custom_step is a custom target, which compiles no sources: "
         "embed the set into a target that does"),
        ("no generator beside the scanner setting",
         'set(DOLVENIX_DIRECTORY_EXECUTABLE "@tree@/a.txt")\ndolvenix_embed_directory(c_set "@tree@" NAME s)',
         "dolvenix_embed_directory: '@tree@/dolvenix-embed', beside DOLVENIX_DIRECTORY_EXECUTABLE, is not a "
         "program: set DOLVENIX_EMBED_EXECUTABLE to a dolvenix-embed for this build machine"),
        ("link out", 'file(CREATE_LINK /etc/passwd "@tree@/leak" SYMBOLIC)\n'
                     'dolvenix_embed_directory(c_set "@tree@" NAME s)',
         "the symbolic link @tree@/leak leads to /etc/passwd"),
        ("FIFO", 'execute_process(COMMAND mkfifo "@tree@/pipe")\n'
                 'dolvenix_embed_directory(c_set "@tree@" NAME s)',
         "@tree@/pipe is a FIFO: only regular files, and links to them, are files of a set; "
         "EXCLUDE it to leave it out"),
    )

    def test_refused(self):
        for key, call, message in self.ROWS:
            with self.subTest(key):
                tree = make_tree(self.path(key, "tree"), TREE[:4])
                project = self.path(key, "project")
                shutil.copytree(PROJECT, project)
                shutil.copy(os.path.join(es.TESTS_DIR, "embed_consumer", "checksum.h"),
                            os.path.join(self.path(key), "checksum.h"))
                make_tree(os.path.join(tree, "sub"), [("a.txt", b"a"), ("CMakeLists.txt", (
                    b'add_executable(sub_reader "%s/c_set.c")\n'
                    b'dolvenix_embed(sub_reader a.txt NAME sub_file)\n' % PROJECT.encode()))])
                lists = os.path.join(project, "CMakeLists.txt")
                with open(lists, encoding="utf-8") as f:
                    original = f.read().splitlines()
                with open(lists, "a", encoding="utf-8") as f:
                    f.write(call.replace("@tree@", tree) + "\n")
                text = es.fail(["cmake", "-S", project, "-B", self.path(key, "build"), "-G", "Ninja",
                                "-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree],
                               self.path(key + ".log"), "the configure of " + call)
                message = re.sub(r"@line:(\d+)@",
                                 lambda m: str(len(original) + int(m.group(1))), message)
                message = re.sub(r"@project:([^@]*)@", lambda m: str(1 + next(
                    i for i, line in enumerate(original) if m.group(1) in line)), message)
                self.assertIn(es.one_blank(message.replace("@tree@", tree)), es.one_blank(text))


class MadeNamesTest(es.EmbedTest):
    """The names that the module makes for a set, its scan's target and its files, are another
    target's or file's for no two (target, set): a_b's set c beside a's b_c, a target named as a
    set's file would be, one named as the directory's list of sets. And one set, of one folder
    and options, in two static libraries of one program: each finds its files. The folder's name
    holds a [, which would join the items of a list after it."""
    LISTS = """cmake_minimum_required(VERSION 3.20)
project(made_names C)
find_package(dolvenix 1.4 REQUIRED)
foreach(target IN ITEMS a_b a a.b_c.record directory_sets)
  add_library(${target} STATIC lib.c)
endforeach()
dolvenix_embed_directory(a_b "${TREE}" NAME c)
dolvenix_embed_directory(a "${TREE}" NAME b_c)
dolvenix_embed(a.b_c.record "${TREE}/a.txt" NAME a_text)
dolvenix_embed(directory_sets "${TREE}/a.txt" NAME d_text)
dolvenix_embed_directory(directory_sets "${TREE}" NAME d)
add_library(la STATIC la.c)
add_library(lb STATIC lb.c)
dolvenix_embed_directory(la "${TREE}" NAME shared)
dolvenix_embed_directory(lb "${TREE}" NAME shared)
add_executable(show show.c)
target_link_libraries(show PRIVATE la lb)
"""
    SOURCES = (
        ("CMakeLists.txt", LISTS.encode()),
        ("lib.c", b"typedef int not_empty;\n"),
        ("la.c", b'#include "shared.h"\nconst char *la_first(void) { return shared[0].path; }\n'),
        ("lb.c", b'#include "shared.h"\nconst char *lb_b(void) {\n'
                 b'  const struct dolvenix_file *file = shared_find("b.txt", 5);\n'
                 b'  return file ? file->data : "404";\n}\n'),
        ("show.c", b'#include <stdio.h>\nconst char *la_first(void);\nconst char *lb_b(void);\n'
                   b'int main(void) { printf("%s %s\\n", la_first(), lb_b()); return 0; }\n'),
    )

    def test_made_names(self):
        tree = make_tree(self.path("tree["), [("a.txt", b"a"), ("b.txt", b"bee")])
        project = make_tree(self.path("project"), self.SOURCES)
        build = self.path("build")
        es.configure(project, build, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree])
        es.build(build)
        # A second configure finds the files of the first where they are.
        es.configure(project, build, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DTREE=" + tree])
        es.build(build)
        program = os.path.join(build, "show")
        self.assertEqual(es.program_output([program], program + ".out", program), ["a.txt bee"])


class MakeTest(es.EmbedTest):
    """examples/set's Makefile and meson.build, which docs/embedding.md quotes, with the
    installed dolvenix-directory, on a copy whose folder holds the tree's first files (a name
    with a blank, every byte value, a file past 1 MiB): from make the set's bytes through the
    assembler, and as dolvenix's text for a compiler without one; a second build makes
    nothing, a changed file is in the next."""

    def example(self, key):
        """A copy of examples/set whose assets are the first files of TREE; its folder."""
        copy = self.path(key)
        shutil.copytree(EXAMPLES, copy)
        shutil.rmtree(os.path.join(copy, "assets"))
        return copy, make_tree(os.path.join(copy, "assets"), TREE[:6])

    def test_makefile(self):
        for way in ("assembly", "text"):
            with self.subTest(way):
                example, tree = self.example(way)
                work = os.path.join(example, "make")
                command = ["make", "-C", work, "DOLVENIX_DIRECTORY=" + SCANNER, "BYTES=" + way,
                           "CFLAGS=-Wall -Wextra -Wpedantic -Werror -std=c99"]
                es.succeed(command, work + ".log", "make")
                self.assert_carried(work, tree)
                text = es.succeed(command, work + ".log", "make")
                self.assertIn("'show_assets' is up to date", text, "a second make made something")
                es.change_data(make_tree, tree, [("one", b"22")])
                es.succeed(command, work + ".log", "make")
                self.assert_carried(work, tree)

    def test_meson(self):
        example, tree = self.example("meson")
        build = os.path.join(example, "build")
        es.succeed(["meson", "setup", build, os.path.join(example, "meson"),
                    "-Ddolvenix_directory=" + SCANNER], build + ".setup.log", "meson setup")
        es.succeed(["meson", "compile", "-C", build], build + ".log", "meson compile")
        self.assert_carried(build, tree)
        text = es.succeed(["ninja", "-C", build], build + ".log", "ninja")
        self.assertNotRegex(text, "Compiling|Linking|assets_bytes", "a second build made something")
        es.change_data(make_tree, tree, [("one", b"22"), ("nested/added", b"added")])
        es.succeed(["meson", "compile", "-C", build], build + ".log", "meson compile")
        self.assert_carried(build, tree)

    def assert_carried(self, work, tree):
        """show_assets lists the tree's files and their sizes, and prints each one's bytes
        looked up by its path (compared by size and checksum: one is 1 MiB)."""
        program = os.path.join(work, "show_assets")
        files = walk(tree)
        listing = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual((listing.returncode, listing.stdout.decode("latin-1").splitlines()),
                         (0, ["%s %d" % (key.decode("latin-1"), len(data)) for key, data in files]),
                         "what %s lists" % program)
        looked_up = subprocess.run([program] + [os.fsdecode(key) for key, _ in files],
                                   stdin=subprocess.DEVNULL, capture_output=True)
        data = b"".join(data for _, data in files)
        self.assertEqual((looked_up.returncode, len(looked_up.stdout),
                          es.fnv1a32(looked_up.stdout)), (0, len(data), es.fnv1a32(data)),
                         "the bytes %s looks up" % program)


class CrossTest(es.EmbedTest):
    """The set cross-built, its scanner running on the build machine: for Windows under Wine
    (COFF sections), 32-bit x86 (a 4-byte size_t and its label names), and big-endian s390x
    under qemu-user. Each row is skipped where its compiler is missing."""
    ctest_timeout = 900

    def test_cross(self):
        tree = make_tree(self.path("tree"))
        wine_env = {"WINEPREFIX": self.path("wine-prefix"), "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml="}
        i686_root = "/usr/i686-linux-gnu"
        rows = (
            ("windows", "x86_64-w64-mingw32", "mingw-w64-x86_64.cmake", ("wine",), ".exe",
             wine_env),
            ("i686", "i686-linux-gnu", "i686-linux-gnu.cmake",
             (os.path.join(i686_root, "lib", "ld-linux.so.2"), "--library-path",
              os.path.join(i686_root, "lib")), "", None),
            ("s390x", "s390x-linux-gnu", "s390x-linux-gnu.cmake",
             ("qemu-s390x", "-L", "/usr/s390x-linux-gnu"), "", None),
        )
        for key, triplet, toolchain, runner, suffix, env in rows:
            with self.subTest(key):
                if not es.have(triplet + "-gcc"):
                    self.skipTest("no %s-gcc" % triplet)
                build = self.path("build-" + key)
                es.configure(PROJECT, build, "Ninja", triplet + "-gcc", triplet + "-g++",
                             flags=DirectoryTest.FLAGS,
                             options=["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(
                                 es.SOURCE_DIR, "cmake", toolchain),
                                 "-Ddolvenix_DIR=" + es.PACKAGE_DIR, "-DTREE=" + tree])
                es.build(build)
                if key == "i686" and platform.machine() != "x86_64":
                    continue
                if not es.have(runner[0]):
                    continue
                if key == "windows":
                    subprocess.run(["wine", "wineboot", "-i"], env=dict(os.environ, **env),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=300, check=False)
                self.assert_sets(tree, build, runner, suffix, env)
        if os.path.isdir(wine_env["WINEPREFIX"]):
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, **wine_env),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    assert_sets = DirectoryTest.assert_sets


if __name__ == "__main__":
    es.main()
