// Reading ".debug_frame" into the CIE and FDE tables.
#include <new>
#include <string>

#include "kv/elf/dwarf_frame.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_reader.h"
#include "kv/host_services.h"

namespace kv::elf {
namespace {

// Reads the section one entry at a time and runs each entry's instructions once. read_debug_frame
// empties the tables, sizes the slot index and repeats read_entry, which hands a CIE to read_cie
// and an FDE to read_fde. They share the file position, so fields must be read in file order.
// cie_slots_ leads from a CIE's section offset to its index, so an FDE can only name a CIE that
// was read before it.
constexpr std::uint32_t kCiePointer = 0xFFFFFFFF;
// A slot holds the CIE index in its low 24 bits and the mark of a filled slot in the high eight.
constexpr std::uint32_t kCieIndexMask = 0x00FFFFFF;
// Length and CIE id alone take eight bytes, so no two CIEs start in one slot. A CIE at offset 0x14
// has slot 2.
constexpr std::uint32_t kSlotBytes = 8;

std::vector<std::uint8_t> bytes_up_to(ElfFileImage& file, std::int64_t end) {
  const std::int64_t count = end - file.position();
  // Header fields can already have used up the entry; it then has no instructions.
  if (count <= 0) return {};
  const auto bytes = file.take(count);
  return {bytes.begin(), bytes.end()};
}

std::string hex(std::uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 0xF];
  return text;
}

}  // namespace

void CallFrameTable::clear_frame_tables() {
  cie_table_ = {};
  fde_table_ = {};
  cie_slots_ = {};
}

void CallFrameTable::read_cie(ElfReader& reader, frame_CIE_FDE_type& cie) {
  ElfFileImage& file = reader.image;
  cie.version = read_u8(file);
  cie.augmentation = read_string(file);
  // The two size fields exist from version 4 on; reading them earlier would shift every later
  // field.
  if (cie.version < 4) {
    cie.address_size = first_unit_address_size_;
    cie.segment_size = 0;
  } else {
    cie.address_size = read_u8(file);
    cie.segment_size = read_u8(file);
  }
  cie.code_alignment_factor = read_uleb128(file);
  cie.data_alignment_factor = read_sleb128(file);
  cie.return_address_register =
      cie.version < 3 ? read_u8(file) : static_cast<std::uint32_t>(read_uleb128(file));
}

// False, with the tables emptied, when the CIE pointer names no CIE. A
// pointer into a slot where a CIE starts at another offset names none either.
bool CallFrameTable::read_fde(ElfReader& reader, frame_CIE_FDE_type& fde, std::uint32_t cie_pointer) {
  const std::uint32_t slot = cie_pointer / kSlotBytes;
  if (slot >= cie_slots_.size()) {
    write_status_line("Warning - mismatch in Frame Base Table 11.");
    return false;
  }
  const std::uint32_t mark = cie_slots_[slot];
  const std::uint32_t index = mark & kCieIndexMask;
  if ((mark & ~kCieIndexMask) != kCieSlotMark || index >= cie_table_.size() ||
      cie_table_[index].section_offset != cie_pointer) {
    write_status_line("Warning - mismatch in Frame Base Table 22.");
    return false;
  }
  const frame_CIE_FDE_type& cie = cie_table_[index];
  ElfFileImage& file = reader.image;
  fde.cie_index = index;
  // The segment selector stands before the initial location and must be passed over first; with
  // size 0 nothing is skipped.
  file.take(cie.segment_size);
  fde.version = cie.version;
  fde.augmentation = cie.augmentation;
  fde.address_size = cie.address_size;
  fde.segment_size = cie.segment_size;
  fde.code_alignment_factor = cie.code_alignment_factor;
  fde.data_alignment_factor = cie.data_alignment_factor;
  fde.return_address_register = cie.return_address_register;
  fde.initial_location = read_sized_value(file, fde.address_size);
  fde.address_range = static_cast<std::uint32_t>(read_sized_value(file, fde.address_size));
  return true;
}

// One CIE or FDE; false when the reading ends here.
bool CallFrameTable::read_entry(ElfReader& reader, std::uint32_t section_start, std::uint32_t section_end) {
  ElfFileImage& file = reader.image;
  const std::int64_t entry_start = file.position();
  frame_CIE_FDE_type entry;
  entry.length = read_initial_length(file, entry.offset_64);
  // The length counts from behind the length field: a 32-bit entry at offset 0 with length 12 ends
  // at 16.
  const std::int64_t entry_end = file.position() + std::int64_t{entry.length};
  entry.section_offset = static_cast<std::uint32_t>(entry_start - section_start);
  if (entry_end > section_end) {
    write_status_line("Warning - call-frame entry at .debug_frame offset " + hex(entry.section_offset) +
                      " runs past the end of the section; the entries after it are not read.");
    return false;
  }
  const std::uint32_t cie_pointer = read_offset(file, entry.offset_64);
  if (cie_pointer == kCiePointer) {
    entry.is_fde = false;
    // The count before the push below is the index this CIE will get.
    entry.cie_index = cie_count();
    cie_slots_[entry.section_offset / kSlotBytes] = kCieSlotMark + entry.cie_index;
    read_cie(reader, entry);
  } else {
    entry.is_fde = true;
    if (!read_fde(reader, entry, cie_pointer)) {
      // One FDE without its CIE drops the whole table, while an entry that overruns the section
      // keeps those before it.
      clear_frame_tables();
      return false;
    }
  }
  entry.instructions = bytes_up_to(file, entry_end);
  // Needs the instructions and alignment factors in place, and for an FDE its CIE already in the
  // table, as the run starts from the CIE's rule.
  run_frame_instructions(entry, kAllFrameInstructions);
  (entry.is_fde ? fde_table_ : cie_table_).push_back(std::move(entry));
  if (entry_end >= section_end) return false;
  // The length, not the bytes read so far, decides where the next entry starts.
  file.seek(entry_end);
  return true;
}

void CallFrameTable::read_debug_frame(ElfReader& reader, std::uint32_t start, std::uint32_t end) {
  clear_frame_tables();
  if (end <= start) return;
  byte_order_ = reader.image.byte_order();
  first_unit_address_size_ = reader.dwarf.units.empty() ? 4 : reader.dwarf.units.front().address_size;
  try {
    // The extra slot covers a remainder: 20 bytes need three slots.
    cie_slots_.assign((end - start) / kSlotBytes + 1, 0);
  } catch (const std::bad_alloc&) {
    clear_frame_tables();
    return;
  }
  reader.image.seek(start);
  while (std::int64_t{reader.image.position()} < std::int64_t{end} && read_entry(reader, start, end)) {
  }
}

}  // namespace kv::elf
