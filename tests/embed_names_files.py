#!/usr/bin/env python3
"""File names that a build file or a shell would take apart or read as a pattern, embedded
exactly and followed by the build, with Ninja and with Unix Makefiles: every name is embedded
under a NAME of its own, and beside some lie the files that a name taken apart or read as a
pattern would give (a, HOME.bin, stXrY.bin); those never change, the embedded ones all do. The
step names each file as the call gives it, and a name that spells another's encoding
(a%5Bb.bin beside a[b.bin) is its own file. Beside a name lies the one it would become if read
wrongly: a??-b.bin read as a trigraph, c%3Bd.bin decoded twice. Compiled as C99 without
extensions, with trigraphs on.
Two names lie at the top of the project, where a leading ~ could be read as a home directory
and a letter and a colon as a drive. The same names again with LARGE, where the assembler's
string holds them. With Ninja the build directory's own name holds a $ and a %25.

  python3 tests/embed_names_files.py [Class]
"""
import os

import embed_support as es

NAMES = ["blank name.bin", "$HOME.bin", "#x.bin", "it's.bin", '"q".bin', "st*r?.bin", "[br].bin",
         "100%.bin", "a=b.bin", "-lead.bin", "\u00e9t\u00e9.bin", "`tick`&(!)~{}@^<+>,.bin",
         "$<x>.bin", "$(y).bin", "${z}.bin", "x" * 250, "a%5Bb.bin", "a[b.bin",
         "a??-b.bin", "a~b.bin"]
# A rule of a Makefile cannot hold these (the configure refuses them there: embed_refusals.py).
NINJA_ONLY_NAMES = ["a;b.bin", "a:b.bin", "c;d.bin", "c%3Bd.bin"]
# At the top of the project, not in data/: each is that file there, whatever the other names are.
TOP_NAMES = ["~notes.txt"]
NINJA_ONLY_TOP_NAMES = ["a:b.txt"]
DECOYS = ["a", "HOME.bin", "stXrY.bin"]


def where(name):
    """The path of a name's file in the project, as the call gives it."""
    return name if name in TOP_NAMES + NINJA_ONLY_TOP_NAMES else "data/" + name


def write_project(root, names, options=""):
    """A project that embeds each of `names` from data/ as file_<i> and prints each array's
    bytes in hex, the final 0 too, a line for each."""
    data = os.path.join(root, "data")
    os.makedirs(data)
    for decoy in DECOYS:
        with open(os.path.join(data, decoy), "wb") as f:
            f.write(b"decoy")
    for i, name in enumerate(names):
        with open(os.path.join(root, where(name)), "wb") as f:
            f.write(bytes([i]) * i + name.encode())
    with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(names LANGUAGES C)\n"
                "find_package(dolvenix 1.2 REQUIRED)\nadd_executable(names main.c)\n")
        for i, name in enumerate(names):
            f.write("dolvenix_embed(names [==[%s]==] NAME file_%d %s)\n" % (where(name), i, options))
    with open(os.path.join(root, "main.c"), "w", encoding="utf-8") as f:
        f.write("#include <stdio.h>\n")
        f.write("".join('#include "file_%d.h"\n' % i for i in range(len(names))))
        f.write("\n/* Every byte in hex, the final 0 too. */\n"
                "static void print(const char *bytes, size_t size)\n{\n    size_t i;\n"
                "    for (i = 0; i <= size; ++i)\n        printf(\"%02x\", (unsigned char)bytes[i]);\n"
                "    printf(\"\\n\");\n}\n\nint main(void)\n{\n")
        f.write("".join("    print(file_%d, file_%d_size);\n" % (i, i) for i in range(len(names))))
        f.write("    return 0;\n}\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class NamesCheck:
    """The check for one generator, `generator`, with the names `names`."""
    generator = None
    names = ()
    options = ""  # of every call
    tree = "build"  # the build directory's name

    def assert_bytes(self, root, tree, what):
        """Each line that the program prints is its file's bytes and the final 0."""
        lines = es.program_output([os.path.join(tree, "names")], tree + ".out", tree + "/names")
        for i, name in enumerate(self.names):
            with self.subTest(name, after=what):
                expected = (read(os.path.join(root, where(name))) + b"\0").hex()
                actual = lines[i] if i < len(lines) else "(no line)"
                self.assertEqual(actual, expected, "the bytes embedded for %r (%s)" % (name, what))
        self.assertEqual(len(lines), len(self.names), "the arrays that names printed (%s)" % what)
        for decoy in DECOYS:
            self.assertEqual(read(os.path.join(root, "data", decoy)), b"decoy",
                             "the build changed the decoy " + decoy)

    def test_names(self):
        root = self.path("project")
        tree = self.path(self.tree)
        write_project(root, self.names, self.options)
        es.configure(root, tree, self.generator, cc=None, flags=("-std=c99 -trigraphs", ""),
                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DCMAKE_C_STANDARD=99",
                              "-DCMAKE_C_EXTENSIONS=OFF"])
        es.build(tree)
        self.assert_bytes(root, tree, "the first build")
        self.assert_no_work(tree, self.generator)

        def change_every_file():
            for name in self.names:
                path = os.path.join(root, where(name))
                changed = b"changed " + read(path)
                with open(path, "wb") as f:
                    f.write(changed)
        es.change_data(change_every_file)
        log = es.build(tree)
        every = sorted("file_%d" % i for i in range(len(self.names)))
        self.assert_embedded(log, every, "after every file changed, " + tree,
                             large=every if "LARGE" in self.options else ())
        self.assert_bytes(root, tree, "every file changed")
        if "LARGE" not in self.options:
            # The step names each file as the call gives it.
            shown = [line.split("Embedding ", 1)[1] for line in log.splitlines()
                     if "Embedding " in line]
            self.assertEqual(sorted(shown),
                             sorted("%s as file_%d" % (where(name), i) for i, name in enumerate(self.names)),
                             "the files that the step says it embedded")
        self.assert_no_work(tree, self.generator)


class NinjaNamesTest(NamesCheck, es.EmbedTest):
    """The names with Ninja, whose rules can hold a colon and a semicolon too, in a build
    directory whose name the build file and the step's command line must both carry."""
    generator = "Ninja"
    names = NAMES + NINJA_ONLY_NAMES + TOP_NAMES + NINJA_ONLY_TOP_NAMES
    tree = "build $d %25"


class MakeNamesTest(NamesCheck, es.EmbedTest):
    """The names with Unix Makefiles."""
    generator = "Unix Makefiles"
    names = NAMES + TOP_NAMES


class NinjaLargeNamesTest(NamesCheck, es.EmbedTest):
    """The names with Ninja and LARGE."""
    generator = "Ninja"
    names = NAMES + NINJA_ONLY_NAMES + TOP_NAMES + NINJA_ONLY_TOP_NAMES
    options = "LARGE"


class MakeLargeNamesTest(NamesCheck, es.EmbedTest):
    """The names with Unix Makefiles and LARGE."""
    generator = "Unix Makefiles"
    names = NAMES + TOP_NAMES
    options = "LARGE"


if __name__ == "__main__":
    es.main()
