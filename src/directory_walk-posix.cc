// The scanner's POSIX host: the walk through the descriptors of its
// folders, and a file's inode and full time stamps as its record.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "directory_walk.h"

namespace fs = std::filesystem;

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string bytes_of(const fs::path& path) { return path.native(); }

fs::path path_of(const std::string& bytes) { return fs::path(bytes); }

std::FILE* open_for_reading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

namespace {

// The walk reads each folder once and looks at a file's inode only where a
// pattern takes it, or where it is a link: it runs at every build, and
// most of its cost is these calls. A link is followed where it stays in
// the directory (or where the option says so): one that leads out would
// carry a file of the build machine into the program unasked. A folder
// that a link leads back to while the walk is inside it is not entered
// again, which ends every loop.
class Walk {
 public:
  Walk(const Options& options, const fs::path& root) : options_(options) {
    std::error_code error;
    root_ = bytes_of(fs::absolute(root, error).lexically_normal());
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    char* real = realpath(root_.c_str(), nullptr);
    if (!real) fail("cannot read the directory " + shown(root_) + ": " + std::strerror(errno));
    real_root_ = real;
    std::free(real);
  }

  std::vector<Entry> run() {
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot read the directory " + shown(root_) + ": " + std::strerror(errno));
    std::vector<std::string> components;
    visit(fd, root_ + "/", components);
    return std::move(entries_);
  }

 private:
  void check_link(const std::string& link) const {
    if (follows_outside_links(options_)) return;
    char* real = realpath(link.c_str(), nullptr);
    if (!real) fail("cannot follow the symbolic link " + shown(link) + ": " + std::strerror(errno));
    std::string target = real;
    std::free(real);
    if (!inside(target, real_root_)) refuse_link(link, target, root_);
  }

  void visit(int fd, const std::string& folder, std::vector<std::string>& components) {
    struct stat self;
    if (fstat(fd, &self) != 0) fail("cannot read the folder " + shown(folder) + ": " + std::strerror(errno));
    for (const auto& open_folder : open_) {
      if (open_folder.first == self.st_dev && open_folder.second == self.st_ino) {
        close(fd);
        return;
      }
    }
    open_.emplace_back(self.st_dev, self.st_ino);
    DIR* dir = fdopendir(fd);
    if (!dir) fail("cannot read the folder " + shown(folder) + ": " + std::strerror(errno));
    std::vector<std::pair<std::string, unsigned char>> children;
    errno = 0;
    while (dirent* child = readdir(dir)) {
      if (std::strcmp(child->d_name, ".") != 0 && std::strcmp(child->d_name, "..") != 0)
        children.emplace_back(child->d_name, child->d_type);
    }
    if (errno != 0) fail("cannot read the folder " + shown(folder) + ": " + std::strerror(errno));
    for (const auto& [name, listed] : children) {
      components.push_back(name);
      std::string path = folder + name;
      unsigned char type = listed;
      struct stat info;
      bool stated = false;
      if (type == DT_UNKNOWN) {
        if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
          fail("cannot read " + shown(path) + ": " + std::strerror(errno));
        type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
      }
      bool link = type == DT_LNK;
      if (link) {
        if (fstatat(fd, name.c_str(), &info, 0) != 0) {
          if (taken(options_, components)) fail("the symbolic link " + shown(path) + " leads to no file");
          components.pop_back();
          continue;
        }
        stated = true;
        type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
      }
      if (type == DT_DIR) {
        if (enters(options_, components)) {
          if (link) check_link(path);
          int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (sub < 0) fail("cannot read the folder " + shown(path) + ": " + std::strerror(errno));
          visit(sub, path + "/", components);
        }
      } else if (taken(options_, components)) {
        if (link) check_link(path);
        if (!stated && fstatat(fd, name.c_str(), &info, 0) != 0)
          fail("cannot read " + shown(path) + ": " + std::strerror(errno));
        Entry entry;
        entry.key = key_of(options_, components);
        entry.path = std::move(path);
        entry.size = static_cast<std::uint64_t>(info.st_size);
        // Its size, its time stamps and its file's number: a file given
        // other bytes under an older time stamp (an archive restored, cp -p)
        // differs in its change time, which no one sets by hand. Compared
        // for equality only.
        char stamp[160];
        std::snprintf(stamp, sizeof stamp, "%lld %lld.%09ld %lld.%09ld %llu %llu",
                      static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                      static_cast<long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_ctim.tv_sec),
                      static_cast<long>(info.st_ctim.tv_nsec), static_cast<unsigned long long>(info.st_ino),
                      static_cast<unsigned long long>(info.st_dev));
        entry.stamp = stamp;
        entries_.push_back(std::move(entry));
      }
      components.pop_back();
    }
    closedir(dir);
    open_.pop_back();
  }

  const Options& options_;
  std::string root_;
  std::string real_root_;
  std::vector<std::pair<dev_t, ino_t>> open_;
  std::vector<Entry> entries_;
};
}  // namespace

std::vector<Entry> walk(const Options& options, const fs::path& root) { return Walk(options, root).run(); }
