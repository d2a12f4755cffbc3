// Values between the file's byte order and the host's. The host is little
// endian; a value "in file order" holds the bytes the file stores, read the
// way the file means them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kv/elf/elf_file_image.h"

namespace kv::elf {

static_assert(std::endian::native == std::endian::little, "the readers assume a little-endian host");

constexpr std::uint16_t swap_bytes_16(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
constexpr std::uint32_t swap_bytes_32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
constexpr std::uint64_t swap_bytes_64(std::uint64_t v) {
  return (std::uint64_t{swap_bytes_32(static_cast<std::uint32_t>(v))} << 32) |
         swap_bytes_32(static_cast<std::uint32_t>(v >> 32));
}

// A value copied from the file as it stands, made the host's value.
constexpr std::uint16_t file_to_host_16(ByteOrder file, std::uint16_t v) {
  return file == ByteOrder::big ? swap_bytes_16(v) : v;
}
constexpr std::uint32_t file_to_host_32(ByteOrder file, std::uint32_t v) {
  return file == ByteOrder::big ? swap_bytes_32(v) : v;
}
constexpr std::uint64_t file_to_host_64(ByteOrder file, std::uint64_t v) {
  return file == ByteOrder::big ? swap_bytes_64(v) : v;
}

// A value assembled from bytes most significant first (an expression
// operand), made the file-order value.
constexpr std::uint16_t host_to_file_16(ByteOrder file, std::uint16_t v) {
  return file == ByteOrder::little ? swap_bytes_16(v) : v;
}
constexpr std::uint32_t host_to_file_32(ByteOrder file, std::uint32_t v) {
  return file == ByteOrder::little ? swap_bytes_32(v) : v;
}
constexpr std::uint64_t host_to_file_64(ByteOrder file, std::uint64_t v) {
  return file == ByteOrder::little ? swap_bytes_64(v) : v;
}
// The same for a 16-bit value held in the low half of 32 bits: on a
// little-endian file its two bytes change places and the upper half is
// cleared; otherwise it stays as it is.
constexpr std::uint32_t host_to_file_16_in_32(ByteOrder file, std::uint32_t v) {
  return file == ByteOrder::little ? swap_bytes_16(static_cast<std::uint16_t>(v)) : v;
}

// The eight bytes at `index` as a value in file order; nothing when they do
// not all lie inside `bytes`.
std::optional<std::uint64_t> fetch_u64_file_order(ByteOrder file, std::span<const std::uint8_t> bytes,
                                                  std::size_t index);

}  // namespace kv::elf
