#!/usr/bin/env python3
"""dolvenix-embed, dolvenix_embed's build step, as the tree built it, run on a part's list
through the emulator where there is one (Wine for the Windows tree, qemu-user for a Linux cross
tree): the text it makes of the package's own tool is the tool's bytes exactly, line ends
included, and a file the tool cannot read fails the step with the tool's own ERR line, leaving
nothing to be taken as current.

Settings from the environment (the CMake test registration sets them): DOLVENIX_GENERATOR,
DOLVENIX_TOOL, DOLVENIX_EMULATOR.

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
TOOL = os.environ.get("DOLVENIX_TOOL", "build/dolvenix")
EMULATOR = shlex.split(os.environ.get("DOLVENIX_EMULATOR", ""))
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

    def write_part(self, root, files):
        """A part's list in <root>/steps of <files>, (NAME, path) each, its generated files in
        <root>/generated; the list's path."""
        steps = os.path.join(root, "steps")
        os.makedirs(steps)
        lines = [os.path.join(root, "generated"), os.path.abspath(TOOL)]
        lines += ["%s||%s|%s|" % (name, os.path.basename(path), path) for name, path in files]
        part = os.path.join(steps, "part0")
        with open(part, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        return part

    def step(self, part):
        return self.run_program([os.path.abspath(GENERATOR), "--part", part, "--tool", os.path.abspath(TOOL),
                                 "--own-tool"])

    def test_text_is_the_tools(self):
        root = os.path.join(self.scratch, "same")
        data = os.path.join(root, "data")
        os.makedirs(data)
        files = []
        for name, content in FILES:
            files.append((name, os.path.join(data, name)))
            with open(files[-1][1], "wb") as f:
                f.write(content)
        result = self.step(self.write_part(root, files))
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
        part = self.write_part(root, [("folder", folder)])
        tool = self.run_program([os.path.abspath(TOOL), folder])
        self.assertEqual(tool.returncode, 1)
        for attempt in ("first", "second"):
            with self.subTest(attempt=attempt):
                result = self.step(part)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 [tool.stderr.decode(), "dolvenix_embed: %s failed (1) on %s"
                                  % (os.path.abspath(TOOL), folder)])
                left = [name for name in ("generated/folder.inc", "generated/folder.inc.tmp",
                                          "steps/made/folder", "steps/made/folder.tmp", "steps/part0.done",
                                          "steps/part0.start")
                        if os.path.exists(os.path.join(root, name))]
                self.assertEqual(left, [])


if __name__ == "__main__":
    testlib.main()
