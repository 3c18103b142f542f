#!/usr/bin/env bash
# Checks where dolvenix_embed puts the bytes, as a project that uses it sees
# it: tests/embed_placement built against the package installed into a
# temporary prefix. On this machine, with gcc and clang, C99 and C11, under
# strict flags, silent: every array holds the file's exact bytes at the
# alignment asked for, CONST arrays lie in a section without the W flag, the
# default in a writable one; bad ALIGN values stop the configure. Cross-built
# for a Cortex-M0 with gcc-arm-none-eabi, a static library keeps its CONST
# array in read-only data (nm: R) and the default in data (nm: D).
#
#   tests/embed_placement_check.sh [BUILD_DIR]     (default: build, already built)
#
# Needs cmake, ninja, gcc, g++, clang, readelf and gcc-arm-none-eabi.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(realpath "${1:-build}")
[ -f "$build_dir/cmake_install.cmake" ] || { echo "placement check: $build_dir is not a configured build tree" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "placement check: $*" >&2; exit 1; }
step() { echo "--- [${SECONDS}s] $*"; }

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" > /dev/null
tool=$prefix/bin/dolvenix
project=$source_dir/tests/embed_placement
data=$project/data/every_byte.bin
strict="-Wall -Wextra -Wpedantic -Wconversion -Werror"

configure() {  # $1: build dir, then options
  local b=$1
  shift
  cmake -S "$project" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" "$@" \
    > "$b.configure.log" 2>&1 || { cat "$b.configure.log" >&2; fail "configuring $b failed"; }
}
build() {  # $1: build dir; silent, not merely passing -Werror
  cmake --build "$1" > "$1.log" 2>&1 || { cat "$1.log" >&2; fail "building $1 failed"; }
  if grep 'warning:' "$1.log" >&2; then fail "the build of $1 warned"; fi
}
# The flags of the section that holds a symbol, from readelf: $1 ELF file, $2 symbol.
section_flags() {
  local index
  index=$(readelf -sW "$1" | awk -v symbol="$2" '$8 == symbol { print $7; exit }')
  [ -n "$index" ] || fail "$1 has no symbol $2"
  # [Nr] Name Type Address Off Size ES Flg Lk Inf Al
  readelf -SW "$1" | sed -n "s/^ *\[ *$index\] //p" | awk '{ print $7 }'
}
check_array() {  # $1: program, $2: array, $3: the section's flags must (W) or must not (-W) have W
  local flags
  "$1" "$2" > "$work/bytes" || fail "$1 $2 failed"
  cmp -s "$work/bytes" "$data" || fail "$1 $2 wrote other bytes than $data"
  flags=$(section_flags "$1" "$2")
  case $3 in
    W) [[ $flags == *W* ]] || fail "$2 in $1 lies in a section with flags '$flags', not writable" ;;
    -W) [[ $flags != *W* ]] || fail "$2 in $1 lies in a writable section (flags '$flags')" ;;
  esac
}

step "CONST and ALIGN from C and C++ on this machine"
while read -r cc cxx c_standard c_flags cxx_flags; do
  b=$work/build-$cc-c$c_standard
  echo "$cc, C$c_standard: $c_flags"
  configure "$b" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_STANDARD="$c_standard" -DCMAKE_C_EXTENSIONS=OFF \
    -DCMAKE_C_FLAGS="${c_flags//,/ }" -DCMAKE_CXX_FLAGS="${cxx_flags//,/ }"
  build "$b"
  check_array "$b/c_placement" page -W
  check_array "$b/c_placement" table -W
  check_array "$b/c_placement" vector W
  # The C++ program takes one array and no argument.
  "$b/cxx_placement" > "$work/bytes" || fail "$b/cxx_placement failed"
  cmp -s "$work/bytes" "$data" || fail "$b/cxx_placement wrote other bytes than $data"
  flags=$(section_flags "$b/cxx_placement" rom)
  [[ $flags != *W* ]] || fail "rom in $b/cxx_placement lies in a writable section (flags '$flags')"
done <<TABLE
gcc g++ 99 ${strict// /,} ${strict// /,}
gcc g++ 11 ${strict// /,} ${strict// /,}
clang clang++ 99 ${strict// /,} ${strict// /,}
clang clang++ 11 -Weverything,-Werror -Weverything,-Wno-c++98-compat,-Wno-c++98-compat-pedantic,-Werror
TABLE

step "a bad ALIGN stops the configure"
b=$work/build-bad-align
while IFS='|' read -r align message; do
  if cmake -S "$project" -B "$b" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DBAD_ALIGN="$align" > "$b.log" 2>&1; then
    fail "ALIGN '$align' was accepted"
  fi
  tr -s ' \n' ' ' < "$b.log" | grep -qF "$message" || { cat "$b.log" >&2; fail "ALIGN '$align' did not fail with '$message'"; }
done <<'TABLE'
ALIGN;0|ALIGN 0 for data/every_byte.bin is not a power of two
ALIGN;3|ALIGN 3 for data/every_byte.bin is not a power of two
ALIGN;016|ALIGN 016 for data/every_byte.bin is not a power of two
ALIGN;-4|ALIGN -4 for data/every_byte.bin is not a power of two
ALIGN;page|ALIGN page for data/every_byte.bin is not a power of two
ALIGN|ALIGN for data/every_byte.bin needs a value
ALIGN;CONST|ALIGN for data/every_byte.bin needs a value
ALIGN;8192|ALIGN 8192 for data/every_byte.bin is past the largest, 4096
CONST;yes|usage: dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>])
TABLE

if command -v arm-none-eabi-gcc > /dev/null; then
  step "firmware: a Cortex-M0 library keeps its CONST array in flash"
  b=$work/build-cortex-m0
  # The tool runs on the build machine: the native one, named as a cross build
  # names it. CFLAGS adds to the toolchain's flags, where CMAKE_C_FLAGS would
  # replace them; one section for each array, as firmware is often built.
  CFLAGS="$strict -fdata-sections" configure "$b" -DCMAKE_TOOLCHAIN_FILE="$project/cortex-m0.cmake" \
    -DDOLVENIX_EXECUTABLE="$tool"
  build "$b"
  grep -q -- '-mcpu=cortex-m0' "$b/build.ninja" || fail "the firmware build does not compile for the Cortex-M0"
  arm-none-eabi-nm "$b/libfirmware.a" > "$work/nm.out"
  for expected in "R font" "R font_size" "D scratch"; do
    grep -qE "^[0-9a-f]+ $expected\$" "$work/nm.out" || { cat "$work/nm.out" >&2; fail "nm does not show '$expected' in libfirmware.a"; }
  done
  # [Nr] Name Type Address Off Size ES Flg Lk Inf Al
  alignment=$(arm-none-eabi-readelf -SW "$b/libfirmware.a" | sed -n 's/^ *\[ *[0-9]*\] //p' | awk '$1 == ".rodata.font" { print $NF }')
  # More than the compiler gives a char array of its own accord (4).
  [ -n "$alignment" ] && [ "$alignment" -ge 256 ] || fail "the section .rodata.font is aligned to '$alignment', not 256 bytes"
else
  echo "(no arm-none-eabi-gcc: the firmware build is not checked)"
fi

echo "placement check passed in ${SECONDS}s"
