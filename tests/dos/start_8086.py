#!/usr/bin/env python3
"""The start-up of dolvenix.com up to dos_386_code, where code for a 386 begins, holds only
instructions an 8086 runs: so that on an 8086 or a 286 the processor check is reached and says
so, instead of an invalid opcode. Disassembled as 8086 code from the entry point at 100h.

Settings come from the environment (the CMake test registration sets them):
  DOLVENIX_TOOL_ELF  dolvenix.elf, the linked program that dolvenix.com is copied out of
  DOLVENIX_OBJDUMP   an objdump that reads it
Prints what it found and exits 1 on any fault.
"""
import os
import re
import subprocess
import sys

ELF = os.environ["DOLVENIX_TOOL_ELF"]
OBJDUMP = os.environ.get("DOLVENIX_OBJDUMP", "objdump")
ENTRY = 0x100  # where DOS starts a .COM program

# Bytes that may come before an opcode on an 8086: segment overrides, LOCK, REP.
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# Opcodes that came after the 8086: 0Fh (two-byte opcodes of the 286 and later; POP CS on an
# 8086, which nothing wants), 60h-6Fh (PUSHA to OUTS, the FS and GS overrides, the operand and
# address size prefixes), shifts by an immediate count, ENTER and LEAVE, and F1h.
LATER = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xF1} | set(range(0x60, 0x70))


def symbols():
    table = subprocess.run([OBJDUMP, "-t", ELF], capture_output=True, text=True,
                           check=True).stdout
    found = {}
    for line in table.splitlines():
        fields = line.split()
        if len(fields) >= 2 and re.fullmatch(r"[0-9a-f]{8}", fields[0]):
            found[fields[-1]] = int(fields[0], 16)
    return found


def instructions(start, stop):
    """(address, bytes, text) of each instruction from `start` up to `stop`."""
    listing = subprocess.run([OBJDUMP, "-d", "-m", "i8086", "--start-address=%#x" % start,
                              "--stop-address=%#x" % stop, ELF],
                             capture_output=True, text=True, check=True).stdout
    found = []
    for line in listing.splitlines():
        match = re.match(r"\s*([0-9a-f]+):\t([0-9a-f ]+)\t?(.*)$", line)
        if not match:
            continue
        address, code, text = int(match[1], 16), bytes.fromhex(match[2]), match[3].strip()
        if not text and found:  # a long instruction's bytes go on in a line of their own
            last = found[-1]
            found[-1] = (last[0], last[1] + code, last[2])
        else:
            found.append((address, code, text))
    return found


def faults():
    table = symbols()
    if table.get("_start") != ENTRY or "dos_386_code" not in table:
        return ["_start is not at %#x, or there is no dos_386_code: %r" % (
            ENTRY, {name: table.get(name) for name in ("_start", "dos_386_code")})]
    found = instructions(ENTRY, table["dos_386_code"])
    problems = []
    for address, code, text in found:
        opcode = next((byte for byte in code if byte not in PREFIXES), None)
        if opcode is None or opcode in LATER or "(bad)" in text:
            problems.append("%#x: %s  %s is not an 8086 instruction" % (address, code.hex(" "), text))
    # The range must hold the check itself: FLAGS read, written and read back.
    mnemonics = [text.split()[0] for _, _, text in found if text]
    if mnemonics.count("pushf") < 2 or "popf" not in mnemonics:
        problems.append("no processor check before dos_386_code: %s" % " ".join(mnemonics))
    print("%d instructions from %#x to dos_386_code at %#x" % (
        len(found), ENTRY, table["dos_386_code"]))
    return problems


def main():
    problems = faults()
    for problem in problems:
        print("FAIL: " + problem)
    print("ok" if not problems else "%d faults" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
