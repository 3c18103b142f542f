#!/usr/bin/env bash
# Checks dolvenix_embed as a project that uses it sees it: tests/embed_consumer
# built against the package installed into a temporary prefix, with gcc and
# clang, Ninja and Unix Makefiles, under -Wall -Wextra -Wpedantic -Wconversion
# -Werror; what each build does again and what it refuses; a bad NAME; the same
# project with dolvenix brought in by FetchContent; identical files and objects
# from two build directories; a Windows cross build that runs the native tool;
# a 32-bit Linux cross build against the 64-bit package; and the README's run
# command without GoogleTest and Python.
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
                 ("_3d_model_obj", "3d model.obj")],
    "cxx_reader": [("every_byte", "all_bytes.bin"), ("_3d_model_obj", "3d model.obj")],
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
check_fails_with_err() {  # $1: build dir, $2: the ERR line the tool must have written
  if cmake --build "$1" > "$1.log" 2>&1; then fail "$1 built without $2"; fi
  grep -qxF "$2" "$1.log" || { cat "$1.log" >&2; fail "the failed build of $1 does not show '$2'"; }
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
    [ "$(embedded "$b")" -eq 5 ] || fail "the first build of $b embedded $(embedded "$b") files, not 5"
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

    # A changed file is embedded again in both targets, and only it.
    change_data python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes(range(255, -1, -1)) * 2)' "$data/all_bytes.bin"
    build "$b"
    [ "$(embedded "$b")" -eq 2 ] || fail "a changed all_bytes.bin was embedded $(embedded "$b") times in $b, not twice"
    check_programs "$b" ""
    check_no_work "$b" "$generator"

    # A changed tool makes every array again.
    change_data touch "$tool"
    build "$b"
    [ "$(embedded "$b")" -eq 5 ] || fail "a changed tool made $(embedded "$b") arrays again in $b, not 5"

    # A removed file fails the build, and the next build as well; put back
    # with its old time stamp (mv keeps it), it is current again.
    mv "$data/3d model.obj" "$work/saved.obj"
    check_fails_with_err "$b" "ERR: cannot open $data/3d model.obj 2"
    check_fails_with_err "$b" "ERR: cannot open $data/3d model.obj 2"
    mv "$work/saved.obj" "$data/3d model.obj"
    build "$b"
    check_programs "$b" ""
  done
done
restore_data

step "a NAME that is not a C identifier, or taken, stops the configure"
b=$work/build-bad-name
while IFS='|' read -r name message; do
  if cmake -S "$consumer" -B "$b" -DCMAKE_PREFIX_PATH="$prefix" -DBAD_NAME="$name" > "$b.log" 2>&1; then
    fail "NAME '$name' was accepted"
  fi
  tr -s ' \n' ' ' < "$b.log" | grep -qF "$message" || { cat "$b.log" >&2; fail "NAME '$name' did not fail with '$message'"; }
done <<'TABLE'
3d|NAME '3d' for data/empty is not a C identifier
a-b|NAME 'a-b' for data/empty is not a C identifier
new|NAME 'new' for data/empty is not a C identifier
all_bytes_bin|c_reader already has an embedded all_bytes_bin
nothing_size|c_reader already has an embedded nothing_size
TABLE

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
[ "$(embedded "$b")" -eq 5 ] || fail "a rebuilt tool made $(embedded "$b") arrays again, not 5"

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
  build "$b" --target c_reader cxx_reader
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
