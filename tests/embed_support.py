"""What the dolvenix_embed tests share: projects that use the installed package (or dolvenix
brought in by FetchContent) configured, built and run, and their output compared with what the
data files say it must be.

Settings come from the environment (the ctest registration sets them):
  DOLVENIX_PREFIX      the installed package (the `installed` fixture fills it)
  DOLVENIX_SOURCE_DIR  dolvenix's source tree, for its test projects and toolchain files
  DOLVENIX_BUILD_DIR   the top build tree, where the consumer fixture keeps its builds

Every check of a build fails with the command, its status and the end of its log; the whole log
is kept in the failed class's scratch directory.
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the source tree may be read-only, and stays clean

import testlib  # noqa: E402
from testlib import ScratchTest, array_text, fnv1a32, main, make_tree  # noqa: F401,E402 -- for the modules

SOURCE_DIR = os.path.abspath(os.environ.get("DOLVENIX_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..")))
BUILD_DIR = os.path.abspath(os.environ.get("DOLVENIX_BUILD_DIR", os.path.join(SOURCE_DIR, "build")))
PREFIX = os.path.abspath(os.environ.get("DOLVENIX_PREFIX", os.path.join(BUILD_DIR, "test-install")))
# Where find_package finds the package; a cross build names it, as its prefix path is the target's.
PACKAGE_DIR = os.path.join(PREFIX, "lib", "cmake", "dolvenix")
TESTS_DIR = os.path.join(SOURCE_DIR, "tests")
CONSUMER_SOURCE = os.path.join(TESTS_DIR, "embed_consumer")

STRICT = "-Wall -Wextra -Wpedantic -Wconversion -Werror"
# Jobs for one build: several tests build at once under ctest --parallel.
JOBS = "2"
# A build of dolvenix itself, in a FetchContent tree or from a copy of the source.
TOOL_JOBS = "4"
LOG_TAIL = 60  # lines of a log shown in a failure

# The consumer with both generators and both compilers: (key, generator, C compiler, C++ compiler).
COMBOS = (
    ("Ninja-gcc", "Ninja", "gcc", "g++"),
    ("Ninja-clang", "Ninja", "clang", "clang++"),
    ("Make-gcc", "Unix Makefiles", "gcc", "g++"),
    ("Make-clang", "Unix Makefiles", "clang", "clang++"),
)

# Every array that the default build of tests/embed_consumer embeds, one row for each of its
# dolvenix_embed calls (warning_probe's, left out of the default build, aside), in the order in
# which c_reader and cxx_reader print them: the target, the NAME, and the file under data/ whose
# bytes the array holds (made_later.bin and made_absolute.bin are copies of all_bytes.bin that
# the build makes). What a build embeds is compared with these rows, so the numbers of files
# embedded follow from them.
CONSUMER_ARRAYS = (
    ("c_reader", "all_bytes_bin", "all_bytes.bin"),
    ("c_reader", "nothing", "empty"),
    ("c_reader", "model_3d", "3d model.obj"),
    ("c_reader", "made_later", "all_bytes.bin"),
    ("cxx_reader", "every_byte", "all_bytes.bin"),
    ("cxx_reader", "model_3d", "3d model.obj"),
    ("cxx_reader", "made_absolute_bin", "all_bytes.bin"),
    ("c_reader", "large_bytes", "all_bytes.bin"),
    ("c_reader", "large_empty", "zero_length"),
    ("c_reader", "large_one", "one_byte"),
    ("c_reader", "large_made", "all_bytes.bin"),
    ("c_reader", "deferred", "palette"),
    ("cxx_reader", "large_model", "3d model.obj"),
    ("shadow_probe", "features", "features"),
    ("shadow_probe", "palette", "palette"),
)
# The NAMEs of the rows above that are embedded with LARGE: the assembler reads their files, so
# the tool does not run for them; the step shows each object it assembles with its "Embedding"
# line, as it shows a text, and a compile of a wrapper for one of them is work too much.
CONSUMER_LARGE = frozenset({"large_bytes", "large_empty", "large_one", "large_made",
                            "large_model"})
# The rows that the tool's text makes, which a changed tool makes again.
TEXT_ARRAYS = tuple(row for row in CONSUMER_ARRAYS if row[1] not in CONSUMER_LARGE)
REPORTING_PROGRAMS = ("c_reader", "cxx_reader")
SHADOW_PROBE_LINE = "the project's palette.h"

# The line a build shows for each file it embeds: the file, and the NAME, the step's for a text
# and for a LARGE object alike; and a compile of a wrapper of a LARGE NAME, which the step's
# object makes needless, so that one is seen as a second time the file was embedded.
EMBEDDING = re.compile(r"Embedding .+ as (\w+)\s*$")
LARGE_COMPILE = re.compile(r"Building C object .*dolvenix_embed/[^/]+/(\w+)\.c\.o")


def tail(text, lines=LOG_TAIL):
    kept = text.splitlines()[-lines:]
    return "\n".join(kept)


def logged(command, log, cwd=None, env=None):
    """(exit status, log text) of `command`, its output and errors into the file `log`, `env`
    added to the environment, with no time limit: a build takes as long as it takes."""
    result = testlib.run(command, log=log, cwd=cwd, extra_env=env, timeout=None)
    return result.returncode, result.stdout


def succeed(command, log, what, **options):
    """Runs `command`, which must succeed; returns its log's text."""
    status, text = logged(command, log, **options)
    if status != 0:
        raise AssertionError("%s failed (exit status %d): %s\n--- the end of %s:\n%s"
                             % (what, status, " ".join(command), log, tail(text)))
    return text


