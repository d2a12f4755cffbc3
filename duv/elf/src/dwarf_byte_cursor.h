// Reads DWARF operands out of a byte array held in memory (a location
// expression, the instructions of a call-frame entry). A read that would run
// past the array reads nothing, gives 0 and marks the cursor failed, so a run
// of reads needs one check at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kv/elf/elf_file_image.h"

namespace kv::elf::detail {

class DwarfByteCursor {
 public:
  DwarfByteCursor(std::span<const std::uint8_t> bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

  bool failed() const { return failed_; }
  bool at_end() const { return position_ >= bytes_.size(); }
  std::size_t position() const { return position_; }
  std::size_t size() const { return bytes_.size(); }
  void seek(std::size_t position) { position_ = position; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(fixed(1)); }
  // `size` bytes in the array's byte order.
  std::uint64_t fixed(std::size_t size);
  // Bits beyond 64 are dropped; a signed number is sign-extended from its last group.
  std::uint64_t uleb();
  std::int64_t sleb();
  void skip(std::uint64_t count);

 private:
  bool take(std::size_t count);

  std::span<const std::uint8_t> bytes_;
  ByteOrder order_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace kv::elf::detail
