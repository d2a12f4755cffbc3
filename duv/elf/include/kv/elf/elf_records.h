// The ELF file header, program headers and section headers as the reader
// holds them: always in the 32-bit layout, whatever the file's class. Of a
// 64-bit file's wide fields, addresses and memory sizes keep their low 32
// bits; file offsets and file sizes that do not fit 32 bits become
// 0xFFFFFFFF, which lies past the end of any image, so that the range tests
// refuse them instead of reading at a wrapped offset.
#pragma once

#include <array>
#include <cstdint>

namespace kv::elf {

inline constexpr std::size_t kElfIdentBytes = 16;
inline constexpr std::uint8_t kElfClass32 = 1;
inline constexpr std::uint8_t kElfClass64 = 2;
inline constexpr std::uint8_t kElfDataLsbFirst = 1;
inline constexpr std::uint8_t kElfDataMsbFirst = 2;
inline constexpr std::size_t kElfIdentClass = 4;
inline constexpr std::size_t kElfIdentData = 5;

inline constexpr std::uint16_t kEtExec = 2;
inline constexpr std::uint32_t kPtLoad = 1;
inline constexpr std::uint32_t kShfAlloc = 0x2;
// SHT_PROGBITS (1), SHT_NOBITS (8) and the types that share a bit with them.
inline constexpr std::uint32_t kShtAllocatedTypeBits = 0x9;
inline constexpr std::uint16_t kShnUndef = 0;
// The section-name table's index is in section 0's sh_link.
inline constexpr std::uint16_t kShnXindex = 0xFFFF;

// Program headers follow each other at these strides; e_phentsize is not used.
inline constexpr std::uint32_t kProgramHeaderStride32 = 32;
inline constexpr std::uint32_t kProgramHeaderStride64 = 56;

struct elf_header_type {
  std::array<std::uint8_t, kElfIdentBytes> e_ident{};
  std::uint16_t e_type = 0;
  std::uint16_t e_machine = 0;
  std::uint32_t e_version = 0;
  std::uint32_t e_entry = 0;
  std::uint32_t e_phoff = 0;
  std::uint32_t e_shoff = 0;
  std::uint32_t e_flags = 0;
  std::uint16_t e_ehsize = 0;
  std::uint16_t e_phentsize = 0;
  std::uint16_t e_phnum = 0;
  std::uint16_t e_shentsize = 0;
  std::uint16_t e_shnum = 0;
  std::uint16_t e_shstrndx = 0;

  bool is_64_bit() const { return e_ident[kElfIdentClass] == kElfClass64; }
};

struct elf32_program_header_type {
  std::uint32_t p_type = 0;
  std::uint32_t p_offset = 0;
  std::uint32_t p_vaddr = 0;
  std::uint32_t p_paddr = 0;
  std::uint32_t p_filesz = 0;
  std::uint32_t p_memsz = 0;
  std::uint32_t p_flags = 0;
  std::uint32_t p_align = 0;

  bool operator==(const elf32_program_header_type&) const = default;
};

struct elf32_section_header_type {
  std::uint32_t sh_name = 0;
  std::uint32_t sh_type = 0;
  std::uint32_t sh_flags = 0;
  std::uint32_t sh_addr = 0;
  std::uint32_t sh_offset = 0;
  std::uint32_t sh_size = 0;
  std::uint32_t sh_link = 0;
  std::uint32_t sh_info = 0;
  std::uint32_t sh_addralign = 0;
  std::uint32_t sh_entsize = 0;

  bool operator==(const elf32_section_header_type&) const = default;
};

// A loadable segment with file bytes, and where its bytes go.
struct elf_program_header_sorted_type {
  std::uint32_t program_header = 0;
  std::uint32_t load_address = 0;

  bool operator==(const elf_program_header_sorted_type&) const = default;
};

}  // namespace kv::elf
