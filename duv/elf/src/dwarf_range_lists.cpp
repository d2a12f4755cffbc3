// Range lists read from the ".debug_ranges" copy through a bounded cursor, so
// a list offset or an entry past the section gives no range instead of a read
// beyond it.
#include "dwarf_range_lists.h"

#include "dwarf_byte_cursor.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

std::optional<PcRange> first_listed_range(const EntryRef& ref) {
  const debug_attribute_value* ranges = ref.first(DW_AT_ranges);
  if (ranges == nullptr || !(is_constant_form(ranges->form) || ranges->form == DW_FORM_sec_offset))
    return std::nullopt;
  const std::vector<std::uint8_t>& section = elf_reader().dwarf.ranges_section;
  const debug_information_unit_type& unit = ref.unit_record();
  const std::uint8_t size = unit.address_size;
  if (size != 1 && size != 2 && size != 4 && size != 8) return std::nullopt;
  const std::uint64_t selects_base = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
  const std::uint32_t offset = value_of(*ranges);
  if (offset >= section.size()) return std::nullopt;
  DwarfByteCursor cursor(section, elf_reader().image.byte_order());
  cursor.seek(offset);
  std::uint64_t base = unit.low_pc;
  for (;;) {
    const std::uint64_t start = cursor.fixed(size);
    const std::uint64_t end = cursor.fixed(size);
    if (cursor.failed() || (start == 0 && end == 0)) return std::nullopt;
    if (start == selects_base) {
      base = end;
      continue;
    }
    if (end > start)
      return PcRange{static_cast<std::uint32_t>(base + start), static_cast<std::uint32_t>(base + end - 1)};
  }
}

}  // namespace kv::elf::detail
