// The scanner's Windows host: its arguments and paths in UTF-8, opened
// through the wide calls, a folder's names through std::filesystem, and a
// file's stamp from its handle.
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <io.h>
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

std::FILE* open_for_writing(const std::string& path) { return _wfopen(path_of(path).c_str(), L"wb"); }

std::FILE* open_for_writing_text(const std::string& path) { return _wfopen(path_of(path).c_str(), L"w"); }

bool touch(const std::string& path) {
  HANDLE file = CreateFileW(path_of(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  bool stamped = SetFileTime(file, nullptr, nullptr, &now) != 0;
  return CloseHandle(file) != 0 && stamped;
}

namespace {

std::string reason(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// What says a file is as it was, as on POSIX: its size, its write and
// change times in the system's 100 ns ticks (the C runtime's, which
// std::filesystem reads, are whole seconds, and a file written twice within
// one would seem unchanged), and the volume's serial number and the file's
// index. The change time catches other bytes under an older write time (an
// archive restored, a copy that keeps the times).
bool stamp_of_handle(HANDLE file, std::string& stamp, std::uint64_t& size, std::string& why) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  if (!GetFileInformationByHandle(file, &info) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
    why = reason(GetLastError());
    return false;
  }
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  char text[160];
  std::snprintf(text, sizeof text, "%llu %lld %lld %lu %lu.%lu", static_cast<unsigned long long>(size),
                static_cast<long long>(times.LastWriteTime.QuadPart), static_cast<long long>(times.ChangeTime.QuadPart),
                static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  stamp = text;
  return true;
}

Kind kind_of_status(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::regular: return Kind::file;
    case fs::file_type::directory: return Kind::folder;
    case fs::file_type::symlink: return Kind::link;
    case fs::file_type::fifo: return Kind::fifo;
    case fs::file_type::socket: return Kind::socket;
    case fs::file_type::character: return Kind::character_device;
    case fs::file_type::block: return Kind::block_device;
    default: return Kind::other;
  }
}

}  // namespace

bool list_folder(const std::string& folder, std::vector<Child>& children, std::string& message) {
  children.clear();
  std::error_code error;
  fs::directory_iterator it(path_of(folder), error);
  if (error) {
    message = "cannot read the folder " + shown(folder) + ": " + error.message();
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    fs::file_status status = it->symlink_status(error);
    if (error) {
      message = "cannot read " + shown(folder + bytes_of(it->path().filename())) + ": " + error.message();
      return false;
    }
    children.push_back({bytes_of(it->path().filename()), kind_of_status(status)});
  }
  if (error) message = "cannot read the folder " + shown(folder) + ": " + error.message();
  return !error;
}

bool kind_through_link(const std::string& path, Kind& kind) {
  std::error_code error;
  fs::file_status status = fs::status(path_of(path), error);
  if (error || !fs::exists(status)) return false;
  kind = kind_of_status(status);
  return true;
}

bool real_path(const std::string& path, std::string& real, std::string& why) {
  std::error_code error;
  fs::path resolved = fs::canonical(path_of(path), error);
  if (error) {
    why = error.message();
    return false;
  }
  real = bytes_of(resolved);
  return true;
}

bool folder_identity(const std::string& folder, std::string& identity, std::string& why) {
  return real_path(folder, identity, why);
}

bool stamp_of(const std::string& path, std::string& stamp, std::uint64_t& size, std::string& why) {
  HANDLE file = CreateFileW(path_of(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = reason(GetLastError());
    return false;
  }
  bool got = stamp_of_handle(file, stamp, size, why);
  CloseHandle(file);
  return got;
}

// By each file's whole path: the scan of a set is serial here.
void stamps_in(const std::string& folder, std::span<Stamped> files) {
  for (Stamped& file : files) stamp_of(folder + file.name, *file.stamp, *file.size, file.why);
}

std::FILE* open_file(const std::string& path, std::string& stamp, std::uint64_t& size, std::string& why) {
  std::FILE* file = _wfopen(path_of(path).c_str(), L"rb");
  if (!file) {
    why = std::strerror(errno);
    return nullptr;
  }
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (!stamp_of_handle(handle, stamp, size, why)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}