def fail(command, log, what, **options):
    """Runs `command`, which must fail; returns its log's text."""
    status, text = logged(command, log, **options)
    if status == 0:
        raise AssertionError("%s succeeded, but must fail: %s\n--- the end of %s:\n%s"
                             % (what, " ".join(command), log, tail(text)))
    return text


def one_blank(text):
    """Blanks and line ends made one blank, as a message wrapped by CMake is compared."""
    return " ".join(text.split())


def manifest_batches(step_dir):
    """The calls of each batch of a target's manifest in <step_dir> (its step's folder), in
    the manifest's order: for each batch the fields of its file records, NAME, OPTIONS, FILE,
    INPUT and ASSEMBLED."""
    batches = []
    path = os.path.join(step_dir, "manifest")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f.read().splitlines()[1:]:
                fields = line.split("|")
                if fields[0] == "batch":
                    batches.append([])
                elif fields[0] == "file":
                    batches[-1].append(fields[1:])
    return batches


def configure_command(source, build, generator="Ninja", cc="gcc", cxx="g++", flags=STRICT,
                      options=()):
    command = ["cmake", "-S", source, "-B", build, "-G", generator, "-DCMAKE_BUILD_TYPE=Release"]
    if cc:
        command += ["-DCMAKE_C_COMPILER=" + cc, "-DCMAKE_CXX_COMPILER=" + cxx]
    if flags is not None:
        c_flags, cxx_flags = flags if isinstance(flags, tuple) else (flags, flags)
        command += ["-DCMAKE_C_FLAGS=" + c_flags, "-DCMAKE_CXX_FLAGS=" + cxx_flags]
    return command + list(options)


def configure(source, build, generator="Ninja", cc="gcc", cxx="g++", flags=STRICT, options=(),
              env=None):
    """Configures `source` into `build` (its log beside it, build + ".configure.log")."""
    return succeed(configure_command(source, build, generator, cc, cxx, flags, options),
                   build + ".configure.log", "configuring " + build, env=env)


def build(build_dir, *options, jobs=JOBS, env=None):
    """Builds `build_dir` (its log beside it, build_dir + ".log"); returns the log's text."""
    return succeed(["cmake", "--build", build_dir, "--parallel", jobs, *options],
                   build_dir + ".log", "building " + build_dir, env=env)


def build_fails(build_dir, *options, jobs=JOBS, env=None):
    """Builds `build_dir`, which must fail; returns the log's text."""
    return fail(["cmake", "--build", build_dir, "--parallel", jobs, *options],
                build_dir + ".log", "building " + build_dir, env=env)


