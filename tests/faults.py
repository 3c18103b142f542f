#!/usr/bin/env python3
"""Fault tables: the built tool run against failing outputs, failing and odd inputs, an output
that is the input, descriptors that would block, failing writes, a file past 4 GiB, closed
standard descriptors and a changed setting, one table per class of fault.

Every run is under a time limit, and every file in the test's directory is compared by checksum
after it: whatever fails, the tool never writes its input. Settings as in e2e.py, and
  DOLVENIX_FAULT_WRITE_LIB  the preloadable write-fault library; its cases are skipped without it
"""
import ctypes
import errno
import fcntl
import hashlib
import os
import random
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # importing e2e must leave no cache in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testlib  # noqa: E402
from e2e import (EMULATOR, EOL, FAULT_LIB, POSIX_HOST, TIME_LIMIT, TOOL, WINDOWS_TOOL,  # noqa: E402
                 TempDirTest, expected_text, preload_env, random_bytes, run_tool, tool_command)

NOBODY = 65534
# The preloadable write-fault library; its cases are skipped without it.
FAULT_WRITE_LIB = os.environ.get("DOLVENIX_FAULT_WRITE_LIB", "")

# A hang guard for the file past 4 GiB, not a speed bound: a sanitized build takes minutes.
SIZE_TIME_LIMIT = 1200


