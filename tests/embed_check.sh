#!/usr/bin/env bash
# Checks dolvenix_embed as a project that uses it sees it: tests/embed_consumer
# built against the package installed into a temporary prefix, with gcc and
# clang, Ninja and Unix Makefiles, under -Wall -Wextra -Wpedantic -Wconversion
# -Werror and clang's -Weverything; what each build does again and what it
# refuses; a renamed NAME; hostile file names with both generators; the
# table of what the configure refuses; two shared libraries built apart; the
# same project with dolvenix brought in by FetchContent; identical files and
# objects from two build directories; a Windows cross build that runs the
# native tool; a 32-bit Linux cross build against the 64-bit package; and the
# README's run command without GoogleTest and Python.
#
#   tests/embed_check.sh [BUILD_DIR]     (default: build, already built)
#
# Needs cmake, ninja, make, gcc, g++, clang and python3; the cross build is
# checked when g++-mingw-w64-x86-64 is there, and its programs run when Wine is;
# the 32-bit one when g++-i686-linux-gnu is.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(realpath "${1:-build}")
[ -f "$build_dir/cmake_install.cmake" ] || { echo "embed check: $build_dir is not a configured build tree" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "embed check: $*" >&2; exit 1; }
step() { echo "--- [${SECONDS}s] $*"; }

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" > /dev/null
tool=$prefix/bin/dolvenix
# A copy, since the checks change its data files.
consumer=$work/consumer
cp -R tests/embed_consumer "$consumer"
data=$consumer/data
strict="-Wall -Wextra -Wpedantic -Wconversion -Werror"

# What the two programs must print, computed from the data files in Python.
expected_report() {  # $1: c_reader or cxx_reader
  python3 - "$data" "$1" <<'PY'
import os, sys
arrays = {
    "c_reader": [("all_bytes_bin", "all_bytes.bin"), ("nothing", "empty"),
                 ("model_3d", "3d model.obj"), ("made_later", "all_bytes.bin")],
    "cxx_reader": [("every_byte", "all_bytes.bin"), ("model_3d", "3d model.obj"),
                   ("made_absolute_bin", "all_bytes.bin")],
}[sys.argv[2]]
for name, file in arrays:
    data = open(os.path.join(sys.argv[1], file), "rb").read()
    h = 2166136261
    for byte in data:
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    print(f"{name} {len(data)} {h:08x}")
PY
}
check_programs() {  # $1: build dir, $2: .exe or nothing, $3...: how to run a program there (wine)
  local b=$1 suffix=$2 program expected actual
  shift 2
  for program in c_reader cxx_reader; do
    expected=$(expected_report $program)
    # Programs for Windows end their lines with CR LF.
    actual=$("$@" "$b/$program$suffix" 2>> "$work/programs.err" | tr -d '\r') || fail "$b/$program$suffix failed"
    [ "$actual" = "$expected" ] || fail "$b/$program printed
$actual
expected
$expected"
  done
  actual=$("$@" "$b/shadow_probe$suffix" 2>> "$work/programs.err" | tr -d '\r') || fail "$b/shadow_probe$suffix failed"
  [ "$actual" = "the project's palette.h" ] || fail "$b/shadow_probe printed '$actual'"
}

