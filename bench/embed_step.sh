#!/usr/bin/env bash
# What the build step of dolvenix_embed costs per embedded file, next to a
# bare rule that runs the tool with a shell redirect, and to the tool's own runs.
#
#   bench/embed_step.sh [BUILD_DIR] [FILES] [RUNS]    (default: build 200 5)
#
# Installs BUILD_DIR (configured and built) into a temporary prefix and makes
# FILES random 2 KiB files. Two projects build a static library of them with
# `ninja -j1`, both against the installed package: one through
# dolvenix_embed, one through a bare rule (`dolvenix FILE > FILE.inc`, then
# the compile of a wrapper that includes it). Then hyperfine times one build
# step of each, as Ninja runs it, and one run of the tool on its own.
# Needs cmake, ninja, gcc, hyperfine and python3; prints a table of medians.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
files=${2:-200}
runs=${3:-5}
[ -f "$build_dir/cmake_install.cmake" ] || { echo "embed step: $build_dir is not a configured build tree" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" > /dev/null
tool=$prefix/bin/dolvenix

mkdir "$work/data"
for ((i = 0; i < files; ++i)); do
  head -c 2048 /dev/urandom > "$work/data/f$i.bin"
done

# One directory for each project, the data shared.
mkdir "$work/embed" "$work/bare"
cat > "$work/embed/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(embed_step LANGUAGES C)
find_package(dolvenix REQUIRED)
add_library(embedded STATIC)
foreach(i RANGE $((files - 1)))
  dolvenix_embed(embedded ../data/f\${i}.bin)
endforeach()
EOF
# The same wrapper text as dolvenix_embed's, less what only strict flags need,
# so that the compiles cost the same.
cat > "$work/bare/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(bare_step LANGUAGES C)
find_package(dolvenix REQUIRED)
add_library(embedded STATIC)
set(tool "\$<TARGET_FILE:dolvenix::dolvenix>")
foreach(i RANGE $((files - 1)))
  set(input "\${CMAKE_CURRENT_SOURCE_DIR}/../data/f\${i}.bin")
  set(array "\${CMAKE_CURRENT_BINARY_DIR}/f\${i}_bin.inc")
  set(wrapper "\${CMAKE_CURRENT_BINARY_DIR}/f\${i}_bin.c")
  add_custom_command(OUTPUT "\${array}" COMMAND "\${tool}" "\${input}" > "\${array}"
    DEPENDS "\${input}" "\${tool}" VERBATIM)
  file(WRITE "\${wrapper}" "#include <stddef.h>
#define hexdata f\${i}_bin
#include \"f\${i}_bin.inc\"
#undef hexdata
const size_t f\${i}_bin_size = sizeof f\${i}_bin - 1;
")
  set_source_files_properties("\${wrapper}" PROPERTIES OBJECT_DEPENDS "\${array}")
  target_sources(embedded PRIVATE "\${wrapper}")
endforeach()
EOF
for project in embed bare; do
  cmake -S "$work/$project" -B "$work/$project/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" > "$work/$project.log" 2>&1 || { cat "$work/$project.log" >&2; exit 1; }
done

# The step of the first file exactly as Ninja runs it.
step_of() { ninja -C "$work/$1/build" -t commands "$2"; }
embed_step=$(step_of embed dolvenix_embed/embedded/f0_bin.inc)
bare_step=$(step_of bare f0_bin.inc)
loop=$work/tool_alone.sh
printf 'for ((i = 0; i < %d; ++i)); do "%s" "%s/data/f$i.bin" > "%s/f$i.inc"; done\n' \
  "$files" "$tool" "$work" "$work" > "$loop"

median() {  # $1: hyperfine's JSON; prints the median in milliseconds
  python3 -c 'import json, sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$1"
}
# hyperfine's own output, its warnings on outliers and short commands among
# it, is shown only when a command fails.
quietly() {  # $1: name, then the hyperfine command
  local name=$1
  shift
  "$@" > "$work/$name.out" 2>&1 || { cat "$work/$name.out" >&2; exit 1; }
}
time_build() {  # $1: project; a clean -j1 build, the compiler warm
  quietly "$1" hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/$1.json" \
    --prepare "ninja -C '$work/$1/build' -t clean" "ninja -C '$work/$1/build' -j1"
  median "$work/$1.json"
}
# Ninja runs every command through sh -c, the bare rule's too; hyperfine runs
# each command the same way and subtracts the shell's own start, which warns
# for commands this short: the medians of a few hundred runs agree from run to run.
time_command() {  # $1: name, $2: the command
  quietly "$1" hyperfine --style none --warmup 10 --min-runs 300 --export-json "$work/$1.json" "$2"
  median "$work/$1.json"
}

embed_build=$(time_build embed)
bare_build=$(time_build bare)
alone=$(quietly alone hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/alone.json" "bash '$loop'"
  median "$work/alone.json")
embed_one=$(time_command embed_one "$embed_step")
bare_one=$(time_command bare_one "$bare_step")
tool_one=$(time_command tool_one "'$tool' '$work/data/f0.bin' > '$work/f0.inc'")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_file() { awk -v a="$1" -v n="$files" 'BEGIN { printf "%.2f ms", a / n }'; }
seconds() { awk -v a="$1" 'BEGIN { printf "%.2f s", a / 1000 }'; }
echo "$(gcc --version | head -n 1), $(cmake --version | head -n 1), ninja $(ninja --version), $(nproc) cores"
echo "$files files of 2 KiB; builds: median of $runs clean ninja -j1 builds of a static library"
echo
echo "| measure | time | per file | ratio |"
echo "|---|---|---|---|"
echo "| build through dolvenix_embed | $(seconds "$embed_build") | $(per_file "$embed_build") | $(ratio "$embed_build" "$bare_build") of the bare rule |"
echo "| build through the bare rule | $(seconds "$bare_build") | $(per_file "$bare_build") | 1.00 |"
echo "| the tool's $files runs alone | $(seconds "$alone") | $(per_file "$alone") | $(ratio "$alone" "$bare_build") of the bare rule |"
echo "| one dolvenix_embed step | $embed_one ms | | $(ratio "$embed_one" "$tool_one") of the tool's run |"
echo "| one bare rule step | $bare_one ms | | $(ratio "$bare_one" "$tool_one") of the tool's run |"
echo "| one run of the tool | $tool_one ms | | 1.00 |"