def embedded(log_text, large=CONSUMER_LARGE):
    """What a build's log says it embedded: the sorted NAMEs, one for each time a file was
    embedded, and again for each compile of a wrapper of a NAME of `large`, embedded with
    LARGE."""
    names = []
    for line in log_text.splitlines():
        found = EMBEDDING.search(line)
        if found:
            names.append(found.group(1))
        found = LARGE_COMPILE.search(line)
        if found and found.group(1) in large:
            names.append(found.group(1))
    return sorted(names)


def names_of(rows=None):
    """The sorted NAMEs of `rows` of CONSUMER_ARRAYS (all of them unless told), as embedded()
    gives them."""
    return sorted(row[1] for row in (CONSUMER_ARRAYS if rows is None else rows))


def rows_from(data_file):
    """The rows of CONSUMER_ARRAYS whose bytes are those of data/`data_file`, copies made of it
    in the build among them."""
    return [row for row in CONSUMER_ARRAYS if row[2] == data_file]


def expected_report(consumer, program):
    """What `program` of the consumer prints: a line for each of its arrays, its name, size and
    checksum, computed from the data files."""
    lines = []
    for target, name, data_file in CONSUMER_ARRAYS:
        if target == program:
            with open(os.path.join(consumer, "data", data_file), "rb") as f:
                data = f.read()
            lines.append("%s %d %08x" % (name, len(data), fnv1a32(data)))
    return lines


def program_output(command, log, what, env=None):
    """The lines that a program prints on its standard output, Windows' CR LF read as LF; its
    standard error goes to the file `log` (Wine says there what it does to its prefix)."""
    with open(log, "wb") as errors:
        result = subprocess.run(command, env=dict(os.environ, **(env or {})),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=errors,
                                timeout=300)
    with open(log, encoding="utf-8", errors="replace") as f:
        error_text = f.read()
    if result.returncode != 0:
        raise AssertionError("%s failed (exit status %d): %s\n--- its standard error:\n%s"
                             % (what, result.returncode, " ".join(command), tail(error_text)))
    return result.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()


# The generators that the tests of a small project build it with, by the names they show.
GENERATORS = {"Ninja": "Ninja", "Make": "Unix Makefiles"}


def write_project(root, calls, main_c, files):
    """A small project in `root`: the program `program` of `main_c`, with `calls` (CMake text,
    dolvenix_embed calls) after it, and `files` under data/ (name: bytes, or None for a
    directory)."""
    os.makedirs(os.path.join(root, "data"), exist_ok=True)
    for name, data in files.items():
        path = os.path.join(root, "data", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if data is None:
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "wb") as f:
                f.write(data)
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(names LANGUAGES C)\n"
                "find_package(dolvenix 1.1 REQUIRED)\nadd_executable(program main.c)\n" + calls)
    with open(os.path.join(root, "main.c"), "w") as f:
        f.write(main_c)


def copy_consumer(destination):
    """A copy of tests/embed_consumer: the checks change its data files."""
    shutil.copytree(CONSUMER_SOURCE, destination, symlinks=True)
    return destination


def copy_package(destination):
    """A copy of the installed package, for a test that changes its tool: the package is
    relocatable, and other tests use the installed one at the same time."""
    shutil.copytree(PREFIX, destination, symlinks=True)
    return destination


def copy_source(destination):
    """dolvenix's source tree as a project would take it in: without build trees and Git."""
    def ignored(directory, names):
        if os.path.samefile(directory, SOURCE_DIR):
            return [name for name in names if name.startswith("build") or name == ".git"]
        return []
    shutil.copytree(SOURCE_DIR, destination, symlinks=True, ignore=ignored)
    return destination


def change_data(change, *args):
    """Changes an input of a build: Make compares time stamps that may be whole seconds."""
    time.sleep(1)
    change(*args)


def tool(prefix=PREFIX):
    return os.path.join(prefix, "bin", "dolvenix")


def have(program):
    return shutil.which(program) is not None