configure() {  # $1: build dir, $2: generator, $3: C compiler, $4: C++ compiler, then more options
  local b=$1 generator=$2 cc=$3 cxx=$4
  shift 4
  cmake -S "$consumer" -B "$b" -G "$generator" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$strict" -DCMAKE_CXX_FLAGS="$strict" -DCMAKE_BUILD_TYPE=Release "$@" \
    > "$b.configure.log" 2>&1 || { cat "$b.configure.log" >&2; fail "configuring $b failed"; }
}
build() {  # $1: build dir, then build options; the log is in $1.log
  local b=$1
  shift
  cmake --build "$b" "$@" > "$b.log" 2>&1 || { cat "$b.log" >&2; fail "building $b failed"; }
}
embedded() { grep -c 'Embedding ' "$1.log" || true; }
check_no_work() {  # $1: build dir, $2: generator
  if [ "$2" = Ninja ]; then
    cmake --build "$1" -- -d explain > "$1.log" 2>&1
    grep -q 'no work to do' "$1.log" || { cat "$1.log" >&2; fail "a second build of $1 had work to do"; }
  else
    cmake --build "$1" > "$1.log" 2>&1
    if grep -E 'Embedding|Building|Linking' "$1.log" >&2; then fail "a second build of $1 had work to do"; fi
  fi
}
check_fails_with() {  # $1: build dir, $2: grep's option -x or -e, $3: a line of the build's output
  if cmake --build "$1" > "$1.log" 2>&1; then fail "$1 built without '$3'"; fi
  grep -qF "$2" "$3" "$1.log" || { cat "$1.log" >&2; fail "the failed build of $1 does not show '$3'"; }
}
# Make compares time stamps that may be whole seconds.
change_data() { sleep 1; "$@"; }
restore_data() { cp "$source_dir"/tests/embed_consumer/data/* "$data/"; }

# Everything under the generated directories that is compiled or linked, and
# the objects and programs: the same bytes in any build directory.
compare_builds() {
  local file
  (cd "$1" && find . -path ./CMakeFiles/CMakeScratch -prune -o -type f \
     \( -path './dolvenix_embed/*' ! -name '*.d' -o -name '*.o' -o -name c_reader -o -name cxx_reader \) \
     -print | sort) > "$work/compared"
  [ "$(wc -l < "$work/compared")" -gt 20 ] || fail "too few files to compare in $1"
  while IFS= read -r file; do
    cmp -s "$1/$file" "$2/$file" || fail "$file differs between $1 and $2"
  done < "$work/compared"
  if grep -rlF "$work" "$1/dolvenix_embed" --exclude='*.d' >&2; then fail "generated files name a path of the build"; fi
}

step "consumer against the installed package: gcc and clang, Ninja and Makefiles"
first=yes
for generator in Ninja "Unix Makefiles"; do
  for compilers in "gcc g++" "clang clang++"; do
    read -r cc cxx <<< "$compilers"
    b=$work/build-${generator// /-}-$cc
    echo "$generator, $cc"
    restore_data
    configure "$b" "$generator" "$cc" "$cxx" -DCMAKE_PREFIX_PATH="$prefix"
    build "$b"
    [ "$(embedded "$b")" -eq 9 ] || fail "the first build of $b embedded $(embedded "$b") files, not 9"
    # Silent, not merely passing -Werror: a pragma can make a warning one again.
    if grep 'warning:' "$b.log" >&2; then fail "the build of $b warned"; fi
    check_programs "$b" ""
    check_no_work "$b" "$generator"

    if [ $first = yes ]; then
      first=no
      step "the same build in another directory gives the same bytes"
      other=$work/elsewhere/at/another/depth
      mkdir -p "$other"
      configure "$other" "$generator" "$cc" "$cxx" -DCMAKE_PREFIX_PATH="$prefix"
      build "$other"
      compare_builds "$b" "$other"
    fi

    # The target's own source keeps every flag: -Werror stops it.
    if cmake --build "$b" --target warning_probe > "$b.log" 2>&1; then fail "warning_probe built in $b"; fi
    grep -q 'warning_probe\.c:.*error' "$b.log" || { cat "$b.log" >&2; fail "warning_probe failed in $b for another reason"; }

    # A changed file is embedded again in both targets, and only it and the
    # copies made of it.
    change_data python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes(range(255, -1, -1)) * 2)' "$data/all_bytes.bin"
    build "$b"
    [ "$(embedded "$b")" -eq 4 ] || fail "a changed all_bytes.bin was embedded $(embedded "$b") times in $b, not 4"
    check_programs "$b" ""
    check_no_work "$b" "$generator"

    # A changed tool makes every array again.
    change_data touch "$tool"
    build "$b"
    [ "$(embedded "$b")" -eq 9 ] || fail "a changed tool made $(embedded "$b") arrays again in $b, not 9"

    # A removed file fails the build with the build tool's message, which
    # names it, and the next build as well; put back with its old time stamp
    # (mv keeps it), it is current again.
    mv "$data/3d model.obj" "$work/saved.obj"
    check_fails_with "$b" -e "'$data/3d model.obj', needed by"
    check_fails_with "$b" -e "'$data/3d model.obj', needed by"
    mv "$work/saved.obj" "$data/3d model.obj"
    build "$b"
    check_programs "$b" ""
    # A run of the tool that fails leaves no array that the next build takes
    # as current: the tool's ERR line each time.
    mv "$data/empty" "$work/saved.empty"
    mkdir "$data/empty"
    check_fails_with "$b" -x "ERR: cannot open $data/empty 21"
    check_fails_with "$b" -x "ERR: cannot open $data/empty 21"
    rmdir "$data/empty"
    mv "$work/saved.empty" "$data/empty"
    build "$b"
    check_programs "$b" ""

    # A NAME no longer embedded leaves no header that a source could still
    # include: c_reader.c includes nothing.h.
    configure "$b" "$generator" "$cc" "$cxx" -DRENAMED=ON
    [ ! -e "$b/dolvenix_embed/c_reader/nothing.h" ] || fail "nothing.h is left in $b after the NAME changed"
    if [ "$cc" = gcc ]; then missing="nothing.h: No such file or directory"; else missing="'nothing.h' file not found"; fi
    check_fails_with "$b" -e "$missing"
    configure "$b" "$generator" "$cc" "$cxx" -DRENAMED=OFF
    build "$b"
    check_programs "$b" ""
  done
done
restore_data

step "clang -Weverything -Werror: the generated sources and headers are silent"
b=$work/build-everything
# -Wno-old-style-cast: checksum.h, the consumer's own, is C read by C++ too.
cmake -S "$consumer" -B "$b" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="-Weverything -Werror" -DCMAKE_CXX_FLAGS="-Weverything -Werror -Wno-old-style-cast" \
  -DCMAKE_PREFIX_PATH="$prefix" > "$b.configure.log" 2>&1 || { cat "$b.configure.log" >&2; fail "configuring $b failed"; }
build "$b"
if grep 'warning:' "$b.log" >&2; then fail "the build of $b warned"; fi
check_programs "$b" ""

step "file names: embedded exactly and followed, with Ninja and Makefiles"
# Every name is embedded under a NAME of its own, and beside some lie the
# files that a name taken apart or read as a pattern would give (a, HOME.bin,
# stXrY.bin): those never change, the embedded ones all do.
names_project() {  # $1: project dir, $2: generator
  python3 - "$1" "$2" <<'PY'
import os, sys
root, generator = sys.argv[1], sys.argv[2]
names = ["blank name.bin", "$HOME.bin", "#x.bin", "it's.bin", '"q".bin', "st*r?.bin", "[br].bin",
         "100%.bin", "a=b.bin", "-lead.bin", "\u00e9t\u00e9.bin", "`tick`&(!)~{}@^<+>,.bin",
         "$<x>.bin", "$(y).bin", "${z}.bin", "x" * 250]
if generator == "Ninja":
    names += ["a;b.bin", "a:b.bin"]
os.makedirs(os.path.join(root, "data"))
for decoy in ["a", "HOME.bin", "stXrY.bin"]:
    open(os.path.join(root, "data", decoy), "wb").write(b"decoy")
for i, name in enumerate(names):
    open(os.path.join(root, "data", name), "wb").write(bytes([i]) * i + name.encode())
with open(os.path.join(root, "names"), "w", encoding="utf-8") as f:
    f.write("".join(name + "\n" for name in names))
with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as f:
    f.write("cmake_minimum_required(VERSION 3.20)\nproject(names LANGUAGES C)\n"
            "find_package(dolvenix 1.0 REQUIRED)\nadd_executable(names main.c)\n")
    for i, name in enumerate(names):
        f.write(f"dolvenix_embed(names [==[data/{name}]==] NAME file_{i})\n")
with open(os.path.join(root, "main.c"), "w") as f:
    f.write("#include <stdio.h>\n")
    f.write("".join(f'#include "file_{i}.h"\n' for i in range(len(names))))
    f.write("\n/* Every byte in hex, the final 0 too. */\n"
            "static void print(const char *bytes, size_t size)\n{\n    size_t i;\n"
            "    for (i = 0; i <= size; ++i)\n        printf(\"%02x\", (unsigned char)bytes[i]);\n"
            "    printf(\"\\n\");\n}\n\nint main(void)\n{\n")
    f.write("".join(f"    print(file_{i}, file_{i}_size);\n" for i in range(len(names))))
    f.write("    return 0;\n}\n")
