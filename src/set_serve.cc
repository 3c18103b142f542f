// The media types, digests and compressed copies of a set's files, each from
// a library of the distribution that the configure found (see set_serve.h).

#include "set_serve.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if !defined(_WIN32)
#include <thread>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#ifndef DOLVENIX_ZLIB_LINKED
#define DOLVENIX_ZLIB_LINKED 0
#endif
// Whether any library is opened at run time: zlib is linked in where the
// host's programs carry their libraries (Windows).
#define DOLVENIX_OPENS (DOLVENIX_HAVE_NETTLE || (DOLVENIX_HAVE_ZLIB && !DOLVENIX_ZLIB_LINKED) || \
                        DOLVENIX_HAVE_BROTLI || DOLVENIX_HAVE_ZSTD)
#if DOLVENIX_OPENS
#include <dlfcn.h>
#endif
#if DOLVENIX_HAVE_NETTLE
#include <nettle/base64.h>
#include <nettle/sha2.h>
#endif
#if DOLVENIX_HAVE_ZLIB
#include <zlib.h>
#endif
#if DOLVENIX_HAVE_BROTLI
#include <brotli/encode.h>
#endif
#if DOLVENIX_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

#ifndef DOLVENIX_NETTLE_SONAME
#define DOLVENIX_NETTLE_SONAME ""
#endif
#ifndef DOLVENIX_ZLIB_SONAME
#define DOLVENIX_ZLIB_SONAME ""
#endif
#ifndef DOLVENIX_BROTLI_SONAME
#define DOLVENIX_BROTLI_SONAME ""
#endif
#ifndef DOLVENIX_ZSTD_SONAME
#define DOLVENIX_ZSTD_SONAME ""
#endif

// Each library is opened when an option asks for it, by the name the
// configure found: a set without these options costs no load, and the
// package needs none of them. package: what builds it in; runtime: the
// distribution's package that holds it (none where it is linked in).
struct Library {
  bool present;
  std::string_view option, library, package, soname, runtime;
};

constexpr Library libraries[] = {
    {DOLVENIX_HAVE_NETTLE != 0, "--hash", "nettle", "nettle-dev", DOLVENIX_NETTLE_SONAME, "libnettle8"},
#if defined(_WIN32)
    {DOLVENIX_HAVE_ZLIB != 0, "--compress gzip", "zlib", "libz-mingw-w64-dev", "", ""},
#else
    {DOLVENIX_HAVE_ZLIB != 0, "--compress gzip", "zlib", "zlib1g-dev", DOLVENIX_ZLIB_SONAME, "zlib1g"},
#endif
    {DOLVENIX_HAVE_BROTLI != 0, "--compress br", "libbrotlienc", "libbrotli-dev", DOLVENIX_BROTLI_SONAME,
     "libbrotli1"},
    {DOLVENIX_HAVE_ZSTD != 0, "--compress zstd", "libzstd", "libzstd-dev", DOLVENIX_ZSTD_SONAME, "libzstd1"},
};

// The functions of each library that are called, found by dlsym (or, for a
// library linked in, taken as they are), so that each method has one code
// path whichever way its library came.
#if DOLVENIX_HAVE_NETTLE
struct {
  decltype(&nettle_sha256_init) init;
  decltype(&nettle_sha256_update) update;
  decltype(&nettle_sha256_digest) digest;
  decltype(&nettle_base64_encode_raw) base64;
} nettle;
#endif
#if DOLVENIX_HAVE_ZLIB
struct {
  decltype(&deflateInit2_) init;
  decltype(&deflateSetHeader) header;
  decltype(&deflateBound) bound;
  decltype(&::deflate) compress;
  decltype(&deflateEnd) end;
} zlib;
#endif
#if DOLVENIX_HAVE_BROTLI
struct {
  decltype(&BrotliEncoderMaxCompressedSize) bound;
  decltype(&BrotliEncoderCompress) compress;
} brotli;
#endif
#if DOLVENIX_HAVE_ZSTD
struct {
  decltype(&ZSTD_compressBound) bound;
  decltype(&ZSTD_compress) compress;
  decltype(&ZSTD_isError) is_error;
} zstd;
#endif

