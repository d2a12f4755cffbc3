// Probe image files are outside input: every byte string read as an image,
// in both modes, as S-record text in clear, and as one S-record line. A read either fails with an
// empty object-data list or stores runs of at most 256 bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/srecord_line.h"

namespace {

const std::string& image_path() {
  static const std::string path = "/proc/self/fd/" + std::to_string(memfd_create("fuzz_image", 0));
  return path;
}

void check_list(bool loaded) {
  kv::probe::ObjectRun bytes{};
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::uint32_t total = 0;
  kv::dbinfo::rewind_object_records();
  while (kv::dbinfo::next_object_record(address, length, bytes)) {
    if (!loaded || length == 0 || length > kv::probe::kObjectRunLength) __builtin_trap();
    if (std::uint64_t{address} + length > 0x100000000ull) __builtin_trap();
    total += length;
  }
  if (total != kv::dbinfo::get_object_byte_count()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = image_path();
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  for (const auto mode : {kv::probe::ImageMode::plain, kv::probe::ImageMode::firmware})
    check_list(kv::probe::load_image_file(path, mode));
  check_list(kv::probe::load_srecord_text_file(path));
  kv::probe::SRecordLine record;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (kv::probe::parse_srecord_line(line, record) == kv::probe::SRecordStatus::data && record.type > 3)
    __builtin_trap();
  return 0;
}
