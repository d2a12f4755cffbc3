// Attribute values as raw bytes: numbers least significant byte first
// whatever the file's byte order, blocks as stored, strings without their
// zero byte. Nothing is interpreted here.
#include "dwarf_attribute_reading.h"

#include <algorithm>
#include <string>

#include "dwarf_refusal.h"
#include "kv/elf/byte_order.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/dwarf_values.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::elf::detail {
namespace {

constexpr std::size_t kMaxStringLength = 255;
using Bytes = std::vector<std::uint8_t>;

Bytes fixed_number(ElfFileImage& file, std::uint32_t size) {
  const std::span<const std::uint8_t> stored = file.take(size);
  Bytes bytes(stored.begin(), stored.end());
  if (file.byte_order() == ByteOrder::big) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// One byte per encoded byte, filled from the decoded number.
Bytes number_bytes(std::uint64_t number, std::uint32_t count) {
  Bytes bytes(count, 0);
  for (std::uint32_t i = 0; i < count && i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return bytes;
}

// The length is tested against the file before anything is allocated.
Bytes block(ElfFileImage& file, std::uint64_t length) {
  const std::uint64_t left = file.rest().size();
  const std::int64_t n =
      length > left ? static_cast<std::int64_t>(left) + 1 : static_cast<std::int64_t>(length);
  const std::span<const std::uint8_t> stored = file.take(n);
  return Bytes(stored.begin(), stored.end());
}

Bytes inline_string(ElfFileImage& file) {
  const std::string text = read_string(file);
  return Bytes(text.begin(),
               text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), kMaxStringLength)));
}

// The string at `offset` of ".debug_str" read from the section itself, up to
// its zero byte or the section's end; the image's position stays.
bool string_in_section(ElfReader& reader, std::uint32_t offset, Bytes& text) {
  const std::uint32_t start = reader.dwarf.string_section_start;
  const std::uint32_t end = reader.dwarf.string_section_end;
  if (start == 0 || end == 0 || offset >= end - start) return false;
  ElfFileImage& file = reader.image;
  const std::int32_t saved = file.position();
  file.seek(std::int64_t{start} + offset);
  const std::span<const std::uint8_t> rest = file.rest().first(end - start - offset);
  const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  text.assign(rest.begin(), zero);
  file.seek(saved);
  return true;
}

// From the table, else from the section (offset 0 always so: the table
// keeps no string there).
bool string_at(ElfReader& reader, std::uint32_t offset, Bytes& text) {
  const std::vector<debug_string_type>& table = reader.dwarf.strings;
  if (offset != 0) {
    const auto it =
        std::lower_bound(table.begin(), table.end(), offset,
                         [](const debug_string_type& s, std::uint32_t o) { return s.offset < o; });
    if (it != table.end() && it->offset == offset) {
      text.assign(it->text.begin(), it->text.end());
      return true;
    }
  }
  return string_in_section(reader, offset, text);
}

std::uint32_t reference_address_size(const debug_information_unit_type& unit) {
  if (unit.version < 3) return unit.address_size;
  return unit.offset_64 ? 8 : 4;
}

Bytes read_value(ElfReader& reader, const debug_information_unit_type& unit, std::uint16_t form) {
  ElfFileImage& file = reader.image;
  std::uint32_t count = 0;
  switch (form) {
    case DW_FORM_addr: {
      const std::uint32_t size = unit.address_size;
      if (size != 1 && size != 2 && size != 4 && size != 8) return Bytes(size, 0);
      return fixed_number(file, size);
    }
    case DW_FORM_data2:
    case DW_FORM_ref2:
      return fixed_number(file, 2);
    case DW_FORM_data4:
    case DW_FORM_ref4:
      return fixed_number(file, 4);
    case DW_FORM_data8:
    case DW_FORM_ref8:
    case DW_FORM_ref_sig8:
      return fixed_number(file, 8);
    case DW_FORM_ref_addr:
      return fixed_number(file, reference_address_size(unit));
    case DW_FORM_sec_offset:
      return fixed_number(file, unit.offset_64 ? 8 : 4);
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1:
      return fixed_number(file, 1);
    case DW_FORM_sdata: {
      const std::int64_t n = read_sleb128_counted(file, count);
      return number_bytes(static_cast<std::uint64_t>(n), count);
    }
    case DW_FORM_udata:
    case DW_FORM_ref_udata: {
      const std::uint64_t n = read_uleb128_counted(file, count);
      return number_bytes(n, count);
    }
    case DW_FORM_block1:
      return block(file, read_u8(file));
    case DW_FORM_block2:
      return block(file, read_u16(file));
    case DW_FORM_block4:
      return block(file, read_u32(file));
    case DW_FORM_block:
    case DW_FORM_exprloc:
      return block(file, read_uleb128(file));
    case DW_FORM_string:
      return inline_string(file);
    case DW_FORM_strp: {
      const std::uint32_t offset = read_offset(file, unit.offset_64);
      Bytes text;
      if (!string_at(reader, offset, text))
        write_status_line("Warning - illegal string in debug_string section");
      return text;
    }
    case DW_FORM_flag_present:
      return {};
    default:
      throw UnreadableUnitRest{"attribute form $" + std::string(hex_word(form).view()) + " is not known"};
  }
}

}  // namespace

void read_attribute_value(ElfReader& reader, const debug_information_unit_type& unit, std::uint16_t form,
                          debug_attribute_value& value) {
  // Every entry names its own form here; the shared abbreviation stays as declared.
  while (form == DW_FORM_indirect) form = static_cast<std::uint16_t>(read_uleb128(reader.image));
  value.form = form;
  value.bytes = read_value(reader, unit, form);
}

}  // namespace kv::elf::detail
