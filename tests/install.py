#!/usr/bin/env python3
"""What a user gets beyond the build tree: the installed tool, manual page, embedding header and
CMake package, the Debian package and its lint, and the examples (CMake, Make, Meson) built
against the installed and the packaged files, a changed data file embedded anew among them.
The embedding tests check dolvenix_embed itself.

Settings come from the environment (the CMake test registration sets them):
  DOLVENIX_PREFIX      the build installed there (the `installed` fixture)
  DOLVENIX_BUILD_DIR   the build tree, for its package configuration [SOURCE_DIR/build]
  DOLVENIX_SOURCE_DIR  the source tree [the one this file is in]
By hand, after a build in build/:
  cmake --install build --prefix build/test-install
  DOLVENIX_PREFIX=$PWD/build/test-install DOLVENIX_SOURCE_DIR=$PWD python3 tests/install.py

Needs cmake, cpack, make, meson, a C compiler, groff, dpkg-deb, dpkg-shlibdeps, gzip, lintian and
readelf; mandoc is used too when it is there.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402

SOURCE = os.path.abspath(os.environ.get("DOLVENIX_SOURCE_DIR")
                         or os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
BUILD = os.path.abspath(os.environ.get("DOLVENIX_BUILD_DIR") or os.path.join(SOURCE, "build"))
PREFIX = os.path.abspath(os.environ.get("DOLVENIX_PREFIX") or os.path.join(BUILD, "test-install"))
TIME_LIMIT = 300  # seconds for one command; a hang is a failure, not a wait

# The CMake package; its targets file is named for the build type, Release here.
PACKAGE_FILES = ["lib/cmake/dolvenix/" + name for name in (
    "dolvenix-config-version.cmake", "dolvenix-config.cmake", "dolvenix-targets-release.cmake",
    "dolvenix-targets.cmake", "dolvenix_embed.cmake", "dolvenix_embed_names.cmake",
    "dolvenix_embed_assembler.cmake", "dolvenix_embed_rules.cmake", "dolvenix_embed_set.cmake",
    "dolvenix_embed_stale.cmake")]
# The documentation keeps the README beside docs/, so that its links hold.
DOC_FILES = ["share/doc/dolvenix/README.md"] + ["share/doc/dolvenix/docs/%s.md" % name for name in (
    "embedding", "hosts", "performance", "testing")]
# The examples, beside the documentation that quotes them: each is built below from its
# installed copy, so that a file the install leaves out fails its build.
EXAMPLE_FILES = ["message.txt", "src/main.c", "cmake/CMakeLists.txt", "make/Makefile",
                 "make/embed.c", "make/message.h", "meson/meson.build", "meson/meson_options.txt",
                 "meson/embed.c", "meson/message.h", "meson/large/meson.build", "set/show_assets.c",
                 "set/assets/hello.txt",
                 "set/assets/index.html", "set/assets/css/site.css", "set/cmake/CMakeLists.txt",
                 "set/make/Makefile", "set/meson/meson.build", "set/meson/meson_options.txt",
                 "web/CMakeLists.txt", "web/server.cpp", "web/site/index.html",
                 "web/site/style.css", "web/site/app.js", "web/site/data.json",
                 "web/site/img/dot.png", "web/site/docs/index.html"]
EXAMPLES_DIR = "share/doc/dolvenix/examples"
INSTALLED_FILES = sorted(["bin/dolvenix", "bin/dolvenix-directory", "bin/dolvenix-embed",
                          "include/dolvenix_embed.h", "include/dolvenix_embed_incbin.h",
                          "include/dolvenix_directory.h", "share/man/man1/dolvenix.1",
                          "share/man/man1/dolvenix-directory.1", "share/man/man1/dolvenix-embed.1",
                          "share/pkgconfig/dolvenix.pc"] + PACKAGE_FILES + DOC_FILES
                         + [EXAMPLES_DIR + "/" + name for name in EXAMPLE_FILES])
PACKAGED_FILES = sorted(["usr/" + name for name in INSTALLED_FILES
                         if not name.startswith("share/man/")]
                        + ["usr/share/man/man1/dolvenix.1.gz",
                           "usr/share/man/man1/dolvenix-directory.1.gz",
                           "usr/share/man/man1/dolvenix-embed.1.gz",
                           "usr/share/doc/dolvenix/changelog.gz",
                           "usr/share/doc/dolvenix/copyright"])
# The makefile example under the flags that the tool's text alone fails.
STRICT_CFLAGS = "-O2 -Wall -Wextra -Wpedantic -Wconversion -Werror"


def source(*parts):
    return os.path.join(SOURCE, *parts)


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def project_version():
    return re.search(r"^project\(dolvenix VERSION ([0-9.]+)", read(source("CMakeLists.txt"), "r"),
                     re.M).group(1)


def gzip_n(path):
    """`path` compressed as the package compresses it: gzip -9n, no name and no time stamp, so
    the same bytes every time."""
    return subprocess.run(["gzip", "-9nc", path], stdout=subprocess.PIPE, check=True,
                          timeout=TIME_LIMIT).stdout


def files_below(top):
    found = []
    for root, _, names in os.walk(top):
        for name in names:
            path = os.path.join(root, name)
            if not os.path.isdir(path):
                found.append(os.path.relpath(path, top))
    return sorted(found)


def data_report(path):
    """What show_embedded prints for the data file at `path`."""
    data = read(path)
    return "size %d\nfnv1a32 %08x" % (len(data), testlib.fnv1a32(data))


def folder_files(folder):
    """The files below `folder` as a set takes them by default (none of them hidden): each
    path relative to it, /-separated and sorted bytewise, with its bytes."""
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found.append((os.path.relpath(path, folder).replace(os.sep, "/").encode(), read(path)))
    return sorted(found)


def assert_set_carried(test, program, folder):
    """show_assets at `program` lists the files of `folder` with their sizes, and looked up by
    their paths prints their bytes."""
    files = folder_files(folder)
    listing = testlib.run([program], text=False, merged=False)
    test.assertEqual((listing.returncode, listing.stdout),
                     (0, b"".join(b"%s %d\n" % (path, len(data)) for path, data in files)),
                     "what %s lists" % program)
    looked_up = testlib.run([program] + [path.decode() for path, _ in files], text=False,
                            merged=False)
    test.assertEqual((looked_up.returncode, looked_up.stdout),
                     (0, b"".join(data for _, data in files)), "the bytes %s looks up" % program)


class InstallTest(testlib.ScratchTest):
    ctest_labels = ("install",)
    ctest_native_only = True
    ctest_fixtures = ("installed",)
    maxDiff = None  # a lint message or a file list is shown whole

    def succeed(self, command, what, **options):
        """Runs `command`, which must succeed; returns its output."""
        result = testlib.run(command, **options)
        self.assertEqual(result.returncode, 0, "%s failed: %s\n%s"
                         % (what, " ".join(command), result.stdout))
        return result.stdout

    def assert_tool_works(self, tool):
        """The tool at `tool` converts the sample exactly and reports a missing file."""
        with self.subTest("the sample", tool=tool):
            result = subprocess.run([tool, source("samples", "abc.txt")], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=TIME_LIMIT)
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (0, testlib.array_text(b"abc").encode(), b""))
        with self.subTest("a missing file", tool=tool):
            missing = os.path.join(self.scratch, "missing")
            result = subprocess.run([tool, missing], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=TIME_LIMIT)
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (1, b"", b"ERR: cannot open %s 2" % missing.encode()))

    def assert_man_page_lints_clean(self, page):
        """Any warning at all fails, from groff and, where it is there, from mandoc."""
        with self.subTest("groff", page=page):
            result = testlib.run(["groff", "-ww", "-z", "-man", page])
            self.assertEqual((result.returncode, result.stdout), (0, ""))
        if shutil.which("mandoc"):
            with self.subTest("mandoc", page=page):
                result = testlib.run(["mandoc", "-T", "lint", "-W", "warning", page])
                self.assertEqual((result.returncode, result.stdout), (0, ""))


def make_package(test, directory):
    """Builds the Debian package from the build tree into `directory`; returns the .deb and the
    folder it is unpacked in."""
    log = test.succeed(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                        "-B", directory], "cpack")
    debs = [name for name in os.listdir(directory) if name.endswith(".deb")]
    test.assertEqual(len(debs), 1, "cpack made %r, expected one package\n%s" % (debs, log))
    deb = os.path.join(directory, debs[0])
    extracted = os.path.join(directory, "extracted")
    test.succeed(["dpkg-deb", "-x", deb, extracted], "dpkg-deb -x")
    return deb, extracted


class ManualPageTest(InstallTest):
    ctest_fixtures = ()

    def test_manual_page_lints_clean(self):
        for page in ("dolvenix.1", "dolvenix-directory.1", "dolvenix-embed.1"):
            with self.subTest(page):
                self.assert_man_page_lints_clean(source("man", page))


class InstalledFilesTest(InstallTest):
    def test_exactly_the_tool_page_header_and_package_are_installed(self):
        self.assertEqual(files_below(PREFIX), INSTALLED_FILES)
        self.assertTrue(os.access(os.path.join(PREFIX, "bin", "dolvenix"), os.X_OK),
                        "bin/dolvenix is not executable")
        for installed, original in [("share/man/man1/dolvenix.1", "man/dolvenix.1"),
                                    ("share/man/man1/dolvenix-directory.1",
                                     "man/dolvenix-directory.1"),
                                    ("share/man/man1/dolvenix-embed.1", "man/dolvenix-embed.1"),
                                    ("include/dolvenix_embed.h", "include/dolvenix_embed.h"),
                                    ("include/dolvenix_embed_incbin.h",
                                     "include/dolvenix_embed_incbin.h"),
                                    ("include/dolvenix_directory.h",
                                     "include/dolvenix_directory.h"),
                                    ("share/doc/dolvenix/README.md", "README.md")] + [
                (doc, doc[len("share/doc/dolvenix/"):]) for doc in DOC_FILES[1:]] + [
                (EXAMPLES_DIR + "/" + name, "examples/" + name) for name in EXAMPLE_FILES]:
            with self.subTest(installed):
                self.assertEqual(read(os.path.join(PREFIX, installed)), read(source(original)),
                                 "%s is not %s" % (installed, original))

    def test_pkg_config_names_the_installed_header_and_tool(self):
        # Make and Meson find both through dolvenix.pc, wherever the prefix lies; the file's
        # paths start from its own directory, so they are compared as real paths.
        environment = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(PREFIX, "share", "pkgconfig"))
        for option, expected in (("--cflags-only-I", os.path.join(PREFIX, "include")),
                                 ("--variable=dolvenix", os.path.join(PREFIX, "bin", "dolvenix")),
                                 ("--variable=dolvenix_directory",
                                  os.path.join(PREFIX, "bin", "dolvenix-directory")),
                                 ("--variable=dolvenix_embed",
                                  os.path.join(PREFIX, "bin", "dolvenix-embed"))):
            with self.subTest(option):
                shown = self.succeed(["pkg-config", option, "dolvenix"], "pkg-config",
                                     env=environment).strip()
                if option == "--cflags-only-I":
                    self.assertTrue(shown.startswith("-I"), "pkg-config %s shows %r" % (option, shown))
                    shown = shown[2:]
                self.assertEqual(os.path.realpath(shown), os.path.realpath(expected))

    def test_installed_tool_works(self):
        self.assert_tool_works(os.path.join(PREFIX, "bin", "dolvenix"))

    def test_tool_needs_the_c_library_alone(self):
        # The C library alone, and the loader where a target names it: the tool uses nothing of
        # the C++ runtime, and loading it would be most of a small run. The scanner, which runs
        # at every build of a project that embeds a directory, and the generator, dolvenix_embed's
        # build step, have the runtime linked in.
        for program in ("dolvenix", "dolvenix-directory", "dolvenix-embed"):
            with self.subTest(program):
                dynamic = self.succeed(["readelf", "-d", os.path.join(PREFIX, "bin", program)],
                                       "readelf")
                needed = re.findall(r"\(NEEDED\).*\[(.*)\]$", dynamic, re.M)
                self.assertTrue(needed, "readelf shows no shared libraries for bin/" + program)
                for library in needed:
                    self.assertRegex(library, r"^(libc\.so\.|ld-linux.*\.so\.|ld64\.so\.|ld\.so\.)",
                                     "bin/%s needs %s; it should need only the C library"
                                     % (program, library))


class DebianPackageTest(InstallTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.deb = cls.extracted = None

    def setUp(self):
        if self.deb is None:
            type(self).deb, type(self).extracted = make_package(
                self, os.path.join(self.scratch, "package"))

    def field(self, name):
        return self.succeed(["dpkg-deb", "-f", self.deb, name], "dpkg-deb -f").strip()

    def test_control_fields(self):
        cases = [("Package", "dolvenix"), ("Version", project_version()),
                 ("Architecture", self.succeed(["dpkg", "--print-architecture"],
                                               "dpkg").strip())]
        for name, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.field(name), expected)
        for name in ("Maintainer", "Description", "Section", "Priority"):
            with self.subTest(name):
                self.assertNotEqual(self.field(name), "", "the package has no %s" % name)
        # dpkg-shlibdeps names a package for each shared library: libc6 alone, with the least
        # version it found, follows from the installed tool's libraries.
        with self.subTest("Depends"):
            self.assertRegex(self.field("Depends"), r"^libc6( \(>= [0-9][^)]*\))?$")

    def test_exactly_these_files_are_packaged(self):
        listing = self.succeed(["dpkg-deb", "-c", self.deb], "dpkg-deb -c")
        packaged = sorted(line.split()[-1][2:] for line in listing.splitlines()
                          if not line.startswith("d"))
        self.assertEqual(packaged, PACKAGED_FILES)

    def test_lintian_accepts_the_package(self):
        self.assertTrue(shutil.which("lintian"), "lintian is not installed (apt-get install lintian)")
        # Every tag is shown, down to the pedantic ones; errors and warnings fail.
        self.succeed(["lintian", "--fail-on", "error,warning", "--display-info", "--pedantic",
                      self.deb], "lintian")

    def test_packaged_tool_works(self):
        self.assert_tool_works(os.path.join(self.extracted, "usr", "bin", "dolvenix"))

    def test_packaged_page_is_the_manual_page(self):
        page = os.path.join(self.extracted, "usr", "share", "man", "man1", "dolvenix.1.gz")
        self.assertEqual(read(page), gzip_n(source("man", "dolvenix.1")),
                         "the packaged page is not the manual page compressed with gzip -9n")
        unpacked = os.path.join(self.scratch, "dolvenix.1")
        with open(unpacked, "wb") as f:
            f.write(subprocess.run(["gzip", "-dc", page], stdout=subprocess.PIPE, check=True,
                                   timeout=TIME_LIMIT).stdout)
        self.assert_man_page_lints_clean(unpacked)

    def test_changelog_is_debian_changelog(self):
        packaged = os.path.join(self.extracted, "usr", "share", "doc", "dolvenix", "changelog.gz")
        self.assertEqual(read(packaged), gzip_n(source("debian", "changelog")),
                         "changelog.gz is not debian/changelog compressed with gzip -9n")

    def test_copyright_holds_the_licence(self):
        # The copyright file's licence is LICENSE's: the same holder and year, and the same text
        # once the format's indentation and " ." for blank lines are undone.
        copyright = read(os.path.join(self.extracted, "usr", "share", "doc", "dolvenix",
                                      "copyright"), "r").splitlines()
        licence = read(source("LICENSE"), "r")
        holder = re.search(r"^Copyright \(c\) (.*)$", licence, re.M).group(1)
        for line in ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                     "Upstream-Name: dolvenix", "Files: *", "Copyright: " + holder,
                     "License: MIT"):
            with self.subTest(line):
                self.assertIn(line, copyright, "the copyright file has no line %r" % line)
        indented = copyright[copyright.index("License: MIT") + 1:]
        with self.subTest("indentation"):
            # A line that is empty or only blanks would end the field.
            self.assertEqual([line for line in indented if not re.match(r"^ +[^ ]", line)], [],
                             "lines of the licence text that are not indented, or blank")
        with self.subTest("text"):
            undone = ["" if line == " ." else line[1:] for line in indented]
            self.assertEqual(undone, licence[licence.index("Permission"):].splitlines())


class ChangelogVersionTest(InstallTest):
    ctest_fixtures = ()

    def test_version_without_its_changelog_entry_does_not_configure(self):
        version = project_version() + ".1"
        bumped = os.path.join(self.scratch, "bumped")
        shutil.copytree(SOURCE, bumped, symlinks=True,
                        ignore=lambda folder, names: [name for name in names if
                                                      os.path.samefile(folder, SOURCE) and
                                                      (name.startswith("build") or name == ".git")])
        lists = os.path.join(bumped, "CMakeLists.txt")
        text = re.sub(r"^(project\(dolvenix VERSION )[0-9.]+", r"\g<1>" + version,
                      read(lists, "r"), count=1, flags=re.M)
        with open(lists, "w") as f:
            f.write(text)
        result = testlib.run(["cmake", "-S", bumped, "-B", os.path.join(bumped, "build"),
                      "-DBUILD_TESTING=OFF"])
        self.assertNotEqual(result.returncode, 0,
                            "version %s configured without an entry in debian/changelog" % version)
        self.assertIn("top entry of debian/changelog is", result.stdout,
                      "configuring version %s failed for another reason" % version)


class ExamplesTest(InstallTest):
    """The installed examples against the installed tool and package: the three of one file,
    found on PATH and by CMAKE_PREFIX_PATH, through a change of the data and a failed build;
    the three of a set, each pointed at the prefix its own way, through changes of the folder."""

    def setUp(self):
        self.examples = os.path.join(self.scratch, self._testMethodName, "examples")
        shutil.copytree(os.path.join(PREFIX, EXAMPLES_DIR), self.examples)
        self.env = dict(os.environ, PATH=os.path.join(PREFIX, "bin") + os.pathsep +
                        os.environ.get("PATH", ""))
        self.message = os.path.join(self.examples, "message.txt")
        # The build, its programs (show_large: the message as a big file, through
        # dolvenix-embed), and what the build shows when it makes something.
        make = ["make", "-C", os.path.join(self.examples, "make"), "--no-print-directory",
                "CFLAGS=" + STRICT_CFLAGS]
        self.builds = {
            "make": (make, [os.path.join(self.examples, "make", name)
                            for name in ("show_embedded", "show_large")],
                     # Any line but make's own: a command it ran.
                     r"(?m)^(?!make: )."),
            "cmake": (["cmake", "--build", os.path.join(self.examples, "cmake", "build")],
                      [os.path.join(self.examples, "cmake", "build", "show_embedded")],
                      r"Building|Linking|Embedding"),
            "meson": (["meson", "compile", "-C", os.path.join(self.examples, "meson", "build")],
                      [os.path.join(self.examples, "meson", "build", name)
                       for name in ("show_embedded", os.path.join("large", "show_large"))],
                      r"Compiling|Linking|Generating"),
        }

    def assert_examples_carry(self, stage):
        expected = data_report(self.message)
        for name, (command, programs, made) in self.builds.items():
            with self.subTest(stage, example=name):
                self.succeed(command, "building the %s example" % name, env=self.env)
                for program in programs:
                    printed = testlib.run([program]).stdout.rstrip("\n")
                    self.assertEqual(printed, expected, program)
                self.assertNotRegex(self.succeed(command, "building again", env=self.env), made,
                                    "the second build of the %s example made something" % name)

    def change_data(self, change):
        # Each change must be seen by make's time stamps, which may be whole seconds.
        time.sleep(1)
        change()

    def test_examples_embed_the_data_and_follow_its_changes(self):
        cmake_build = os.path.join(self.examples, "cmake", "build")
        self.succeed(["cmake", "-S", os.path.join(self.examples, "cmake"), "-B", cmake_build,
                      "-DCMAKE_PREFIX_PATH=" + PREFIX], "configuring the CMake example",
                     env=self.env)
        cache = read(os.path.join(cmake_build, "CMakeCache.txt"), "r")
        found = re.search(r"^dolvenix_DIR:PATH=(.*)$", cache, re.M)
        self.assertEqual(found and found.group(1), os.path.join(PREFIX, "lib", "cmake", "dolvenix"),
                         "where the CMake example found the package")
        # Meson's warning_level=3 and werror=true come from the example itself.
        setup = self.succeed(["meson", "setup", os.path.join(self.examples, "meson", "build"),
                              os.path.join(self.examples, "meson")], "meson setup", env=self.env)
        self.assertIn("Program dolvenix found: YES (%s)" % os.path.join(PREFIX, "bin", "dolvenix"),
                      setup.splitlines(), "the Meson example did not find the installed tool")
        self.assert_examples_carry("the shipped message.txt")

        # Every byte value, over more than one 512-byte block, ending mid-line.
        def write_every_value():
            with open(self.message, "wb") as f:
                f.write(bytes(range(256)) * 3 + b"\x80\xff\x00\r\n")
        self.change_data(write_every_value)
        self.assert_examples_carry("a changed message.txt")

        # A failed run fails the build and must not leave a broken file that looks newer than
        # the data: when the data comes back with its old time stamp (a rename keeps it), the
        # next build has to carry it again.
        saved = os.path.join(self.examples, "message.saved")
        os.rename(self.message, saved)
        self.change_data(lambda: os.mkdir(self.message))
        for name, (command, _, _) in self.builds.items():
            with self.subTest("a directory for message.txt", example=name):
                result = testlib.run(command, env=self.env)
                self.assertNotEqual(result.returncode, 0,
                                    "the %s example built with a directory for message.txt" % name)
        os.rmdir(self.message)
        os.rename(saved, self.message)
        self.assert_examples_carry("message.txt put back after a failed build")


    def test_set_examples_embed_the_folder_and_follow_its_changes(self):
        # The prefix on no PATH: CMake finds it by CMAKE_PREFIX_PATH, Make is given the scanner,
        # Meson asks pkg-config.
        env = {name: value for name, value in os.environ.items() if name != "PKG_CONFIG_PATH"}
        meson_env = dict(env, PKG_CONFIG_PATH=os.path.join(PREFIX, "share", "pkgconfig"))
        examples = os.path.join(self.examples, "set")
        folder = os.path.join(examples, "assets")
        cmake_build = os.path.join(examples, "cmake", "build")
        meson_build = os.path.join(examples, "meson", "build")
        self.succeed(["cmake", "-S", os.path.join(examples, "cmake"), "-B", cmake_build,
                      "-DCMAKE_PREFIX_PATH=" + PREFIX], "configuring the CMake set example",
                     env=env)
        setup = self.succeed(["meson", "setup", meson_build, os.path.join(examples, "meson")],
                             "meson setup", env=meson_env)
        self.assertIn("Build-time dependency dolvenix found: YES", setup,
                      "the Meson set example did not ask pkg-config")
        # The build, its program, and what it shows when it makes something.
        builds = {
            "cmake": (["cmake", "--build", cmake_build], os.path.join(cmake_build, "show_assets"),
                      r"Building|Linking", env),
            "make": (["make", "-C", os.path.join(examples, "make"), "CFLAGS=" + STRICT_CFLAGS,
                      "DOLVENIX_DIRECTORY=" + os.path.join(PREFIX, "bin", "dolvenix-directory")],
                     os.path.join(examples, "make", "show_assets"), r" -o ", env),
            "meson": (["meson", "compile", "-C", meson_build],
                      os.path.join(meson_build, "show_assets"),
                      r"Compiling|Linking|Generating assets_bytes", meson_env),
        }

        def build_all(stage):
            for name, (command, program, _, build_env) in builds.items():
                with self.subTest(stage, example=name):
                    self.succeed(command, "building the %s set example" % name, env=build_env)
                    assert_set_carried(self, program, folder)

        def write(path, data):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

        build_all("the shipped folder")
        for name, (command, _, made, build_env) in builds.items():
            with self.subTest("a second build", example=name):
                self.assertNotRegex(self.succeed(command, "building again", env=build_env), made,
                                    "the second build of the %s set example made something" % name)
        hello = os.path.join(folder, "hello.txt")
        changes = [
            # The same size: only the record tells the object of the bytes to be made again.
            ("hello.txt given other bytes of its size",
             lambda: write(hello, bytes(reversed(read(hello))))),
            ("a file added in a new folder",
             lambda: write(os.path.join(folder, "img", "every byte.bin"), bytes(range(256)))),
            ("a file removed", lambda: os.remove(os.path.join(folder, "index.html"))),
        ]
        for stage, change in changes:
            self.change_data(change)
            build_all(stage)

    def test_without_the_tool_make_and_meson_say_where_to_point(self):
        # A new shell: the tool on no PATH, and no PKG_CONFIG_PATH to a dolvenix.pc.
        env = {name: value for name, value in os.environ.items() if name != "PKG_CONFIG_PATH"}
        meson_advice = ("Run meson setup -D%s=<prefix>/bin/%s, or set "
                        "PKG_CONFIG_PATH=<prefix>/share/pkgconfig, or put <prefix>/bin on PATH")
        refusals = {
            "make": (["make", "-C", os.path.join(self.examples, "make")], "dolvenix",
                     "Run make DOLVENIX=<prefix>/bin/dolvenix, or put <prefix>/bin on PATH"),
            "meson": (["meson", "setup", os.path.join(self.examples, "meson", "build"),
                       os.path.join(self.examples, "meson")], "dolvenix",
                      meson_advice % ("dolvenix", "dolvenix")),
            "set make": (["make", "-C", os.path.join(self.examples, "set", "make")],
                         "dolvenix-directory",
                         "Run make DOLVENIX_DIRECTORY=<prefix>/bin/dolvenix-directory, or put "
                         "<prefix>/bin on PATH"),
            "set meson": (["meson", "setup", os.path.join(self.examples, "set", "meson", "build"),
                           os.path.join(self.examples, "set", "meson")], "dolvenix-directory",
                          meson_advice % ("dolvenix_directory", "dolvenix-directory")),
        }
        for name, (command, program, advice) in refusals.items():
            with self.subTest(example=name):
                result = testlib.run(command, env=env)
                self.assertNotEqual(result.returncode, 0, "the %s example found a tool" % name)
                self.assertIn("%s not found: '%s' is not a program" % (program, program),
                              result.stdout)
                self.assertIn(advice, result.stdout)


class PackagedExamplesTest(InstallTest):
    """The CMake and Meson examples against the files unpacked from the .deb: each finds the
    packaged tool and header beside each other; the packaged examples of a set, pointed at
    the unpacked prefix each its own way."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.extracted = None

    def setUp(self):
        if self.extracted is None:
            _, type(self).extracted = make_package(self, os.path.join(self.scratch, "package"))
        self.usr = os.path.join(self.extracted, "usr")
        self.expected = data_report(source("examples", "message.txt"))

    def test_cmake_example_runs_the_packaged_tool(self):
        build = os.path.join(self.scratch, "example-cmake")
        self.succeed(["cmake", "-S", source("examples", "cmake"), "-B", build,
                      "-DCMAKE_PREFIX_PATH=" + self.usr], "configuring the CMake example")
        self.succeed(["cmake", "--build", build], "building the CMake example")
        rules = read(os.path.join(build, "CMakeFiles", "show_embedded.dir", "build.make"), "r")
        self.assertIn(os.path.join(self.usr, "bin", "dolvenix"), rules,
                      "the CMake example does not run the packaged tool")
        self.assertEqual(testlib.run([os.path.join(build, "show_embedded")]).stdout.rstrip("\n"),
                         self.expected)

    def test_meson_example_uses_the_packaged_header(self):
        build = os.path.join(self.scratch, "example-meson")
        self.succeed(["meson", "setup", build, source("examples", "meson"),
                      "-Ddolvenix=" + os.path.join(self.usr, "bin", "dolvenix")], "meson setup")
        self.succeed(["meson", "compile", "-C", build], "meson compile")
        commands = read(os.path.join(build, "compile_commands.json"), "r")
        self.assertIn("-I" + os.path.join(self.usr, "include"), commands,
                      "the Meson example does not use the packaged header")
        # show_large: the big file's array through the packaged dolvenix-embed.
        for program in ("show_embedded", os.path.join("large", "show_large")):
            self.assertEqual(testlib.run([os.path.join(build, program)]).stdout.rstrip("\n"),
                             self.expected, program)

    def test_packaged_set_examples_use_the_packaged_scanner_and_header(self):
        examples = os.path.join(self.scratch, "packaged-examples")
        shutil.copytree(os.path.join(self.usr, "share", "doc", "dolvenix", "examples", "set"),
                        examples)
        include = "-I" + os.path.join(self.usr, "include")
        scanner = os.path.join(self.usr, "bin", "dolvenix-directory")
        cmake_build = os.path.join(examples, "cmake", "build")
        meson_build = os.path.join(examples, "meson", "build")
        env = {name: value for name, value in os.environ.items() if name != "PKG_CONFIG_PATH"}
        # The commands, the program, and a file of the build that shows what it used.
        rows = {
            "cmake": ([["cmake", "-S", os.path.join(examples, "cmake"), "-B", cmake_build,
                        "-DCMAKE_PREFIX_PATH=" + self.usr], ["cmake", "--build", cmake_build]],
                      env, os.path.join(cmake_build, "show_assets"),
                      os.path.join(cmake_build, "CMakeCache.txt"),
                      "dolvenix_DIR:PATH=" + os.path.join(self.usr, "lib", "cmake", "dolvenix")),
            "make": ([["make", "-C", os.path.join(examples, "make")]],
                     dict(env, PKG_CONFIG_PATH=os.path.join(self.usr, "share", "pkgconfig")),
                     os.path.join(examples, "make", "show_assets"), None,
                     # The include directory as dolvenix.pc gives it, from its own folder.
                     "-I" + os.path.join(self.usr, "share", "pkgconfig", "..", "..", "include")),
            "meson": ([["meson", "setup", meson_build, os.path.join(examples, "meson"),
                        "-Ddolvenix_directory=" + scanner], ["meson", "compile", "-C", meson_build]],
                      env, os.path.join(meson_build, "show_assets"),
                      os.path.join(meson_build, "compile_commands.json"), include),
        }
        for name, (commands, build_env, program, shown_in, used) in rows.items():
            with self.subTest(example=name):
                output = "".join(self.succeed(command, "the %s set example" % name, env=build_env)
                                 for command in commands)
                self.assertIn(used, read(shown_in, "r") if shown_in else output,
                              "the %s set example does not use the packaged files" % name)
                assert_set_carried(self, program, os.path.join(examples, "assets"))


if __name__ == "__main__":
    testlib.main()
