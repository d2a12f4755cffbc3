// Operands fetched from byte arrays.
#include "kv/elf/byte_order.h"

#include <cstring>

namespace kv::elf {

// Reads a possibly unaligned eight-byte operand in the file's byte order, or nothing when too few
// bytes remain.
std::optional<std::uint64_t> fetch_u64_file_order(ByteOrder file, std::span<const std::uint8_t> bytes,
                                                  std::size_t index) {
  // Testing the index first keeps the subtraction from wrapping.
  if (index > bytes.size() || bytes.size() - index < sizeof(std::uint64_t)) return std::nullopt;
  std::uint64_t v;
  std::memcpy(&v, bytes.data() + index, sizeof v);
  return file_to_host_64(file, v);
}

}  // namespace kv::elf
