#!/usr/bin/env bash
# What the build step of dolvenix_embed costs per embedded file, next to a
# bare rule that runs the tool with a shell redirect, and to the tool's own runs.
#
#   bench/embed_step.sh [BUILD_DIR] [FILES] [RUNS]    (default: build 200 5)
#
# Installs BUILD_DIR (configured and built) into a temporary prefix and makes
# FILES random 2 KiB files. Two projects build a static library of them with
# `ninja -j1` from clean, both against the installed package: one through
# dolvenix_embed, one through a bare rule (`dolvenix FILE > FILE.inc`, then
# the compile of a wrapper that includes it), RUNS rounds of the two in turn.
# Then the steps alone: every step of each project as Ninja runs it (one a
# file for the bare rule; one for each hundred files for dolvenix_embed, each
# run with its texts removed, so that it writes every text), and
# the tool's runs on their own, in turn as well. Rounds in turn let a change
# in the machine's load fall on all alike.
# Needs cmake, ninja, gcc and python3; prints a table of medians.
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

# Every file's step exactly as Ninja runs it, one after another in one shell,
# and the tool's runs alone the same way: long enough to time well, and the
# shell's own start counted once.
# The step alone (-s), not the touch of the stamp of the files it reads.
step_of() { ninja -C "$work/$1/build" -t commands -s "$2"; }
: > "$work/embed_steps.sh" && : > "$work/bare_steps.sh" && : > "$work/tool_runs.sh"
for ((i = 0; i < files; ++i)); do
  step_of bare "f${i}_bin.inc" >> "$work/bare_steps.sh"
  printf '"%s" "%s/data/f%d.bin" > "%s/f%d.inc"\n' "$tool" "$work" "$i" "$work" "$i" >> "$work/tool_runs.sh"
done
batches=$(( (files + 99) / 100 ))
for ((batch = 0; batch < batches; ++batch)); do
  step_of embed "CMakeFiles/dolvenix_embed/embedded/batch$batch.done" >> "$work/embed_steps.sh"
done
[ "$(wc -l < "$work/embed_steps.sh")" -eq "$batches" ] || { echo "embed step: not one command a batch" >&2; exit 1; }
ninja -C "$work/embed/build" > /dev/null
# What makes the batches' steps run the tool for every file again.
forget_texts() {
  rm -f "$work/embed/build/dolvenix_embed/embedded/"*.inc "$work/embed/build/CMakeFiles/dolvenix_embed/embedded/made/"*
}

clean_build() {  # $1: project; prints the milliseconds of a clean -j1 build
  local start end
  ninja -C "$work/$1/build" -t clean > /dev/null
  start=$(date +%s%N)
  ninja -C "$work/$1/build" -j1 > "$work/$1.log" || { cat "$work/$1.log" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e6 }'
}
median_of() { python3 -c 'import statistics, sys; print("%.2f" % statistics.median(map(float, sys.argv[1:])))' "$@"; }
# The two builds take turns, so that a change in the machine's load falls on
# both alike; the ratio is the median of the rounds' ratios. One round first
# warms the compiler and the file cache.
clean_build embed > /dev/null
clean_build bare > /dev/null
embed_builds=() bare_builds=() build_ratios=()
for ((round = 0; round < runs; ++round)); do
  embed_builds+=("$(clean_build embed)")
  bare_builds+=("$(clean_build bare)")
  build_ratios+=("$(awk -v a="${embed_builds[-1]}" -v b="${bare_builds[-1]}" 'BEGIN { print a / b }')")
done
embed_build=$(median_of "${embed_builds[@]}")
bare_build=$(median_of "${bare_builds[@]}")
build_ratio=$(median_of "${build_ratios[@]}")
# The steps the same way, 20 rounds of the three scripts in turn.
timed() {  # $1: script, $2: a command run before it, untimed; prints the milliseconds of one run
  local start end
  ${2:-true}
  start=$(date +%s%N)
  sh "$1" > /dev/null || { echo "embed step: $1 failed" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e6 }'
}
step_rounds=20
timed "$work/embed_steps.sh" forget_texts > /dev/null
timed "$work/bare_steps.sh" > /dev/null
timed "$work/tool_runs.sh" > /dev/null
embed_times=() bare_times=() tool_times=() embed_ratios=() bare_ratios=()
for ((round = 0; round < step_rounds; ++round)); do
  embed_times+=("$(timed "$work/embed_steps.sh" forget_texts)")
  bare_times+=("$(timed "$work/bare_steps.sh")")
  tool_times+=("$(timed "$work/tool_runs.sh")")
  embed_ratios+=("$(awk -v a="${embed_times[-1]}" -v b="${tool_times[-1]}" 'BEGIN { print a / b }')")
  bare_ratios+=("$(awk -v a="${bare_times[-1]}" -v b="${tool_times[-1]}" 'BEGIN { print a / b }')")
done
embed_steps=$(median_of "${embed_times[@]}")
bare_steps=$(median_of "${bare_times[@]}")
tool_runs=$(median_of "${tool_times[@]}")
embed_step_ratio=$(median_of "${embed_ratios[@]}")
bare_step_ratio=$(median_of "${bare_ratios[@]}")

per_file() { awk -v a="$1" -v n="$files" 'BEGIN { printf "%.2f ms", a / n }'; }
seconds() { awk -v a="$1" 'BEGIN { printf "%.2f s", a / 1000 }'; }
echo "$(gcc --version | head -n 1), $(cmake --version | head -n 1), ninja $(ninja --version), $(nproc) cores"
echo "$files files of 2 KiB; medians of $runs rounds of clean ninja -j1 builds of a static library, and of $step_rounds rounds of the steps"
echo
echo "| measure | time | per file | ratio |"
echo "|---|---|---|---|"
echo "| build through dolvenix_embed | $(seconds "$embed_build") | $(per_file "$embed_build") | $build_ratio of the bare rule |"
echo "| build through the bare rule | $(seconds "$bare_build") | $(per_file "$bare_build") | 1.00 |"
echo "| $files dolvenix_embed steps | $(seconds "$embed_steps") | $(per_file "$embed_steps") | $embed_step_ratio of the tool's runs |"
echo "| $files bare rule steps | $(seconds "$bare_steps") | $(per_file "$bare_steps") | $bare_step_ratio of the tool's runs |"
echo "| the tool's $files runs alone | $(seconds "$tool_runs") | $(per_file "$tool_runs") | 1.00 |"
