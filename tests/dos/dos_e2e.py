#!/usr/bin/env python3
"""End-to-end tests of dolvenix.com: every case in one DOSBox launch, each run through the
project's runner program (runner.cc), which puts standard output and standard error in files
and writes the exit status to a third, since DOSBox's shell can do neither.

Settings come from the environment (the CMake test registration sets them):
  DOLVENIX_TOOL     dolvenix.com
  DOLVENIX_RUNNER   runner.com
  DOLVENIX_DOSBOX   the dosbox program
  DOLVENIX_WORK     a directory of the build tree for the run; emptied first
Prints one line a case and closes with "N passed, N failed"; exits 1 if any failed.
"""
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
RUNNER = os.environ["DOLVENIX_RUNNER"]
DOSBOX = os.environ.get("DOLVENIX_DOSBOX", "dosbox")
WORK = os.environ["DOLVENIX_WORK"]
EOL = "\r\n"  # DOS's standard output is a text stream
SCREEN_ROWS = 25
TIME_LIMIT = 240  # seconds for the whole launch; a hang is a failure, not a wait
# No file DOSBox writes may grow past this: the largest text, of 3 MiB, is about 16 MB.
FILE_SIZE_LIMIT = 64 << 20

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


def case(label, tail, files=None, flags="-", status=0, err=b"", out=None, check=None, output=None):
    CASES.append(dict(label=label, tail=tail, files=files or {}, flags=flags, status=status,
                      err=err, out=out, check=check, output=output))


def converts(label, name, data, tail=None):
    case(label, tail if tail is not None else " " + name, {name: data}, out=expected_text(data))


for size in (0, 1, 15, 16, 17, 511, 512, 513, 70000, 3 << 20):
    converts("%d bytes" % size, "S%d.BIN" % size, random_bytes(size, size))
converts("every byte value, CR, LF and 0x1A among them", "ALL.BIN",
         bytes(range(256)) + b"\r\n\x1a\n\r\x00\xff")
converts("arguments after the first are ignored", "FIRST.BIN", b"first",
         " FIRST.BIN NOFILE.BIN --version")
converts("blanks and tabs before the name", "BLANKS.BIN", b"blanks", " \t  BLANKS.BIN\t")

for label, tail, line in (
        ("no argument", "", USAGE),
        ("only blanks", "   ", USAGE),
        ("missing file, the name as typed", " missing.bin", b"ERR: cannot open missing.bin 2"),
        ("missing folder", " NODIR\\X.BIN", b"ERR: cannot open NODIR\\X.BIN 3"),
        ("a folder", " SUBDIR", b"ERR: cannot open SUBDIR 5"),
        ("a percent sign in the name", " A%B.BIN", b"ERR: cannot open A%B.BIN 2")):
    case(label, tail, status=1, err=line, out=b"", files={"SUBDIR/KEEP.TXT": b"keep"})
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
     err=b"ERR: cannot write 39", output="A:\\FULL.OUT", check=check_full_floppy)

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


def read_floppy_file(image, name):
    """The bytes of `name` in the root folder of a floppy_image(), or None."""
    fat = image[512:1024]
    root = image[3 * 512:FLOPPY_DATA_START * 512]
    base, _, extension = name.partition(".")
    wanted = base.ljust(8).encode() + extension.ljust(3).encode()
    for at in range(0, len(root), 32):
        entry = root[at:at + 32]
        if entry[0:11] != wanted:
            continue
        cluster, size = struct.unpack("<HI", entry[26:32])
        data = b""
        while 2 <= cluster < 0xFF8 and len(data) < size:
            start = (FLOPPY_DATA_START + cluster - 2) * 512
            data += image[start:start + 512]
            pair = struct.unpack("<H", fat[cluster * 3 // 2:cluster * 3 // 2 + 2])[0]
            cluster = pair >> 4 if cluster & 1 else pair & 0xFFF
        return data[:size]
    return None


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
    shutil.copy(TOOL, os.path.join(WORK, "DOLVENIX.COM"))
    shutil.copy(RUNNER, os.path.join(WORK, "RUN.COM"))
    with open(os.path.join(WORK, "FLOPPY.IMG"), "wb") as f:
        f.write(floppy_image())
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
        lines.append("RUN.COM %s %s %d.ERR %d.RC C:\\DOLVENIX.COM%s"
                     % (c["flags"], output, number, number, dos_text(c["tail"])))
    lines.append("ECHO done> DONE.TXT")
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
imgmount a "%(work)s/FLOPPY.IMG" -t floppy
c:
call CASES.BAT
exit
""" % {"work": WORK})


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


def outcome(c, floppy):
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
    if output.startswith("A:\\"):
        out = read_floppy_file(floppy, output[3:])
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
    with open(os.path.join(WORK, "FLOPPY.IMG"), "rb") as f:
        floppy = f.read()
    failed = 0
    for c in CASES:
        problem = outcome(c, floppy)
        print("%s: %s%s" % ("FAIL" if problem else "ok", c["label"],
                            ": " + problem if problem else ""))
        failed += problem is not None
    if seconds is not None:
        print("DOSBox ran %d cases in %.1f s" % (len(CASES), seconds))
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
