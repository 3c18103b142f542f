#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the writers of generated files (dolvenix-directory, dolvenix-embed)
// share: a file read whole, a file written only where its bytes differ, and
// the test of a NAME.
// Paths are bytes as directory_walk.h's host gives them.

// The program whose message a failure gives, named before anything can fail.
extern const char* failing_program;

// The one way a writer fails: "<failing_program>: <message>" and the end of
// the run, with status 1.
[[noreturn]] void fail(const std::string& message);

// A path for a message: control characters shown as ?.
std::string shown(const std::string& bytes);

// The bytes of the file at <path> into <content>, without ending the run
// (a worker thread reads so): not_opened, with errno as the open left it,
// or failed, where a read fails part-way.
enum class Read { whole, not_opened, failed };
Read read_whole(const std::string& path, std::string& content);

// The bytes of the file at <path>; <exists> false, and nothing, where it
// cannot be opened. A read that fails part-way ends the run.
std::string read_file(const std::string& path, bool& exists);

// <content> as the file <path>, made anew, whatever it held: its time is
// that of the write. A write that fails removes it and ends the run.
void write_file(const std::string& path, const std::string& content);

// <content> at <path> only where it differs, through a temporary name, so
// that a reader never sees half of it; a write that fails leaves neither
// half a file nor the temporary one. Whether it wrote.
bool write_changed(const std::string& path, const std::string& content);

// Whether the files <a> and <b> hold the same bytes (false where either
// cannot be read): a writer that made <b> in <a>'s place keeps <a>, and its
// time, where they do.
bool same_bytes(const std::string& a, const std::string& b);

// Whether <name> is a C identifier (letters, digits and underscores, not
// starting with a digit): the one test of a set's and an array's NAME that
// both writers make.
bool is_c_identifier(std::string_view name);

// The alignment that <text> writes, or 0 where it is none: a power of two
// from 1 to 4096 in plain decimal (no sign, blank or leading zero, which a
// number parser would take). The one rule of ALIGN that both writers check.
unsigned long alignment_of(std::string_view text);

// <offset> rounded up to a multiple of <align>: where the next array of a
// part starts, which the table's offsets and the part's writer must agree on.
constexpr std::uint64_t aligned(std::uint64_t offset, std::uint64_t align) {
  return (offset + align - 1) / align * align;
}
