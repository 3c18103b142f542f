// Feeds random bytes through the block loop the tool runs, in random pieces,
// and holds the text, and that of every line encoder, against the format
// built the plain way.
//
// Input: the first byte's low five bits give a schedule length L, the next L
// bytes the schedule, the rest the file's bytes. Each read takes the next
// schedule byte, round and round: 0 is an interrupted read (and the read after
// it hands over all that was asked for), 255 a failed read, any other value
// the most bytes the read may hand over. With L = 0 every read hands
// over all that was asked for.

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "array_text.h"
#include "plain_format.h"
#include "write_array.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "array_fuzz: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

struct ScheduledRead {
  std::span<const std::uint8_t> schedule;
  std::span<const std::uint8_t> data;
  std::size_t next_step = 0;
  std::size_t delivered = 0;
  bool interrupted = false;
  bool failed = false;
  bool ended = false;

  std::ptrdiff_t operator()(unsigned char* into, std::size_t size) {
    check(!ended, "read again after the end of the input");
    check(!failed, "read again after a failed read");
    check(size > 0, "read of nothing");
    std::size_t limit = size;
    if (!schedule.empty()) {
      std::uint8_t step = schedule[next_step++ % schedule.size()];
      // A signal can interrupt any read but not every one, or nothing would
      // ever be read: the read after an interruption goes through.
      if (step == 0 && !interrupted) {
        interrupted = true;
        errno = EINTR;
        return -1;
      }
      interrupted = false;
      if (step == 255) {
        failed = true;
        errno = EIO;
        return -1;
      }
      if (step != 0) limit = std::min<std::size_t>(limit, step);
    }
    std::size_t count = std::min(limit, data.size() - delivered);
    if (count > 0) std::memcpy(into, data.data() + delivered, count);
    delivered += count;
    ended = count == 0;
    return static_cast<std::ptrdiff_t>(count);
  }
};

// Hands out exactly the room asked for, each time in a fresh allocation, so
// that writing past it is caught.
struct MemoryOutput {
  std::string text;
  std::unique_ptr<char[]> room;
  std::size_t room_size = 0;

  char* space(std::size_t need) {
    room = std::make_unique<char[]>(need);
    room_size = need;
    return room.get();
  }
  void commit(const char* end) {
    check(room != nullptr && end >= room.get() && end <= room.get() + room_size, "commit outside the room");
    text.append(room.get(), static_cast<std::size_t>(end - room.get()));
    room.reset();
  }
};

std::string plain_trailer(std::uint64_t count) {
  char text[64];
  std::snprintf(text, sizeof text, "0x00   };    /* %" PRIu64 " bytes */", count);
  return text;
}

// encode_lines takes the fastest encoder this processor runs; every other one
// must give the same text, each in a room of exactly the worst case.
void check_every_encoder(std::span<const std::uint8_t> bytes) {
  std::string expected = plain_lines(bytes);
  for (const LineEncoder& encoder : line_encoders()) {
    std::size_t room_size = lines_text_max(bytes.size());
    auto room = std::make_unique<char[]>(room_size);
    char* end = encoder.encode(bytes, room.get());
    check(end >= room.get() && end <= room.get() + room_size, "encoder ends outside its room");
    check(std::string(room.get(), end) == expected, "an encoder's text differs from the plain format");
  }
}

void check_trailer_alone(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof(std::uint64_t)) return;
  std::uint64_t count = 0;
  std::memcpy(&count, bytes.data(), sizeof count);
  char text[TRAILER_MAX];
  char* end = put_trailer(count, text);
  check(std::string(text, end) == plain_trailer(count), "trailer differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  std::span<const std::uint8_t> bytes(input, size);
  std::size_t schedule_size = bytes.empty() ? 0 : std::min<std::size_t>(bytes[0] & 31U, bytes.size() - 1);
  ScheduledRead read_some{bytes.subspan(bytes.empty() ? 0 : 1, schedule_size),
                          bytes.subspan(bytes.empty() ? 0 : 1 + schedule_size)};
  auto data = read_some.data;
  check_trailer_alone(data);
  check_every_encoder(data);

  auto block = std::make_unique<unsigned char[]>(BLOCK_SIZE);
  MemoryOutput output;
  int failure = 0;
  put_array(read_some, std::span<unsigned char, BLOCK_SIZE>(block.get(), BLOCK_SIZE), output,
            [&failure](int code) { failure = code; });

  std::string expected(ARRAY_HEADER);
  if (read_some.failed) {
    check(failure == EIO, "failed read not handed on with its errno");
    // The block the failure cut into is dropped; the blocks before it stay.
    expected += plain_lines(data.first(read_some.delivered / BLOCK_SIZE * BLOCK_SIZE));
  } else {
    check(failure == 0, "failure without a failed read");
    check(read_some.delivered == data.size(), "input not read to its end");
    expected += plain_lines(data) + plain_trailer(data.size());
  }
  check(output.text == expected, "text differs from the plain format");
  return 0;
}
