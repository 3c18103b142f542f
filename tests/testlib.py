"""What the test modules share: the tool's output text, written once, the checksum the embedding
tests compare, the one way they run a command, and a scratch directory per test class.

The output format lives here and nowhere else in the tests: a test that needs the text of some
bytes asks array_text() for it, so that a change of the format is made in one place.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HEADER = "char  hexdata[] = { "
ENTRIES_PER_LINE = 16


def trailer(size: int) -> str:
    """The last text of the output for `size` bytes: the closing element and the count."""
    return "0x00   };    /* %d bytes */" % size


def array_text(data: bytes, line_end: str = "\n") -> str:
    """The tool's exact output for `data`, with the host's line end `line_end`."""
    lines = [HEADER]
    for start in range(0, len(data), ENTRIES_PER_LINE):
        lines.append("".join("0x%02X," % byte for byte in data[start:start + ENTRIES_PER_LINE]))
    return line_end.join(lines) + line_end + trailer(len(data))


FNV_OFFSET = 0x811C9DC5
FNV_PRIME = 0x01000193


def fnv1a32(data: bytes) -> int:
    """The 32-bit FNV-1a hash of `data`, the checksum the embedding consumers print."""
    value = FNV_OFFSET
    for byte in data:
        value = ((value ^ byte) * FNV_PRIME) & 0xFFFFFFFF
    return value


def make_tree(root, tree):
    """Writes `tree`, pairs of a path below `root` and its bytes, folders made as needed;
    returns `root`."""
    for path, data in tree:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    return root


TIME_LIMIT = 300  # seconds for one command; a hang is a failure, not a wait


def run(command, log=None, env=None, extra_env=None, merged=True, text=True, timeout=TIME_LIMIT,
        **options):
    """Runs `command` with no input (unless `options` give one) and returns the finished
    process. Its output and its errors are one text (`merged`) or apart, in `stdout` and `stderr`,
    as text or, `text=False`, bytes; with `log`, they go to that file, and `stdout` is the file's
    text. `env` is the whole environment; `extra_env` is added to it (or to this one's). A
    command that outruns `timeout` seconds (None: no limit) raises."""
    if extra_env:
        env = dict(os.environ if env is None else env, **extra_env)
    options.setdefault("stdin", subprocess.DEVNULL)
    if log is not None:
        with open(log, "wb") as out:
            result = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, env=env,
                                    timeout=timeout, check=False, **options)
        with open(log, encoding="utf-8", errors="replace") as f:
            result.stdout = f.read()
        return result
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.STDOUT if merged else subprocess.PIPE)
    return subprocess.run(command, env=env, text=text, timeout=timeout, check=False, **options)


def scratch_parent():
    """Where scratch directories go: the build tree when the tests run from one, so that what a
    failed class leaves is found beside the build, else the system's temporary directory."""
    build = os.environ.get("DOLVENIX_BUILD_DIR")
    if not build:
        return None
    parent = os.path.join(build, "test-scratch")
    os.makedirs(parent, exist_ok=True)
    return parent


class ScratchTest(unittest.TestCase):
    """A test class with a fresh directory `cls.scratch` of its own, removed when every test of
    the class passed and kept, its path printed, when one failed, to look at what it left."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.scratch = tempfile.mkdtemp(prefix=cls.__name__ + "-", dir=scratch_parent())
        cls._scratch_failed = False

    @classmethod
    def tearDownClass(cls):
        if cls._scratch_failed:
            print("%s: scratch files kept in %s" % (cls.__name__, cls.scratch), file=sys.stderr)
        else:
            shutil.rmtree(cls.scratch, ignore_errors=True)
        super().tearDownClass()

    def run(self, result=None):
        if result is None:
            return super().run(result)
        before = len(result.failures) + len(result.errors)
        outcome = super().run(result)
        if len(result.failures) + len(result.errors) > before:
            type(self)._scratch_failed = True
        return outcome


def main():
    """The end of a test module: runs the classes named on the command line, or all."""
    unittest.main(module="__main__", verbosity=2)
