// The update test image cut short and with a few bytes flipped, as a user's
// broken download would be. Input: two bytes of cut offset (after the
// header), then up to four flips of three bytes each (position, XOR mask).
// A cut that keeps the image's bytes as they were must refuse the image or
// load all of it; with flipped bytes a read must still fail with an empty
// list or store runs of at most 256 bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_writer.h"
#include "kv/dbinfo/per_core.h"
#include "kv/probe/firmware_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Records = std::vector<std::pair<std::uint32_t, Bytes>>;

struct TestImage {
  kv::probe::ImageMode mode;
  Bytes bytes;
  Records whole;
};

const std::string& image_path() {
  static const std::string path = "/proc/self/fd/" + std::to_string(memfd_create("fuzz_image_cut", 0));
  return path;
}

int image_fd() { return std::stoi(image_path().substr(image_path().rfind('/') + 1)); }

bool store(const Bytes& bytes) {
  const int fd = image_fd();
  return ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

Records object_list() {
  Records records;
  kv::probe::ObjectRun run{};
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  kv::dbinfo::rewind_object_records();
  while (kv::dbinfo::next_object_record(address, length, run)) {
    if (length == 0 || length > kv::probe::kObjectRunLength) __builtin_trap();
    records.emplace_back(address, Bytes(run.begin(), run.begin() + length));
  }
  return records;
}

std::vector<TestImage> make_images() {
  std::ifstream in(KV_UPDATE_SREC, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TestImage> images;
  for (const auto& [written, read] : {std::pair{kvimage::Mode::plain, kv::probe::ImageMode::plain},
                                     std::pair{kvimage::Mode::firmware, kv::probe::ImageMode::firmware}}) {
    TestImage image{read, kvimage::image_bytes(text, written), {}};
    if (!store(image.bytes) || !kv::probe::load_image_file(image_path(), read)) __builtin_trap();
    image.whole = object_list();
    if (image.whole.empty()) __builtin_trap();
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<TestImage> images = make_images();
  if (size < 2) return 0;
  for (const TestImage& image : images) {
    const std::size_t text_size = image.bytes.size() - kv::probe::kImageHeaderSize;
    const std::size_t cut = kv::probe::kImageHeaderSize + (std::size_t{data[0]} << 8 | data[1]) % (text_size + 1);
    Bytes kept(image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    bool changed = false;
    for (std::size_t at = 2; at + 3 <= size && at < 2 + 4 * 3; at += 3) {
      const std::size_t position = (std::size_t{data[at]} << 8 | data[at + 1]) % cut;
      kept[position] ^= data[at + 2];
      changed = changed || data[at + 2] != 0;
    }
    if (!store(kept)) return 0;
    const bool loaded = kv::probe::load_image_file(image_path(), image.mode);
    const Records list = object_list();
    if (!loaded && !list.empty()) __builtin_trap();
    // Only the last line feed may be cut without losing a record.
    if (!changed && loaded && (list != image.whole || cut + 1 < image.bytes.size())) __builtin_trap();
  }
  return 0;
}
