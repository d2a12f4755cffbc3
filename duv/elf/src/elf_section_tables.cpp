// Section headers, section names, the debug sections and the allocated ones.
#include "elf_section_tables.h"

#include <algorithm>
#include <span>
#include <string>

#include "kv/elf/dwarf_values.h"
#include "wide_fields.h"

namespace kv::elf::detail {
namespace {

// Fills the section tables of ElfReader in steps that build on each other: the headers first, then
// the names found through them, then the debug section indices and the sorted list of allocated
// sections. Results refer to sections by index, and section_headers and section_names run in
// parallel. Neither vector is resized here, so both need their full size before the first step.
constexpr std::size_t kMaxSectionNameLength = 255;

// The fields are taken in file order from the image's current position, so the statements cannot
// change places. sh_link and sh_info are four bytes wide in both file classes.
elf32_section_header_type read_section_header(ElfFileImage& file, bool wide) {
  elf32_section_header_type h;
  h.sh_name = read_u32(file);
  h.sh_type = read_u32(file);
  if (wide) {
    h.sh_flags = read_wide_address(file);
    h.sh_addr = read_wide_address(file);
    h.sh_offset = read_wide_file_extent(file);
    h.sh_size = read_wide_file_extent(file);
    h.sh_link = read_u32(file);
    h.sh_info = read_u32(file);
    h.sh_addralign = read_wide_address(file);
    h.sh_entsize = read_wide_address(file);
  } else {
    h.sh_flags = read_u32(file);
    h.sh_addr = read_u32(file);
    h.sh_offset = read_u32(file);
    h.sh_size = read_u32(file);
    h.sh_link = read_u32(file);
    h.sh_info = read_u32(file);
    h.sh_addralign = read_u32(file);
    h.sh_entsize = read_u32(file);
  }
  return h;
}

std::uint32_t section_name_table(const ElfReader& reader) {
  // e_shstrndx has 16 bits; a larger index is kept in section 0, so the headers must be read
  // before this runs.
  const std::uint16_t index = reader.elf_header.e_shstrndx;
  return index == kShnXindex ? reader.section_headers[0].sh_link : index;
}

// The name up to its zero byte, cut to 255 characters. The search ends
// there too, so that thousands of names over a long run without a zero byte
// cost no more than their cut length each.
std::string read_section_name(ElfFileImage& file) {
  const std::span<const std::uint8_t> rest = file.rest();
  // One byte more than the cut, so that a name of exactly 255 characters still finds its zero
  // byte. With 300 bytes left the window is 256.
  const std::size_t window = std::min(rest.size(), kMaxSectionNameLength + 1);
  const auto end = rest.begin() + static_cast<std::ptrdiff_t>(window);
  const auto zero = std::find(rest.begin(), end, std::uint8_t{0});
  // Without a zero byte before the end of the file the read runs past it, which the image refuses.
  if (zero == end && window <= kMaxSectionNameLength) file.take(static_cast<std::int64_t>(window) + 1);
  const std::size_t length = std::min<std::size_t>(zero - rest.begin(), kMaxSectionNameLength);
  return std::string(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

void read_section_headers(ElfReader& reader) {
  const elf_header_type& h = reader.elf_header;
  for (std::uint32_t i = 0; i < h.e_shnum; ++i) {
    // Seeking for every header allows an e_shentsize larger than the bytes read, and the 64-bit
    // product cannot wrap.
    reader.image.seek(std::int64_t{h.e_shoff} + std::int64_t{i} * h.e_shentsize);
    reader.section_headers[i] = read_section_header(reader.image, h.is_64_bit());
  }
}

void read_section_names(ElfReader& reader) {
  const std::uint32_t table = section_name_table(reader);
  if (table == kShnUndef) return;
  if (table >= reader.section_headers.size())
    throw ElfRangeError("Error Loading Elf/Dware : Section Name Table Index Out of Range.");
  const std::int64_t base = reader.section_headers[table].sh_offset;
  for (std::size_t i = 0; i < reader.section_headers.size(); ++i) {
    reader.image.seek(base + reader.section_headers[i].sh_name);
    reader.section_names[i] = read_section_name(reader.image);
  }
}

void note_debug_sections(ElfReader& reader) {
  // Index 0 is the reserved null section and so can stand for "not found".
  reader.debug_frame_section = 0;
  reader.debug_line_section = 0;
  for (std::uint32_t i = 0; i < reader.section_headers.size(); ++i) {
    // An empty section cannot replace an earlier one of the same name that has contents.
    if (reader.section_headers[i].sh_size == 0) continue;
    if (reader.section_names[i] == ".debug_frame") reader.debug_frame_section = i;
    if (reader.section_names[i] == ".debug_line") reader.debug_line_section = i;
  }
}

void list_allocated_sections(ElfReader& reader) {
  reader.allocated_sections.clear();
  for (std::uint32_t i = 0; i < reader.section_headers.size(); ++i) {
    const elf32_section_header_type& s = reader.section_headers[i];
    if ((s.sh_flags & kShfAlloc) != 0 && (s.sh_type & kShtAllocatedTypeBits) != 0 && s.sh_size != 0)
      reader.allocated_sections.push_back(i);
  }
  // Addresses 200, 100, 100 at indices 1, 2, 3 come out as 2, 3, 1.
  std::stable_sort(reader.allocated_sections.begin(), reader.allocated_sections.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return reader.section_headers[a].sh_addr < reader.section_headers[b].sh_addr;
                   });
}

}  // namespace kv::elf::detail
