#!/usr/bin/env python3
"""dolvenix-embed, dolvenix_embed's build step, as the tree built it, run on a manifest
through the emulator where there is one (Wine for the Windows tree, qemu-user for a Linux cross
tree): the text it makes of the package's own tool is the tool's bytes exactly, line ends
included, and a file the tool cannot read fails the step with the tool's own ERR line, leaving
nothing to be taken as current.

Settings from the environment (the CMake test registration sets them): DOLVENIX_GENERATOR,
DOLVENIX_TOOL, DOLVENIX_EMULATOR, DOLVENIX_CC, DOLVENIX_SOURCE_DIR.

  python3 tests/generator.py [Class]
"""
import os
import random
import shlex
import sys
import unittest

sys.dont_write_bytecode = True  # importing testlib must leave no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402

GENERATOR = os.environ.get("DOLVENIX_GENERATOR", "build/dolvenix-embed")
SCANNER = os.environ.get("DOLVENIX_SCANNER", "build/dolvenix-directory")
TOOL = os.environ.get("DOLVENIX_TOOL", "build/dolvenix")
EMULATOR = shlex.split(os.environ.get("DOLVENIX_EMULATOR", ""))
CC = os.environ.get("DOLVENIX_CC", "cc")
INCLUDE = os.path.join(os.environ.get("DOLVENIX_SOURCE_DIR", "."), "include")
TIME_LIMIT = 120

# (NAME, bytes): no byte, a short line, a full one and one past it, every byte value with the
# line ends and end-of-file mark a text stream could take for its own, and a file past the
# tool's block and past its output buffer.
FILES = (
    ("nothing", b""),
    ("one", b"1"),
    ("full_line", bytes(range(16))),
    ("past_a_line", bytes(range(17))),
    ("every_byte", bytes(range(256)) + b"\r\n\x1a\n\r\x00\xff"),
    ("past_the_buffer", random.Random(7).randbytes(200_000)),
)


class GeneratorTest(testlib.ScratchTest):
    """The generator's own text against the tool's, and the tool's failure through it."""

    ctest_labels = ("embed",)

    def run_program(self, command, **options):
        return testlib.run(EMULATOR + command, merged=False, text=False, timeout=TIME_LIMIT, **options)

    def write_manifest(self, root, files, options="", assembler=None):
        """A manifest in <root>/steps of one batch of <files>, (NAME, path) each, with the
        call's <options>, its generated files in <root>/generated; the manifest's path."""
        steps = os.path.join(root, "steps")
        os.makedirs(steps)
        large = "LARGE" in options.split(",")
        lines = [os.path.join(root, "generated"),
                 "|".join(["batch", "0", os.path.abspath(TOOL)] + (assembler.split() if assembler else []))]
        lines += ["file|%s|%s|%s|%s|%s" % (name, options, os.path.basename(path), path, "1" if large else "")
                  for name, path in files]
        manifest = os.path.join(steps, "manifest")
        with open(manifest, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        return manifest

    def step(self, manifest):
        return self.run_program([os.path.abspath(GENERATOR), "--manifest", manifest, "--batch", "0",
                                 "--tool", os.path.abspath(TOOL), "--own-tool"])

    def test_text_is_the_tools(self):
        root = os.path.join(self.scratch, "same")
        data = os.path.join(root, "data")
        os.makedirs(data)
        files = []
        for name, content in FILES:
            files.append((name, os.path.join(data, name)))
            with open(files[-1][1], "wb") as f:
                f.write(content)
        result = self.step(self.write_manifest(root, files))
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, path in files:
            with self.subTest(name):
                tool_text = os.path.join(root, name + ".tool")
                with open(tool_text, "wb") as out:
                    self.assertEqual(testlib.run(EMULATOR + [os.path.abspath(TOOL), path], stdout=out,
                                                 merged=False, text=False, timeout=TIME_LIMIT).returncode, 0)
                with open(tool_text, "rb") as a, open(os.path.join(root, "generated", name + ".inc"), "rb") as b:
                    self.assertEqual(b.read(), a.read())

    def test_tool_error_is_the_tools(self):
        # A folder as the file: the tool refuses it with its ERR line, which the step gives as
        # its own, followed by its message; the text, the record and the stamp are not left.
        root = os.path.join(self.scratch, "fails")
        folder = os.path.join(root, "a folder")
        os.makedirs(folder)
        manifest = self.write_manifest(root, [("folder", folder)])
        tool = self.run_program([os.path.abspath(TOOL), folder])
        self.assertEqual(tool.returncode, 1)
        for attempt in ("first", "second"):
            with self.subTest(attempt=attempt):
                result = self.step(manifest)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 [tool.stderr.decode(), "dolvenix_embed: %s failed (1) on %s"
                                  % (os.path.abspath(TOOL), folder)])
                left = [name for name in ("generated/folder.inc", "generated/folder.inc.tmp",
                                          "steps/made/folder", "steps/made/folder.tmp", "steps/batch0.done",
                                          "steps/batch0.start")
                        if os.path.exists(os.path.join(root, name))]
                self.assertEqual(left, [])


