// The scanner's Windows host: its arguments and paths in UTF-8, opened
// through the wide calls, the walk through std::filesystem, and a file's
// stamp from its handle.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "directory_walk.h"

namespace fs = std::filesystem;

// The arguments that main is given are in the ANSI code page, which holds
// few of the names a directory's path or a prefix may have, and are read
// here as UTF-8: they are taken from the wide command line instead.
std::vector<std::string> arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> all;
  for (int i = 0; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();
    all.push_back(std::move(bytes));
  }
  LocalFree(wide);
  return all;
}

std::string bytes_of(const fs::path& path) {
  auto text = path.generic_u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

fs::path path_of(const std::string& bytes) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(bytes.data()), bytes.size()));
}

std::FILE* open_for_reading(const std::string& path) { return _wfopen(path_of(path).c_str(), L"rb"); }

namespace {

// What says a file is as it was, as on POSIX: its size, its write and
// change times in the system's 100 ns ticks (the C runtime's, which
// std::filesystem reads, are whole seconds, and a file written twice within
// one would seem unchanged), and the volume's serial number and the file's
// index. The change time catches other bytes under an older write time (an
// archive restored, a copy that keeps the times).
std::string stamp_of(const fs::path& path, const std::string& shown_path, std::uint64_t& size) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    fail("cannot read " + shown(shown_path) + ": " + std::system_category().message(static_cast<int>(GetLastError())));
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  bool got = GetFileInformationByHandle(file, &info) &&
             GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
  DWORD why = GetLastError();
  CloseHandle(file);
  if (!got) fail("cannot read " + shown(shown_path) + ": " + std::system_category().message(static_cast<int>(why)));
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  char stamp[160];
  std::snprintf(stamp, sizeof stamp, "%llu %lld %lld %lu %lu.%lu", static_cast<unsigned long long>(size),
                static_cast<long long>(times.LastWriteTime.QuadPart), static_cast<long long>(times.ChangeTime.QuadPart),
                static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  return stamp;
}

// The same walk as on POSIX, through std::filesystem.
class Walk {
 public:
  Walk(const Options& options, fs::path root) : options_(options), root_(std::move(root)) {
    std::error_code error;
    real_root_ = fs::canonical(root_, error);
    if (error) fail("cannot read the directory " + shown(bytes_of(root_)) + ": " + error.message());
  }

  std::vector<Entry> run() {
    std::vector<std::string> components;
    visit(root_, components);
    return std::move(entries_);
  }

 private:
  void check_link(const fs::path& link) const {
    std::error_code error;
    fs::path real = fs::canonical(link, error);
    if (follows_outside_links(options_)) return;
    if (error || !inside(bytes_of(real), bytes_of(real_root_)))
      refuse_link(bytes_of(link), bytes_of(real), bytes_of(root_));
  }

  void visit(const fs::path& folder, std::vector<std::string>& components) {
    std::error_code error;
    std::string real_folder = bytes_of(fs::canonical(folder, error));
    if (error) fail("cannot read the folder " + shown(bytes_of(folder)) + ": " + error.message());
    if (!open_.insert(real_folder).second) return;
    fs::directory_iterator it(folder, error);
    if (error) fail("cannot read the folder " + shown(bytes_of(folder)) + ": " + error.message());
    std::vector<fs::directory_entry> children(it, fs::directory_iterator());
    for (const auto& child : children) {
      fs::path path = child.path();
      components.push_back(bytes_of(path.filename()));
      bool link = child.is_symlink(error);
      fs::file_status status = fs::status(path, error);
      if (link && !fs::exists(status)) {
        if (taken(options_, components)) fail("the symbolic link " + shown(bytes_of(path)) + " leads to no file");
      } else if (fs::is_directory(status)) {
        if (enters(options_, components)) {
          if (link) check_link(path);
          visit(path, components);
        }
      } else if (taken(options_, components)) {
        if (link) check_link(path);
        Entry entry;
        entry.key = key_of(options_, components);
        entry.path = bytes_of(fs::absolute(path));
        entry.stamp = stamp_of(path, entry.path, entry.size);
        entries_.push_back(std::move(entry));
      }
      components.pop_back();
    }
    open_.erase(real_folder);
  }

  const Options& options_;
  fs::path root_;
  fs::path real_root_;
  std::set<std::string> open_;
  std::vector<Entry> entries_;
};
}  // namespace

std::vector<Entry> walk(const Options& options, const fs::path& root) { return Walk(options, root).run(); }
