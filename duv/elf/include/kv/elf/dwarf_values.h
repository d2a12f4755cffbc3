// The value readers every section reader uses on the file image: each reads
// at the image's position and moves it past what it read, in the file's
// byte order, under the image's range tests (a read past the end throws
// ElfRangeError).
#pragma once

#include <cstdint>
#include <string>

#include "kv/elf/elf_file_image.h"

namespace kv::elf {

std::uint8_t read_u8(ElfFileImage& file);
std::uint16_t read_u16(ElfFileImage& file);
std::uint32_t read_u32(ElfFileImage& file);
std::uint64_t read_u64(ElfFileImage& file);
// 1, 2, 4 or 8 bytes; any other size reads nothing and gives 0.
std::uint64_t read_sized_value(ElfFileImage& file, std::uint32_t size);
// A section offset: 8 bytes in the 64-bit DWARF format, else 4; cut to 32 bits.
std::uint32_t read_offset(ElfFileImage& file, bool dwarf64);
// A unit's initial length, cut to 32 bits. 0xFFFFFFFF selects the 64-bit
// format, whose 8-byte length follows; `dwarf64` is set then and only then.
std::uint32_t read_initial_length(ElfFileImage& file, bool& dwarf64);

// LEB128 numbers of any length: bits beyond 64 are dropped, a signed number
// is sign-extended from its last group.
std::uint64_t read_uleb128(ElfFileImage& file);
std::uint64_t read_uleb128_counted(ElfFileImage& file, std::uint32_t& count);
std::int64_t read_sleb128(ElfFileImage& file);
std::int64_t read_sleb128_counted(ElfFileImage& file, std::uint32_t& count);

// The bytes up to a zero byte, which is read too; no length limit.
std::string read_string(ElfFileImage& file);

}  // namespace kv::elf
