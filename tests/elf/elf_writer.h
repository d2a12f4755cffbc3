// A writer of small ELF executables of either class and byte order, and the
// offsets of the fields that tests patch. Written from the ELF format, not
// with the reader's code, so that a slip on either side shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record_writer.h"

namespace kv::elf::testing {

using kv::load::testing::Bytes;
using kv::load::testing::pattern;

struct SegmentPlan {
  std::uint32_t vaddr = 0;
  std::uint32_t paddr = 0;
  Bytes data{};
  std::uint32_t memsz = 0;  // 0: the data's size
  std::uint32_t flags = 5;  // PF_R | PF_X
  std::uint32_t type = 1;   // PT_LOAD
};

struct SectionPlan {
  std::string name;
  std::uint32_t type = 1;   // SHT_PROGBITS
  std::uint32_t flags = 2;  // SHF_ALLOC
  std::uint32_t addr = 0;
  Bytes data{};
  std::uint32_t size = 0;  // 0: the data's size
};

struct ElfPlan {
  bool wide = false;  // ELFCLASS64
  bool big_endian = false;
  std::uint16_t type = 2;  // ET_EXEC
  std::uint32_t entry = 0;
  std::vector<SegmentPlan> segments;
  std::vector<SectionPlan> sections;  // after the null section; ".shstrtab" is added last
};

// Where a written file keeps what tests patch.
struct ElfLayout {
  bool wide = false;
  bool big_endian = false;
  std::size_t phoff = 0;
  std::size_t shoff = 0;
  std::size_t shnum = 0;
  std::size_t shstrndx = 0;
  std::vector<std::size_t> segment_offsets;  // file offset of each segment's data

  std::size_t program_header(std::size_t i) const { return phoff + i * (wide ? 56 : 32); }
  std::size_t section_header(std::size_t i) const { return shoff + i * (wide ? 64 : 40); }

  // Field offsets inside the file header.
  std::size_t e_type() const { return 16; }
  std::size_t e_phoff() const { return wide ? 32 : 28; }
  std::size_t e_shoff() const { return wide ? 40 : 32; }
  std::size_t e_phentsize() const { return wide ? 54 : 42; }
  std::size_t e_phnum() const { return wide ? 56 : 44; }
  std::size_t e_shentsize() const { return wide ? 58 : 46; }
  std::size_t e_shnum() const { return wide ? 60 : 48; }
  std::size_t e_shstrndx() const { return wide ? 62 : 50; }
  // Inside a program header, then inside a section header.
  std::size_t p_offset() const { return wide ? 8 : 4; }
  std::size_t p_vaddr() const { return wide ? 16 : 8; }
  std::size_t p_filesz() const { return wide ? 32 : 16; }
  std::size_t sh_name() const { return 0; }
  std::size_t sh_offset() const { return wide ? 24 : 16; }
  std::size_t sh_link() const { return wide ? 40 : 24; }
  // The width of an offset, size or address field.
  std::size_t word() const { return wide ? 8 : 4; }
};

struct WrittenElf {
  Bytes bytes;
  ElfLayout layout;

  // Puts `value` into `width` bytes at `offset` in the file's byte order.
  void patch(std::size_t offset, std::uint64_t value, std::size_t width);
};

WrittenElf write_elf(const ElfPlan& plan);

}  // namespace kv::elf::testing
