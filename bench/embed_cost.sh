#!/usr/bin/env bash
# What compiling dolvenix output costs the C compiler as the data grows,
# next to embedding the same bytes through the linker or the assembler.
#
#   bench/embed_cost.sh [DOLVENIX] [MiB...]    (default: build/dolvenix 1 8 32)
#
# Needs GNU time (Debian package "time"), gcc and binutils. Prints a table of
# wall-clock seconds and peak resident memory for each compile.
set -euo pipefail
cd "$(dirname "$0")/.."
dolvenix=$(realpath "${1:-build/dolvenix}")
shift || true
[ $# -gt 0 ] || set -- 1 8 32
sizes=("$@")
cc=${CC:-gcc}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

measure() {  # prints "SECONDS PEAK_MIB" for the command
  /usr/bin/time -f '%e %M' -o time.out "$@" > /dev/null
  awk '{ printf "%s s, %.0f MiB", $1, $2 / 1024 }' time.out
}

echo "$($cc --version | head -n 1), $(nproc) cores"
echo
echo "| data | generated C | $cc -O0 | $cc -O2 | ld -r -b binary | .incbin |"
echo "|---|---|---|---|---|---|"
for mib in "${sizes[@]}"; do
  head -c $((mib * 1024 * 1024)) /dev/urandom > data.bin
  "$dolvenix" data.bin > data.c
  generated=$(awk -v b="$(stat -c %s data.c)" 'BEGIN { printf "%.0f MiB", b / 1048576 }')
  o0=$(measure "$cc" -O0 -c data.c -o data0.o)
  o2=$(measure "$cc" -O2 -c data.c -o data2.o)
  linker=$(measure ld -r -b binary data.bin -o data_ld.o)
  printf '\t.section .rodata\n\t.globl data_bytes\ndata_bytes:\n\t.incbin "data.bin"\n\t.section .note.GNU-stack,"",@progbits\n' > data.s
  incbin=$(measure "$cc" -c data.s -o data_s.o)
  echo "| $mib MiB | $generated | $o0 | $o2 | $linker | $incbin |"
done