#if DOLVENIX_OPENS
template <class Function>
bool bind(void* library, const char* name, Function& into) {
  void* symbol = dlsym(library, name);
  std::memcpy(&into, &symbol, sizeof into);
  return symbol != nullptr;
}
#endif

// Opens the library of <index> in libraries and finds its functions: the
// reason where it cannot, else "".
std::string load(std::size_t index) {
  const Library& library = libraries[index];
#if DOLVENIX_ZLIB_LINKED
  if (index == 1) {
    zlib = {&deflateInit2_, &deflateSetHeader, &deflateBound, &::deflate, &deflateEnd};
    return "";
  }
#endif
#if DOLVENIX_OPENS
  void* handle = dlopen(std::string(library.soname).c_str(), RTLD_NOW | RTLD_LOCAL);
  bool found = handle != nullptr;
  switch (index) {
#if DOLVENIX_HAVE_NETTLE
    case 0:
      found = found && bind(handle, "nettle_sha256_init", nettle.init) &&
              bind(handle, "nettle_sha256_update", nettle.update) &&
              bind(handle, "nettle_sha256_digest", nettle.digest) &&
              bind(handle, "nettle_base64_encode_raw", nettle.base64);
      break;
#endif
#if DOLVENIX_HAVE_ZLIB && !DOLVENIX_ZLIB_LINKED
    case 1:
      found = found && bind(handle, "deflateInit2_", zlib.init) && bind(handle, "deflateSetHeader", zlib.header) &&
              bind(handle, "deflateBound", zlib.bound) && bind(handle, "deflate", zlib.compress) &&
              bind(handle, "deflateEnd", zlib.end);
      break;
#endif
#if DOLVENIX_HAVE_BROTLI
    case 2:
      found = found && bind(handle, "BrotliEncoderMaxCompressedSize", brotli.bound) &&
              bind(handle, "BrotliEncoderCompress", brotli.compress);
      break;
#endif
#if DOLVENIX_HAVE_ZSTD
    case 3:
      found = found && bind(handle, "ZSTD_compressBound", zstd.bound) &&
              bind(handle, "ZSTD_compress", zstd.compress) && bind(handle, "ZSTD_isError", zstd.is_error);
      break;
#endif
    default:
      break;
  }
  if (found) return "";
  return std::string(library.option) + " needs " + std::string(library.library) + " (" +
         std::string(library.soname) + "), which cannot be loaded: install the package that holds it (" +
         std::string(library.runtime) + " on Debian)";
#else
  (void)library;
  return "";
#endif
}

// The web's common types; a text type says its charset, as the browser
// would otherwise guess it. JSON and the XML types are text too.
struct MediaType {
  std::string_view extension, type;
};
constexpr MediaType media_types[] = {
    {"avif", "image/avif"},
    {"css", "text/css; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"gif", "image/gif"},
    {"htm", "text/html; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"ico", "image/vnd.microsoft.icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"ogg", "audio/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml; charset=utf-8"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json; charset=utf-8"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xml", "application/xml; charset=utf-8"},
};
static_assert(std::is_sorted(std::begin(media_types), std::end(media_types),
                             [](const MediaType& a, const MediaType& b) { return a.extension < b.extension; }),
              "the table is searched by halves");

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The extension of the last component, without its dot: none for a name
// that only starts with one (.htaccess).
std::string_view extension_of(std::string_view key) {
  std::string_view name = key.substr(key.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string missing_library(int method) {
  const Library& library = libraries[method + 1];
  if (library.present) return load(static_cast<std::size_t>(method + 1));
  return std::string(library.option) + " needs " + std::string(library.library) + ", which this " +
         "program was built without: build dolvenix where the package " + std::string(library.package) +
         " is installed";
}

std::string bad_media_type(std::string_view argument) {
  std::size_t equals = argument.find('=');
  if (argument.empty() || argument[0] != '.' || equals == std::string_view::npos || equals < 2)
    return "is not .<extension>=<type>";
  std::string_view extension = argument.substr(1, equals - 1), type = argument.substr(equals + 1);
  if (extension.find_first_of("./") != std::string_view::npos) return "has an extension with a . or a /";
  if (type.find('/') == std::string_view::npos) return "has no type/subtype";
  for (char c : type)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '"' || c == '\\')
      return "has a type with a character that no header field takes";
  return "";
}

std::string media_type(std::string_view key, const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string extension = lower(extension_of(key));
  if (extension.empty()) return "application/octet-stream";
  for (auto it = extra.rbegin(); it != extra.rend(); ++it)
    if (lower(it->first.substr(1)) == extension) return it->second;
  auto found = std::lower_bound(std::begin(media_types), std::end(media_types), extension,
                                [](const MediaType& a, const std::string& b) { return a.extension < b; });
  if (found != std::end(media_types) && found->extension == extension) return std::string(found->type);
  return "application/octet-stream";
}

namespace {

#if DOLVENIX_HAVE_NETTLE
std::string base64_of(const unsigned char* bytes, std::size_t size) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(size), '\0');
  nettle.base64(out.data(), size, bytes);
  return out;
}
#endif

}  // namespace

