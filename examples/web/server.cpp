// web_server [PORT]: serves the set `site` on 127.0.0.1 (PORT 8080 by
// default, 0 for a free one), and prints its address first.
//
// Everything a response needs was made at build time: the media type, the
// ETag (the SHA-256 of the bytes) and the compressed copies. The server
// picks, per request, the smallest copy that the client accepts; the bytes
// are sent from the program's read-only data, never copied.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <httplib.h>

#include "site.h"

namespace {

constexpr std::string_view encoding_names[DOLVENIX_ENCODINGS] = {"gzip", "br", "zstd"};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The q-value that an Accept-Encoding header gives <coding>: its own entry,
// else that of *, else 0 (no entry: not acceptable). A q of 0 refuses.
double quality(std::string_view header, std::string_view coding) {
  double own = -1, any = -1;
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    std::size_t semicolon = item.find(';');
    std::string_view name = trimmed(item.substr(0, semicolon));
    double q = 1;
    if (semicolon != std::string_view::npos) {
      std::string_view parameter = trimmed(item.substr(semicolon + 1));
      if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=')
        q = std::strtod(std::string(parameter.substr(2)).c_str(), nullptr);
    }
    if (same_token(name, coding)) own = q;
    else if (name == "*") any = q;
  }
  return own >= 0 ? own : any >= 0 ? any : 0;
}

// Whether If-None-Match names <etag>: "*", or one of its list, weak or not
// (the weak comparison, as RFC 9110 has it for this header).
bool matches(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view item = trimmed(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == "*" || item == etag) return true;
  }
  return false;
}

// The file of a request's path: /<folder>/ and / are the folder's index.html.
const dolvenix_file* file_of(const std::string& path) {
  if (path.empty() || path[0] != '/') return nullptr;
  std::string key = path.substr(1);
  if (key.empty() || key.back() == '/') key += "index.html";
  return site_find(key.data(), key.size());
}

void serve(const httplib::Request& request, httplib::Response& response) {
  const dolvenix_file* file = file_of(request.path);
  if (!file) {
    response.status = 404;
    response.set_content("not found\n", "text/plain; charset=utf-8");
    return;
  }
  const dolvenix_file_info* info = site_info(file);
  std::string_view data(file->data, file->size);
  std::string_view chosen_encoding;
  bool has_copy = false;
  const std::string accepted = request.get_header_value("Accept-Encoding");
  for (int method = 0; method < DOLVENIX_ENCODINGS; ++method) {
    const dolvenix_encoding& copy = info->encodings[method];
    if (!copy.data) continue;
    has_copy = true;
    if (copy.size < data.size() && quality(accepted, encoding_names[method]) > 0) {
      data = std::string_view(copy.data, copy.size);
      chosen_encoding = encoding_names[method];
    }
  }
  response.set_header("ETag", info->etag);
  if (has_copy) response.set_header("Vary", "Accept-Encoding");
  if (matches(request.get_header_value("If-None-Match"), info->etag)) {
    response.status = 304;
    return;
  }
  if (!chosen_encoding.empty()) response.set_header("Content-Encoding", std::string(chosen_encoding));
  const char* type = info->mime;
  if (data.empty()) {
    response.set_content("", 0, type);
    return;
  }
  // A content provider of a known length is sent as it stands: the
  // library compresses only a body of its own.
  response.set_content_provider(data.size(), type,
                                [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(data.data() + offset, length);
                                });
}

}  // namespace

int main(int argc, char** argv) {
  long port = 8080;
  if (argc == 2) {
    char* end = nullptr;
    port = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || port < 0 || port > 65535) argc = 3;
  }
  if (argc > 2) {
    std::fprintf(stderr, "usage: web_server [PORT]   (PORT from 0 to 65535; 0 picks a free one)\n");
    return 2;
  }
  httplib::Server server;
  server.Get(".*", serve);
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                        : server.bind_to_port("127.0.0.1", static_cast<int>(port)) ? static_cast<int>(port) : -1;
  if (bound < 0) {
    std::fprintf(stderr, "web_server: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  std::printf("http://127.0.0.1:%d/\n", bound);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
