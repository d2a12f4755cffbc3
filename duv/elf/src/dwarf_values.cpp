// Fixed-size values, offsets, initial lengths, LEB128 numbers and strings.
#include "kv/elf/dwarf_values.h"

#include <algorithm>
#include <cstring>

#include "kv/elf/byte_order.h"

namespace kv::elf {
namespace {

// Decodes DWARF and ELF values at the image's current position and moves that position past the
// bytes used. Fixed-size numbers are copied raw by read_fixed and then put into host order, so the
// image's byte order must be set before the first multi-byte read. Both LEB128 forms share one
// group reader and differ only in the sign step. The bytes come through take, so a read past the
// end throws instead of giving a partial value.
constexpr std::uint32_t kDwarf64Escape = 0xFFFFFFFFu;
constexpr unsigned kLebGroupBits = 7;
constexpr std::uint8_t kLebMore = 0x80;
constexpr std::uint8_t kLebSign = 0x40;

template <typename Value>
Value read_fixed(ElfFileImage& file) {
  Value v;
  const std::span<const std::uint8_t> bytes = file.take(sizeof v);
  std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

struct Leb128 {
  std::uint64_t bits = 0;
  unsigned shift = 0;
  std::uint8_t last = 0;
  std::uint32_t count = 0;
};

Leb128 read_leb128_groups(ElfFileImage& file) {
  Leb128 n;
  do {
    n.last = read_u8(file);
    ++n.count;
    // Groups from bit 64 on are dropped but still consumed, so an over-long number leaves the
    // position right behind it. The bytes 0x81 0x01 give 1 | 1 << 7 = 129 with count 2.
    if (n.shift < 64) n.bits |= std::uint64_t{n.last & 0x7Fu} << n.shift;
    n.shift += kLebGroupBits;
  } while ((n.last & kLebMore) != 0);
  return n;
}

std::int64_t sign_extended(const Leb128& n) {
  std::uint64_t bits = n.bits;
  // The single byte 0x7E has its sign bit set and leaves shift at 7, so ones from bit 7 up make it
  // -2. With shift at 64 or more no bits are left to fill, and the shift itself would be
  // undefined.
  if ((n.last & kLebSign) != 0 && n.shift < 64) bits |= ~std::uint64_t{0} << n.shift;
  return static_cast<std::int64_t>(bits);
}

}  // namespace

std::uint8_t read_u8(ElfFileImage& file) { return file.take(1)[0]; }

std::uint16_t read_u16(ElfFileImage& file) {
  return file_to_host_16(file.byte_order(), read_fixed<std::uint16_t>(file));
}

std::uint32_t read_u32(ElfFileImage& file) {
  return file_to_host_32(file.byte_order(), read_fixed<std::uint32_t>(file));
}

std::uint64_t read_u64(ElfFileImage& file) {
  return file_to_host_64(file.byte_order(), read_fixed<std::uint64_t>(file));
}

std::uint64_t read_sized_value(ElfFileImage& file, std::uint32_t size) {
  switch (size) {
    case 1:
      return read_u8(file);
    case 2:
      return read_u16(file);
    case 4:
      return read_u32(file);
    case 8:
      return read_u64(file);
    default:
      return 0;
  }
}

std::uint32_t read_offset(ElfFileImage& file, bool dwarf64) {
  return dwarf64 ? static_cast<std::uint32_t>(read_u64(file)) : read_u32(file);
}

std::uint32_t read_initial_length(ElfFileImage& file, bool& dwarf64) {
  const std::uint32_t length = read_u32(file);
  dwarf64 = length == kDwarf64Escape;
  return dwarf64 ? static_cast<std::uint32_t>(read_u64(file)) : length;
}

std::uint64_t read_uleb128_counted(ElfFileImage& file, std::uint32_t& count) {
  const Leb128 n = read_leb128_groups(file);
  count = n.count;
  return n.bits;
}

std::uint64_t read_uleb128(ElfFileImage& file) {
  std::uint32_t count = 0;
  return read_uleb128_counted(file, count);
}

std::int64_t read_sleb128_counted(ElfFileImage& file, std::uint32_t& count) {
  const Leb128 n = read_leb128_groups(file);
  count = n.count;
  return sign_extended(n);
}

std::int64_t read_sleb128(ElfFileImage& file) {
  std::uint32_t count = 0;
  return read_sleb128_counted(file, count);
}

std::string read_string(ElfFileImage& file) {
  const std::span<const std::uint8_t> rest = file.rest();
  const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  // Without a zero byte the read runs one byte past the end, which the image refuses.
  const std::int64_t length = zero - rest.begin();
  // The zero is taken too, so the next read starts behind it; an empty string still consumes one
  // byte.
  const std::span<const std::uint8_t> text = file.take(length + 1);
  return std::string(text.begin(), text.end() - 1);
}

}  // namespace kv::elf
