// How the 64-bit fields of an ELFCLASS64 file enter the 32-bit layout.
#pragma once

#include <cstdint>

#include "kv/elf/dwarf_values.h"

namespace kv::elf::detail {

// Addresses and memory sizes: the target sees the low 32 bits.
inline std::uint32_t read_wide_address(ElfFileImage& file) {
  return static_cast<std::uint32_t>(read_u64(file));
}

// File offsets and file sizes: one beyond 32 bits lies past the end of any
// image, and stays there.
inline std::uint32_t read_wide_file_extent(ElfFileImage& file) {
  const std::uint64_t v = read_u64(file);
  return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v);
}

}  // namespace kv::elf::detail
