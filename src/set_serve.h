#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a set gives a server beside each file's bytes (--hash, --mime,
// --compress of dolvenix-directory): the SHA-256 of the bytes, the media
// type by the name's extension, and the copies compressed at build time.
// The libraries are those the configure found; an option whose library is
// missing is refused, naming the package.

// The methods, in the table's order (DOLVENIX_GZIP, DOLVENIX_BR,
// DOLVENIX_ZSTD of dolvenix_directory.h).
inline constexpr std::array<std::string_view, 3> method_names{"gzip", "br", "zstd"};
// The copy's file name ending, for the folder of copies.
inline constexpr std::array<std::string_view, 3> method_endings{".gz", ".br", ".zst"};

// Where the generator lacks what an option needs: the message that refuses
// it ("" where it has it). <method> as in method_names, or -1 for --hash.
std::string missing_library(int method);

// The media type of <key> by the extension of its last component, matched
// ignoring case; <extra> (".ext", type) first, the last given winning.
std::string media_type(std::string_view key, const std::vector<std::pair<std::string, std::string>>& extra);

// "" where <argument> of --mime-type (.ext=type) is good, else why not.
std::string bad_media_type(std::string_view argument);

// The SHA-256 of <bytes> as 64 lowercase hex digits and as the
// subresource-integrity text ("sha256-" and the base64 of the digest).
struct Digest {
  std::string hex, integrity;
};
Digest sha256(std::string_view bytes);
// The integrity text of a digest given as 64 hex digits.
std::string integrity_of(std::string_view hex);

// <bytes> compressed by <method> at its strongest standard level; false
// with <out> empty where the library fails.
bool compress(int method, std::string_view bytes, std::string& out);

// Whether a copy of <copy> bytes is kept for <raw> bytes: it saves at least
// 5 %.
constexpr bool worth_keeping(std::uint64_t copy, std::uint64_t raw) { return copy * 100 <= raw * 95; }

// <jobs> calls of <work>(i) over a fixed pool of the machine's cores.
void run_parallel(std::size_t jobs, void (*work)(std::size_t, void*), void* context);
