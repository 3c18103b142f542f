// A program run on Windows: CreateProcessW, its command line quoted as the C
// runtime reads it back, and a pipe for its messages.
#include <windows.h>

#include <string>

#include "run_program.h"

namespace {

std::wstring wide(const std::string& bytes) {
  if (bytes.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), size);
  return out;
}

// An argument as CommandLineToArgvW and the C runtime read it: quoted where
// it is empty or holds a blank or a quote, a quote escaped, and the
// backslashes before a quote (or before the closing one) doubled.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string last_error() {
  return "Windows error " + std::to_string(GetLastError());
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& command, const std::string& directory,
                       const std::string& output) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
    run.status = last_error();
    return run;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE output_file = write_end;
  if (!output.empty()) {
    output_file = CreateFileW(wide(output).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output_file == INVALID_HANDLE_VALUE) {
      run.status = last_error();
      CloseHandle(read_end);
      CloseHandle(write_end);
      return run;
    }
  }
  std::wstring line;
  for (const std::string& argument : command) append_argument(line, wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output_file;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  std::wstring folder = wide(directory);
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  if (!started) run.status = last_error();
  CloseHandle(write_end);
  if (output_file != write_end) CloseHandle(output_file);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) run.messages.append(buffer, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exit_code = static_cast<int>(code);
    run.status = std::to_string(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read_end);
  return run;
}
