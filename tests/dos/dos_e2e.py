#!/usr/bin/env python3
"""End-to-end tests of dolvenix.com: every case in one DOSBox launch, each run through the
project's runner program (runner.cc), which puts standard output and standard error in files
and writes the exit status to a third, since DOSBox's shell can do neither.

Settings come from the environment (the CMake test registration sets them):
  DOLVENIX_TOOL     dolvenix.com
  DOLVENIX_TOOL_AS_8086, DOLVENIX_TOOL_AS_286
                    dolvenix.com built to read FLAGS as an 8086 and a 286 give it
  DOLVENIX_RUNNER   runner.com
  DOLVENIX_DOSBOX   the dosbox program
  DOLVENIX_WORK     a directory of the build tree for the run; emptied first
Prints one line a case and closes with "N passed, N failed"; exits 1 if any failed.
"""
import ctypes
import os
import resource
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # importing e2e must leave no cache in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import testlib  # noqa: E402
from e2e import USAGE, random_bytes  # noqa: E402

TOOL = os.environ["DOLVENIX_TOOL"]
# The runner's name for each program, and where it comes from.
PROGRAMS = {"DOLVENIX.COM": TOOL, "AS8086.COM": os.environ["DOLVENIX_TOOL_AS_8086"],
            "AS286.COM": os.environ["DOLVENIX_TOOL_AS_286"]}
RUNNER = os.environ["DOLVENIX_RUNNER"]
DOSBOX = os.environ.get("DOLVENIX_DOSBOX", "dosbox")
WORK = os.environ["DOLVENIX_WORK"]
EOL = "\r\n"  # DOS's standard output is a text stream
SCREEN_ROWS = 25
TIME_LIMIT = 240  # seconds for the whole launch; a hang is a failure, not a wait
# No file DOSBox writes may grow past this: the largest text, of 3 MiB, is about 16 MB.
FILE_SIZE_LIMIT = 64 << 20
# The host folder that is drive D:, which DOSBox cannot write into.
READ_ONLY_FOLDER = "RO"

# One case: the runner's flags, the tool's command tail, the files it needs, and what it must
# leave: exit status, standard error, and standard output or a check of it.
CASES = []


def expected_text(data: bytes) -> bytes:
    return testlib.array_text(data, EOL).encode("ascii")


def screen_text(text: bytes) -> bytes:
    """What the console shows once `text` is written to it: every row of the screen, without
    the blanks at the end of a row."""
    rows = [row.rstrip(b" ") for row in text.split(EOL.encode())]
    rows += [b""] * (SCREEN_ROWS - len(rows))
    return b"".join(row + EOL.encode() for row in rows)


def case(label, tail, files=None, flags="-", status=0, err=b"", out=None, check=None, output=None,
         floppy=None, program="DOLVENIX.COM"):
    CASES.append(dict(label=label, tail=tail, files=files or {}, flags=flags, status=status,
                      err=err, out=out, check=check, output=output, floppy=floppy,
                      program=program))


def converts(label, name, data, tail=None):
    case(label, tail if tail is not None else " " + name, {name: data}, out=expected_text(data))


# Around 64 KiB as well: one DOS call moves at most 64 KiB - 1, and a 16-bit count wraps there.
for size in (0, 1, 15, 16, 17, 511, 512, 513, 65535, 65536, 65537, 70000, 3 << 20):
    converts("%d bytes" % size, "S%d.BIN" % size, random_bytes(size, size))
converts("every byte value, CR, LF and 0x1A among them", "ALL.BIN",
         bytes(range(256)) + b"\r\n\x1a\n\r\x00\xff")
converts("arguments after the first are ignored", "FIRST.BIN", b"first",
         " FIRST.BIN NOFILE.BIN --version")
converts("blanks and tabs before the name", "BLANKS.BIN", b"blanks", " \t  BLANKS.BIN\t")
# DOS takes a name in any case, and / as well as \ between folders.
case("a lower-case name", " lower.bin", {"LOWER.BIN": b"lower"}, out=expected_text(b"lower"))
case("a forward slash between folders", " SUB/SLASH.BIN", {"SUB/SLASH.BIN": b"slash"},
     out=expected_text(b"slash"))
