// Program headers and the sorted segment list with the physical-address rule.
#include "elf_segments.h"

#include <algorithm>
#include <string>

#include "elf_refusal.h"
#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_module.h"
#include "kv/kstring.h"
#include "wide_fields.h"

namespace kv::elf::detail {
namespace {

// Turns the program headers into the list of segments to load. The headers are read first; the
// PT_LOAD ones with file bytes are then collected by index, given a virtual or physical load
// address, sorted by it and checked against the file's size and the 32-bit address space.
// build_segment_list relies on a PT_LOAD header being there, so has_loadable_segment has to hold
// before it is called.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

elf32_program_header_type read_program_header(ElfFileImage& file, bool wide) {
  elf32_program_header_type h;
  h.p_type = read_u32(file);
  if (!wide) {
    h.p_offset = read_u32(file);
    h.p_vaddr = read_u32(file);
    h.p_paddr = read_u32(file);
    h.p_filesz = read_u32(file);
    h.p_memsz = read_u32(file);
    h.p_flags = read_u32(file);
    h.p_align = read_u32(file);
    return h;
  }
  // The 64-bit layout places p_flags directly after p_type, not near the end as the 32-bit one
  // does.
  h.p_flags = read_u32(file);
  h.p_offset = read_wide_file_extent(file);
  h.p_vaddr = read_wide_address(file);
  h.p_paddr = read_wide_address(file);
  h.p_filesz = read_wide_file_extent(file);
  h.p_memsz = read_wide_address(file);
  h.p_align = read_wide_address(file);
  return h;
}

void trace_program_header(const elf32_program_header_type& h) {
  const auto hex = [](std::uint32_t v) { return std::string(hex_long(v).view()); };
  dbinfo::debugtext_writeln("ELF_PROGRAM_HEADER :  p_type=$" + hex(h.p_type) + " p_offset=$" +
                            hex(h.p_offset) + " p_paddr=$" + hex(h.p_paddr) + " p_vaddr=$" + hex(h.p_vaddr) +
                            " p_filesz=$" + hex(h.p_filesz) + " p_memsz=$" + hex(h.p_memsz) + " p_flags=$" +
                            hex(h.p_flags) + " p_align=$" + hex(h.p_align));
}

// Inclusive bounds of the memory the loadable segments cover, in virtual addresses whichever
// address the segments load at.
struct AddressRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  void widen(const elf32_program_header_type& h) {
    start = std::min(start, h.p_vaddr);
    // The last byte, not the one after it: address 8000 with size 100 (hex) ends at 80FF. For a
    // segment that ends at the top of memory the sum passes through 0 and comes out as FFFFFFFF.
    end = std::max(end, h.p_vaddr + h.p_memsz - 1);
  }
};

// Physical addresses only when the file sets them apart: not all equal to
// the virtual ones and not all left 0.
bool physical_addresses_apart(const ElfReader& reader) {
  // Both counts must fall short of the list size. If two of three segments have equal addresses
  // and the third has a nonzero physical one of its own, physical addresses are used for all
  // three.
  std::size_t equal = 0;
  std::size_t zero = 0;
  for (const elf_program_header_sorted_type& s : reader.sorted_segments) {
    const elf32_program_header_type& h = reader.program_headers[s.program_header];
    if (h.p_paddr == h.p_vaddr) ++equal;
    if (h.p_paddr == 0) ++zero;
  }
  return equal != reader.sorted_segments.size() && zero != reader.sorted_segments.size();
}

// Nothing is staged from a segment whose bytes are not all there.
void check_segment_extents(ElfReader& reader) {
  for (const elf_program_header_sorted_type& s : reader.sorted_segments) {
    const elf32_program_header_type& h = reader.program_headers[s.program_header];
    reader.image.seek(h.p_offset);
    reader.image.take(h.p_filesz);
    // A segment may end exactly at the limit: FFFFFF00 plus 100 (hex) passes, plus 101 does not.
    // The sum needs 64 bits, as 32 would wrap.
    if (s.load_address + std::uint64_t{h.p_filesz} > kAddressSpaceEnd)
      throw ElfRangeError("Error Loading Elf/Dware : Segment at " +
                          std::string(hex_long(s.load_address).view()) + " Runs Past Address FFFFFFFF.");
  }
}

}  // namespace

void read_program_headers(ElfReader& reader) {
  const elf_header_type& h = reader.elf_header;
  const std::int64_t stride = h.is_64_bit() ? kProgramHeaderStride64 : kProgramHeaderStride32;
  for (std::uint32_t i = 0; i < h.e_phnum; ++i) {
    reader.image.seek(std::int64_t{h.e_phoff} + i * stride);
    reader.program_headers[i] = read_program_header(reader.image, h.is_64_bit());
    if (dbinfo::debugtext_on()) trace_program_header(reader.program_headers[i]);
  }
}

// Also true when the PT_LOAD headers have no file bytes, so build_segment_list can still return
// false.
bool has_loadable_segment(const ElfReader& reader) {
  return std::any_of(reader.program_headers.begin(), reader.program_headers.end(),
                     [](const elf32_program_header_type& h) { return h.p_type == kPtLoad; });
}

bool build_segment_list(ElfReader& reader) {
  const auto first = std::find_if(reader.program_headers.begin(), reader.program_headers.end(),
                                  [](const elf32_program_header_type& h) { return h.p_type == kPtLoad; });
  // Seeded with a real address, since a start of 0 would stay the minimum.
  AddressRange range{first->p_vaddr, first->p_vaddr};
  reader.sorted_segments.clear();
  for (std::uint32_t i = 0; i < reader.program_headers.size(); ++i) {
    const elf32_program_header_type& h = reader.program_headers[i];
    if (h.p_type != kPtLoad) continue;
    if (h.p_filesz != 0) {
      range.widen(h);
      reader.sorted_segments.push_back({i, h.p_vaddr});
    } else if (h.p_memsz != 0) {
      // A segment of zero-filled memory alone takes part in the range but has no bytes to load.
      range.widen(h);
    }
  }
  if (reader.sorted_segments.empty()) {
    refuse_elf_file(reader, kElfNoLoadableSegments);
    return false;
  }
  reader.use_physical_addresses = physical_addresses_apart(reader);
  // The addresses must be settled before the sort and the extent check, which both use
  // load_address.
  if (reader.use_physical_addresses) {
    for (elf_program_header_sorted_type& s : reader.sorted_segments)
      s.load_address = reader.program_headers[s.program_header].p_paddr;
  }
  std::stable_sort(reader.sorted_segments.begin(), reader.sorted_segments.end(),
                   [](const elf_program_header_sorted_type& a, const elf_program_header_sorted_type& b) {
                     return a.load_address < b.load_address;
                   });
  reader.lowest_load_address = range.start;
  reader.highest_load_address = range.end;
  check_segment_extents(reader);
  return true;
}

}  // namespace kv::elf::detail
