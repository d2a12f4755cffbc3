/*
 * Decodes fixed-size and LEB128 numbers from a byte array, with take as the single place where the
 * position advances and bounds are checked. A failed take parks the position at the end, and the
 * failure stays set even after a seek.
 */
#include "dwarf_byte_cursor.h"

namespace kv::elf::detail {

bool DwarfByteCursor::take(std::size_t count) {
  if (failed_ || position_ > bytes_.size() || bytes_.size() - position_ < count) {
    failed_ = true;
    position_ = bytes_.size();
    return false;
  }
  position_ += count;
  return true;
}

std::uint64_t DwarfByteCursor::fixed(std::size_t size) {
  const std::size_t first = position_;
  if (!take(size)) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t byte = bytes_[first + i];
    if (order_ == ByteOrder::little) {
      // Shifting a 64-bit value by 64 or more is undefined, so later bytes are only consumed.
      if (i < 8) value |= byte << (8 * i);
    } else {
      value = value << 8 | byte;
    }
  }
  return value;
}

std::uint64_t DwarfByteCursor::uleb() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t byte = u8();
    if (failed_) return 0;
    if (shift < 64) value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

std::int64_t DwarfByteCursor::sleb() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t byte = u8();
    if (failed_) return 0;
    if (shift < 64) value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) {
      // Bit 0x40 of the last group is the sign: the single byte 0x7F becomes -1.
      if (shift + 7 < 64 && (byte & 0x40) != 0) value |= ~std::uint64_t{0} << (shift + 7);
      return static_cast<std::int64_t>(value);
    }
  }
}

void DwarfByteCursor::skip(std::uint64_t count) {
  if (count > bytes_.size()) {
    // Asking for one byte more than the array holds makes take fail without narrowing the 64-bit
    // count.
    take(bytes_.size() + 1);
    return;
  }
  take(static_cast<std::size_t>(count));
}

}  // namespace kv::elf::detail
