// Names and numbers in the extension bytes of the IEEE-695-style formats:
// a number below 128 is its own byte, 128 + n is followed by n bytes (most
// significant first); a name is a length byte of at most 127 and its
// characters. Reads stop at the end of the bytes, and a number of more than
// four bytes does not fit the 32 bits it is read into: both fail and leave
// the read position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv::command {

class ExtensionBytes {
 public:
  explicit ExtensionBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> read_number();
  std::optional<std::string> read_name();
  bool at_end() const { return index_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t index_ = 0;
};

}  // namespace kv::command