class EmbedTest(ScratchTest):
    """A test class of the embedding tests: labelled embed, run in a native tree only, against
    the installed package."""
    ctest_labels = ("embed",)
    ctest_native_only = True
    ctest_fixtures = ("installed",)
    maxDiff = None

    def path(self, *parts):
        return os.path.join(self.scratch, *parts)

    def assert_embedded(self, log_text, expected, what, large=CONSUMER_LARGE):
        self.assertEqual(expected, embedded(log_text, large),
                         "%s: the NAMEs embedded, expected (-) against actual (+)" % what)

    def assert_silent(self, log_text, what):
        """Silent, not merely passing -Werror: a pragma can make a warning one again."""
        warnings = [line for line in log_text.splitlines() if "warning:" in line]
        self.assertEqual(warnings, [], "%s warned" % what)

    def assert_no_work(self, build_dir, generator, env=None):
        """A second build finds nothing to do."""
        if generator == "Ninja":
            text = build(build_dir, "--", "-d", "explain", env=env)
            self.assertIn("no work to do", text,
                          "a second build of %s had work to do:\n%s" % (build_dir, tail(text)))
        else:
            text = build(build_dir, env=env)
            work = [line for line in text.splitlines()
                    if re.search("Embedding|Building|Linking", line)]
            self.assertEqual(work, [], "a second build of %s had work to do" % build_dir)

    def assert_build_fails_with(self, build_dir, line=None, part=None, env=None):
        """The build fails, and its output holds `line` as a whole line, or `part` in a line.
        One job: the tool's ERR line has no line end of its own, and other jobs of a Makefile
        would write into it."""
        text = build_fails(build_dir, jobs="1", env=env)
        lines = text.splitlines()
        if line is not None:
            self.assertIn(line, lines, "the failed build of %s does not show the line %r:\n%s"
                          % (build_dir, line, tail(text)))
        if part is not None:
            self.assertIn(part, text, "the failed build of %s does not show %r:\n%s"
                          % (build_dir, part, tail(text)))

    def assert_programs(self, consumer, build_dir, suffix="", runner=(), env=None):
        """c_reader and cxx_reader print the name, size and checksum of each of their arrays as
        the data files give them, and shadow_probe the project's palette.h."""
        for program in REPORTING_PROGRAMS:
            path = os.path.join(build_dir, program + suffix)
            actual = program_output([*runner, path], path + ".out", path, env=env)
            self.assertEqual(actual, expected_report(consumer, program),
                             "%s printed other arrays than the data files hold" % path)
        path = os.path.join(build_dir, "shadow_probe" + suffix)
        actual = program_output([*runner, path], path + ".out", path, env=env)
        self.assertEqual(actual, [SHADOW_PROBE_LINE], "%s found another palette.h" % path)


# The consumer fixture: the consumer built once with each generator and compiler, for the tests
# that read what a fresh build did and change nothing.
CONSUMER_FIXTURE = os.path.join(BUILD_DIR, "embed-consumer")


def fixture_consumer():
    return os.path.join(CONSUMER_FIXTURE, "consumer")


def fixture_build(key):
    return os.path.join(CONSUMER_FIXTURE, key)


def fixture_first_log(key):
    """The log of the first build of the fixture's tree `key`, kept aside from later builds'."""
    return os.path.join(CONSUMER_FIXTURE, key + ".first.log")


def reset_consumer_fixture():
    shutil.rmtree(CONSUMER_FIXTURE, ignore_errors=True)
    os.makedirs(CONSUMER_FIXTURE)
    copy_consumer(fixture_consumer())


def build_fixture_tree(key, generator, cc, cxx):
    tree = fixture_build(key)
    configure(fixture_consumer(), tree, generator, cc, cxx,
              options=["-DCMAKE_PREFIX_PATH=" + PREFIX])
    build(tree)
    shutil.copyfile(tree + ".log", fixture_first_log(key))


def need_consumer_fixture():
    """Under ctest the fixture's setup test has made it; run by hand, the first class that
    needs it makes it."""
    if not all(os.path.exists(fixture_first_log(key)) for key, *_ in COMBOS):
        reset_consumer_fixture()
        for combo in COMBOS:
            build_fixture_tree(*combo)