std::string integrity_of(std::string_view hex) {
#if DOLVENIX_HAVE_NETTLE
  unsigned char digest[32] = {};
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i < 32 && 2 * i + 1 < hex.size(); ++i)
    digest[i] = static_cast<unsigned char>(value(hex[2 * i]) << 4 | value(hex[2 * i + 1]));
  return "sha256-" + base64_of(digest, sizeof digest);
#else
  (void)hex;
  return "";
#endif
}

Digest sha256(std::string_view bytes) {
  Digest result;
#if DOLVENIX_HAVE_NETTLE
  sha256_ctx context;
  nettle.init(&context);
  nettle.update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  nettle.digest(&context, sizeof digest, digest);
  static constexpr char digits[] = "0123456789abcdef";
  for (std::uint8_t byte : digest) {
    result.hex += digits[byte >> 4];
    result.hex += digits[byte & 15];
  }
  result.integrity = "sha256-" + base64_of(digest, sizeof digest);
#else
  (void)bytes;
#endif
  return result;
}

bool compress(int method, std::string_view bytes, std::string& out) {
  out.clear();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  switch (method) {
#if DOLVENIX_HAVE_ZLIB
    case 0: {
      // Level 9 and the largest window and memory; the header names no
      // file and no time, and an unknown system (255), so that the copy is
      // the same bytes on every build machine.
      z_stream stream{};
      if (zlib.init(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                    static_cast<int>(sizeof stream)) != Z_OK)
        return false;
      gz_header header{};
      header.os = 255;
      zlib.header(&stream, &header);
      out.resize(zlib.bound(&stream, static_cast<uLong>(bytes.size())));
      stream.next_in = const_cast<unsigned char*>(in);
      stream.avail_in = static_cast<uInt>(bytes.size());
      stream.next_out = reinterpret_cast<unsigned char*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      int status = zlib.compress(&stream, Z_FINISH);
      out.resize(stream.total_out);
      zlib.end(&stream);
      return status == Z_STREAM_END;
    }
#endif
#if DOLVENIX_HAVE_BROTLI
    case 1: {
      std::size_t size = brotli.bound(bytes.size());
      if (size == 0) size = bytes.size() + 1024;
      out.resize(size);
      if (!brotli.compress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(), in,
                                 &size, reinterpret_cast<std::uint8_t*>(out.data())))
        return false;
      out.resize(size);
      return true;
    }
#endif
#if DOLVENIX_HAVE_ZSTD
    case 2: {
      // 19, the strongest level whose window (8 MiB) every HTTP client
      // takes; the --ultra levels ask the reader for up to 128 MiB.
      out.resize(zstd.bound(bytes.size()));
      std::size_t size = zstd.compress(out.data(), out.size(), bytes.data(), bytes.size(), 19);
      if (zstd.is_error(size)) return false;
      out.resize(size);
      return true;
    }
#endif
    default:
      (void)in;
      return false;
  }
}

void run_parallel(std::size_t jobs, void (*work)(std::size_t, void*), void* context) {
#if !defined(_WIN32)
  // The cores this run may use: a build held to some (taskset, a
  // container's share) gets as many threads.
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    cores = std::max(1, CPU_COUNT(&allowed));
#endif
  std::size_t threads = std::min(jobs, cores);
  if (threads > 1) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < jobs;) work(i, context);
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& thread : pool) thread.join();
    return;
  }
#endif
  for (std::size_t i = 0; i < jobs; ++i) work(i, context);
}
