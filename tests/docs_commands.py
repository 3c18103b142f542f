#!/usr/bin/env python3
"""Every command that README.md and docs/ show works as written.

Each shown code block that a reader would run carries a mark on the line before it, an HTML
comment that says how it is checked, so that rewording or moving the prose changes nothing:

  <!-- docs-check: run -->             run, line by line, in the order shown
  <!-- docs-check: run last -->        run after every other block (the uninstall)
  <!-- docs-check: output [CMD] -->    the text CMD prints, or that each line of the run block
                                       before ends its output with
  <!-- docs-check: excerpt FILE -->    lines of FILE, in its order
  <!-- docs-check: preset NAME... -->  the builds CI runs through these presets: compared with
                                       CMakePresets.json, not run twice; any other step runs
  <!-- docs-check: windows -->         run where Wine and build-windows/dolvenix.exe are there
  <!-- docs-check: dos -->             run where DOSBox and build-dos/dolvenix.com are there
  <!-- docs-check: apt -->             the packages named are known to apt-cache
  <!-- docs-check: ci REASON -->       shown, run by CI some other way
  <!-- docs-check: skip REASON -->     shown, not run (a system-wide install, say)

The commands run in a scratch copy of the sources whose `build` is the tested build tree, with
HOME a fresh directory, so that `$HOME/.local` is a fresh prefix. The environment a line leaves
(`export PATH=...`) carries over to the next, the working directory does not.

  DOLVENIX_PREFIX=<build>/test-install DOLVENIX_SOURCE_DIR=<source> DOLVENIX_BUILD_DIR=<build> \
    python3 tests/docs_commands.py
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.abspath(os.environ.get("DOLVENIX_SOURCE_DIR",
                                        os.path.join(os.path.dirname(__file__), "..")))
DOCUMENTS = ["README.md"] + sorted(
    os.path.join("docs", name) for name in os.listdir(os.path.join(SOURCE, "docs"))
    if name.endswith(".md"))
KINDS = {"run", "output", "excerpt", "preset", "windows", "dos", "apt", "ci", "skip"}
SHELL_LANGUAGES = {"sh", "bash", "shell", "console"}
# An indented block that starts with one of these is a command, and so needs a mark too.
COMMAND_WORDS = {"cmake", "ctest", "cpack", "make", "meson", "dolvenix", "wine", "dosbox",
                 "apt-get", "python3", "sudo"}
MARK = re.compile(r"^<!--\s*docs-check:\s*(\S+)(.*?)\s*-->\s*$")
FENCE = re.compile(r"^(\s*)```(\S*)\s*$")
LINE_TIMEOUT = 600


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Block:
    def __init__(self, document, line, kind, args, language, text, indented):
        self.document, self.line, self.kind, self.args = document, line, kind, args
        self.language, self.text, self.indented = language, text, indented

    @property
    def where(self):
        return "%s:%d" % (self.document, self.line)

    def commands(self):
        return [line for line in self.text.split("\n") if line.strip() and not line.startswith("#")]


def read_blocks(document):
    """The code blocks of a Markdown file, each with the mark before it (kind None if none)."""
    lines = read(os.path.join(SOURCE, document)).split("\n")
    blocks, mark, i = [], None, 0
    while i < len(lines):
        line = lines[i]
        found = MARK.match(line)
        fence = FENCE.match(line)
        if found:
            mark = (found.group(1), found.group(2).strip(), i + 1)
        elif fence:
            indent, language = fence.group(1), fence.group(2)
            body, i = [], i + 1
            while i < len(lines) and not re.match(r"^\s*```\s*$", lines[i]):
                body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i])
                i += 1
            kind, args, _ = mark or (None, "", 0)
            blocks.append(Block(document, i - len(body), kind, args, language, "\n".join(body), False))
            mark = None
        elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip()) and \
                not re.match(r"^\s*([-*]|\d+\.)\s", line):
            start, body = i, []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            kind, args, _ = mark or (None, "", 0)
            blocks.append(Block(document, start + 1, kind, args, "", "\n".join(body), True))
            mark = None
            continue
        elif line.strip():
            mark = None if not line.lstrip().startswith("<!--") else mark
        i += 1
    return blocks


def all_blocks():
    return [block for document in DOCUMENTS for block in read_blocks(document)]


def heading_anchor(heading):
    """The anchor that GitHub's Markdown gives a heading."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def presets():
    path = os.path.join(SOURCE, "CMakePresets.json")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def resolved(table, name):
    """A preset with what it inherits, its own fields winning."""
    entry = dict(table[name])
    inherits = entry.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else reversed(inherits):
        base = resolved(table, parent)
        for key, value in base.items():
            if key == "cacheVariables":
                entry["cacheVariables"] = {**value, **entry.get("cacheVariables", {})}
            elif key not in entry:
                entry[key] = value
    return entry


