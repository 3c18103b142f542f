#include "generated_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "directory_walk.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace fs = std::filesystem;

const char* failing_program = "dolvenix";

void fail(const std::string& message) {
#if !defined(_WIN32)
  // Of the threads writing a set's parts, the first to fail gives the
  // message and ends the run; another waits for that end.
  static std::atomic<bool> failing{false};
  if (failing.exchange(true))
    for (;;) ::pause();
#endif
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", failing_program, message.c_str());
  std::exit(1);
}

std::string shown(const std::string& bytes) {
  std::string out = bytes;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return out;
}

Read read_whole(const std::string& path, std::string& content) {
  content.clear();
  std::FILE* in = open_for_reading(path);
  if (!in) return Read::not_opened;
  // Room for the whole file where its size is known: a set's record, read
  // at every build, is a megabyte or more, which growing would copy over.
  if (std::fseek(in, 0, SEEK_END) == 0) {
    long size = std::ftell(in);
    std::rewind(in);
    if (size > 0) content.reserve(static_cast<std::size_t>(size));
  }
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) content.append(buffer, got);
  bool failed = std::ferror(in) != 0;
  std::fclose(in);
  return failed ? Read::failed : Read::whole;
}

std::string read_file(const std::string& path, bool& exists) {
  std::string content;
  Read read = read_whole(path, content);
  exists = read != Read::not_opened;
  if (read == Read::failed) fail("cannot read " + shown(path));
  return content;
}

namespace {

// <content> as the file <path>, made anew; false with the system's reason.
bool put_file(const std::string& path, const std::string& content, std::string& why) {
  std::FILE* out = open_for_writing(path);
  if (!out) {
    why = std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size() && std::fflush(out) == 0;
  int error = errno;
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) why = std::strerror(error);
  return written;
}

}  // namespace

void write_file(const std::string& path, const std::string& content) {
  std::error_code error;
  fs::create_directories(path_of(path).parent_path(), error);
  std::string why;
  if (put_file(path, content, why)) return;
  std::error_code ignored;
  fs::remove(path_of(path), ignored);
  fail("cannot write " + shown(path) + ": " + why);
}

bool write_changed(const std::string& path, const std::string& content) {
  bool exists = false;
  if (read_file(path, exists) == content && exists) return false;
  std::string temporary = path + ".tmp";
  std::error_code error;
  fs::create_directories(path_of(path).parent_path(), error);
  std::string why;
  if (put_file(temporary, content, why)) {
    fs::rename(path_of(temporary), path_of(path), error);
    if (!error) return true;
    why = error.message();
  }
  std::error_code ignored;
  fs::remove(path_of(temporary), ignored);
  fail("cannot write " + shown(path) + ": " + why);
}

bool same_bytes(const std::string& a, const std::string& b) {
  std::error_code error_a, error_b;
  if (fs::file_size(path_of(a), error_a) != fs::file_size(path_of(b), error_b) || error_a || error_b)
    return false;
  std::FILE* x = open_for_reading(a);
  std::FILE* y = open_for_reading(b);
  bool same = x && y;
  std::vector<char> p(1 << 16), q(1 << 16);
  while (same) {
    std::size_t got = std::fread(p.data(), 1, p.size(), x);
    if (std::fread(q.data(), 1, q.size(), y) != got ||
        !std::equal(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(got), q.begin()))
      same = false;
    if (got < p.size()) {
      if (std::ferror(x) || std::ferror(y)) same = false;
      break;
    }
  }
  if (x) std::fclose(x);
  if (y) std::fclose(y);
  return same;
}

bool is_c_identifier(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

unsigned long alignment_of(std::string_view text) {
  for (unsigned long align = 1; align <= 4096; align *= 2)
    if (text == std::to_string(align)) return align;
  return 0;
}
