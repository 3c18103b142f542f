#!/usr/bin/env python3
"""A set's look-up, <set>_find, against an std::unordered_map of the same paths built at
start-up and against the binary search that <set>_find was before its hash table.

    python3 bench/set_lookup.py [BUILD_DIR] [--files 12000] [--calls 1000000] [--rounds 9]

Writes FILES small files in 100 folders (d00/f_0.bin and so on), runs BUILD_DIR's
dolvenix-directory on them, and builds one C++ program (-O2) of the set's table and bytes that
times, in each of ROUNDS rounds and in a rotated order, CALLS look-ups of the paths in a random
order (copies of the paths, not the table's own pointers) by:

  set_find       the set's table: its hash table, made by the scanner, nothing at start-up;
  binary search  the sorted table searched by halves with a memcmp a step;
  unordered_map  std::unordered_map<std::string_view, const dolvenix_file *>, filled at
                 start-up from the table (that filling timed on its own).

Prints the medians, per look-up, and the map's start-up. Needs a C and a C++ compiler and
Python 3 (stdlib only).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

MAIN = r"""
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "set.h"

namespace {

// The look-up of the 1.4 table, as it was written.
const dolvenix_file *binary_search(const char *path, size_t path_size) {
  size_t low = 0, high = set_count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const dolvenix_file *file = &set[middle];
    size_t common = file->path_size < path_size ? file->path_size : path_size;
    int order = common ? std::memcmp(file->path, path, common) : 0;
    if (order == 0) order = file->path_size < path_size ? -1 : file->path_size > path_size;
    if (order == 0) return file;
    if (order < 0) low = middle + 1; else high = middle;
  }
  return nullptr;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
  size_t calls = std::strtoul(argv[1], nullptr, 10), rounds = std::strtoul(argv[2], nullptr, 10);
  (void)argc;
  std::vector<std::string> queries;
  unsigned long long seed = 1;
  for (size_t i = 0; i < calls; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const dolvenix_file &file = set[(seed >> 33) % set_count];
    queries.emplace_back(file.path, file.path_size);
  }
  auto start = std::chrono::steady_clock::now();
  std::unordered_map<std::string_view, const dolvenix_file *> map;
  for (size_t i = 0; i < set_count; ++i) map.emplace(std::string_view(set[i].path, set[i].path_size), &set[i]);
  double startup = seconds_since(start);
  std::vector<double> times[3];
  size_t found = 0;
  for (size_t round = 0; round < rounds; ++round) {
    for (size_t turn = 0; turn < 3; ++turn) {
      size_t way = (round + turn) % 3;
      start = std::chrono::steady_clock::now();
      for (const std::string &query : queries) {
        if (way == 0) found += set_find(query.data(), query.size()) != nullptr;
        else if (way == 1) found += binary_search(query.data(), query.size()) != nullptr;
        else found += map.find(query)->second != nullptr;
      }
      times[way].push_back(seconds_since(start) / static_cast<double>(calls) * 1e9);
    }
  }
  for (auto &way : times) std::sort(way.begin(), way.end());
  std::printf("%.1f %.1f %.1f %.3f %zu\n", times[0][rounds / 2], times[1][rounds / 2], times[2][rounds / 2],
              startup * 1e3, found);
  return found == 3 * rounds * calls ? 0 : 1;
}
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--files", type=int, default=12000)
    parser.add_argument("--calls", type=int, default=1000000)
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    scanner = os.path.join(os.path.realpath(args.build_dir), "dolvenix-directory")
    source = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..")
    if not os.path.isfile(scanner):
        sys.exit("set lookup: no %s: build the tree first" % scanner)
    work = tempfile.mkdtemp()
    try:
        data = os.path.join(work, "data")
        for i in range(args.files):
            folder = os.path.join(data, "d%02d" % (i % 100))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "f_%d.bin" % i), "wb") as f:
                f.write(b"x")
        out = os.path.join(work, "out")
        os.makedirs(out)
        subprocess.run([scanner, "--name", "set", "--header", os.path.join(out, "set.h"),
                        "--table", os.path.join(out, "set.c"), "--assembly", os.path.join(out, "set.S"),
                        data], check=True)
        shutil.copy(os.path.join(source, "include", "dolvenix_directory.h"), out)
        with open(os.path.join(out, "main.cc"), "w") as f:
            f.write(MAIN)
        for command in (["cc", "-O2", "-c", "set.c", "-o", "set.o"],
                        ["cc", "-c", "-x", "assembler-with-cpp", "set.S", "-o", "bytes.o"],
                        ["c++", "-O2", "-std=c++20", "main.cc", "set.o", "bytes.o", "-o", "lookup"]):
            subprocess.run(command, cwd=out, check=True)
        result = subprocess.run([os.path.join(out, "lookup"), str(args.calls), str(args.rounds)],
                                check=True, capture_output=True, text=True).stdout.split()
        hashed, halves, mapped, startup = (float(x) for x in result[:4])
        print("%d look-ups over %d paths, medians of %d rounds" % (args.calls, args.files, args.rounds))
        print()
        print("| look-up | per look-up | against the map | at start-up |")
        print("|---|---|---|---|")
        print("| `set_find` (hash table of the table) | %.0f ns | %.2f× | 0 |" % (hashed, hashed / mapped))
        print("| binary search (1.4) | %.0f ns | %.2f× | 0 |" % (halves, halves / mapped))
        print("| `std::unordered_map` | %.0f ns | 1× | %.2f ms |" % (mapped, startup))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