def expand(text, name):
    return text.replace("${sourceDir}/", "").replace("${sourceDir}", ".") \
        .replace("${presetName}", name)


def cache_value(value):
    return str(value["value"] if isinstance(value, dict) else value)


class PresetSteps:
    """Compares a plain command's cmake and ctest steps with the presets of CMakePresets.json."""

    def __init__(self, data):
        self.configure = {p["name"]: p for p in data.get("configurePresets", [])}
        self.build = {p["name"]: p for p in data.get("buildPresets", [])}
        self.test = {p["name"]: p for p in data.get("testPresets", [])}
        self.workflow = {p["name"]: p for p in data.get("workflowPresets", [])}

    def preset_for_dir(self, directory, names):
        for name in names:
            if name in self.configure:
                entry = resolved(self.configure, name)
                if os.path.normpath(expand(entry.get("binaryDir", ""), name)) == os.path.normpath(directory):
                    return name, entry
        return None, None

    def differences(self, step, names):
        """What differs between a cmake or ctest step and its preset; None if it is no such step."""
        words = shlex.split(step)
        if words[:3] == ["cmake", "--workflow", "--preset"] and len(words) == 4:
            name = words[3]
            if name not in names or name not in self.workflow:
                return ["no workflow preset %s among %s" % (name, names)]
            kinds = [s["type"] for s in self.workflow[name].get("steps", [])]
            return [] if kinds[:1] == ["configure"] and "build" in kinds and "test" in kinds \
                else ["workflow preset %s has the steps %s" % (name, kinds)]
        if words[:1] == ["cmake"] and "-S" in words and "-B" in words:
            directory = words[words.index("-B") + 1]
            name, entry = self.preset_for_dir(directory, names)
            if not name:
                return ["no configure preset among %s has the binary directory %s" % (names, directory)]
            wanted = {key: expand(cache_value(value), name)
                      for key, value in entry.get("cacheVariables", {}).items()}
            if "toolchainFile" in entry:
                wanted["CMAKE_TOOLCHAIN_FILE"] = expand(entry["toolchainFile"], name)
            given, extra = {}, []
            rest = [w for i, w in enumerate(words[1:], 1)
                    if w not in ("-S", "-B") and words[i - 1] not in ("-S", "-B")]
            for word in rest:
                if word.startswith("-D") and "=" in word:
                    key, value = word[2:].split("=", 1)
                    given[key.split(":")[0]] = value
                else:
                    extra.append(word)
            problems = []
            if words[words.index("-S") + 1] != ".":
                problems.append("the source directory is not .")
            if given != wanted:
                problems.append("preset %s sets %s, the command %s" % (name, wanted, given))
            if extra or "generator" in entry:
                problems.append("preset %s: generator %r, the command adds %s"
                                % (name, entry.get("generator"), extra))
            return problems
        if words[:2] == ["cmake", "--build"]:
            name, _ = self.preset_for_dir(words[2], names)
            if not name or not any(p.get("configurePreset") == name for p in self.build.values()):
                return ["no build preset for the binary directory %s" % words[2]]
            return [] if words[3:] in ([], ["--parallel"]) else ["build options %s" % words[3:]]
        if words[:1] == ["ctest"] and "--test-dir" in words:
            directory = words[words.index("--test-dir") + 1]
            name, _ = self.preset_for_dir(directory, names)
            tests = [p for p in self.test.values() if p.get("configurePreset") == name]
            if not name or not tests:
                return ["no test preset for the binary directory %s" % directory]
            options = [w for i, w in enumerate(words[1:], 1)
                       if w != "--test-dir" and words[i - 1] != "--test-dir"]
            preset = resolved(self.test, tests[0]["name"])
            problems = []
            on_failure = preset.get("output", {}).get("outputOnFailure", False)
            if on_failure != ("--output-on-failure" in options):
                problems.append("outputOnFailure is %s in test preset %s" % (on_failure, tests[0]["name"]))
            # -jN, -j N or --parallel N: the preset's execution.jobs.
            jobs, unknown, rest = None, [], iter(options)
            for w in rest:
                if w in ("-j", "--parallel"):
                    jobs = int(next(rest, "0"))
                elif w.startswith("-j") and w[2:].isdigit():
                    jobs = int(w[2:])
                elif w != "--output-on-failure":
                    unknown.append(w)
            preset_jobs = preset.get("execution", {}).get("jobs")
            if jobs != preset_jobs:
                problems.append("jobs is %s in test preset %s, the command gives %s"
                                % (preset_jobs, tests[0]["name"], jobs))
            if unknown:
                problems.append("ctest options that no preset field is compared with: %s" % unknown)
            return problems
        return None