# The input is only read: opened for reading alone, a file that cannot be written converts.
# Drive D: is a folder of the host that DOSBox cannot write into (see read_only_folder).
case("a read-only input", " D:\\LOCKED.BIN", {READ_ONLY_FOLDER + "/LOCKED.BIN": b"locked"},
     out=expected_text(b"locked"))

for label, tail, line in (
        ("no argument", "", USAGE),
        ("only blanks", "   ", USAGE),
        ("missing file, the name as typed", " missing.bin", b"ERR: cannot open missing.bin 2"),
        ("missing folder", " NODIR\\X.BIN", b"ERR: cannot open NODIR\\X.BIN 3"),
        ("a folder", " SUBDIR", b"ERR: cannot open SUBDIR 5"),
        ("a percent sign in the name", " A%B.BIN", b"ERR: cannot open A%B.BIN 2")):
    case(label, tail, status=1, err=line, out=b"", files={"SUBDIR/KEEP.TXT": b"keep"})
# Below a 386 the start-up says so before any instruction the processor cannot run.
for cpu in ("8086", "286"):
    case("on a processor that gives FLAGS back as a %s does" % cpu, " FIRST.BIN", status=1,
         err=b"ERR: cannot run below a 386", out=b"", files={"FIRST.BIN": b"first"},
         program="AS%s.COM" % cpu)
case("standard output closed", " FIRST.BIN", flags="x", status=1, err=b"ERR: cannot write 6",
     files={"FIRST.BIN": b"first"})
case("standard output open for reading only", " FIRST.BIN", flags="r", status=1,
     err=b"ERR: cannot write 5", files={"FIRST.BIN": b"first"}, output="KEPT.OUT",
     out=b"kept as it was")

# A full disk: a floppy of 160 KiB, too small for the text of 40000 bytes. The text that fit
# is kept, to the last byte the disk could take.
FLOPPY_SECTORS, ROOT_ENTRIES = 320, 64
FLOPPY_DATA_START = 1 + 2 + ROOT_ENTRIES * 32 // 512  # boot sector, two FATs, root folder
FLOPPY_FREE = (FLOPPY_SECTORS - FLOPPY_DATA_START) * 512
# DOSBox writes whole files only to the floppy it mounts as A: at its start: every case that
# fills a disk has it to itself. Its output is copied out and deleted after the run, with the
# file TAKEN.BIN of `floppy` clusters that took up room before it.
full_data = random_bytes(40000, 4)
assert len(expected_text(full_data)) > FLOPPY_FREE


def check_full_floppy(kept):
    whole = expected_text(full_data)
    if not whole.startswith(kept):
        return "the text on the floppy is not the start of the array text"
    if len(kept) != FLOPPY_FREE:
        return "%d bytes kept on the floppy, which holds %d" % (len(kept), FLOPPY_FREE)
    return None


case("a full disk", " FULL.BIN", {"FULL.BIN": full_data}, status=1,
     err=b"ERR: cannot write 39", output="A:\\FULL.OUT", check=check_full_floppy, floppy=0)


def sized_to_fill(left_over):
    """Bytes whose text takes whole 512-byte clusters and `left_over` bytes more, and the
    clusters a floppy must have taken so that its free room is those whole clusters."""
    size = 20000
    while len(expected_text(bytes(size))) % 512 != left_over:
        size += 1
    data = random_bytes(size, left_over)
    return data, FLOPPY_FREE // 512 - len(expected_text(data)) // 512


# The last write takes the disk's last byte and is whole; one byte more and it is short.
exact_data, exact_taken = sized_to_fill(0)
case("a disk exactly full", " EXACT.BIN", {"EXACT.BIN": exact_data}, output="A:\\EXACT.OUT",
     out=expected_text(exact_data), floppy=exact_taken)
over_data, over_taken = sized_to_fill(1)
case("a text one byte more than the disk takes", " OVER1.BIN", {"OVER1.BIN": over_data},
     status=1, err=b"ERR: cannot write 39", output="A:\\OVER1.OUT",
     out=expected_text(over_data)[:-1], floppy=over_taken)
