// The call-frame tables of the cores 1 to 15. They outlive loads: a core's
// table is made at its first ELF load with debug information and emptied at
// every later one.
#include <array>
#include <memory>

#include "kv/current_core.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/elf/elf_reader.h"
#include "kv/unit_state.h"

namespace kv::elf {
namespace {

using FrameTableSlots = std::array<std::unique_ptr<CallFrameTable>, kFrameTableCores>;

FrameTableSlots& frame_tables() {
  static UnitState<FrameTableSlots> s;
  return *s;
}

bool has_slot(std::uint32_t core) { return core >= 1 && core <= kFrameTableCores; }

}  // namespace

CallFrameTable* frame_table_of_core(std::uint32_t core) {
  return has_slot(core) ? frame_tables()[core - 1].get() : nullptr;
}

std::optional<std::uint64_t> current_frame_cfa(std::uint64_t address) {
  CallFrameTable* table = frame_table_of_core(get_debug_info_core());
  if (table == nullptr) return std::nullopt;
  return table->frame_cfa(address);
}

std::uint64_t get_frame_cfa(std::uint64_t address) { return current_frame_cfa(address).value_or(0); }

void read_core_frame_table(ElfReader& reader) {
  const std::uint32_t core = get_debug_info_core();
  if (!has_slot(core)) return;
  std::unique_ptr<CallFrameTable>& slot = frame_tables()[core - 1];
  if (!slot) slot = std::make_unique<CallFrameTable>();
  slot->clear_frame_tables();
  if (reader.debug_frame_section == 0 || reader.debug_frame_section >= reader.section_headers.size()) return;
  const elf32_section_header_type& section = reader.section_headers[reader.debug_frame_section];
  if (section.sh_size == 0) return;
  slot->read_debug_frame(reader, section.sh_offset, section.sh_offset + section.sh_size);
}

}  // namespace kv::elf