class MarksTest(unittest.TestCase):
    """The marks themselves, and what can be checked without running anything."""
    ctest_labels = ("install",)
    ctest_native_only = True

    def test_every_shown_command_is_marked(self):
        for block in all_blocks():
            first = block.text.split()[0] if block.text.split() else ""
            is_command = block.language in SHELL_LANGUAGES or \
                (block.indented and first in COMMAND_WORDS)
            with self.subTest(block.where):
                if is_command:
                    self.assertIsNotNone(block.kind, "%s shows a command without a docs-check mark:\n%s"
                                         % (block.where, block.text))
                if block.kind:
                    self.assertIn(block.kind, KINDS, "%s: unknown mark" % block.where)
                if block.kind in ("ci", "skip"):
                    self.assertTrue(block.args, "%s: a %s mark gives its reason" % (block.where, block.kind))

    def test_ci_finds_the_readme_test_command(self):
        # .ci/run takes the test command from the README by this pattern.
        pattern = re.compile(r"^    cmake -S \. -B build .*ctest ")
        text = read(os.path.join(SOURCE, "README.md"))
        found = [line for line in text.split("\n") if pattern.match(line)]
        self.assertEqual(len(found), 1, "README.md lines that .ci/run takes for the test command")
        marked = [b for b in read_blocks("README.md") if ("    " + b.text) == found[0]]
        self.assertEqual([b.kind for b in marked], ["preset"],
                         "the test command is checked against the native preset")

    def test_excerpts_are_the_files_own_lines(self):
        for block in (b for b in all_blocks() if b.kind == "excerpt"):
            with self.subTest(block.where):
                path = os.path.join(SOURCE, block.args)
                self.assertTrue(os.path.isfile(path), "%s: no file %s" % (block.where, block.args))
                lines = read(path).split("\n")
                at = 0
                for line in (l for l in block.text.split("\n") if l.strip()):
                    try:
                        at = lines.index(line, at) + 1
                    except ValueError:
                        self.fail("%s: %r is not a line of %s after line %d" % (block.where, line, block.args, at))

    def test_links_lead_somewhere(self):
        for document in DOCUMENTS:
            text = read(os.path.join(SOURCE, document))
            text = re.sub(r"```.*?```", "", text, flags=re.S)
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"[a-z]+:", target):
                    continue
                with self.subTest(document=document, link=target):
                    path, _, anchor = target.partition("#")
                    full = os.path.normpath(os.path.join(SOURCE, os.path.dirname(document), path)) \
                        if path else os.path.join(SOURCE, document)
                    self.assertTrue(os.path.exists(full), "%s links to %s, which is not there" % (document, target))
                    if anchor and full.endswith(".md"):
                        headings = re.findall(r"^#+ (.*)$", re.sub(r"```.*?```", "", read(full),
                                                                   flags=re.S), re.M)
                        self.assertIn(anchor, [heading_anchor(h) for h in headings],
                                      "%s links to #%s, which no heading of %s has" % (document, anchor, path or document))

    def test_preset_builds_are_the_presets(self):
        data = presets()
        if data is None:
            self.skipTest("no CMakePresets.json to compare the preset builds with")
        steps = PresetSteps(data)
        for block in (b for b in all_blocks() if b.kind == "preset"):
            names = block.args.split()
            for command in block.commands():
                for step in (s.strip() for s in command.split("&&")):
                    with self.subTest(where=block.where, step=step):
                        problems = steps.differences(step, names)
                        if problems is not None:
                            self.assertEqual(problems, [], "%s: %s" % (block.where, step))

    def test_apt_packages_are_known(self):
        if not shutil.which("apt-cache"):
            self.skipTest("no apt-cache to ask about the packages")
        for block in (b for b in all_blocks() if b.kind == "apt"):
            for command in block.commands():
                words = shlex.split(command)
                self.assertEqual(words[:2], ["apt-get", "install"], block.where)
                for package in (w for w in words[2:] if not w.startswith("-")):
                    with self.subTest(where=block.where, package=package):
                        shown = subprocess.run(["apt-cache", "show", "--no-all-versions", package],
                                               capture_output=True, text=True)
                        self.assertEqual(shown.returncode, 0, "%s names %s, which apt-cache does not know:\n%s"
                                         % (block.where, package, shown.stderr))


