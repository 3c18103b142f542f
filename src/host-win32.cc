// The Windows host, through the C runtime's descriptors.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "host.h"
#include "report_error.h"

// The name is used exactly as typed. MinGW's startup code can expand
// wildcards in the command line, and whether it does depends on how the
// runtime was built; this definition turns it off for every runtime. It sits
// beside open_input so that the linker takes it whenever the tool is linked.
extern "C" {
int _dowildcard = 0;
}

namespace {

constexpr int STDOUT_DESCRIPTOR = 1;
constexpr int STDERR_DESCRIPTOR = 2;

// A disk file whose identity the system does not give, such as one Wine
// hands over from a POSIX parent (`wine dolvenix.exe F >> F` run from a
// shell or a build): it may be the input, and nothing can tell. The input is
// then read only up to the size it had when it was opened, so that the run
// converts its original bytes and ends, however much of its own text lands
// behind them.
bool input_bounded = false;
unsigned long long input_left = 0;

// What a descriptor says of its file. A pipe, console or device is never the
// input; a disk file names itself by the volume's serial number and its index
// on it, which play the part of st_dev and st_ino, unless the call that gives
// them fails.
enum class Kind { not_a_file, identified, unidentified };

Kind identify(int descriptor, BY_HANDLE_FILE_INFORMATION& info) {
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return Kind::not_a_file;
  if (::GetFileInformationByHandle(handle, &info) == 0) return Kind::unidentified;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? Kind::identified : Kind::not_a_file;
}

// Fails with "input is output" when standard output is the input file and it
// is not empty: appended to (`>>`) or written into, the text written would be
// read back, without end. The C runtime does not say whether a descriptor it
// inherited appends, so an empty file is let through either way: its reads
// end before anything is written. `>` leaves the file empty, and converts.
// Where either file cannot be identified, the reads are bounded instead.
void require_output_apart_from(int input, const char* name) {
  BY_HANDLE_FILE_INFORMATION in{}, out{};
  Kind input_kind = identify(input, in);
  if (input_kind == Kind::not_a_file) return;
  Kind output_kind = identify(STDOUT_DESCRIPTOR, out);
  if (output_kind == Kind::not_a_file) return;
  if (input_kind == Kind::unidentified || output_kind == Kind::unidentified) {
    long long size = ::_filelengthi64(input);
    if (size == -1) report_error("cannot read", name, errno);
    input_left = static_cast<unsigned long long>(size);
    input_bounded = true;
    return;
  }
  if (in.dwVolumeSerialNumber != out.dwVolumeSerialNumber || in.nFileIndexHigh != out.nFileIndexHigh ||
      in.nFileIndexLow != out.nFileIndexLow) {
    return;
  }
  if (in.nFileSizeHigh != 0 || in.nFileSizeLow != 0) report_error("input is output", name, 0);
}

}  // namespace

void require_output() {
  struct _stat64 status {};
  if (::_fstat64(STDOUT_DESCRIPTOR, &status) == -1) report_error("cannot write", nullptr, errno);
}

int open_input_file(const char* name) {
  // The C runtime cannot open a directory at all: that fails here with EACCES.
  return ::_open(name, _O_RDONLY | _O_BINARY);
}

void close_input(int input) { ::_close(input); }

int open_input(const char* name) {
  int input = open_input_file(name);
  if (input == -1) report_error("cannot open", name, errno);
  require_output_apart_from(input, name);
  return input;
}

// The C runtime's descriptors have no non-blocking mode, so there is nothing
// to wait for: a failure is a real one. Counts fit its unsigned int, since
// blocks and the output buffer are far smaller.
std::ptrdiff_t read_input(int input, unsigned char* into, std::size_t size) {
  if (input_bounded && size > input_left) size = static_cast<std::size_t>(input_left);
  if (size == 0) return 0;
  int got = ::_read(input, into, static_cast<unsigned>(size));
  if (input_bounded && got > 0) input_left -= static_cast<unsigned>(got);
  return got;
}

std::ptrdiff_t write_output(const char* data, std::size_t size) {
  return ::_write(STDOUT_DESCRIPTOR, data, static_cast<unsigned>(size));
}

int close_output() { return ::_close(STDOUT_DESCRIPTOR); }

std::ptrdiff_t write_error(const char* text, std::size_t size) {
  return ::_write(STDERR_DESCRIPTOR, text, static_cast<unsigned>(size));
}

void exit_failure() { std::exit(1); }