# A device has no size to read up to: it is read for as long as it gives bytes. DOSBox's NUL
# gives zeros without end, so the run ends when the disk is full.
case("a device as input, read until the disk is full", " NUL", status=1,
     err=b"ERR: cannot write 39", output="A:\\DEVICE.OUT",
     out=expected_text(bytes(FLOPPY_FREE))[:FLOPPY_FREE], floppy=0)

# `dolvenix APP.BIN >> APP.BIN`: the file's original bytes are converted, and the run ends.
# In the mounted host folder: DOSBox's own FAT driver loses a file that two handles write and
# read. A write there never fails, so a run that read its own text back would go on until the
# file size limit that run_dosbox sets.
for size in (100, 20000):
    data = random_bytes(size, 7)
    name = "APP%d.BIN" % size
    case("the input appended to itself, %d bytes" % size, " " + name, {name: data}, flags="a",
         output=name, out=data + expected_text(data))

# `dolvenix OVER.BIN > OVER.BIN`: the file is emptied before the tool opens it.
case("the input written over", " OVER.BIN", {"OVER.BIN": b"gone"}, output="OVER.BIN",
     out=expected_text(b""))

# The console: the text reaches the screen.
case("standard output the console", " ABC.TXT", {"ABC.TXT": b"abc"}, flags="c",
     out=screen_text(expected_text(b"abc")))


def floppy_image():
    """An empty FAT12 floppy of 160 KiB: one side, 40 tracks of 8 sectors."""
    boot = bytearray(512)
    boot[0:3] = b"\xeb\x3c\x90"
    boot[3:11] = b"DOLVENIX"
    boot[11:30] = struct.pack("<HBHBHHBHHH", 512, 1, 1, 2, ROOT_ENTRIES, FLOPPY_SECTORS,
                              0xFE, 1, 8, 1)
    boot[510:512] = b"\x55\xaa"
    fat = b"\xfe\xff\xff" + bytes(509)
    return bytes(boot) + fat + fat + bytes((FLOPPY_SECTORS - 3) * 512)


def dos_text(text):
    """A batch line's text: a batch expands %NAME%, and %% stands for one %."""
    return text.replace("%", "%%")


def host_path(name):
    """The file a DOS name in the mounted folder stands for, whatever case DOSBox gave it."""
    folder, _, leaf = name.replace("\\", "/").rpartition("/")
    directory = os.path.join(WORK, folder)
    for entry in os.listdir(directory):
        if entry.upper() == leaf.upper():
            return os.path.join(directory, entry)
    return None


def read_result(name):
    path = host_path(name)
    if path is None:
        return None
    with open(path, "rb") as f:
        return f.read()