PY
}
names_check() {  # $1: project dir, $2: build dir; "change" as $3 changes every file first
  python3 - "$@" <<'PY'
import os, subprocess, sys
root, build = sys.argv[1], sys.argv[2]
names = open(os.path.join(root, "names"), encoding="utf-8").read().splitlines()
expected = ""
for name in names:
    path = os.path.join(root, "data", name)
    data = open(path, "rb").read()
    if len(sys.argv) > 3:
        data = b"changed " + data
        open(path, "wb").write(data)
    expected += (data + b"\0").hex() + "\n"
if len(sys.argv) > 3:
    sys.exit(0)
actual = subprocess.run([os.path.join(build, "names")], capture_output=True, check=True, text=True).stdout
for name, want, got in zip(names, expected.splitlines(), actual.splitlines()):
    if want != got:
        sys.exit(f"{build}: the bytes embedded for {name!r} are not the file's")
if expected != actual:
    sys.exit(f"{build}: names printed {len(actual.splitlines())} arrays, not {len(names)}")
PY
}
for generator in Ninja "Unix Makefiles"; do
  project=$work/names-${generator// /-}
  b=$project-build
  names_project "$project" "$generator"
  cmake -S "$project" -B "$b" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" > "$b.configure.log" 2>&1 \
    || { cat "$b.configure.log" >&2; fail "configuring $b failed"; }
  build "$b" --parallel 2
  names_check "$project" "$b" || fail "wrong bytes in $b"
  check_no_work "$b" "$generator"
  change_data names_check "$project" "$b" change
  build "$b" --parallel 2
  [ "$(embedded "$b")" -eq "$(wc -l < "$project/names")" ] || fail "$b embedded $(embedded "$b") changed files, not $(wc -l < "$project/names")"
  names_check "$project" "$b" || fail "stale bytes in $b"
  check_no_work "$b" "$generator"
done

step "what the configure refuses, and why"
# Each case is a piece of the consumer's CMakeLists.txt, run in a build of its
# own generator (any: Ninja); the message is checked with blanks and line
# ends made one blank, @data@ and @consumer@ standing for the paths.
long=$(printf 'x%.0s' {1..250})
while IFS= read -r row; do
  case $row in '' | '#'*) continue ;; esac
  generator=${row%% ## *}
  rest=${row#* ## }
  snippet=${rest%% ## *}
  message=${rest#* ## }
  message=${message//@data@/$data}
  message=${message//@consumer@/$consumer}
  snippet=${snippet//@long@/$long}
  [ "$generator" = Make ] && generator="Unix Makefiles"
  [ "$generator" = any ] && generator=Ninja
  b=$work/build-refused-${generator// /-}
  printf '%s\n' "${snippet// ; /$'\n'}" > "$work/case.cmake"
  if cmake -S "$consumer" -B "$b" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" -DEMBED_CASE="$work/case.cmake" > "$b.log" 2>&1; then
    fail "the configure accepted: $snippet"
  fi
  tr -s ' \n' ' ' < "$b.log" | grep -qF "$message" || { cat "$b.log" >&2; fail "'$snippet' did not fail with '$message'"; }
done <<'TABLE'
# Default NAMEs that would be reserved, and explicit NAMEs that cannot be.
any ## dolvenix_embed(c_reader "data/3d model.obj") ## the NAME that data/3d model.obj would have by default, '_3d_model_obj', starts with an underscore: such names are reserved to the compiler and its library: give it a NAME
any ## dolvenix_embed(c_reader data/été.bin) ## the NAME that data/été.bin would have by default, '__t___bin', starts with an underscore
any ## dolvenix_embed(c_reader data/@long@.bin) ## is longer than the 247 characters that the names of its generated files leave: give it a NAME
any ## dolvenix_embed(c_reader data/empty NAME 3d) ## NAME '3d' for data/empty is not a C identifier (letters, digits and underscores, not starting with a digit): give it another NAME
any ## dolvenix_embed(c_reader data/empty NAME a-b) ## NAME 'a-b' for data/empty is not a C identifier
any ## dolvenix_embed(c_reader data/empty NAME _Bool) ## NAME '_Bool' for data/empty starts with an underscore: such names are reserved to the compiler and its library: give it another NAME
any ## dolvenix_embed(c_reader data/empty NAME _Atomic) ## NAME '_Atomic' for data/empty starts with an underscore
any ## dolvenix_embed(c_reader data/empty NAME _Upper) ## NAME '_Upper' for data/empty starts with an underscore
any ## dolvenix_embed(c_reader data/empty NAME __x) ## NAME '__x' for data/empty starts with an underscore
any ## dolvenix_embed(c_reader data/empty NAME _lower) ## NAME '_lower' for data/empty starts with an underscore
any ## dolvenix_embed(c_reader data/empty NAME x__y) ## NAME 'x__y' for data/empty holds a double underscore: such names are reserved in C++
any ## dolvenix_embed(c_reader data/empty NAME x_) ## NAME 'x_' for data/empty ends with an underscore, and x__size would hold a double underscore, which C++ reserves
any ## dolvenix_embed(c_reader data/empty NAME new) ## NAME 'new' for data/empty is a keyword of C or C++: give it another NAME
any ## dolvenix_embed(c_reader data/empty NAME bool) ## NAME 'bool' for data/empty is a keyword of C or C++
any ## dolvenix_embed(c_reader data/empty NAME nullptr) ## NAME 'nullptr' for data/empty is a keyword of C or C++
any ## dolvenix_embed(c_reader data/empty NAME typeof) ## NAME 'typeof' for data/empty is a keyword of C or C++
any ## dolvenix_embed(c_reader data/empty NAME NULL) ## NAME 'NULL' for data/empty is defined by <stddef.h>, which the header includes, or by the compiler
any ## dolvenix_embed(c_reader data/empty NAME size_t) ## NAME 'size_t' for data/empty is defined by <stddef.h>
any ## dolvenix_embed(c_reader data/empty NAME offsetof) ## NAME 'offsetof' for data/empty is defined by <stddef.h>
any ## dolvenix_embed(c_reader data/empty NAME linux) ## NAME 'linux' for data/empty is defined by <stddef.h>, which the header includes, or by the compiler
any ## dolvenix_embed(c_reader data/empty NAME main) ## NAME 'main' for data/empty is the program's entry point
any ## dolvenix_embed(c_reader data/empty NAME Dolvenix_Embed) ## NAME 'Dolvenix_Embed' for data/empty would name the header dolvenix_embed.h, which every generated header includes
any ## dolvenix_embed(c_reader data/empty NAME std) ## NAME 'std' for data/empty is the namespace of the C++ library
any ## dolvenix_embed(c_reader data/string) ## the NAME that data/string would have by default, 'string', would name the header string.h, which is a header of the C library or POSIX: give it a NAME
any ## dolvenix_embed(c_reader data/empty NAME errno) ## NAME 'errno' for data/empty would name the header errno.h, which is a header of the C library or POSIX
# Names of the C library, and a keyword that once passed.
any ## dolvenix_embed(c_reader data/empty NAME printf) ## NAME 'printf' for data/empty is an external name of the C library, reserved in every program: give it another NAME
any ## dolvenix_embed(c_reader data/malloc) ## the NAME that data/malloc would have by default, 'malloc', is an external name of the C library, reserved in every program: give it a NAME
any ## dolvenix_embed(c_reader data/empty NAME stdout) ## NAME 'stdout' for data/empty is an external name of the C library
any ## dolvenix_embed(c_reader data/empty NAME volatile) ## NAME 'volatile' for data/empty is a keyword of C or C++: give it another NAME
# Arguments: an unknown keyword is named, a keyword with a value given twice is refused.
any ## dolvenix_embed(c_reader data/empty CONSTT) ## dolvenix_embed: unknown argument CONSTT for data/empty: usage: dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>])
any ## dolvenix_embed(c_reader data/empty NAME unknown ALIGN 4 LARGEE ALIGNN) ## dolvenix_embed: unknown arguments LARGEE ALIGNN for data/empty: usage:
any ## dolvenix_embed(c_reader data/empty NAME one NAME two) ## dolvenix_embed: NAME is given twice for data/empty: give it once
any ## dolvenix_embed(c_reader data/empty NAME twice ALIGN 4 CONST ALIGN 8) ## dolvenix_embed: ALIGN is given twice for data/empty: give it once
# A tool that is a directory.
any ## set(DOLVENIX_EXECUTABLE "${CMAKE_CURRENT_SOURCE_DIR}/data") ; dolvenix_embed(c_reader data/empty NAME directory_tool) ## dolvenix_embed: DOLVENIX_EXECUTABLE is '@data@', which is not a program
# One target: a NAME twice, or a name its files share where case is ignored.
any ## dolvenix_embed(c_reader data/empty NAME all_bytes_bin) ## c_reader already has an embedded all_bytes_bin or all_bytes_bin_size: give data/empty another NAME
any ## dolvenix_embed(c_reader data/empty NAME nothing_size) ## c_reader already has an embedded nothing_size
any ## dolvenix_embed(c_reader data/empty NAME All_Bytes_Bin) ## NAME 'All_Bytes_Bin' for data/empty differs only in case from a NAME that c_reader already has, and their files would be one where file names ignore case: give it another NAME
# The whole program: another file under a NAME taken, in any target or directory.
any ## dolvenix_embed(cxx_reader data/empty NAME all_bytes_bin) ## dolvenix_embed: all_bytes_bin, for @data@/empty in cxx_reader, is already the array of @data@/all_bytes.bin in c_reader: a NAME is an external name of the whole program, so give one of the two files another NAME
any ## dolvenix_embed(c_reader data/empty NAME every_byte_size) ## every_byte_size, for @data@/empty in c_reader, is already the size of the array of @data@/all_bytes.bin in cxx_reader
any ## add_library(library STATIC) ; dolvenix_embed(library elsewhere/data/all_bytes.bin) ; target_link_libraries(c_reader PRIVATE library) ## all_bytes_bin, for @consumer@/elsewhere/data/all_bytes.bin in library, is already the array of @data@/all_bytes.bin in c_reader
any ## add_subdirectory(elsewhere) ## all_bytes_bin, for @data@/all_bytes.bin in c_reader, is already the array of @consumer@/elsewhere/data/all_bytes.bin in elsewhere
# File names that a build tool cannot follow.
any ## dolvenix_embed(c_reader [==[data/back\slash.bin]==] NAME back) ## cannot embed data/back\slash.bin: CMake takes the backslash in its name for a directory separator; rename the file
any ## dolvenix_embed(c_reader [==[\lead.bin]==] NAME lead) ## cannot embed \lead.bin: CMake takes the backslash in its name for a directory separator; rename the file
any ## string(ASCII 10 newline) ; dolvenix_embed(c_reader "data/new${newline}line" NAME newline) ## cannot embed @data@/new?line: it holds a control character, which no build file can hold; rename the file
any ## dolvenix_embed(c_reader [==[data/a|b.bin]==] NAME bar) ## cannot embed @data@/a|b.bin: neither a rule of Ninja nor one of a Makefile can hold a | in a name; rename the file
Make ## dolvenix_embed(c_reader [==[data/a|b.bin]==] NAME bar) ## cannot embed @data@/a|b.bin: neither a rule of Ninja nor one of a Makefile can hold a | in a name
Make ## dolvenix_embed(c_reader [==[data/a;b.bin]==] NAME semicolon) ## cannot embed @data@/a;b.bin: a rule of a Makefile cannot hold a colon or a semicolon in a name (Ninja's can); rename the file
Make ## dolvenix_embed(c_reader data/a:b.bin NAME colon) ## cannot embed @data@/a:b.bin: a rule of a Makefile cannot hold a colon or a semicolon in a name (Ninja's can); rename the file
TABLE

step "two shared libraries built apart, loaded into one program: each reads its own bytes"
for library in one two; do
  mkdir -p "$work/shared-$library"
  printf 'the logo.png of library %s' "$library" > "$work/shared-$library/logo.png"
  b=$work/build-shared-$library
  cmake -S tests/embed_shared -B "$b" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DLIBRARY="$library" \
    -DLOGO="$work/shared-$library/logo.png" > "$b.configure.log" 2>&1 || { cat "$b.configure.log" >&2; fail "configuring $b failed"; }
  build "$b"
  # Not exported: a library's array is its own.
  if nm -D --defined-only "$b/lib$library.so" | grep -w logo_png >&2; then fail "lib$library.so exports logo_png"; fi
done
gcc -o "$work/two_libraries" tests/embed_shared/program.c -L"$work/build-shared-one" -L"$work/build-shared-two" \
  -lone -ltwo -Wl,-rpath,"$work/build-shared-one:$work/build-shared-two"
[ "$("$work/two_libraries")" = "the logo.png of library one
the logo.png of library two" ] || fail "the two libraries read $("$work/two_libraries")"

step "FetchContent: the tool built in the tree, dolvenix's tests left out"
fetched=$work/dolvenix
mkdir "$fetched"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$fetched" -xf -
b=$work/build-fetched
configure "$b" Ninja gcc g++ -DDOLVENIX_SOURCE_DIR="$fetched"
build "$b"
check_programs "$b" ""
[ -x "$b/_deps/dolvenix-build/dolvenix" ] || fail "FetchContent did not build the tool in the tree"
[ ! -e "$b/_deps/dolvenix-build/tests" ] || fail "FetchContent built dolvenix's tests"
[ ! -e "$b/_deps/dolvenix-build/CPackConfig.cmake" ] || fail "FetchContent took in dolvenix's package rules"
check_no_work "$b" Ninja
change_data touch "$fetched/src/main.cc"
build "$b"
[ "$(embedded "$b")" -eq 9 ] || fail "a rebuilt tool made $(embedded "$b") arrays again, not 9"

if command -v x86_64-w64-mingw32-gcc > /dev/null; then
  step "cross build for Windows: the native tool runs in the build"
  toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
  run=()
  if command -v wine > /dev/null; then
    export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    run=(wine)
  fi
  # The installed package is the native one: its tool runs as it is.
  b=$work/build-windows-package
  configure "$b" Ninja x86_64-w64-mingw32-gcc x86_64-w64-mingw32-g++ \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Ddolvenix_DIR="$prefix/lib/cmake/dolvenix"
  build "$b"
  [ -f "$b/c_reader.exe" ] && [ -f "$b/cxx_reader.exe" ] || fail "the Windows programs were not built"
  [ ${#run[@]} -eq 0 ] || check_programs "$b" .exe "${run[@]}"
  # Brought in by FetchContent, the tree's tool is a Windows one: without a
  # native tool named, the configure says what to do.
  b=$work/build-windows-fetched
  if cmake -S "$consumer" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DDOLVENIX_SOURCE_DIR="$fetched" > "$b.log" 2>&1; then
    fail "a cross build with the tree's tool configured without DOLVENIX_EXECUTABLE"
  fi
  tr -s ' \n' ' ' < "$b.log" | grep -qF "set DOLVENIX_EXECUTABLE to a dolvenix built for it" \
    || { cat "$b.log" >&2; fail "the cross build did not name DOLVENIX_EXECUTABLE"; }
  cmake -S "$consumer" -B "$b" -DDOLVENIX_EXECUTABLE="$tool" > "$b.log" 2>&1 || { cat "$b.log" >&2; fail "configuring with DOLVENIX_EXECUTABLE failed"; }
  build "$b" --target c_reader cxx_reader shadow_probe
  [ ${#run[@]} -eq 0 ] || check_programs "$b" .exe "${run[@]}"
else
  echo "(no x86_64-w64-mingw32-gcc: the cross build is not checked)"
fi

if command -v i686-linux-gnu-gcc > /dev/null; then
  # A 32-bit target and the build machine's 64-bit package: the package's tool
  # runs on the build machine, so its pointer size must not turn it away.
  step "cross build for 32-bit Linux against the installed 64-bit package"
  b=$work/build-i686-package
  configure "$b" Ninja i686-linux-gnu-gcc i686-linux-gnu-g++ \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/i686-linux-gnu.cmake" -Ddolvenix_DIR="$prefix/lib/cmake/dolvenix"
  build "$b"
  # Run as the toolchain's tests run them: natively, through the cross tree's loader.
  if [ "$(uname -m)" = x86_64 ]; then
    check_programs "$b" "" /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib
  fi
else
  echo "(no i686-linux-gnu-gcc: the 32-bit cross build is not checked)"
fi

step "the README's run command without GoogleTest and Python"
b=$work/build-no-test-prerequisites
cmake -S "$fetched" -B "$b" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON \
  > "$b.configure.log" 2>&1 || { cat "$b.configure.log" >&2; fail "the configure failed without GoogleTest and Python"; }
build "$b" --parallel
[ "$("$b/dolvenix" samples/abc.txt | head -n 1)" = "char  hexdata[] = { " ] || fail "the tool built without GoogleTest and Python does not work"
# ... and the test command fails, naming both.
if ctest --test-dir "$b" --output-on-failure > "$b.ctest.log" 2>&1; then fail "ctest passed without GoogleTest and Python"; fi
for what in GoogleTest Python; do
  grep -q "$what was not found when the build was configured" "$b.ctest.log" || { cat "$b.ctest.log" >&2; fail "ctest did not say that $what is missing"; }
done

echo "embed check passed in ${SECONDS}s"