def digests(directory: str) -> dict:
    """The checksum of every regular file below `directory`, by path. Names of one file (hard
    links) are read once: a file of gigabytes then costs one reading, not one a name."""
    found, by_file = {}, {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                status = os.stat(path)
                file = (status.st_dev, status.st_ino)
                if file not in by_file:
                    try:
                        digest = hashlib.sha256()
                        with open(path, "rb") as f:
                            while piece := f.read(1 << 20):
                                digest.update(piece)
                        by_file[file] = digest.hexdigest()
                    except PermissionError:  # the no-permission case, for a user bound by it
                        by_file[file] = "unreadable"
                found[path] = by_file[file]
    return found


def kept_lines(data: bytes, blocks: int) -> bytes:
    """What stays on standard output when a read fails after `blocks` whole blocks."""
    text = expected_text(data[:512 * blocks])
    return text[:text.rindex(EOL) + len(EOL)]


def closing(*descriptors):
    """A preexec_fn that closes the given descriptors in the child."""
    def close():
        for descriptor in descriptors:
            os.close(descriptor)
    return close


def ignoring_sigpipe():
    # subprocess puts SIGPIPE back to its default in the child; this takes it away again.
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


def feed_in_bursts(stream, data: bytes, seed: int):
    """Writes `data` in pieces of random size with pauses between them, then closes."""
    pieces = random.Random(seed)
    offset = 0
    while offset < len(data):
        size = pieces.randint(1, 1500)
        stream.write(data[offset:offset + size])
        stream.flush()
        offset += size
        time.sleep(0.002)
    stream.close()


class FaultTest(TempDirTest):
    def assert_inputs_unchanged(self, before: dict):
        self.assertEqual(digests(self.dir), before, "a file in the test directory changed")

    def faulty(self, library=FAULT_LIB, **settings):
        """The environment that preloads `library` (the read faults unless told) with settings."""
        if not library:
            self.skipTest("needs the preloadable fault libraries")
        env = preload_env(library)
        env.update({"DOLVENIX_FAULT_" + key: str(value) for key, value in settings.items()})
        return env

    def run_fed(self, name: str, data: bytes, through_fifo: bool, env=None):
        """Runs the tool on `name` while a writer hands `data` over in bursts."""
        tool = tool_command([name])
        env = dict(os.environ, **(env or {}))
        if through_fifo:
            proc = subprocess.Popen(tool, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=env)
            # Opening a FIFO waits for the other end, so the writer has a thread of its own.
            target = lambda: feed_in_bursts(open(name, "wb"), data, 5)
        else:
            # A pipe of the test's own: communicate() would close the tool's stdin at once.
            reader, writer = os.pipe()
            proc = subprocess.Popen(tool, stdin=reader, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=env)
            os.close(reader)
            stdin = os.fdopen(writer, "wb")
            target = lambda: feed_in_bursts(stdin, data, 3)
        feeder = threading.Thread(target=target, daemon=True)
        feeder.start()
        out, err = proc.communicate(timeout=TIME_LIMIT)
        feeder.join(timeout=TIME_LIMIT)
        return proc.returncode, out, err


@unittest.skipUnless(POSIX_HOST, "descriptor, signal and device cases need a POSIX host")
class OutputFaultTest(FaultTest):
    def into_file(self, path, target, mode):
        with open(target, mode) as stdout:
            return run_tool([path], stdout=stdout)[::2]

    def into_closed_output(self, path):
        return run_tool([path], stdout=None, preexec_fn=closing(1))[::2]

    def into_early_closing_reader(self, path, preexec_fn=None):
        """Runs the tool into a pipe whose reader takes a little and goes away."""
        reader, writer = os.pipe()
        proc = subprocess.Popen(tool_command([path]), stdin=subprocess.DEVNULL,
                                stdout=writer, stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        os.close(writer)
        if select.select([reader], [], [], TIME_LIMIT)[0]:
            os.read(reader, 100)
        os.close(reader)
        _, err = proc.communicate(timeout=TIME_LIMIT)
        return proc.returncode, err

    def test_refused_output_fails_the_run_with_its_errno(self):
        read_only = os.path.join(self.dir, "read-only-output")
        with open(read_only, "wb"):
            pass
        cannot_write = b"ERR: cannot write %d"
        cases = [
            # label, input size, how the tool is run, expected (status, ERR line)
            ("full disk, tiny input", 3, lambda path: self.into_file(path, "/dev/full", "wb"),
             (1, cannot_write % errno.ENOSPC)),
            ("full disk, large input", 300000,
             lambda path: self.into_file(path, "/dev/full", "wb"), (1, cannot_write % errno.ENOSPC)),
            ("closed", 2000, self.into_closed_output, (1, cannot_write % errno.EBADF)),
            # The output is checked before the input is opened, which could take its number.
            ("closed, the input missing", 0,
             lambda path: self.into_closed_output(path + ".missing"),
             (1, cannot_write % errno.EBADF)),
            ("open for reading only", 2000, lambda path: self.into_file(path, read_only, "rb"),
             (1, cannot_write % errno.EBADF)),
            ("reader gone, SIGPIPE ignored", 1000000,
             lambda path: self.into_early_closing_reader(path, ignoring_sigpipe),
             (1, cannot_write % errno.EPIPE)),
            # Ended by the signal, as any writer in a pipeline is: never exit status 0.
            ("reader gone, SIGPIPE at its default", 1000000, self.into_early_closing_reader,
             (-signal.SIGPIPE, b"")),
        ]
        for label, size, how, expected in cases:
            with self.subTest(label):
                path = self.make_file("in.bin", random_bytes(size, size))
                before = digests(self.dir)
                self.assert_same(how(path), expected)
                self.assert_inputs_unchanged(before)


@unittest.skipUnless(POSIX_HOST, "descriptor, FIFO and device cases need a POSIX host")
class InputFaultTest(FaultTest):
    def as_nobody(self) -> dict:
        """The run_tool() options that run the tool as nobody, or a skip that says what stood in the
        way. The tool is run as a copy in the test's directory, opened to others: the build
        tree may lie where nobody cannot enter (a clone in a 0700 directory), and an emulator
        or loader then cannot open the tool for nobody either. A first run on the directory
        itself shows that nobody can start the copy through its emulator and reach the
        directory. Its answer does not depend on how the tool opens files, so that a fault
        there fails the cases that follow instead of skipping them."""
        tool = os.path.join(self.dir, "tool-for-nobody", os.path.basename(TOOL))
        if not os.path.exists(tool):
            os.chmod(self.dir, 0o755)
            os.makedirs(os.path.dirname(tool))
            shutil.copy2(TOOL, tool)
        options = {"tool": tool, "user": NOBODY, "group": NOBODY, "extra_groups": []}
        try:
            got = run_tool([self.dir], **options)
        except OSError as error:
            self.skipTest("nobody cannot start the tool from the test's directory: %s" % error)
        if got != (1, b"", b"ERR: cannot open %s %d" % (self.dir.encode(), errno.EISDIR)):
            self.skipTest("nobody cannot run the tool on the test's directory: exit status %d, "
                          "%r" % (got[0], got[2][-300:]))
        return options

    def test_every_input_fault_is_read_through_or_reported(self):
        data = random_bytes(5000, 13)
        path = self.make_file("in.bin", data)
        os.mkfifo(os.path.join(self.dir, "fifo"))
        os.symlink("loop-b", os.path.join(self.dir, "loop-a"))
        os.symlink("loop-a", os.path.join(self.dir, "loop-b"))
        locked = self.make_file("locked.bin", data)
        os.chmod(locked, 0)
        read_only = self.make_file("read-only.bin", data)
        os.chmod(read_only, 0o444)
        long_name = "n" * 300
        done = (0, expected_text(data), b"")

        def read_error(blocks):
            return 1, kept_lines(data, blocks), b"ERR: cannot read %s %d" % (path.encode(), errno.EIO)

        def read_error_in_one_stream(blocks):
            status, out, err = read_error(blocks)
            return status, out + err, None

        def open_error(name, code):
            return 1, b"", b"ERR: cannot open %s %d" % (name.encode(), code)

        cases = [
            # label, file name, read faults, how the bytes arrive or the tool is run, expected
            # (status, out, err)
            ("read fails at once", path, {"FAIL_READ": 1}, None, read_error(0)),
            ("read fails after a block", path, {"FAIL_READ": 2}, None, read_error(1)),
            # On a terminal both go to one place: the kept lines must come before the ERR line.
            ("read fails after a block, standard error on standard output", path,
             {"FAIL_READ": 2}, "one stream", read_error_in_one_stream(1)),
            ("read fails after three blocks", path, {"FAIL_READ": 4}, None, read_error(3)),
            ("every read interrupted first", path, {"EINTR": 1}, None, done),
            ("reads of 7 bytes", path, {"PIECE": 7}, None, done),
            ("interrupted reads of 100 bytes", path, {"EINTR": 1, "PIECE": 100}, None, done),
            # 9 full blocks, the short one and the end of input take 11 reads; the input has
            # ended, so a 12th is never made.
            ("no read after the end of the input", path, {"FAIL_READ": 12}, None, done),
            ("no permission", locked, None, None, open_error(locked, errno.EACCES)),
            # The input is only read: opened for reading alone, it needs no more permission.
            ("readable, not writable", read_only, None, None, done),
            ("a file taken for a directory", path + "/x", None, None,
             open_error(path + "/x", errno.ENOTDIR)),
            ("name too long", long_name, None, None, open_error(long_name, errno.ENAMETOOLONG)),
            ("symbolic link loop", "loop-a", None, None, open_error("loop-a", errno.ELOOP)),
            ("FIFO fed in bursts", "fifo", None, "fifo", done),
            ("/dev/stdin from a slow writer", "/dev/stdin", None, "stdin", done),
        ]
        for label, name, faults, how, expected in cases:
            with self.subTest(label):
                options = {}
                if how == "one stream":
                    options = {"stderr": subprocess.STDOUT}
                if name in (locked, read_only) and os.geteuid() == 0:
                    # Permissions do not bind root, so the tool runs as nobody here.
                    options = self.as_nobody()
                env = self.faulty(**faults) if faults else None
                before = digests(self.dir)
                if how in ("fifo", "stdin"):
                    got = self.run_fed(os.path.join(self.dir, name), data, how == "fifo")
                else:
                    got = run_tool([name], cwd=self.dir, env=env, **options)
                self.assert_same(got, expected)
                self.assert_inputs_unchanged(before)


CLONE_NEWNS, MS_REC, MS_PRIVATE, MNT_DETACH = 0x20000, 0x4000, 0x40000, 2
mount_namespace_refused = None


def private_mount_namespace():
    """Moves this process, once, into a mount namespace of its own in which no mount is shared
    with another namespace; returns None, or why it could not. Only root may."""
    global mount_namespace_refused
    if mount_namespace_refused is None:
        libc = ctypes.CDLL(None, use_errno=True)
        if os.geteuid() != 0:
            mount_namespace_refused = "mounting a file system needs root"
        elif libc.unshare(CLONE_NEWNS) != 0:
            mount_namespace_refused = ("no mount namespace of its own: " +
                                       os.strerror(ctypes.get_errno()))
        elif libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0:
            # Mounts would still reach the namespace it came from: none are made.
            mount_namespace_refused = ("the mounts of the new namespace stay shared: " +
                                       os.strerror(ctypes.get_errno()))
        else:
            mount_namespace_refused = ""
    return mount_namespace_refused


def limiting_file_size():
    """A preexec_fn: should the tool read its own output after all, the file stops at 16 MiB
    (the write past it fails with EFBIG) instead of filling the disk."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 24, 1 << 24))


class InputIsOutputTest(FaultTest):
    def same_inode_on_two_file_systems(self, first: str, second: str):
        """Mounts a new tmpfs on each of the two directories of the test's directory and makes
        the file f the first on each, so that both have the same inode number on two devices;
        skips, saying why, where that cannot be done. The mounts are made in a mount namespace
        of this process's own, which no other process sees, and go with it."""
        reason = private_mount_namespace()
        if reason:
            self.skipTest(reason)
        libc = ctypes.CDLL(None, use_errno=True)
        files = []
        for name in (first, second):
            directory = os.path.join(self.dir, name)
            os.mkdir(directory)
            if libc.mount(b"tmpfs", directory.encode(), b"tmpfs", 0, b"size=16m") != 0:
                self.skipTest("cannot mount a tmpfs: " + os.strerror(ctypes.get_errno()))
            self.addCleanup(libc.umount2, directory.encode(), MNT_DETACH)
            files.append(os.stat(self.make_file(os.path.join(name, "f"), b"")))
        if files[0].st_ino != files[1].st_ino or files[0].st_dev == files[1].st_dev:
            self.skipTest("the first files of two new tmpfs mounts differ in their inode numbers")

    def make_input(self, data: bytes, size: int, kept: bytes, link_name: str):
        """Makes in.bin of `size` bytes, `data` and then a hole, a second name `link_name` of
        it, and the file other holding `kept`; returns the paths of in.bin and the second name,
        and the checksums of the directory."""
        path = self.make_file("in.bin", data[:size])
        if size > len(data):
            # Sparse past the data, so that it costs no disk.
            os.truncate(path, size)
            if os.stat(path).st_blocks * 512 > 1 << 24:
                self.skipTest("the file system here does not keep files sparse")
        self.make_file("other", kept)
        link = os.path.join(self.dir, link_name)
        if os.path.exists(link):
            os.remove(link)
        os.link(path, link)
        return path, link, digests(self.dir)

    def assert_output_and_the_rest_unchanged(self, before: dict, target: str, text, names):
        """`target` holds `text` (None: it is as it was), and so do its other `names`; every
        other file is as it was."""
        if text is not None:
            with open(target, "rb") as f:
                self.assert_same(f.read(), text)
            for name in names:
                before[name] = hashlib.sha256(text).hexdigest()
        self.assert_inputs_unchanged(before)

    @unittest.skipUnless(POSIX_HOST, "needs a POSIX host's inode numbers and descriptors")
    def test_output_that_would_be_read_back_is_refused(self):
        data = random_bytes(200000, 41)
        kept = b"kept" + EOL
        append, read_write, truncate = (os.O_WRONLY | os.O_APPEND, os.O_RDWR,
                                        os.O_WRONLY | os.O_TRUNC)
        refused = lambda name: (1, b"ERR: input is output %s" % name.encode(), None)
        cases = [
            # label, input name, its size, output file, how it is opened, output placed at
            # the file's end, expected (status, err, what the output file then holds; None:
            # unchanged)
            ("appended to, as >> does", "in.bin", len(data), "in.bin", append, False,
             refused("in.bin")),
            ("empty and appended to", "in.bin", 0, "in.bin", append, False, refused("in.bin")),
            ("read and written from its start, as 1<> does", "in.bin", len(data), "in.bin",
             read_write, False, refused("in.bin")),
            # Smaller than a block, it would still be read back: any bytes are too many.
            ("100 bytes, read and written from its start", "in.bin", 100, "in.bin", read_write,
             False, refused("in.bin")),
            # The least that is not empty: its byte is read before any text is written, and
            # the text would then take its place.
            ("1 byte, read and written from its start", "in.bin", 1, "in.bin", read_write,
             False, refused("in.bin")),
            # Written at its end, the text is where the reads go next once a buffer is out.
            ("written from its end, not appending", "in.bin", len(data), "in.bin", read_write,
             True, refused("in.bin")),
            ("a second name of the file", "link", len(data), "in.bin", append, False,
             refused("link")),
            ("/dev/stdin reading the file", "/dev/stdin", len(data), "in.bin", append, False,
             refused("/dev/stdin")),
            # Not writable, so nothing is read back: the write fails as on any such output.
            ("open for reading only", "in.bin", len(data), "in.bin", os.O_RDONLY, False,
             (1, b"ERR: cannot write %d" % errno.EBADF, None)),
            # The shell empties the file before the tool starts: nothing to read back.
            ("emptied first, as > does", "in.bin", len(data), "in.bin", truncate, False,
             (0, b"", expected_text(b""))),
            ("another file appended to", "in.bin", len(data), "other", append, False,
             (0, b"", kept + expected_text(data))),
            # Only a regular file gives back what is written to it: a device that is both
            # input and output converts.
            ("/dev/null appended to itself", "/dev/null", 0, "/dev/null", append, False,
             (0, b"", None)),
            # Inode numbers are only unique on one device.
            ("the same inode number on another file system, appended to", "fs-a/f", len(data),
             "fs-b/f", append, False, (0, b"", kept + expected_text(data))),
        ]
        for label, name, size, output, flags, at_end, expected in cases:
            with self.subTest(label):
                path, link, before = self.make_input(data, size, kept, "link")
                if name == "fs-a/f":
                    self.same_inode_on_two_file_systems("fs-a", "fs-b")
                    path = self.make_file(name, data[:size])
                    self.make_file(output, kept)
                    before = digests(self.dir)
                target = os.path.join(self.dir, output)
                stdout = os.open(target, flags)
                try:
                    if at_end:
                        os.lseek(stdout, 0, os.SEEK_END)
                    with open(path, "rb") as stdin:
                        status, _, err = run_tool([name], cwd=self.dir, stdin=stdin, stdout=stdout,
                                             preexec_fn=limiting_file_size)
                finally:
                    os.close(stdout)
                status_expected, err_expected, text = expected
                self.assertEqual((status, err), (status_expected, err_expected))
                names = [target, link] if target == path else [target]
                self.assert_output_and_the_rest_unchanged(before, target, text, names)

    def wine_prefix_with_drives(self, drives: dict) -> dict:
        """The environment of a Wine prefix of the test's own with the given drive letters
        mapped to directories; its wine server is started here, and so in this process's mount
        namespace, where it opens the files it is asked for. It shares drive C: with the test
        run's prefix and copies its registry: a session started without one has no mount
        manager, and every drive then has the serial number 0. Outside the test's directory,
        whose files are compared: the server writes the registry when it likes."""
        shared = os.environ["WINEPREFIX"]
        # The test run's server writes its registry some 30 s after wineboot has made it.
        waited = 0
        while not os.path.exists(os.path.join(shared, "system.reg")) and waited < 120:
            time.sleep(0.5)
            waited += 1
        prefix = tempfile.mkdtemp(dir=os.environ.get("DOLVENIX_BUILD_DIR") or None)
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        os.makedirs(os.path.join(prefix, "dosdevices"))
        for name in os.listdir(shared):
            if name.endswith(".reg") or name == ".update-timestamp":
                shutil.copy(os.path.join(shared, name), prefix)
        os.symlink(os.path.join(shared, "drive_c"), os.path.join(prefix, "drive_c"))
        drives = dict(drives, **{"c:": os.path.join(prefix, "drive_c"), "z:": "/"})
        for letter, target in drives.items():
            os.symlink(target, os.path.join(prefix, "dosdevices", letter))
        env = dict(os.environ, WINEPREFIX=prefix)
        server = os.path.join(os.path.dirname(os.path.realpath(EMULATOR[0])), "wineserver")
        if not os.path.exists(server):
            server = shutil.which("wineserver") or "wineserver"
        # Started first, with no pipe of the test's: the helpers of its session would hold
        # the tool's pipes open otherwise.
        # Persistent for a while, so that the session whose mount manager answered below is
        # the one the tool runs in.
        subprocess.run([server, "-p60"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=TIME_LIMIT)
        self.addCleanup(subprocess.run, [server, "-w"], env=env, timeout=TIME_LIMIT)
        self.addCleanup(subprocess.run, [server, "-k"], env=env, timeout=TIME_LIMIT)
        # The mount manager starts with the session's services, after the first program: on a
        # loaded machine a drive asked for before it answers has the serial number 0.
        letters = sorted(letter for letter in drives if letter not in ("c:", "z:"))
        deadline = time.monotonic() + TIME_LIMIT / 2
        while True:
            serials = [self.volume_serial(env, letter) for letter in letters]
            if 0 not in serials and len(set(serials)) == len(serials):
                break
            if time.monotonic() > deadline:
                self.fail("Wine gives the drives %s the serial numbers %s" % (letters, serials))
            time.sleep(0.5)
        return env

    def volume_serial(self, env: dict, letter: str) -> int:
        """The serial number that Wine's command interpreter shows for the drive, 0 if none.
        Its output goes to a file, not a pipe: the session's services that the run may start
        keep what they inherit open, and reading a pipe to its end would wait for them."""
        with tempfile.TemporaryFile() as out:
            subprocess.run(EMULATOR + ["cmd", "/c", "vol " + letter], cwd=self.dir, env=env,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                           timeout=TIME_LIMIT)
            out.seek(0)
            text = out.read()
        found = re.search(rb"([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})", text)
        return int(found.group(1) + found.group(2), 16) if found else 0

    # Run from the command interpreter, as a Windows user does: the descriptors that Wine makes
    # of a POSIX parent's files do not answer for their file's identity, those of cmd do.
    @unittest.skipUnless(WINDOWS_TOOL and EMULATOR, "redirects through Wine's command interpreter")
    def test_windows_redirection_that_would_be_read_back_is_refused(self):
        data = random_bytes(200000, 43)
        kept = b"kept" + EOL
        refused = lambda name: (1, b"ERR: input is output %s" % name.encode(), None)
        cases = [
            # label, input name, its size, redirection, expected (status, err, what the output
            # file then holds; None: unchanged)
            ("appended to, as >> does", "in.bin", len(data), ">> in.bin", refused("in.bin")),
            ("a second name of the file", "link.bin", len(data), ">> in.bin", refused("link.bin")),
            # Nothing to read back, and the C runtime does not say that it appends.
            ("empty and appended to", "in.bin", 0, ">> in.bin", (0, b"", expected_text(b""))),
            ("emptied first, as > does", "in.bin", len(data), "> in.bin",
             (0, b"", expected_text(b""))),
            ("another file appended to", "in.bin", len(data), ">> other",
             (0, b"", kept + expected_text(data))),
            # The size comes in two 32-bit halves, and this one's low half is 0.
            ("4 GiB exactly, appended to", "in.bin", 1 << 32, ">> in.bin", refused("in.bin")),
            # File indices are only unique on one volume: two drives, each a file system whose
            # first file is f, and Wine gives each drive a serial number of its own.
            ("the same file index on another drive, appended to", "M:\\f", len(data),
             ">> N:\\f", (0, b"", kept + expected_text(data))),
        ]
        shutil.copy(TOOL, os.path.join(self.dir, "dolvenix.exe"))
        for label, name, size, redirection, (status_expected, err_expected, text) in cases:
            with self.subTest(label):
                path, link, before = self.make_input(data, size, kept, "link.bin")
                env = None
                target = os.path.join(self.dir, redirection.split()[1])
                if name == "M:\\f":
                    self.same_inode_on_two_file_systems("fs-a", "fs-b")
                    env = self.wine_prefix_with_drives({"m:": os.path.join(self.dir, "fs-a"),
                                                        "n:": os.path.join(self.dir, "fs-b")})
                    path = self.make_file("fs-a/f", data[:size])
                    target = self.make_file("fs-b/f", kept)
                    before = digests(self.dir)
                result = subprocess.run(EMULATOR + ["cmd", "/c", "dolvenix.exe %s %s" % (name, redirection)],
                                        cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=TIME_LIMIT, preexec_fn=limiting_file_size, env=env)
                self.assertEqual((result.returncode, result.stderr), (status_expected, err_expected))
                names = [target, link] if target == path else [target]
                self.assert_output_and_the_rest_unchanged(before, target, text, names)


    # Run straight from a POSIX parent, as a build runs the tool through Wine: the standard
    # output Wine makes of the parent's file cannot be identified, so the input is read up to
    # the size it had when it was opened, and the run ends with the original bytes converted.
    @unittest.skipUnless(WINDOWS_TOOL and EMULATOR, "Wine run from a POSIX parent")
    def test_windows_output_from_a_posix_parent_ends_with_the_input_converted(self):
        # Reads go 512 bytes at a time: a byte short of whole blocks, the last read asks for
        # one byte more than is left; a byte past them, it reads a single byte. Large enough
        # that text is written out before the reads reach the original end.
        blocks = 391 * 512
        data = random_bytes(blocks + 1, 47)
        kept = b"kept" + EOL
        append, read_write, truncate = (os.O_WRONLY | os.O_APPEND, os.O_RDWR,
                                        os.O_WRONLY | os.O_TRUNC)
        cases = [
            # label, input name, its size, output file, how it is opened, what the output file
            # then holds; None: the text of the input's size, written over its bytes
            ("appended to, as >> does", "in.bin", blocks - 1, "in.bin", append,
             data[:-2] + expected_text(data[:-2])),
            ("a byte past whole blocks, appended to", "in.bin", blocks + 1, "in.bin", append,
             data + expected_text(data)),
            ("1 byte, appended to", "in.bin", 1, "in.bin", append, data[:1] + expected_text(data[:1])),
            ("a second name of the file", "link.bin", len(data), "in.bin", append,
             data + expected_text(data)),
            ("empty and appended to", "in.bin", 0, "in.bin", append, expected_text(b"")),
            # The text overtakes the reads and is written over the bytes not yet read: they
            # are lost, but the run still ends where the input did.
            ("read and written from its start, as 1<> does", "in.bin", len(data), "in.bin",
             read_write, None),
            ("emptied first, as > does", "in.bin", len(data), "in.bin", truncate,
             expected_text(b"")),
            ("another file appended to", "in.bin", len(data), "other", append,
             kept + expected_text(data)),
        ]
        for label, name, size, output, flags, text in cases:
            with self.subTest(label):
                path, link, before = self.make_input(data, size, kept, "link.bin")
                target = os.path.join(self.dir, output)
                stdout = os.open(target, flags)
                try:
                    status, _, err = run_tool([name], cwd=self.dir, stdout=stdout,
                                         preexec_fn=limiting_file_size)
                finally:
                    os.close(stdout)
                self.assertEqual((status, err), (0, b""))
                if text is None:
                    with open(target, "rb") as f:
                        written = f.read()
                    whole = expected_text(data[:size])
                    count = whole[whole.rindex(EOL):]
                    self.assertEqual((len(written), written[-len(count):]), (len(whole), count))
                    text = written
                names = [target, link] if target == path else [target]
                self.assert_output_and_the_rest_unchanged(before, target, text, names)

@unittest.skipUnless(POSIX_HOST, "non-blocking descriptors and preloaded faults need a POSIX host")
class NonBlockingTest(FaultTest):
    def into_nonblocking_pipe(self, path, reader_leaves: bool, env=None):
        """Runs the tool into a pipe made non-blocking, its reader slower than the tool; a
        reader that leaves takes a little first. Returns (status, what was read, err)."""
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        proc = subprocess.Popen(tool_command([path]), stdin=subprocess.DEVNULL,
                                stdout=writer, stderr=subprocess.PIPE, preexec_fn=ignoring_sigpipe,
                                env=dict(os.environ, **(env or {})))
        os.close(writer)
        out = b""
        time.sleep(0.1)  # the pipe fills, so the tool meets a full one
        with os.fdopen(reader, "rb", buffering=0) as pipe:
            while select.select([pipe], [], [], TIME_LIMIT)[0]:
                piece = pipe.read(8192)
                if not piece:
                    break
                out += piece
                if reader_leaves:
                    break
                time.sleep(0.001)
            else:
                proc.kill()
        _, err = proc.communicate(timeout=TIME_LIMIT)
        return proc.returncode, out, err

    def test_descriptors_that_would_block_are_waited_for(self):
        data = random_bytes(300000, 43)
        path = self.make_file("in.bin", data)
        text = expected_text(data)
        done = (0, text, b"")
        no_memory = errno.ENOMEM
        # Every run is watched by a fault library: a call again on a descriptor that said it
        # would block, without a wait in between, ends the run with status 99.
        write_lib = lambda **settings: self.faulty(FAULT_WRITE_LIB, **settings)
        cases = [
            # label, how the tool is run, expected (status, out, err); an out of None is not
            # compared
            ("standard output non-blocking, slow reader",
             lambda: self.into_nonblocking_pipe(path, False, write_lib()), done),
            ("standard output non-blocking, reader leaves while the tool waits",
             lambda: self.into_nonblocking_pipe(path, True, write_lib()),
             (1, None, b"ERR: cannot write %d" % errno.EPIPE)),
            ("the wait for the output fails",
             lambda: run_tool([path], env=write_lib(WRITE_EAGAIN=1, FAIL_POLL=no_memory)),
             (1, b"", b"ERR: cannot write %d" % no_memory)),
            ("every wait for the output interrupted first",
             lambda: run_tool([path], env=write_lib(WRITE_EAGAIN=1, POLL_EINTR=1)), done),
            ("input non-blocking, fed in bursts",
             lambda: self.run_fed("/dev/stdin", data, False, self.faulty(NONBLOCK=1)), done),
            ("every read would block first",
             lambda: run_tool([path], env=self.faulty(READ_EAGAIN=1)), done),
            ("every wait for the input interrupted first",
             lambda: run_tool([path], env=self.faulty(READ_EAGAIN=1, POLL_EINTR=1)), done),
            ("the wait for the input fails",
             lambda: run_tool([path], env=self.faulty(READ_EAGAIN=1, FAIL_POLL=no_memory)),
             (1, kept_lines(data, 0), b"ERR: cannot read %s %d" % (path.encode(), no_memory))),
        ]
        for label, attempt, expected in cases:
            with self.subTest(label):
                before = digests(self.dir)
                status, out, err = attempt()
                if expected[1] is None:
                    self.assertTrue(text.startswith(out), "not a prefix of the text")
                    out = None
                self.assert_same((status, out, err), expected)
                self.assert_inputs_unchanged(before)


@unittest.skipUnless(POSIX_HOST, "preloaded faults need a POSIX host")
class WriteFaultTest(FaultTest):
    def test_every_write_fault_is_written_through_or_reported(self):
        data = random_bytes(300000, 47)
        small = random_bytes(5000, 53)
        text = expected_text(data)
        done = (0, text, b"")
        failed = lambda kept: (1, kept, b"ERR: cannot write %d" % errno.EIO)
        missing = os.path.join(self.dir, "missing.bin")
        not_found = (1, b"", b"ERR: cannot open %s %d" % (missing.encode(), errno.ENOENT))
        cases = [
            # label, input (None: a missing file), write faults, expected (status, out, err)
            ("every write interrupted first", data, {"WRITE_EINTR": 1}, done),
            ("writes of 1 byte", small, {"WRITE_PIECE": 1}, (0, expected_text(small), b"")),
            ("interrupted writes of 1000 bytes", data, {"WRITE_EINTR": 1, "WRITE_PIECE": 1000},
             done),
            ("every write would block first", data, {"WRITE_EAGAIN": 1}, done),
            ("writes of 1000 bytes, each would block first", data,
             {"WRITE_EAGAIN": 1, "WRITE_PIECE": 1000}, done),
            # Pieces smaller than any buffer the tool writes out: every write before the
            # failing one is taken whole.
            ("the first write fails", data, {"FAIL_WRITE": 1}, failed(b"")),
            ("the second write fails", data, {"FAIL_WRITE": 2, "WRITE_PIECE": 1000},
             failed(text[:1000])),
            ("a later write fails", data, {"FAIL_WRITE": 60, "WRITE_PIECE": 1000},
             failed(text[:59000])),
            ("a later write fails after interruptions", data,
             {"FAIL_WRITE": 60, "WRITE_PIECE": 1000, "WRITE_EINTR": 1}, failed(text[:59000])),
            # A network file system may report a failed write only when the file is closed.
            ("the final close fails", data, {"FAIL_CLOSE": 1}, failed(text)),
            # The ERR line goes out whole, however standard error takes it.
            ("standard error interrupted first, then 1 byte a write", None,
             {"WRITE_FD": 2, "WRITE_EINTR": 1, "WRITE_PIECE": 1}, not_found),
            ("standard error would block first", None, {"WRITE_FD": 2, "WRITE_EAGAIN": 1},
             not_found),
        ]
        path = self.make_file("in.bin", data)
        small_path = self.make_file("small.bin", small)
        for label, source, faults, expected in cases:
            with self.subTest(label):
                before = digests(self.dir)
                name = missing if source is None else small_path if source is small else path
                got = run_tool([name], env=self.faulty(FAULT_WRITE_LIB, **faults))
                self.assert_same(got, expected)
                self.assert_inputs_unchanged(before)


@unittest.skipUnless(POSIX_HOST, "closing descriptors needs a POSIX host")
class StandardDescriptorTest(FaultTest):
    def test_closed_standard_descriptors_never_take_the_input(self):
        # A descriptor left closed is the number the input is opened under; it is opened for
        # reading only, so whatever the tool writes there cannot reach the file.
        data = random_bytes(3000, 21)
        path = self.make_file("in.bin", data)
        text = expected_text(data)
        full = b"ERR: cannot write %d" % errno.ENOSPC
        cases = [
            # label, closed descriptors, output to /dev/full, expected (status, out, err)
            ("no standard input", (0,), False, (0, text, b"")),
            ("no standard error", (2,), False, (0, text, b"")),
            ("no standard input or error", (0, 2), False, (0, text, b"")),
            ("no standard output or error", (1, 2), False, (1, b"", b"")),
            ("none of the three", (0, 1, 2), False, (1, b"", b"")),
            ("no standard input, full disk", (0,), True, (1, b"", full)),
            ("no standard error, full disk", (2,), True, (1, b"", b"")),
        ]
        for label, closed, to_full, expected in cases:
            with self.subTest(label):
                before = digests(self.dir)
                if to_full:
                    with open("/dev/full", "wb") as full_disk:
                        status, _, err = run_tool([path], stdout=full_disk, preexec_fn=closing(*closed))
                    got = (status, b"", err)
                else:
                    got = run_tool([path], preexec_fn=closing(*closed))
                self.assert_same(got, expected)
                self.assert_inputs_unchanged(before)


@unittest.skipUnless(POSIX_HOST, "needs a POSIX host with sparse files")
class SizeTest(FaultTest):
    # Some 21 GB of text through a pipe: labelled slow, so that `ctest -L slow` runs it alone and
    # `ctest -LE slow` leaves it out; the time limit holds a sanitized build's run.
    ctest_labels = ("slow",)
    ctest_timeout = 1500

    def test_file_past_4_gib_gets_its_exact_count(self):
        # Sparse, so it costs no disk; its last bytes are data, so the tail shows the last line.
        size = (1 << 32) + 3
        path = os.path.join(self.dir, "past-4-gib.bin")
        with open(path, "wb") as f:
            f.truncate(size - 3)
            f.seek(size - 3)
            f.write(b"xyz")
        if os.stat(path).st_blocks * 512 > 1 << 24:
            self.skipTest("the file system here does not keep files sparse")
        before = digests(self.dir)

        reader, writer = os.pipe()
        try:
            fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 1 << 20)  # fewer wake-ups over 21 GB
        except (AttributeError, OSError):
            pass
        proc = subprocess.Popen(tool_command([path]), stdin=subprocess.DEVNULL,
                                stdout=writer, stderr=subprocess.PIPE)
        os.close(writer)
        timer = threading.Timer(SIZE_TIME_LIMIT, proc.kill)
        timer.start()
        head, tail, length = b"", b"", 0
        with os.fdopen(reader, "rb", buffering=0) as output:
            while piece := output.read(1 << 20):
                if len(head) < 200:
                    head += piece[:200]
                tail = (tail + piece)[-200:]
                length += len(piece)
        err = proc.stderr.read()
        proc.wait()
        timer.cancel()

        self.assertEqual((proc.returncode, err), (0, b""))
        lines = (size + 15) // 16
        header = testlib.HEADER.encode() + EOL
        trailer = testlib.trailer(size).encode()
        self.assertEqual(length, len(header) + 5 * size + len(EOL) * lines + len(trailer))
        self.assertTrue(head.startswith(header + b"0x00," * 16 + EOL), head)
        self.assertTrue(tail.endswith(b"0x00," * 16 + EOL + b"0x78,0x79,0x7A," + EOL + trailer),
                        tail)
        self.assert_inputs_unchanged(before)


def available_locales():
    try:
        listed = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True,
                                timeout=TIME_LIMIT).stdout.split()
    except OSError:
        return ["C", "POSIX"]
    plain = {name.lower().replace("-", ""): name for name in listed}
    wanted = ["C", "POSIX", "C.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8", "ar_EG.UTF-8"]
    return [name for name in wanted if name.lower().replace("-", "") in plain]


@unittest.skipUnless(POSIX_HOST, "needs a POSIX host")
class DeterminismTest(FaultTest):
    def test_same_text_wherever_run_and_however_named(self):
        data = bytes(range(256)) + random_bytes(1000, 31)
        os.makedirs(os.path.join(self.dir, "sub"))
        os.makedirs(os.path.join(self.dir, "elsewhere"))
        os.symlink("sub", os.path.join(self.dir, "link"))
        path = self.make_file(os.path.join("sub", "in.bin"), data)
        sub, elsewhere = os.path.join(self.dir, "sub"), os.path.join(self.dir, "elsewhere")
        cases = [
            # label, working directory, file name, environment
            ("relative", sub, "in.bin", {}),
            ("dot relative", sub, "./in.bin", {}),
            ("absolute", elsewhere, path, {}),
            ("relative from elsewhere", elsewhere, "../sub/in.bin", {}),
            ("through a linked directory", self.dir, "link/in.bin", {}),
            ("absolute from the root", "/", path, {}),
        ]
        for locale in available_locales():
            cases.append(("LC_ALL=" + locale, sub, "in.bin", {"LC_ALL": locale, "LANG": locale}))
        before = digests(self.dir)
        for label, cwd, name, env in cases:
            with self.subTest(label):
                self.assert_converts(data, [name], cwd=cwd, env=env)
        self.assert_inputs_unchanged(before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
