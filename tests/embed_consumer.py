#!/usr/bin/env python3
"""dolvenix_embed as a project that uses it sees it: tests/embed_consumer built against the
installed package with gcc and clang, Ninja and Unix Makefiles, under strict flags; what a fresh
build embeds and prints, what each later build does again, what makes it fail, a renamed NAME,
clang's -Weverything, and the same bytes from another build directory; and, in small projects of
their own, the failed step's message under a name that a command line could not carry, and a
changed installed dolvenix_embed.h copied again.

  python3 tests/embed_consumer.py [Class]

The classes that only read a fresh build share the consumer fixture (ConsumerFixture); those
that change data files or the tool build copies of their own.
"""
import glob
import os
import re
import shutil

import embed_support as es

# The compilers' words for a header that is not there.
MISSING_HEADER = {
    "gcc": "nothing.h: No such file or directory",
    "clang": "'nothing.h' file not found",
}


class ConsumerFixture(es.EmbedTest):
    """The consumer fixture: a copy of the consumer, built once with each generator and
    compiler, for the tests that read a fresh build."""
    ctest_setup = ("consumer",)

    def test_build(self):
        es.reset_consumer_fixture()
        for combo in es.COMBOS:
            with self.subTest(combo[0]):
                es.build_fixture_tree(*combo)


class ConsumerBuildTest(es.EmbedTest):
    """What a fresh build of the consumer did, and a second build."""
    ctest_fixtures = ("installed", "consumer")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        es.need_consumer_fixture()

    # A loop over the trees, each case in a subTest of its own key.
    trees = [(key, generator, es.fixture_build(key)) for key, generator, _, _ in es.COMBOS]

    def first_log(self, key):
        with open(es.fixture_first_log(key), encoding="utf-8", errors="replace") as f:
            return f.read()

    def test_first_build_embeds_each_file_once(self):
        for key, _, tree in self.trees:
            with self.subTest(key):
                self.assert_embedded(self.first_log(key), es.names_of(),
                                     "the first build of " + tree)

    def test_first_build_is_silent(self):
        for key, _, tree in self.trees:
            with self.subTest(key):
                self.assert_silent(self.first_log(key), "the first build of " + tree)

    def test_programs_read_the_files(self):
        for key, _, tree in self.trees:
            with self.subTest(key):
                self.assert_programs(es.fixture_consumer(), tree)

    def test_second_build_has_no_work(self):
        for key, generator, tree in self.trees:
            with self.subTest(key):
                self.assert_no_work(tree, generator)

    def test_target_source_keeps_its_warnings(self):
        # The target's own source keeps every flag: -Werror stops warning_probe.c, while the
        # array embedded beside it compiles.
        for key, _, tree in self.trees:
            with self.subTest(key):
                text = es.build_fails(tree, "--target", "warning_probe")
                errors = [line for line in text.splitlines()
                          if "warning_probe.c:" in line and "error" in line]
                self.assertNotEqual(errors, [], "warning_probe failed in %s for another reason:\n%s"
                                    % (tree, es.tail(text)))