def prepare():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    for name, program in PROGRAMS.items():
        shutil.copy(program, os.path.join(WORK, name))
    shutil.copy(RUNNER, os.path.join(WORK, "RUN.COM"))
    with open(os.path.join(WORK, "FLOPPY.IMG"), "wb") as f:
        f.write(floppy_image())
    os.makedirs(os.path.join(WORK, READ_ONLY_FOLDER))
    lines = ["@ECHO OFF"]
    for number, c in enumerate(CASES):
        c["number"] = number
        for name, data in c["files"].items():
            path = os.path.join(WORK, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        if c["flags"] == "r":
            with open(os.path.join(WORK, c["output"]), "wb") as f:
                f.write(c["out"])
        output = c["output"] or "%d.OUT" % number
        if c["floppy"]:
            # A byte short of its clusters: DOSBox's COPY takes one cluster more for a file
            # that ends where a cluster does.
            with open(os.path.join(WORK, "TAKEN%d.BIN" % number), "wb") as f:
                f.write(bytes(c["floppy"] * 512 - 1))
            lines.append("COPY TAKEN%d.BIN A:\\TAKEN.BIN > NUL" % number)
        lines.append("RUN.COM %s %s %d.ERR %d.RC C:\\%s%s"
                     % (c["flags"], output, number, number, c["program"], dos_text(c["tail"])))
        if c["floppy"] is not None:
            lines += ["COPY %s %d.FLO > NUL" % (output, number), "DEL %s" % output]
            if c["floppy"]:
                lines.append("DEL A:\\TAKEN.BIN")
    lines.append("ECHO done> DONE.TXT")
    not_read_only = read_only_folder()
    if not_read_only:
        print("skipped: a read-only input: " + not_read_only)
        CASES[:] = [c for c in CASES if not c["tail"].startswith(" D:")]
    with open(os.path.join(WORK, "CASES.BAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    # DOSBox's own configuration: nothing from the user's, nothing written outside the run's
    # folder, no sound, no waiting for a key on an error; the fixed cycles run about 20 times
    # as fast as the default, and a real DOS rather than a guess of DOSBox's.
    with open(os.path.join(WORK, "dosbox.conf"), "w") as f:
        f.write("""[sdl]
output=surface
waitonerror=false
[dosbox]
machine=svga_s3
memsize=16
captures=%(work)s
[cpu]
core=dynamic
cputype=386
cycles=fixed 1000000
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
mount c "%(work)s"
mount d "%(work)s/%(read_only)s"
imgmount a "%(work)s/FLOPPY.IMG" -t floppy
c:
call CASES.BAT
exit
""" % {"work": WORK, "read_only": READ_ONLY_FOLDER})


def read_only_folder():
    """Makes the files of READ_ONLY_FOLDER such that DOSBox cannot open them for writing:
    read-only for a user, and for root (whom permissions do not bind) a read-only mount of the
    folder, made in a mount namespace of this process's own, which DOSBox inherits. Returns
    None, or why it could not."""
    folder = os.path.join(WORK, READ_ONLY_FOLDER)
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o444)
    if os.geteuid() != 0:
        return None
    libc = ctypes.CDLL(None, use_errno=True)
    ms_rdonly, ms_remount, ms_bind, ms_rec, ms_private = 1, 32, 4096, 0x4000, 0x40000
    if libc.unshare(0x20000) != 0:  # CLONE_NEWNS
        return "no mount namespace of its own: " + os.strerror(ctypes.get_errno())
    if libc.mount(b"none", b"/", None, ms_rec | ms_private, None) != 0 or \
            libc.mount(folder.encode(), folder.encode(), None, ms_bind, None) != 0 or \
            libc.mount(None, folder.encode(), None, ms_remount | ms_bind | ms_rdonly, None) != 0:
        return "no read-only mount: " + os.strerror(ctypes.get_errno())
    return None


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def run_dosbox():
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=WORK)
    with open(os.path.join(WORK, "dosbox.log"), "wb") as log:
        started = time.monotonic()
        subprocess.run([DOSBOX, "-conf", os.path.join(WORK, "dosbox.conf")], cwd=WORK, env=env,
                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                       timeout=TIME_LIMIT, check=False, preexec_fn=limit_file_size)
        return time.monotonic() - started


def outcome(c):
    number = c["number"]
    result = read_result("%d.RC" % number)
    if result is None:
        return "the runner left no exit status"
    expected_status = b"%d 0" % c["status"]
    if result != expected_status:
        return "exit status %r, expected %r" % (result, expected_status)
    err = read_result("%d.ERR" % number)
    if err != c["err"]:
        return "standard error %r, expected %r" % (err, c["err"])
    output = c["output"] or "%d.OUT" % number
    if c["floppy"] is not None:
        out = read_result("%d.FLO" % number)
    else:
        out = read_result(output)
    if c["check"] is not None:
        return c["check"](out)
    if c["out"] is not None and out != c["out"]:
        shown = out if out is None or len(out) < 200 else out[:200] + b"..."
        return "standard output %r (%s bytes), expected %d bytes" % (
            shown, "no" if out is None else len(out), len(c["out"]))
    return None


def main():
    prepare()
    try:
        seconds = run_dosbox()
    except subprocess.TimeoutExpired:
        print("DOSBox did not end within %d s" % TIME_LIMIT)
        seconds = None
    if read_result("DONE.TXT") is None:
        print("DOSBox did not finish the cases; the end of its log:")
        with open(os.path.join(WORK, "dosbox.log"), "rb") as log:
            sys.stdout.write(b"".join(log.readlines()[-20:]).decode(errors="replace"))
    failed = 0
    for c in CASES:
        problem = outcome(c)
        print("%s: %s%s" % ("FAIL" if problem else "ok", c["label"],
                            ": " + problem if problem else ""))
        failed += problem is not None
    if seconds is not None:
        print("DOSBox ran %d cases in %.1f s" % (len(CASES), seconds))
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
