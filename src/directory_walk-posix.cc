// The scanner's POSIX host: a folder's names with the kinds that readdir
// gives (a call per name only where it gives none), and a file's inode and
// full time stamps as its stamp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "directory_walk.h"

namespace fs = std::filesystem;

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string bytes_of(const fs::path& path) { return path.native(); }

fs::path path_of(const std::string& bytes) { return fs::path(bytes); }

std::FILE* open_for_reading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::FILE* open_for_writing(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

std::FILE* open_for_writing_text(const std::string& path) { return std::fopen(path.c_str(), "w"); }

bool touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool stamped = ::futimens(fd, nullptr) == 0;
  return ::close(fd) == 0 && stamped;
}

namespace {

Kind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return Kind::file;
  if (S_ISDIR(mode)) return Kind::folder;
  if (S_ISLNK(mode)) return Kind::link;
  if (S_ISFIFO(mode)) return Kind::fifo;
  if (S_ISSOCK(mode)) return Kind::socket;
  if (S_ISCHR(mode)) return Kind::character_device;
  if (S_ISBLK(mode)) return Kind::block_device;
  return Kind::other;
}

Kind kind_of_type(unsigned char type) {
  switch (type) {
    case DT_REG: return Kind::file;
    case DT_DIR: return Kind::folder;
    case DT_LNK: return Kind::link;
    case DT_FIFO: return Kind::fifo;
    case DT_SOCK: return Kind::socket;
    case DT_CHR: return Kind::character_device;
    case DT_BLK: return Kind::block_device;
    default: return Kind::other;
  }
}

// Its size, its time stamps and its file's number: a file given other
// bytes under an older time stamp (an archive restored, cp -p) differs in
// its change time, which no one sets by hand. Compared for equality only.
// Made with std::to_chars, one for each of thousands of files at every
// build, where snprintf's parse of its format cost more than the stat.
void put_stamp(const struct stat& info, std::string& stamp) {
  stamp.clear();
  auto number = [&](auto value, char after) {
    char digits[24];
    stamp.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr).push_back(after);
  };
  auto nanoseconds = [&](long value, char after) {
    char digits[9];
    for (int k = 8; k >= 0; --k, value /= 10) digits[k] = static_cast<char>('0' + value % 10);
    stamp.append(digits, sizeof digits).push_back(after);
  };
  number(static_cast<long long>(info.st_size), ' ');
  number(static_cast<long long>(info.st_mtim.tv_sec), '.');
  nanoseconds(static_cast<long>(info.st_mtim.tv_nsec), ' ');
  number(static_cast<long long>(info.st_ctim.tv_sec), '.');
  nanoseconds(static_cast<long>(info.st_ctim.tv_nsec), ' ');
  number(static_cast<unsigned long long>(info.st_ino), ' ');
  number(static_cast<unsigned long long>(info.st_dev), ' ');
  stamp.pop_back();
}

}  // namespace

bool list_folder(const std::string& folder, std::vector<Child>& children, std::string& message) {
  children.clear();
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    message = "cannot read the folder " + shown(folder) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  errno = 0;
  while (dirent* child = readdir(dir)) {
    if (std::strcmp(child->d_name, ".") == 0 || std::strcmp(child->d_name, "..") == 0) continue;
    Kind kind = kind_of_type(child->d_type);
    if (child->d_type == DT_UNKNOWN) {
      struct stat info;
      if (fstatat(fd, child->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        message = "cannot read " + shown(folder + child->d_name) + ": " + std::strerror(errno);
        closedir(dir);
        return false;
      }
      kind = kind_of_mode(info.st_mode);
    }
    children.push_back({child->d_name, kind});
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  if (error != 0) message = "cannot read the folder " + shown(folder) + ": " + std::strerror(error);
  return error == 0;
}

bool kind_through_link(const std::string& path, Kind& kind) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  kind = kind_of_mode(info.st_mode);
  return true;
}

bool real_path(const std::string& path, std::string& real, std::string& why) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) {
    why = std::strerror(errno);
    return false;
  }
  real = resolved;
  std::free(resolved);
  return true;
}

bool folder_identity(const std::string& folder, std::string& identity, std::string& why) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  identity = std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino);
  return true;
}

bool stamp_of(const std::string& path, std::string& stamp, std::uint64_t& size, std::string& why) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  put_stamp(info, stamp);
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// Each name is looked up from the folder, open once, and not through the
// whole path again: most of a stat's cost is the look-up of a path's
// components. On threads of their own: the messages from the thread-safe
// table, not strerror's buffer.
void stamps_in(const std::string& folder, std::span<Stamped> files) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::string why = std::generic_category().message(errno);
    for (Stamped& file : files) file.why = why;
    return;
  }
  for (Stamped& file : files) {
    struct stat info;
    if (fstatat(fd, file.name, &info, 0) != 0) {
      file.why = std::generic_category().message(errno);
      continue;
    }
    put_stamp(info, *file.stamp);
    *file.size = static_cast<std::uint64_t>(info.st_size);
  }
  close(fd);
}

std::FILE* open_file(const std::string& path, std::string& stamp, std::uint64_t& size, std::string& why) {
  // Without blocking: a name that became a FIFO since the walk is then
  // refused below instead of waiting for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  bool stated = fstat(fd, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode)) {
    why = stated ? "not a regular file" : std::strerror(errno);
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    why = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  put_stamp(info, stamp);
  size = static_cast<std::uint64_t>(info.st_size);
  return file;
}