class ReproducibleTest(es.EmbedTest):
    """The same build in another directory, at another depth, gives the same bytes in everything
    generated that is compiled or linked, in the objects and in the programs; and no generated
    file names a path of the build, but for the assembler source of a LARGE NAME, which names
    its file for the assembler to read, and is the same once that path is taken out."""
    ctest_fixtures = ("installed", "consumer")

    @staticmethod
    def compared(tree):
        found = []
        for directory, subdirectories, files in os.walk(tree):
            relative_directory = os.path.relpath(directory, tree)
            if relative_directory == os.path.join("CMakeFiles", "CMakeScratch"):
                subdirectories[:] = []
                continue
            for name in files:
                relative = os.path.normpath(os.path.join(relative_directory, name))
                # The consumer tests build warning_probe in the fixture's trees.
                if "warning_probe" in relative:
                    continue
                generated = (relative.startswith("dolvenix_embed" + os.sep)
                             and not name.endswith(".d"))
                if generated or name.endswith(".o") or name in es.REPORTING_PROGRAMS:
                    found.append(relative)
        return sorted(found)

    def test_other_directory(self):
        es.need_consumer_fixture()
        key, generator, cc, cxx = es.COMBOS[0]
        first = es.fixture_build(key)
        other = self.path("elsewhere", "at", "another", "depth")
        os.makedirs(other)
        es.configure(es.fixture_consumer(), other, generator, cc, cxx,
                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
        es.build(other)

        files = self.compared(first)
        self.assertEqual(self.compared(other), files, "the files of %s and %s" % (first, other))
        for target, name, _ in es.CONSUMER_ARRAYS:
            stem = os.path.join("dolvenix_embed", target, name + ".")
            self.assertTrue(any(path.startswith(stem) for path in files),
                            "nothing generated for %s's %s in %s" % (target, name, first))
        for path in files:
            with self.subTest(path):
                with open(os.path.join(first, path), "rb") as f:
                    first_bytes = f.read()
                with open(os.path.join(other, path), "rb") as f:
                    other_bytes = f.read()
                stem = os.path.splitext(os.path.basename(path))[0]
                if path.endswith(".S") and stem in es.CONSUMER_LARGE:
                    consumer = os.fsencode(es.fixture_consumer())
                    first_bytes = first_bytes.replace(os.fsencode(first), b"@build@").replace(
                        consumer, b"@consumer@")
                    other_bytes = other_bytes.replace(os.fsencode(other), b"@build@").replace(
                        consumer, b"@consumer@")
                self.assertTrue(first_bytes == other_bytes,
                                "%s differs between %s and %s" % (path, first, other))
                if path.startswith("dolvenix_embed" + os.sep):
                    for tree_path in (es.CONSUMER_FIXTURE, self.scratch):
                        self.assertNotIn(os.fsencode(tree_path), first_bytes + other_bytes,
                                         "%s names a path of the build" % path)


class RebuildTest(es.EmbedTest):
    """What a build does again: nothing after a reconfigure; a changed file is embedded again in
    every target that embeds it, and in the copies a build makes of it, and nothing else; a
    changed tool makes every array again."""

    @staticmethod
    def generated_times(tree):
        """The time of each file below the build's folders of dolvenix_embed: the generated
        files and the steps' own."""
        return {path: os.stat(path).st_mtime_ns
                for path in glob.glob(os.path.join(tree, "**", "dolvenix_embed", "**"), recursive=True)
                if os.path.isfile(path)}

    def test_changed_file_and_tool(self):
        prefix = es.copy_package(self.path("prefix"))
        for key, generator, cc, cxx in es.COMBOS:
            with self.subTest(key):
                consumer = es.copy_consumer(self.path(key, "consumer"))
                tree = self.path(key, "build")
                es.configure(consumer, tree, generator, cc, cxx,
                             options=["-DCMAKE_PREFIX_PATH=" + prefix])
                es.build(tree)
                # The call deferred past the directory's end too; and the reconfigure rewrites
                # none of the files that the configure writes, the manifests among them.
                written = self.generated_times(tree)
                es.configure(consumer, tree, generator, cc, cxx,
                             options=["-DCMAKE_PREFIX_PATH=" + prefix])
                self.assertEqual(self.generated_times(tree), written, "after a reconfigure, " + tree)
                self.assert_no_work(tree, generator)

                # Other bytes of the same size first: a text and a LARGE object as big as the
                # old ones, which the step must not take for them.
                for change, data_bytes in (("reversed", bytes(range(255, -1, -1))),
                                           ("reversed twice", bytes(range(255, -1, -1)) * 2)):
                    def write(path):
                        with open(path, "wb") as f:
                            f.write(data_bytes)
                    es.change_data(write, os.path.join(consumer, "data", "all_bytes.bin"))
                    log = es.build(tree)
                    self.assert_embedded(log, es.names_of(es.rows_from("all_bytes.bin")),
                                         "after all_bytes.bin was %s, %s" % (change, tree))
                    self.assert_programs(consumer, tree)
                    self.assert_no_work(tree, generator)

                es.change_data(os.utime, es.tool(prefix))
                log = es.build(tree)
                self.assert_embedded(log, es.names_of(es.TEXT_ARRAYS),
                                     "after the tool changed, " + tree)


    # A LARGE call given CONST, ALIGN, and neither again, each configured and built in turn:
    # (key, options, the object's section, its alignment).
    LARGE_OPTIONS = (
        ("LARGE", "LARGE", ".data.case_large", "2**0"),
        ("CONST", "LARGE CONST", ".rodata.case_large", "2**0"),
        ("ALIGN", "LARGE CONST ALIGN 4096", ".rodata.case_large", "2**12"),
        ("neither", "LARGE", ".data.case_large", "2**0"),
    )

    def test_large_options(self):
        # The object is made again for its new source, although its file and its record are as
        # they were.
        for key, generator, cc, cxx in es.COMBOS[::2]:
            consumer = es.copy_consumer(self.path("options", key, "consumer"))
            tree = self.path("options", key, "build")
            case = self.path("options", key, "case.cmake")
            for row, options, section, alignment in self.LARGE_OPTIONS:
                with self.subTest(key, options=row):
                    with open(case, "w", encoding="utf-8") as f:
                        f.write("dolvenix_embed(c_reader data/one_byte NAME case_large %s)\n" % options)
                    es.configure(consumer, tree, generator, cc, cxx,
                                 options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DEMBED_CASE=" + case])
                    log = es.build(tree)
                    if row != "LARGE":
                        self.assert_embedded(log, ["case_large"], "after %s, %s" % (options, tree))
                    headers = es.succeed(["objdump", "-h", os.path.join(
                        tree, "dolvenix_embed", "c_reader", "case_large.o")], tree + ".objdump", "objdump")
                    found = re.search(r"\s%s\s+(?:\S+\s+){4}(2\*\*\d+)" % re.escape(section), headers)
                    self.assertEqual(found.group(1) if found else None, alignment,
                                     "the section %s of case_large.o:\n%s" % (section, headers))
                    self.assert_no_work(tree, generator)

    def test_settles(self):
        # A file or tool touched without a change runs the tool once for it, keeps every text
        # that came out the same and compiles nothing; the next build after an edit embeds that
        # file alone. A file given new bytes at exactly the time of its record (what the step
        # compares) is embedded; another tool, however old, makes every text again; a file
        # changed while its step runs is embedded by the next build; and with Make,
        # <target>/fast runs the step first.
        prefix = es.copy_package(self.path("settles", "prefix"))
        for key, generator, cc, cxx in es.COMBOS:
            with self.subTest(key):
                consumer = es.copy_consumer(self.path("settles", key, "consumer"))
                data = os.path.join(consumer, "data")
                tree = self.path("settles", key, "build")
                options = ["-DCMAKE_PREFIX_PATH=" + prefix]
                es.configure(consumer, tree, generator, cc, cxx, options=options)
                es.build(tree)

                def write(name, data_bytes):
                    with open(os.path.join(data, name), "wb") as f:
                        f.write(data_bytes)

                text = os.path.join(tree, "dolvenix_embed", "shadow_probe", "features.inc")
                written = os.stat(text).st_mtime_ns
                es.change_data(os.utime, os.path.join(data, "features"))
                log = es.build(tree)
                self.assert_embedded(log, ["features"], "after features was touched, " + tree)
                self.assertEqual(os.stat(text).st_mtime_ns, written, "the text was written again")
                self.assert_nothing_compiled(log, "after features was touched, " + tree)
                es.change_data(write, "palette", b"another palette")
                self.assert_embedded(es.build(tree), es.names_of(es.rows_from("palette")),
                                     "after palette changed, " + tree)

                es.change_data(os.utime, es.tool(prefix))
                log = es.build(tree)
                self.assert_embedded(log, es.names_of(es.TEXT_ARRAYS), "after the tool changed, " + tree)
                self.assert_nothing_compiled(log, "after the tool changed, " + tree)
                es.change_data(write, "empty", b"no longer empty")
                self.assert_embedded(es.build(tree), ["nothing"], "after empty changed, " + tree)

                # The step's dependency file: with Make, links to each file it wrote; with
                # Ninja, the texts, which are not outputs of the step.
                steps = os.path.join(tree, "CMakeFiles", "dolvenix_embed", "shadow_probe")
                with open(os.path.join(steps, "batch0.d"), encoding="utf-8") as f:
                    depfile = f.read()
                listed = "made/palette.inc" if "Makefiles" in generator else " dolvenix_embed/shadow_probe/palette.inc"
                self.assertIn(listed, depfile, "the step's dependency file, " + tree)
                # c_reader embeds palette too, with a record of its own, which its step may have
                # written after shadow_probe's: the newest of the two is the time, at which one
                # target's record is exactly as new as the file and the other's older.
                records = [os.stat(os.path.join(tree, "CMakeFiles", "dolvenix_embed", target,
                                                "made", name)).st_mtime_ns
                           for target, name, data_file in es.CONSUMER_ARRAYS if data_file == "palette"]
                es.change_data(write, "features", b"other features")
                write("palette", b"a palette as new as its record")
                os.utime(os.path.join(data, "palette"), ns=(max(records), max(records)))
                self.assert_embedded(es.build(tree),
                                     es.names_of(es.rows_from("features") + es.rows_from("palette")),
                                     "after palette was as new as its record, " + tree)
                self.assert_programs(consumer, tree)

                old_tool = self.path("settles", key, "old", "dolvenix")
                os.makedirs(os.path.dirname(old_tool))
                shutil.copy2(es.tool(prefix), old_tool)
                os.utime(old_tool, (946684800, 946684800))
                es.configure(consumer, tree, generator, cc, cxx,
                             options=options + ["-DDOLVENIX_EXECUTABLE=" + old_tool])
                self.assert_embedded(es.build(tree), es.names_of(es.TEXT_ARRAYS),
                                     "after DOLVENIX_EXECUTABLE named an older tool, " + tree)

                # The tool changes data/empty, which c_reader's step has read, as it embeds
                # made_later.bin, the step's next file.
                racy = self.path("settles", key, "racy", "dolvenix")
                mark = racy + ".mark"
                os.makedirs(os.path.dirname(racy))
                with open(racy, "w", encoding="utf-8") as f:
                    f.write('#!/bin/sh\ncase "$1" in *made_later.bin)\n'
                            '  if [ -e "%s" ]; then rm "%s"; printf changed > "%s"; fi;;\nesac\n'
                            'exec "%s" "$1"\n' % (mark, mark, os.path.join(data, "empty"), old_tool))
                os.chmod(racy, 0o755)
                open(mark, "w").close()
                es.configure(consumer, tree, generator, cc, cxx,
                             options=options + ["-DDOLVENIX_EXECUTABLE=" + racy])
                es.build(tree)
                self.assertFalse(os.path.exists(mark), "the tool did not change data/empty")
                es.build(tree)
                self.assert_programs(consumer, tree)

                if generator != "Ninja":
                    es.change_data(write, "empty", b"made by make c_reader/fast")
                    es.succeed(["make", "-C", tree, "c_reader/fast"], tree + ".fast.log",
                               "make c_reader/fast")
                    self.assert_programs(consumer, tree)
                self.assert_no_work(tree, generator)

    def assert_nothing_compiled(self, log_text, what):
        work = [line for line in log_text.splitlines() if re.search("Building|Linking", line)]
        self.assertEqual(work, [], "%s: compiled or linked" % what)


class FailedInputTest(es.EmbedTest):
    """A build that cannot embed a file fails, and so does the next one: nothing it left is taken
    as current. Once the file is back, the build is whole again."""

    def fresh_build(self, what, combo):
        key, generator, cc, cxx = combo
        consumer = es.copy_consumer(self.path(what, key, "consumer"))
        tree = self.path(what, key, "build")
        es.configure(consumer, tree, generator, cc, cxx,
                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
        es.build(tree)
        return consumer, os.path.join(consumer, "data"), tree

    # What the build tool's message names as needing each file: a part's stamp of the files it
    # reads, with LARGE as without; never another file's header.
    NEEDED_BY = r"\S*CMakeFiles/dolvenix_embed/\w+/batch\d+\.inputs"

    def fails_until_back(self, what, combo, name, directory, check):
        """data/`name` of a fresh tree moved away (and with `directory`, a directory in its
        place): each of two builds fails as `check(tree, path)` says; put back with its old time
        stamp (a rename keeps it), the file is current again, and the build whole."""
        consumer, data, tree = self.fresh_build(what + "-" + name, combo)
        path = os.path.join(data, name)
        saved = self.path(what + "-" + name, combo[0], "saved")
        os.rename(path, saved)
        if directory:
            os.mkdir(path)
        for attempt in ("first", "second"):
            with self.subTest(combo[0], file=name, attempt=attempt):
                check(tree, path)
        if directory:
            os.rmdir(path)
        os.rename(saved, path)
        es.build(tree)
        self.assert_programs(consumer, tree)

    def test_removed_file(self):
        # The build tool's own message names the file. one_byte is embedded with LARGE alone,
        # where the file is a dependency of the step as well.
        for combo in es.COMBOS:
            for removed in ("3d model.obj", "one_byte"):
                with self.subTest(combo[0], removed=removed):
                    self.fails_until_back("removed", combo, removed, False, self.assert_missing)

    def assert_missing(self, tree, path):
        text = es.build_fails(tree, jobs="1")
        self.assertRegex(text, "'%s', needed by '(%s)'" % (re.escape(path), self.NEEDED_BY))

    def assert_tool_error(self, tree, path):
        self.assert_build_fails_with(tree, line="ERR: cannot open %s 21" % path)

    def assert_step_error(self, tree, path):
        """The step's error: the writer of objects' own, naming the file, or with the assembler
        its failure after the assembler's message."""
        text = es.one_blank(es.build_fails(tree, jobs="1"))
        self.assertRegex(text, r"dolvenix_embed: (\S+ failed \(1\) on|cannot read) %s" % re.escape(path))

    def test_removed_generated_files(self):
        # A header, a source and a text that the step wrote, removed from the build tree, are
        # written again by the next build.
        for combo in es.COMBOS:
            with self.subTest(combo[0]):
                consumer, data, tree = self.fresh_build("removed-generated", combo)
                generated = os.path.join(tree, "dolvenix_embed", "c_reader")
                for name in ("nothing.h", "model_3d.inc", "all_bytes_bin.c"):
                    os.remove(os.path.join(generated, name))
                es.build(tree)
                self.assert_programs(consumer, tree)
                self.assert_no_work(tree, combo[1])

    def test_tool_fails(self):
        # A run of the tool, or the object's writing for a LARGE file (one_byte), that fails leaves
        # no array for the next build: the tool's ERR line each time, or the step's error.
        for combo in es.COMBOS:
            with self.subTest(combo[0]):
                self.fails_until_back("fails", combo, "empty", True, self.assert_tool_error)
                self.fails_until_back("fails", combo, "one_byte", True, self.assert_step_error)


class FailedStepTest(es.EmbedTest):
    """A run of the tool that fails shows the tool's own ERR line, by either step, every time,
    for a plain name and for one that a command line could not carry."""

    def test_the_tools_message_is_kept(self):
        # A directory as the input: the tool refuses to read it with its ERR line. `$(` in a
        # name is what Make would read as a variable in a command.
        cases = {"plain name": "plain", "name with $(": "$(dir)"}
        for case, directory in cases.items():
            with self.subTest(step=case):
                root = self.path(case.replace(" ", "-"))
                es.write_project(root, f"dolvenix_embed(program [==[data/{directory}/input]==] NAME input)\n",
                                 '#include "input.h"\nint main(void) { return (int)input_size; }\n',
                                 {f"{directory}/input": None})
                build = root + "-build"
                es.configure(root, build, cc=None, flags=None, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
                input_path = os.path.join(os.path.realpath(root), "data", directory, "input")
                tool = os.path.join(es.PREFIX, "bin", "dolvenix")
                for attempt in ("first", "second"):
                    with self.subTest(step=case, attempt=attempt):
                        text = es.build_fails(build, jobs="1")
                        lines = text.splitlines()
                        error = f"ERR: cannot open {input_path} 21"
                        self.assertIn(error, lines, es.tail(text))
                        # The step's own message follows the tool's, as its last: nothing it does
                        # after the failure speaks for it.
                        self.assertEqual(lines[lines.index(error) + 1],
                                         f"dolvenix_embed: {tool} failed (1) on {input_path}", es.tail(text))


class InstalledHeaderTest(es.EmbedTest):
    """A changed installed dolvenix_embed.h reaches the build's copy of it, and a changed
    installed generator (an upgrade) writes the generated files again, with Ninja and with
    Make."""

    def test_changed_header_is_copied_again(self):
        own_prefix = es.copy_package(self.path("prefix"))
        root = self.path("project")
        es.write_project(root, "dolvenix_embed(program data/bytes.bin NAME bytes)\n",
                         '#include "bytes.h"\nint main(void) { return (int)bytes_size - 1; }\n',
                         {"bytes.bin": b"x"})
        build = root + "-build"
        es.configure(root, build, cc=None, flags=None, options=["-DCMAKE_PREFIX_PATH=" + own_prefix])
        es.build(build)
        installed = os.path.join(own_prefix, "include", "dolvenix_embed.h")
        copy = os.path.join(build, "dolvenix_embed", "program", "dolvenix_embed.h")
        with open(installed, "a") as f:
            f.write("/* a later version */\n")
        es.build(build)
        with open(installed) as a, open(copy) as b:
            self.assertEqual(b.read(), a.read())

    def test_changed_module_writes_the_files_again(self):
        for generator, cmake_generator in es.GENERATORS.items():
            with self.subTest(generator=generator):
                own_prefix = es.copy_package(self.path("module-" + generator, "prefix"))
                root = self.path("module-" + generator, "project")
                es.write_project(root, "dolvenix_embed(program data/bytes.bin NAME bytes)\n",
                                 '#include "bytes.h"\nint main(void) { return (int)bytes_size - 1; }\n',
                                 {"bytes.bin": b"x"})
                build = root + "-build"
                es.configure(root, build, cmake_generator, cc=None, flags=None,
                             options=["-DCMAKE_PREFIX_PATH=" + own_prefix])
                es.build(build)
                # A header as an earlier step wrote it, and a later generator installed: the
                # step runs again and writes the header where it differs.
                header = os.path.join(build, "dolvenix_embed", "program", "bytes.h")
                with open(header) as f:
                    text = f.read()
                earlier = text.replace("Written by dolvenix_embed: declares", "Written by an earlier dolvenix_embed: declares")
                self.assertNotEqual(earlier, text, "the step's header comment is not where the test looks")
                with open(header, "w") as f:
                    f.write(earlier)
                os.utime(os.path.join(own_prefix, "bin", "dolvenix-embed"))
                es.build(build)
                with open(header) as f:
                    self.assertEqual(f.read(), text)


class RenamedTest(es.EmbedTest):
    """A NAME no longer embedded leaves no file that a source could still include: with
    RENAMED, data/empty is embedded under another NAME, and c_reader.c's nothing.h is gone with
    the rest of nothing's files; shadow_probe embeds nothing, and its files and steps are gone."""

    def test_renamed_name(self):
        for key, generator, cc, cxx in es.COMBOS:
            with self.subTest(key):
                consumer = es.copy_consumer(self.path(key, "consumer"))
                tree = self.path(key, "build")
                options = ["-DCMAKE_PREFIX_PATH=" + es.PREFIX]
                es.configure(consumer, tree, generator, cc, cxx, options=options)
                es.build(tree)
                es.configure(consumer, tree, generator, cc, cxx, options=options + ["-DRENAMED=ON"])
                generated = os.path.join(tree, "dolvenix_embed")
                left = [os.path.join(generated, "c_reader", "nothing" + suffix)
                        for suffix in (".h", ".c", ".inc")]
                left += glob.glob(os.path.join(generated, "shadow_probe", "*"))
                left += glob.glob(os.path.join(tree, "CMakeFiles", "dolvenix_embed", "shadow_probe*"))
                self.assertEqual([path for path in left if os.path.exists(path)], [],
                                 "left after the calls changed")
                self.assert_build_fails_with(tree, part=MISSING_HEADER[cc])
                es.configure(consumer, tree, generator, cc, cxx,
                             options=options + ["-DRENAMED=OFF"])
                es.build(tree)
                self.assert_programs(consumer, tree)


class TargetNamesTest(es.EmbedTest):
    """Targets named as the files of another target's steps could be: each has its own."""

    def test_target_names(self):
        consumer = es.copy_consumer(self.path("consumer"))
        case = self.path("case.cmake")
        with open(case, "w", encoding="utf-8") as f:
            for suffix in ("manifest", "batch1.done", "files"):
                f.write("add_library(c_reader.%s OBJECT)\n"
                        "dolvenix_embed(c_reader.%s data/features)\n" % (suffix, suffix))
        tree = self.path("build")
        es.configure(consumer, tree, options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX,
                                              "-DEMBED_CASE=" + case])
        es.build(tree)
        self.assert_programs(consumer, tree)


class SizeNoteTest(es.EmbedTest):
    """A file past 1 MiB at the configure, embedded without LARGE, goes to the assembler where
    the compiler has one, and the configure says so once, for files in two directories; one of
    1 MiB does not. With TEXT, or without an assembler (a compiler id that the module does not
    take), the text draws a note of its size and cost, a warning where the compiler's memory
    would pass the machine's, or 4 GiB (the machine's memory stood in for, and sparse files of
    24 and 25 MiB, 4080 and 4250 MiB of compiler memory). Each row: the calls, configured in
    one tree in turn; the messages, each once and no other of a file's size, as a status line,
    a note or a warning (LARGE's own warning too); and which NAMEs the assembler reads (the
    others the text). A library of LARGE arrays alone, or of a big file alone, is linked."""
    COST = "about 2 s and 170 MiB of compiler memory"
    PAST_TEXT = ("dolvenix_embed: data/past.bin is 1048577 bytes (1 MiB): compiled from the tool's "
                 "text, as TEXT asks, it costs " + COST)
    WITHOUT_TEXT = "without TEXT the assembler reads the file, in a fraction of that."
    MIB_24_25 = ("dolvenix_embed(c_reader data/mib24.bin NAME mib24 TEXT)\n"
                 "dolvenix_embed(c_reader data/mib25.bin NAME mib25 TEXT)")
    MIB24_NOTE = ("dolvenix_embed: data/mib24.bin is 25165824 bytes (24 MiB): compiled from the "
                  "tool's text, as TEXT asks, it costs about 48 s and 4080 MiB of compiler memory; "
                  + WITHOUT_TEXT)
    MIB25_WARNING = ("dolvenix_embed: data/mib25.bin is 26214400 bytes (25 MiB): compiled from the "
                     "tool's text, as TEXT asks, it costs about 50 s and 4250 MiB of compiler "
                     "memory, past 4 GiB; " + WITHOUT_TEXT)
    ROWS = (
        ("assembled",
         "set(DOLVENIX_EMBED_WRITE_OBJECTS OFF)\n"
         "dolvenix_embed(c_reader data/past.bin NAME past)\n"
         "dolvenix_embed(c_reader data/limit.bin NAME limit)\n"
         "dolvenix_embed(cxx_reader data/past.bin NAME past_large LARGE)\nadd_subdirectory(sub)",
         (("status", "dolvenix_embed: ../data/past2.bin, for sub, is 1048583 bytes, and 1 more file "
           "is bigger than 1 MiB: the assembler reads them, as with LARGE, where the tool's text "
           "would cost " + COST + " for each MiB. TEXT in a call keeps its file to the text, for a "
           "compile cache or a distributed compile, which see the text and not the assembler's "
           "object."),),
         {"past": True, "limit": False, "past_large": True, "past_sub": True, "sub_one": True}),
        ("text", "dolvenix_embed(c_reader data/past.bin NAME past TEXT CONST)",
         (("note", PAST_TEXT + "; " + WITHOUT_TEXT),), {"past": False}),
        ("past_machine_memory",
         "set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY 100)\n"
         "dolvenix_embed(c_reader data/past.bin NAME past TEXT)",
         (("warning", PAST_TEXT + ", past the 100 MiB of this machine's memory; " + WITHOUT_TEXT),),
         {"past": False}),
        # 170 MiB of compiler memory for past.bin: a machine of as much is not passed.
        ("at_machine_memory",
         "set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY 170)\n"
         "dolvenix_embed(c_reader data/past.bin NAME past TEXT)",
         (("note", PAST_TEXT + "; " + WITHOUT_TEXT),), {"past": False}),
        ("1_mib_past_machine_memory",
         "set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY 169)\n"
         "dolvenix_embed(c_reader data/past.bin NAME past TEXT)",
         (("warning", PAST_TEXT + ", past the 169 MiB of this machine's memory; " + WITHOUT_TEXT),),
         {"past": False}),
        # A machine of 4 to 8 GiB is held to 4 GiB, not to its own memory.
        ("4_gib_machine",
         "set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY 4096)\n" + MIB_24_25,
         (("note", MIB24_NOTE), ("warning", MIB25_WARNING)), {"mib24": False, "mib25": False}),
        ("6_gib_machine",
         "set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY 6144)\n" + MIB_24_25,
         (("note", MIB24_NOTE), ("warning", MIB25_WARNING)), {"mib24": False, "mib25": False}),
        ("past_4_gib",
         "set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY 65536)\n" + MIB_24_25,
         (("note", MIB24_NOTE), ("warning", MIB25_WARNING)), {"mib24": False, "mib25": False}),
        # A compiler without an assembler whose objects' format the writer knows: the step
        # writes them, and nothing falls back to the text.
        ("no_assembler_written",
         "set(CMAKE_C_COMPILER_ID TinyCC)\ndolvenix_embed(c_reader data/past.bin NAME past)\n"
         "dolvenix_embed(cxx_reader data/past.bin NAME past_large LARGE)",
         (("status", "dolvenix_embed: data/past.bin, for c_reader, is 1048577 bytes, more than "
           "1 MiB: the build's step writes its object, as with LARGE, where the tool's text would "
           "cost " + COST + " for each MiB. TEXT in a call keeps its file to the text, for a "
           "compile cache or a distributed compile, which see the text and not the object."),),
         {"past": True, "past_large": True}),
        ("no_assembler",
         "set(CMAKE_C_COMPILER_ID TinyCC)\nset(DOLVENIX_EMBED_WRITE_OBJECTS OFF)\n"
         "dolvenix_embed(c_reader data/past.bin NAME past)\n"
         "dolvenix_embed(cxx_reader data/past.bin NAME past_large LARGE)",
         (("note", "dolvenix_embed: data/past.bin is 1048577 bytes (1 MiB): compiled from the "
           "tool's text it costs " + COST + "; the C compiler (TinyCC) has no GNU-compatible "
           "assembler to read the file instead."),
          ("warning", "dolvenix_embed: LARGE for data/past.bin: the C compiler (TinyCC) has no "
           "GNU-compatible assembler to read the file, so it is compiled from the tool's text, "
           "which costs " + COST + " for each MiB"),
          ("status", "dolvenix_embed: c_reader: the tool's text"),
          ("status", "dolvenix_embed: cxx_reader: the tool's text")),
         {"past": False, "past_large": False}),
    )

    # The NAMEs of files past 1 MiB without LARGE: compiled from the text, each has a step of its
    # own, since a step makes its texts one after another.
    BIG = frozenset({"past", "mib24", "mib25"})

    def read_by_assembler(self, tree):
        """Each NAME of the manifests' batches, and whether its record gives the assembler the
        file; and for the NAMEs of c_reader and cxx_reader, which embed more than the row's
        files, whether it is alone in its step."""
        found = {}
        alone = {}
        for path in glob.glob(os.path.join(tree, "**", "CMakeFiles", "dolvenix_embed", "*", "manifest"),
                              recursive=True):
            for batch in es.manifest_batches(os.path.dirname(path)):
                names = [fields[0] for fields in batch]
                for fields in batch:
                    found[fields[0]] = fields[4] != ""
                if os.path.basename(os.path.dirname(path)) in ("c_reader", "cxx_reader"):
                    alone.update((name, len(names) == 1) for name in names)
        return found, alone

    def test_sizes(self):
        consumer = es.copy_consumer(self.path("consumer"))
        for name, size in (("past.bin", (1 << 20) + 1), ("past2.bin", (1 << 20) + 7),
                           ("limit.bin", 1 << 20), ("mib24.bin", 24 << 20), ("mib25.bin", 25 << 20)):
            with open(os.path.join(consumer, "data", name), "wb") as f:
                f.write(b"\x5a" * min(size, 1 << 21))
                f.truncate(size)
        os.mkdir(os.path.join(consumer, "sub"))
        with open(os.path.join(consumer, "sub", "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write("add_library(sub STATIC)\ndolvenix_embed(sub ../data/past2.bin NAME past_sub)\n"
                    "add_library(sub_large STATIC)\n"
                    "dolvenix_embed(sub_large ../data/one_byte NAME sub_one LARGE)\n")
        tree = self.path("build")
        for key, calls, messages, by_assembler in self.ROWS:
            with self.subTest(key):
                case = self.path(key + ".cmake")
                with open(case, "w", encoding="utf-8") as f:
                    f.write(calls + "\n")
                text = es.one_blank(es.configure(consumer, tree, options=[
                    "-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DEMBED_CASE=" + case]))
                sized = re.compile(r"dolvenix_embed: \S+(?:, for \S+,)? is \d+ bytes")
                self.assertEqual(len(sized.findall(text)),
                                 sum(1 for _, message in messages if sized.match(message)),
                                 "the messages of sizes:\n" + text)
                for kind, message in messages:
                    self.assertEqual(text.count(message), 1, "%s: %s\n%s" % (kind, message, text))
                    warned = re.search(r"CMake Warning at \S+ \(message\): " + re.escape(message), text)
                    self.assertEqual(bool(warned), kind == "warning", "a %s: %s" % (kind, message))
                    self.assertEqual("-- " + message in text, kind == "status", message)
                found, alone = self.read_by_assembler(tree)
                self.assertEqual({name: found.get(name) for name in by_assembler}, by_assembler,
                                 "the NAMEs the assembler reads (True) and the text (False)")
                self.assertEqual({name: alone.get(name) for name in by_assembler if name in alone},
                                 {name: name in self.BIG and not by_assembler[name]
                                  for name in by_assembler if name in alone},
                                 "the NAMEs with a step of their own (True)")


class StrictWarningsTest(es.EmbedTest):
    """clang -Weverything -Werror: the generated sources and headers are silent."""

    def test_everything(self):
        consumer = es.copy_consumer(self.path("consumer"))
        tree = self.path("build")
        # -Wno-old-style-cast: checksum.h, the consumer's own, is C read by C++ too.
        es.configure(consumer, tree, "Ninja", "clang", "clang++",
                     flags=("-Weverything -Werror", "-Weverything -Werror -Wno-old-style-cast"),
                     options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
        self.assert_silent(es.build(tree), "the build of " + tree)
        self.assert_programs(consumer, tree)


if __name__ == "__main__":
    es.main()