class CommandsTest(unittest.TestCase):
    """Runs the shown commands, as a newcomer would, against a fresh prefix."""
    ctest_labels = ("install",)
    ctest_fixtures = ("installed",)
    ctest_native_only = True
    # The commands install from the build tree and uninstall by its install_manifest.txt, which
    # any other install from that tree would rewrite in between.
    ctest_run_serial = True
    ctest_timeout = 1200

    @classmethod
    def setUpClass(cls):
        build = os.environ.get("DOLVENIX_BUILD_DIR")
        if not build or not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
            raise unittest.SkipTest("DOLVENIX_BUILD_DIR names no build tree")
        # In the system's temporary directory, not the build tree: the scratch copy's `build` is a
        # link to the build tree, and inside it would make a loop that recursive scans of the
        # tree (dpkg-shlibdeps under cpack) walk without end.
        cls.scratch = tempfile.mkdtemp(prefix="docs_commands-")
        cls.failed = False
        cls.tree = os.path.join(cls.scratch, "source")
        shutil.copytree(SOURCE, cls.tree, symlinks=True, ignore=lambda d, names: [
            n for n in names if os.path.samefile(d, SOURCE)
            and (n.startswith("build") or n in (".git", "found"))] + ["__pycache__"])
        os.symlink(os.path.abspath(build), os.path.join(cls.tree, "build"))
        # The Windows and DOS builds, where CI made them: their programs alone, so that the
        # commands leave their trees as they were.
        for directory, program in (("build-windows", "dolvenix.exe"), ("build-dos", "dolvenix.com")):
            made = os.path.join(SOURCE, directory, program)
            if os.path.isfile(made):
                os.mkdir(os.path.join(cls.tree, directory))
                shutil.copy2(made, os.path.join(cls.tree, directory, program))
        cls.home = os.path.join(cls.scratch, "home")
        os.mkdir(cls.home)
        cls.env = {key: value for key, value in os.environ.items()
                   if not key.startswith(("DOLVENIX_", "WINE", "PKG_CONFIG"))}
        cls.env.update(HOME=cls.home, WINEDLLOVERRIDES="mscoree,mshtml=")

    @classmethod
    def tearDownClass(cls):
        if shutil.which("wineserver"):
            subprocess.run(["wineserver", "-k"], env=cls.env, capture_output=True)
        if cls.failed:
            print("docs_commands: scratch files kept in %s" % cls.scratch, file=sys.stderr)
        else:
            shutil.rmtree(cls.scratch, ignore_errors=True)

    def run_line(self, where, command):
        """Runs one shown line in the scratch copy; its output, and the environment it leaves."""
        env_out = os.path.join(self.scratch, "env")
        started = time.monotonic()
        script = 'trap \'env -0 > "$DOCS_ENV_OUT"\' EXIT\nset -e -o pipefail\n' + command + "\n"
        try:
            done = subprocess.run(["bash", "-c", script], cwd=self.tree, capture_output=True, stdin=subprocess.DEVNULL,
                                  env={**self.env, "DOCS_ENV_OUT": env_out}, timeout=LINE_TIMEOUT)
        except subprocess.TimeoutExpired:
            type(self).failed = True
            self.fail("%s: %s ran longer than %d s" % (where, command, LINE_TIMEOUT))
        if done.returncode != 0:
            type(self).failed = True
            self.fail("%s: %s\nexited %d\n--- stdout\n%s\n--- stderr\n%s" % (
                where, command, done.returncode, done.stdout.decode(errors="replace")[-4000:],
                done.stderr.decode(errors="replace")[-4000:]))
        print("docs_commands: %5.1f s  %s  %s" % (time.monotonic() - started, where, command),
              file=sys.stderr)
        with open(env_out, "rb") as f:
            pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
        env = {k.decode(): v.decode() for k, v in pairs}
        env.pop("DOCS_ENV_OUT", None)
        for name in ("PWD", "OLDPWD", "SHLVL", "_"):
            env.pop(name, None)
        type(self).env = env
        return done.stdout.decode(errors="replace")

    def expect_output(self, block, printed, exact):
        # A build line prints the build tool's messages first: the program's text is its end.
        for where, text in printed:
            if not exact:
                text = "\n".join(text.rstrip("\n").split("\n")[-len(block.text.split("\n")):])
            self.assertEqual(text, block.text, "%s: what %s printed, against the text shown"
                             % (block.where, where))

    def runnable(self, block):
        """The lines of a block to run here, or the reason to leave it."""
        if block.kind == "windows":
            if not shutil.which("wine"):
                return "Wine is not installed"
            if not os.path.isfile(os.path.join(self.tree, "build-windows", "dolvenix.exe")):
                return "no build-windows/dolvenix.exe (CI builds it after the native tests)"
        if block.kind == "dos":
            if not shutil.which("dosbox"):
                return "DOSBox is not installed"
            if not os.path.isfile(os.path.join(self.tree, "build-dos", "dolvenix.com")):
                return "no build-dos/dolvenix.com (CI builds it after the native tests)"
        return None

    def test_commands_work_as_written(self):
        blocks = all_blocks()
        last = [b for b in blocks if b.kind == "run" and b.args == "last"]
        ordered = [b for b in blocks if b not in last] + last
        steps = PresetSteps(presets() or {})
        printed, left = [], []
        for block in ordered:
            if block.kind == "output":
                with self.subTest(block.where):
                    if block.args:
                        self.expect_output(block, [(block.args, self.run_line(block.where, block.args))], True)
                    else:
                        self.assertTrue(printed, "%s: an output mark with no run block before it" % block.where)
                        self.expect_output(block, printed, False)
                continue
            if block.kind not in ("run", "preset", "windows", "dos"):
                continue
            reason = self.runnable(block)
            if reason:
                left.append("%s: %s" % (block.where, reason))
                continue
            printed = []
            for command in block.commands():
                if block.kind == "preset":
                    # The cmake and ctest steps are the preset's, which CI runs; the rest runs.
                    rest = [s.strip() for s in command.split("&&")
                            if steps.differences(s.strip(), block.args.split()) is None
                            and not s.strip().startswith(("cmake ", "ctest "))]
                    command = " && ".join(rest)
                    if not command:
                        continue
                with self.subTest(where=block.where, command=command):
                    printed.append((command, self.run_line(block.where, command)))
        if left:
            print("docs_commands: left out here:\n  " + "\n  ".join(left), file=sys.stderr)

    def test_uninstall_leaves_no_file(self):
        # Runs after the commands (unittest sorts by name): the README's uninstall, through
        # install_manifest.txt, removed every file its install put below $HOME/.local.
        local = os.path.join(self.home, ".local")
        left = [os.path.relpath(os.path.join(d, f), local)
                for d, _, files in os.walk(local) for f in files]
        self.assertEqual(left, [], "files that the documented uninstall left below $HOME/.local")


if __name__ == "__main__":
    unittest.main(verbosity=2)