# (row, the mode's options, the step's options of the same call): the header, and the wrapper
# and text or the assembler source, are the step's bytes.
FILE_MODE_ROWS = (
    ("text", [], ""),
    ("text_const_aligned", ["--const", "--align", "64"], "CONST,ALIGN,64"),
    ("large", ["--large"], "LARGE"),
    ("large_const_aligned", ["--const", "--align", "4096", "--large"], "CONST,ALIGN,4096,LARGE"),
)

# (row, the mode's arguments after `file` before the file's, the file, what the message says).
TEXT_OUT = ["--header", "data.h", "--text", "data.c"]
FILE_MODE_REFUSALS = (
    ("name_not_identifier", ["--name", "2much"] + TEXT_OUT, "data.bin", "--name '2much' is not a C identifier"),
    ("name_underscore_end", ["--name", "data_"] + TEXT_OUT, "data.bin", "--name 'data_' ends with an underscore"),
    ("name_double_underscore", ["--name", "a__b"] + TEXT_OUT, "data.bin", "holds a double underscore"),
    ("name_too_long", ["--name", "a" * 248] + TEXT_OUT, "data.bin", "is longer than the 247 characters"),
    ("align_not_power", ["--name", "data", "--align", "48"] + TEXT_OUT, "data.bin", "--align 48 for data.bin"),
    ("align_past_page", ["--name", "data", "--align", "8192"] + TEXT_OUT, "data.bin", "from 1 to 4096"),
    ("align_not_decimal", ["--name", "data", "--align", "0x10"] + TEXT_OUT, "data.bin", "written in decimal"),
    ("no_output", ["--name", "data", "--header", "data.h"], "data.bin", "give one of --text and --assembly"),
    ("assembly_not_large", ["--name", "data", "--header", "data.h", "--assembly", "data.S"], "data.bin",
     "--assembly goes with --large"),
    ("large_text", ["--name", "data", "--large"] + TEXT_OUT, "data.bin", "--assembly goes with --large"),
    ("large_folder", ["--name", "data", "--large", "--header", "data.h", "--assembly", "data.S"], "FOLDER",
     "cannot read FOLDER"),
    ("text_missing", ["--name", "data"] + TEXT_OUT, "missing", "failed (1) on missing"),
    ("object_unknown_format", ["--name", "data", "--large", "--header", "data.h", "--object", "data.o",
                               "--format", "elf64-vax"], "data.bin", "--format elf64-vax is none of elf64-x86-64,"),
    ("object_without_format", ["--name", "data", "--large", "--header", "data.h", "--object", "data.o"],
     "data.bin", "--object goes with --format"),
    ("object_folder", ["--name", "data", "--large", "--header", "data.h", "--object", "data.o",
                       "--format", "elf64-x86-64"], "FOLDER", "cannot read FOLDER"),
)


