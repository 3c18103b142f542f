#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// What dolvenix-directory needs of the system it runs on: its paths, how a
// file is opened, and the walk with what it records of each file. Each host
// brings all of it in a file of its own (directory_walk-posix.cc,
// directory_walk-win32.cc), as the tool's host.h does; the patterns, the
// outputs and the record are directory.cc's and read the same everywhere.

// The set's options, as directory.cc reads them.
struct Options;

struct Entry {
  std::string key;
  std::string path;  // absolute, as the assembler or the reader opens it
  std::uint64_t size = 0;
  std::string stamp;  // what says the file is as it was
};

// directory.cc's, for the walk: a message and the end of the run; a path
// for a message; whether a folder, as the components below the directory,
// is worth a look, whether a file is taken and its key; whether a link may
// lead out of the directory, and the refusal of one that does; whether a
// path is the root or below it.
[[noreturn]] void fail(const std::string& message);
std::string shown(const std::string& bytes);
bool enters(const Options& options, const std::vector<std::string>& components);
bool taken(const Options& options, const std::vector<std::string>& components);
std::string key_of(const Options& options, const std::vector<std::string>& components);
bool follows_outside_links(const Options& options);
[[noreturn]] void refuse_link(const std::string& link, const std::string& real, const std::string& root);
bool inside(const std::string& path, const std::string& root);

// The command line, the program's name first, each argument as the bytes
// below.
std::vector<std::string> arguments(int argc, char** argv);

// A path's bytes as the file system gives them: on POSIX the native bytes,
// on Windows UTF-8; and the path of such bytes.
std::string bytes_of(const std::filesystem::path& path);
std::filesystem::path path_of(const std::string& bytes);

// The file at `path` (its bytes as above) opened for reading its bytes
// untranslated, or null.
std::FILE* open_for_reading(const std::string& path);

// The files below `root` that the options take, in the order the walk
// found them. A link is followed where it stays in the directory (or where
// the options say so), and a folder is not entered again while the walk is
// inside it, which ends every loop.
std::vector<Entry> walk(const Options& options, const std::filesystem::path& root);
