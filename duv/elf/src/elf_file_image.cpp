// The file image and its range tests.
#include "kv/elf/elf_file_image.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>

namespace kv::elf {
namespace {

// Holds a whole file in memory and hands out views from a moving position. load replaces the
// earlier file, take moves the position and rest looks ahead without moving it. Views point into
// the image's own buffer, so they end with free or the next load.
[[noreturn]] void out_of_range(int test) {
  throw ElfRangeError("Error Loading Elf/Dware : Object Data Out of Range " + std::to_string(test) + ".");
}

}  // namespace

ElfRangeError::ElfRangeError(std::string message)
    : CommandException("Elf Load Error..."), message_(std::move(message)) {}

bool ElfFileImage::load(const std::string& path) {
  free();
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff length = file.tellg();
  // Size and position are signed 32-bit values, so a longer file is refused.
  if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) return false;
  try {
    bytes_.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    free();
    return false;
  }
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(length));
  if (file.gcount() != length) {
    free();
    return false;
  }
  loaded_ = true;
  size_ = static_cast<std::int32_t>(length);
  position_ = 0;
  return true;
}

void ElfFileImage::free() {
  // The swap gives the memory back, which clear() need not do.
  std::vector<std::uint8_t>().swap(bytes_);
  loaded_ = false;
  size_ = 0;
  position_ = -1;
}

void ElfFileImage::seek(std::int64_t offset) {
  // The end itself is refused: with size 100, offset 99 is the last one accepted.
  if (offset >= size_) out_of_range(4);
  if (offset < 0) out_of_range(5);
  position_ = static_cast<std::int32_t>(offset);
}

std::span<const std::uint8_t> ElfFileImage::take(std::int64_t n) {
  // At position 96 of 100, take(4) succeeds and leaves the position at 100, while take(5) throws.
  if (std::int64_t{position_} + n > size_) out_of_range(1);
  if (n < 0) out_of_range(2);
  if (position_ < 0) out_of_range(3);
  const std::span<const std::uint8_t> bytes(bytes_.data() + position_, static_cast<std::size_t>(n));
  position_ += static_cast<std::int32_t>(n);
  return bytes;
}

void ElfFileImage::read(std::span<std::uint8_t> out) {
  const std::span<const std::uint8_t> bytes = take(static_cast<std::int64_t>(out.size()));
  std::copy(bytes.begin(), bytes.end(), out.begin());
}

std::span<const std::uint8_t> ElfFileImage::rest() const {
  if (position_ < 0) return {};
  return std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(position_));
}

}  // namespace kv::elf
