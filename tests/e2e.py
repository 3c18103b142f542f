#!/usr/bin/env python3
"""End-to-end tests: the built tool run as a user runs it, output compared byte for byte.

Settings come from the environment (the CMake test registration sets them):
  DOLVENIX_TOOL       the tool to run
  DOLVENIX_EMULATOR   a command to run it through (wine, qemu-user, a loader), may be empty
  DOLVENIX_SYSTEM     the system the tool is built for, as CMake names it (Linux, Windows)
  DOLVENIX_LINE_END   "crlf" where the host's text streams end lines with CR LF
  DOLVENIX_FAULT_LIB  the preloadable read-fault library; its cases are skipped without it
  DOLVENIX_CC         a C compiler for the round trip; skipped without it
"""
import errno
import hashlib
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # importing testlib must leave no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402

TOOL = os.environ.get("DOLVENIX_TOOL", "build/dolvenix")
EMULATOR = shlex.split(os.environ.get("DOLVENIX_EMULATOR", ""))
EOL = b"\r\n" if os.environ.get("DOLVENIX_LINE_END") == "crlf" else b"\n"
FAULT_LIB = os.environ.get("DOLVENIX_FAULT_LIB", "")
CC = os.environ.get("DOLVENIX_CC", "")
SYSTEM = os.environ.get("DOLVENIX_SYSTEM", "Windows" if os.name == "nt" else os.uname().sysname)
WINDOWS_TOOL = SYSTEM == "Windows"
# A POSIX tool on a POSIX machine, run natively or through an emulator that passes its system
# calls on to this kernel (qemu-user): descriptors, devices, FIFOs and signals are the host's.
POSIX_HOST = os.name == "posix" and not WINDOWS_TOOL
# qemu-user is a host program itself: an LD_PRELOAD in its environment would reach the host's
# loader as well, which refuses a target library with a message on stderr. QEMU_SET_ENV sets it
# for the tool alone.
QEMU = bool(EMULATOR) and os.path.basename(EMULATOR[0]).startswith("qemu-")
TIME_LIMIT = 60  # seconds; a hang is a failure, not a wait

USAGE = b"ERR: Usage:dolvenix filespec "


def expected_text(data: bytes) -> bytes:
    """The array text for `data`, with this host's line ends."""
    return testlib.array_text(data, EOL.decode()).encode("ascii")


def tool_command(args, tool=TOOL):
    """The command line that runs `tool` (the built one unless told) on `args`, through the
    emulator if there is one."""
    return EMULATOR + [os.path.abspath(tool)] + args


def preload_env(library: str) -> dict:
    """The environment that preloads `library` into the tool, and not into its emulator."""
    library = os.path.abspath(library)
    return {"QEMU_SET_ENV": "LD_PRELOAD=" + library} if QEMU else {"LD_PRELOAD": library}


def run_tool(args, cwd=None, env=None, tool=TOOL, **options):
    """Runs the tool, `env` added to the environment; returns (exit status, stdout, stderr), as
    bytes."""
    result = testlib.run(tool_command(args, tool), cwd=cwd, extra_env=env, merged=False,
                         text=False, timeout=TIME_LIMIT, **options)
    return result.returncode, result.stdout, result.stderr


def random_bytes(size: int, seed: int) -> bytes:
    return random.Random(seed).randbytes(size)


# Longer texts are compared by size and digest first: unittest's diff of two long texts that
# differ takes minutes, and the test would show only as a ctest Timeout.
LONG_TEXT = 2000


def text_difference(got: bytes, expected: bytes) -> str:
    """Where two texts part: their sizes, digests and the bytes around the first difference."""
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
              min(len(got), len(expected)))
    start = max(at - 40, 0)
    return ("%d bytes (sha256 %s), expected %d (sha256 %s); first difference at byte %d:\n"
            "  got      %r\n  expected %r" % (
                len(got), hashlib.sha256(got).hexdigest()[:16], len(expected),
                hashlib.sha256(expected).hexdigest()[:16], at, got[start:at + 40],
                expected[start:at + 40]))


def summary(value):
    """`value`, with a long text in it replaced by its size and digest."""
    if isinstance(value, tuple):
        return tuple(summary(part) for part in value)
    if isinstance(value, bytes) and len(value) > LONG_TEXT:
        return "<%d bytes, sha256 %s>" % (len(value), hashlib.sha256(value).hexdigest()[:16])
    return value