class FileModeTest(testlib.ScratchTest):
    """`dolvenix-embed file`, one file's array for Make and Meson: the step's bytes for the same
    NAME and options, a large file's source assembled into a program that reads its bytes back,
    and refusals that name what is wrong and write nothing."""

    ctest_labels = ("embed",)
    run_program = GeneratorTest.run_program
    write_manifest = GeneratorTest.write_manifest
    step = GeneratorTest.step

    def file_mode(self, arguments, cwd=None):
        return self.run_program([os.path.abspath(GENERATOR), "file"] + arguments, cwd=cwd)

    def test_files_are_the_steps(self):
        content = bytes(range(256)) * 5 + b"\r\n\x1a"
        for row, options, step_options in FILE_MODE_ROWS:
            large = "LARGE" in step_options
            with self.subTest(row):
                if large and EMULATOR:
                    self.skipTest("the step assembles on the build machine's compiler")
                root = os.path.join(self.scratch, row)
                data = os.path.join(root, "data.bin")
                mine = os.path.join(root, "mine")
                os.makedirs(mine)
                with open(data, "wb") as f:
                    f.write(content)
                manifest = self.write_manifest(root, [("data", data)], step_options, CC if large else None)
                result = self.step(manifest)
                self.assertEqual(result.returncode, 0, result.stderr)
                out = ["--assembly", "data.S"] if large else ["--text", "data.c"]
                result = self.file_mode(["--name", "data"] + options + ["--header", "data.h"] + out + [data],
                                        cwd=mine)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                made = ["data.h", "data.S"] if large else ["data.h", "data.c", "data.inc"]
                self.assertEqual(sorted(os.listdir(mine)), sorted(made))
                for name in made:
                    with open(os.path.join(root, "generated", name), "rb") as a, \
                            open(os.path.join(mine, name), "rb") as b:
                        self.assertEqual(b.read(), a.read(), name)
                if large:
                    self.assert_reads_back(mine, content)

    def assert_reads_back(self, folder, content):
        """The source assembled by the C compiler driver and linked into a program that prints
        the bytes' count and their FNV-1a: those of <content>."""
        with open(os.path.join(folder, "main.c"), "w", encoding="utf-8") as f:
            f.write('#include <stdio.h>\n#include "data.h"\nint main(void) {\n'
                    '  unsigned long h = 2166136261UL; size_t i;\n'
                    '  for (i = 0; i < data_size; ++i) h = ((h ^ (unsigned char)data[i]) * 16777619UL)'
                    ' & 0xFFFFFFFFUL;\n'
                    '  printf("%lu %08lx %d\\n", (unsigned long)data_size, h, data[data_size]);\n'
                    '  return 0;\n}\n')
        for command in ([CC, "-x", "assembler-with-cpp", "-c", "data.S", "-o", "data.o"],
                        [CC, "-I" + INCLUDE, "-c", "main.c", "-o", "main.o"],
                        [CC, "main.o", "data.o", "-o", "reader"]):
            built = testlib.run(command, cwd=folder, timeout=TIME_LIMIT)
            self.assertEqual(built.returncode, 0, built.stdout)
        printed = testlib.run([os.path.join(folder, "reader")], timeout=TIME_LIMIT).stdout
        self.assertEqual(printed, "%d %08x 0\n" % (len(content), testlib.fnv1a32(content)))

    def test_refusals_write_nothing(self):
        root = os.path.join(self.scratch, "refusals")
        os.makedirs(os.path.join(root, "FOLDER"))
        with open(os.path.join(root, "data.bin"), "wb") as f:
            f.write(b"bytes")
        for row, arguments, data, message in FILE_MODE_REFUSALS:
            with self.subTest(row):
                result = self.file_mode(arguments + [data], cwd=root)
                self.assertEqual(result.returncode, 1)
                # A file the tool cannot read gives the tool's ERR line first, as the step does.
                last = result.stderr.decode().splitlines()[-1 if row == "text_missing" else 0]
                self.assertTrue(last.startswith("dolvenix-embed: "), result.stderr)
                self.assertIn(message, last)
                self.assertEqual(sorted(os.listdir(root)), ["FOLDER", "data.bin"])


def field(text):
    """<text> as a field of the manifest: its ; [ ] \\ |, line end and the % that spells them,
    escaped."""
    for character in "%;[]\\|\n":
        text = text.replace(character, "%%%02X" % ord(character))
    return text


# (row, the set record's arguments after --name s, the outputs of the rule, the message's end):
# what `set --manifest` refuses, with the call's name first, writing nothing.
SET_RECORD_REFUSALS = (
    ("no_match", ["--files", "*.none"], ["--table", "s.c"], "the set s matches no file in"),
    ("bad_method", ["--compress", "lzma"], ["--check"], "--compress lzma is none of gzip, br and zstd"),
    ("no_set", None, ["--check"], "has no set s"),
)


