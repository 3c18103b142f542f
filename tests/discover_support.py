#!/usr/bin/env python3
"""Finds the test classes of the test modules for ctest, so that nobody keeps a list of them.

Run by tests/CMakeLists.txt at configure time:
  discover_support.py TESTS_DIR OUTPUT.cmake

A test module is a file TESTS_DIR/*.py other than testlib.py and *_support.py. Every class of it
that derives from unittest.TestCase, is defined in it and has test methods becomes one call
  dolvenix_python_test(MODULE CLASS TIMEOUT n [LABELS ...] [FIXTURES ...] [SETUP ...]
                       [CLEANUP ...] [NATIVE_ONLY] [RUN_SERIAL])
in OUTPUT.cmake, read from the class attributes ctest_labels, ctest_fixtures, ctest_setup,
ctest_cleanup, ctest_timeout, ctest_native_only and ctest_run_serial (inherited ones included).
A module that cannot be imported becomes
  dolvenix_python_module_broken(MODULE)
whose test runs the module and so shows why; the build goes on, and ctest fails.
"""
import glob
import importlib
import inspect
import os
import re
import sys
import traceback
import unittest

sys.dont_write_bytecode = True  # the source tree may be read-only, and stays clean

# Labels and fixture names go into CMake lists unquoted: a word of these characters needs no
# escaping there, and a ctest -L pattern matches it as typed.
WORD = re.compile(r"[A-Za-z0-9_.+-]+\Z")
DEFAULT_TIMEOUT = 300


def is_test_module(name):
    return name != "testlib" and not name.endswith("_support")


def words(cls, attribute):
    value = getattr(cls, attribute, ())
    if isinstance(value, str):  # ctest_labels = "embed" means the one label, not its letters
        value = (value,)
    value = tuple(value)
    for word in value:
        if not isinstance(word, str) or not WORD.match(word):
            raise ValueError("%s.%s: %r is not a word of letters, digits and _.+-"
                             % (cls.__name__, attribute, word))
    return value


def timeout(cls):
    value = getattr(cls, "ctest_timeout", DEFAULT_TIMEOUT)
    if isinstance(value, bool) or not isinstance(value, (int, float)) or value <= 0:
        raise ValueError("%s.ctest_timeout: %r is not a positive number of seconds"
                         % (cls.__name__, value))
    return int(value) if value == int(value) else value


def test_classes(module):
    loader = unittest.TestLoader()
    for cls in vars(module).values():
        if inspect.isclass(cls) and issubclass(cls, unittest.TestCase) \
                and cls.__module__ == module.__name__ and loader.getTestCaseNames(cls):
            yield cls


def entry(module_name, cls):
    parts = [module_name, cls.__name__, "TIMEOUT", str(timeout(cls))]
    for attribute, keyword in (("ctest_labels", "LABELS"), ("ctest_fixtures", "FIXTURES"),
                               ("ctest_setup", "SETUP"), ("ctest_cleanup", "CLEANUP")):
        found = words(cls, attribute)
        if found:
            parts += [keyword, *found]
    if getattr(cls, "ctest_native_only", False):
        parts.append("NATIVE_ONLY")
    if getattr(cls, "ctest_run_serial", False):
        parts.append("RUN_SERIAL")
    return "dolvenix_python_test(%s)" % " ".join(parts)


def main(tests_dir, output):
    tests_dir = os.path.abspath(tests_dir)
    sys.path.insert(0, tests_dir)
    lines = []
    names = sorted(os.path.splitext(os.path.basename(path))[0]
                   for path in glob.glob(os.path.join(tests_dir, "*.py")))
    for name in filter(is_test_module, names):
        if not WORD.match(name):
            print("%s.py: a test module's name is a word of letters, digits and _.+-" % name,
                  file=sys.stderr)
            return 1
        try:
            module = importlib.import_module(name)
        except BaseException:  # noqa: B036 -- a module that exits on import is broken too
            print("%s.py cannot be imported, so its classes are not known:\n%s"
                  % (name, traceback.format_exc()), file=sys.stderr)
            lines.append("dolvenix_python_module_broken(%s)" % name)
            continue
        try:
            lines += [entry(name, cls) for cls in test_classes(module)]
        except ValueError as error:
            print("%s.py: %s" % (name, error), file=sys.stderr)
            return 1
    text = "# Written by discover_support.py from the test modules; do not edit.\n" + \
        "".join(line + "\n" for line in lines)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: discover_support.py TESTS_DIR OUTPUT.cmake")
    sys.exit(main(sys.argv[1], sys.argv[2]))