class TempDirTest(testlib.ScratchTest):
    """A test with a directory of its own, `self.dir`, in its class's scratch directory."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self._testMethodName + "-", dir=self.scratch)

    def make_file(self, name: str, data: bytes) -> str:
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assert_same(self, got, expected):
        """assertEqual for texts and for tuples that hold them, such as what run_tool() returns: a
        long text that differs is shown by size, digest and its first difference."""
        if got == expected:
            return
        pairs = zip(got, expected) if isinstance(got, tuple) and isinstance(expected, tuple) \
            and len(got) == len(expected) else [(got, expected)]
        for index, (part, wanted) in enumerate(pairs):
            if isinstance(part, bytes) and isinstance(wanted, bytes) and part != wanted \
                    and max(len(part), len(wanted)) > LONG_TEXT:
                self.fail("part %d: %s" % (index, text_difference(part, wanted)))
        self.assertEqual(summary(got), summary(expected))

    def assert_converts(self, data: bytes, args, **options):
        status, out, err = run_tool(args, **options)
        self.assertEqual(err, b"")
        self.assertEqual(status, 0)
        self.assert_same(out, expected_text(data))


class OutputTest(TempDirTest):
    def test_sizes_around_line_and_block_edges(self):
        for size in (0, 1, 15, 16, 17, 511, 512, 513, 1024, 1025, 70000):
            with self.subTest(size=size):
                data = random_bytes(size, size)
                self.assert_converts(data, [self.make_file("in.bin", data)])

    def test_every_byte_value_including_line_end_and_eof_marks(self):
        data = bytes(range(256)) + b"\r\n\x1a\n\r\x00\xff"
        self.assert_converts(data, [self.make_file("all.bin", data)])

    # The README's example, written out by hand: the one text that holds testlib's array_text
    # itself to the format.
    def test_abc_exactly(self):
        path = self.make_file("abc", b"abc")
        status, out, _ = run_tool([path])
        self.assertEqual(status, 0)
        self.assertEqual(out, b"char  hexdata[] = { " + EOL + b"0x61,0x62,0x63," + EOL +
                         b"0x00   };    /* 3 bytes */")

    def test_only_the_first_argument_counts_and_none_is_an_option(self):
        data = b"first"
        for name in ("-", "--help", "-v"):
            with self.subTest(name=name):
                self.make_file(name, data)
                self.assert_converts(data, [name, "no-such-file", "--version"], cwd=self.dir)


class FailureTest(TempDirTest):
    def test_failures_have_exact_lines_and_no_output(self):
        self.make_file("x.bin", b"not me")
        directory_error = errno.EACCES if WINDOWS_TOOL else errno.EISDIR
        # '*' cannot occur in a Windows file name: the name is refused as invalid, not looked up.
        wildcard_error = errno.EINVAL if WINDOWS_TOOL else errno.ENOENT
        cases = [
            ("no argument", [], USAGE),
            ("missing file", ["missing.bin"], b"ERR: cannot open missing.bin 2"),
            ("empty name", [""], b"ERR: cannot open  2"),
            ("percent signs and blanks", ["100% %s %d.bin"], b"ERR: cannot open 100% %s %d.bin 2"),
            ("wildcard", ["*.bin"], b"ERR: cannot open *.bin %d" % wildcard_error),
            ("directory", ["."], b"ERR: cannot open . %d" % directory_error),
        ]
        if POSIX_HOST:
            cases.append(("backslashes", ["a\\b\\n.bin"], b"ERR: cannot open a\\b\\n.bin 2"))
        for label, args, line in cases:
            with self.subTest(label):
                status, out, err = run_tool(args, cwd=self.dir)
                self.assertEqual((status, out, err), (1, b"", line))

    # A Windows parent hands the standard handles over itself (STARTF_USESTDHANDLES).
    @unittest.skipUnless(WINDOWS_TOOL and CC, "needs a C compiler for Windows to build a caller")
    def test_windows_caller_faults_on_standard_output(self):
        launcher = os.path.join(self.dir, "launcher.exe")
        self.make_file("launcher.c", LAUNCHER)
        subprocess.run([CC, "-w", "-o", launcher, "launcher.c"], cwd=self.dir, check=True,
                       timeout=TIME_LIMIT)
        tool = os.path.join(self.dir, "dolvenix.exe")
        shutil.copy(TOOL, tool)
        data = b"converted"
        self.make_file("in.bin", data)
        out = os.path.join(self.dir, "out.txt")
        cases = [
            # label, how the caller hands standard output over, input, expected (status, err,
            # what the output file then holds; None: there is none)
            # Checked before the input is opened: it is the missing output that is reported.
            ("no standard output handle, the input missing", "none", "missing.bin",
             (1, b"ERR: cannot write %d" % errno.EINVAL, None)),
            # The caller protects the handle from being closed, so the tool's close of it fails
            # as a close that reports a late write error does: the text is there, the run fails.
            ("standard output that cannot be closed", "protected", "in.bin",
             (1, b"ERR: cannot write %d" % errno.EBADF, expected_text(data))),
        ]
        for label, how, name, expected in cases:
            with self.subTest(label):
                if os.path.exists(out):
                    os.remove(out)
                result = subprocess.run(EMULATOR + [launcher, how, "out.txt", "dolvenix.exe " + name],
                                        cwd=self.dir, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=TIME_LIMIT)
                written = None
                if os.path.exists(out):
                    with open(out, "rb") as f:
                        written = f.read()
                self.assert_same((result.returncode, result.stderr, written), expected)


# Runs a command with standard output as a Windows parent may hand it over:
#   launcher none|protected FILE COMMAND
# none: no standard output handle at all; protected: FILE, created, its handle protected from
# being closed. Standard input and error are the launcher's. Exits with the command's status.
LAUNCHER = b"""#include <windows.h>
#include <string.h>
int main(int argc, char** argv) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
  STARTUPINFOA start;
  PROCESS_INFORMATION process;
  DWORD status;
  HANDLE out = NULL;
  if (argc != 4) return 100;
  if (strcmp(argv[1], "protected") == 0) {
    out = CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, NULL);
    if (out == INVALID_HANDLE_VALUE ||
        !SetHandleInformation(out, HANDLE_FLAG_PROTECT_FROM_CLOSE, HANDLE_FLAG_PROTECT_FROM_CLOSE))
      return 101;
  }
  memset(&start, 0, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = out;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (!CreateProcessA(NULL, argv[3], NULL, NULL, TRUE, 0, NULL, NULL, &start, &process)) return 102;
  WaitForSingleObject(process.hProcess, INFINITE);
  if (!GetExitCodeProcess(process.hProcess, &status)) return 103;
  return (int)status;
}
"""


HARNESS = b"""#include <stdio.h>
#include "array.c"
int main(void) {
  size_t size = sizeof hexdata - 1;
  if (hexdata[size] != 0) return 2;
  return fwrite(hexdata, 1, size, stdout) == size && fflush(stdout) == 0 ? 0 : 1;
}
"""


# The program the C compiler builds runs through the same emulator as the tool. Not under Wine:
# there the program's standard output is a text stream, which puts a CR before every LF byte.
@unittest.skipUnless(CC and not (EMULATOR and WINDOWS_TOOL),
                     "needs a C compiler for the host the tool runs on")
class RoundTripTest(TempDirTest):
    def test_compiled_array_gives_the_input_back(self):
        for label, data in (("empty", b""), ("all values", bytes(range(256)) * 3),
                            ("random", random_bytes(4099, 17))):
            with self.subTest(label):
                path = self.make_file("in.bin", data)
                with open(os.path.join(self.dir, "array.c"), "wb") as array:
                    status, _, err = run_tool([path], stdout=array)
                self.assertEqual((status, err), (0, b""))
                self.make_file("main.c", HARNESS)
                program = os.path.join(self.dir, "roundtrip")
                subprocess.run([CC, "-w", "-o", program, "main.c"], cwd=self.dir, check=True,
                               timeout=TIME_LIMIT)
                back = subprocess.run(EMULATOR + [program], stdout=subprocess.PIPE, check=True,
                                      timeout=TIME_LIMIT).stdout
                self.assert_same(back, data)


if __name__ == "__main__":
    unittest.main(verbosity=2)
