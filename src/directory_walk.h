#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// What dolvenix-directory needs of the system it runs on, and the walk that
// is built on it. Each host gives the primitives below in a file of its own
// (directory_walk-posix.cc, directory_walk-win32.cc), as the tool's host.h
// does; the walk's rules (directory_walk.cc), the patterns, the outputs and
// the record (directory.cc) are written once and read the same everywhere.

// The set's options, as directory.cc reads them.
struct Options;

struct Entry {
  std::string key;
  std::string path;  // absolute, as the assembler or the reader opens it
  std::uint64_t size = 0;
  std::string stamp;  // what says the file is as it was
  std::string hash;   // of its bytes, as 32 hex digits; empty until read
};

// directory.cc's: a message and the end of the run; a path for a message;
// for the components of a path below the directory: whether a folder is
// worth a look, whether EXCLUDE takes all of a folder, whether a file is
// taken and its key, the FILES patterns that take it as it is (for a folder
// that one named); whether a link may lead out of the directory.
[[noreturn]] void fail(const std::string& message);
std::string shown(const std::string& bytes);
bool enters(const Options& options, const std::vector<std::string>& components);
bool excluded_whole(const Options& options, const std::vector<std::string>& components);
bool taken(const Options& options, const std::vector<std::string>& components);
std::string key_of(const Options& options, const std::vector<std::string>& components);
std::vector<std::string> files_matching(const Options& options, const std::vector<std::string>& components);
bool follows_outside_links(const Options& options);

// ---- The host's primitives.

// The command line, the program's name first, each argument as the bytes
// below.
std::vector<std::string> arguments(int argc, char** argv);

// A path's bytes as the file system gives them: on POSIX the native bytes,
// on Windows UTF-8; and the path of such bytes.
std::string bytes_of(const std::filesystem::path& path);
std::filesystem::path path_of(const std::string& bytes);

// What a name of a folder is, the link itself and not what it leads to.
enum class Kind { file, folder, link, fifo, socket, character_device, block_device, other };

struct Child {
  std::string name;
  Kind kind;
};

// The names of the folder `folder` (ending in /), but . and .., with their
// kinds; false, with the message that names what cannot be read, where the
// folder or a name of it cannot be.
bool list_folder(const std::string& folder, std::vector<Child>& children, std::string& message);

// The kind of what the link `path` leads to; false where it leads to
// nothing (or to what cannot be looked at).
bool kind_through_link(const std::string& path, Kind& kind);

// The real path of `path`, every link resolved, or false with the system's
// reason.
bool real_path(const std::string& path, std::string& real, std::string& why);

// What tells one folder from another whatever path reaches it; false with
// the system's reason.
bool folder_identity(const std::string& folder, std::string& identity, std::string& why);

// The stamp and size of the file at `path`, through links; false with the
// system's reason.
bool stamp_of(const std::string& path, std::string& stamp, std::uint64_t& size, std::string& why);

// A file of a folder whose stamp and size are asked for, by its name there
// (the tail of its path); `why` the system's reason where it cannot be
// looked at, empty where it was.
struct Stamped {
  const char* name;
  std::string* stamp;
  std::uint64_t* size;
  std::string why;
};

// The stamps and sizes of `files` of the folder `folder` (ending in /),
// through links, as stamp_of gives them.
//
// list_folder, folder_identity and stamps_in run on several threads at
// once, each for a folder of its own (the walk reads ahead): they end no
// run and touch nothing but what they are given.
void stamps_in(const std::string& folder, std::span<Stamped> files);

// The file at `path` opened for reading its bytes untranslated, its stamp
// and size from the open file, or null with the system's reason. A name
// that is no regular file is not read from (a FIFO would block).
std::FILE* open_file(const std::string& path, std::string& stamp, std::uint64_t& size, std::string& why);

// The file at `path` opened for reading, or for writing it anew, its bytes
// untranslated; or null (errno set).
std::FILE* open_for_reading(const std::string& path);
std::FILE* open_for_writing(const std::string& path);

// The file at `path` opened for writing it anew as the C runtime gives a
// program its standard output, a text stream: on Windows a line end is
// written as CR LF, as the tool's are.
std::FILE* open_for_writing_text(const std::string& path);

// The file at `path` stamped now, as the system stamps a file it writes (a
// clock of its own, often coarser than the one a program reads), made empty
// where it is missing; false where it cannot be.
bool touch(const std::string& path);

// ---- The walk (directory_walk.cc).

struct WalkResult {
  std::vector<Entry> entries;
  // The FILES patterns that matched a folder whole: for the message of a
  // set that matches no file.
  std::vector<std::string> folder_patterns;
  std::string root;       // absolute, without a final /
  std::string real_root;  // every link resolved
};

// The files below `root` that the options take, in the order the walk found
// them. Each folder is walked once, under its own path where the walk
// reaches it inside the directory, else under the first link to it, sorted;
// a link out of the directory is refused unless the options say so; a
// folder that holds a CMakeCache.txt (a build tree) is never walked; a name
// that a pattern takes and that is no regular file (nor a link to one) ends
// the run.
WalkResult walk(const Options& options, const std::filesystem::path& root);

// Whether `path` is `root` or below it, both absolute.
bool inside(const std::string& path, const std::string& root);