class SetRecordTest(testlib.ScratchTest):
    """`dolvenix-embed set --manifest M --set NAME`, a set's scan and the configure's look at
    it: the set's record of the target's manifest is its command line of dolvenix-directory,
    fields unescaped, with the rule's options after it, and the folder last."""

    ctest_labels = ("embed",)
    run_program = GeneratorTest.run_program

    def write_manifest(self, root, sets):
        """A manifest in <root> of a batch, a call and `sets`, (NAME, folder, arguments after
        --name NAME) each; its path."""
        lines = [os.path.join(root, "generated"), "batch|0|" + os.path.abspath(TOOL),
                 "file|one||one|%s|" % os.path.join(root, "one")]
        lines += ["|".join(["set", name, field(folder), "--name", name] + [field(a) for a in arguments])
                  for name, folder, arguments in sets]
        manifest = os.path.join(root, "manifest")
        with open(manifest, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        return manifest

    def set_mode(self, manifest, name, *options, cwd=None):
        return self.run_program([os.path.abspath(GENERATOR), "set", "--manifest", manifest, "--set", name,
                                 *options], cwd=cwd)

    def test_record_is_the_command_line(self):
        # A folder and a prefix with each character that the manifest escapes that a file name
        # may hold (a backslash and a line end outside Windows), a pattern with a class, and
        # another set before it.
        root = os.path.join(self.scratch, "record")
        posix = not EMULATOR
        folder = testlib.make_tree(os.path.join(root, "a%3B[b];c\\d" if posix else "a%3B[b];c"),
                                   [("x.txt", b"x"), ("y.txt", b"yy"), ("sub/z.bin", b"zzz")]
                                   + ([("line\nend", b"4444")] if posix else []))
        arguments = ["--files", "[xy].txt", "--files", "sub/*", "--prefix", "p|%25;[]/", "--align", "16"]
        arguments += ["--files", "line\nend"] if posix else []
        manifest = self.write_manifest(root, [("other", os.path.join(root, "missing"), []),
                                              ("s", folder, arguments)])
        outputs = ("s.h", "s.c", "s.S")
        for by in ("record", "command_line"):
            os.makedirs(os.path.join(root, by))
        rule = ["--header", "s.h", "--table", "s.c", "--assembly", "s.S", "--record", "s.record"]
        result = self.set_mode(manifest, "s", *rule, cwd=os.path.join(root, "record"))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        result = self.run_program([os.path.abspath(SCANNER), "--name", "s", *arguments, *rule, folder],
                                  cwd=os.path.join(root, "command_line"))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        for name in outputs:
            with self.subTest(name):
                with open(os.path.join(root, "record", name), "rb") as a, \
                        open(os.path.join(root, "command_line", name), "rb") as b:
                    self.assertEqual(a.read(), b.read())
        # The configure's look: the count and the bytes of the files that the record takes, a
        # line of the host's text (Windows ends it with CR LF, which the configure's match takes).
        result = self.set_mode(manifest, "s", "--check")
        self.assertEqual((result.returncode, result.stdout.replace(b"\r\n", b"\n"), result.stderr),
                         (0, b"4 10\n" if posix else b"3 6\n", b""))
        # The header alone needs the NAME alone: the folder of the set other is not there.
        header = os.path.join(root, "other.h")
        result = self.set_mode(manifest, "other", "--header", header)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        by_name = os.path.join(root, "other-by-name.h")
        self.assertEqual(self.run_program([os.path.abspath(SCANNER), "--name", "other", "--header", by_name])
                         .returncode, 0)
        with open(header, "rb") as a, open(by_name, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_refusals_write_nothing(self):
        for row, arguments, options, message in SET_RECORD_REFUSALS:
            with self.subTest(row):
                root = os.path.join(self.scratch, "refused-" + row)
                folder = testlib.make_tree(os.path.join(root, "tree"), [("a.txt", b"a")])
                out = os.path.join(root, "out")
                os.makedirs(out)
                sets = [] if arguments is None else [("s", folder, arguments)]
                result = self.set_mode(self.write_manifest(root, sets), "s", *options, cwd=out)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(b"dolvenix_embed_directory: "), result.stderr)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(os.listdir(out), [])
        result = self.set_mode(os.path.join(self.scratch, "no-manifest"), "s", "--check")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"dolvenix_embed_directory: cannot read the manifest", result.stderr)


if __name__ == "__main__":
    testlib.main()
