/*
 * Takes numbers and names one after another from a byte sequence. The shared index moves past an
 * item when it was read whole; a refused read leaves it on the same byte.
 */
#include "kv/command/extension_bytes.h"

namespace kv::command {

std::optional<std::uint32_t> ExtensionBytes::read_number() {
  if (at_end()) return std::nullopt;
  const std::uint8_t first = bytes_[index_];
  if (first < 128) {
    ++index_;
    return first;
  }
  // The bytes 0x82 0x01 0x00 give a count of 2 and, high byte first, the value 256.
  const std::size_t count = first - 128u;
  if (count > 4 || bytes_.size() - index_ - 1 < count) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i <= count; ++i) value = (value << 8) | bytes_[index_ + i];
  index_ += 1 + count;
  return value;
}

std::optional<std::string> ExtensionBytes::read_name() {
  if (at_end()) return std::nullopt;
  const std::uint8_t length = bytes_[index_];
  if (length > 127 || bytes_.size() - index_ - 1 < length) return std::nullopt;
  std::string name(reinterpret_cast<const char*>(bytes_.data() + index_ + 1), length);
  index_ += 1 + length;
  return name;
}

}  // namespace kv::command
