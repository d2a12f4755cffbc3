// ".debug_loc" lists and single expressions analysed at load, as a corrupt
// or crafted file may give them: no read outside the section copy, at most
// 1001 results, every result inside the scope and the list ascending. The
// first 16 bytes choose the address size, the byte order, the producer, the
// list offset, the unit's range, the scope and the frame base's ranges; the
// rest is the section.
#include <cstddef>
#include <cstdint>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_load_locations.h"
#include "kv/elf/elf_reader.h"

namespace {

using namespace kv::elf;

constexpr std::size_t kHeader = 16;

std::uint32_t u16_at(const std::uint8_t* data, std::size_t i) { return data[i] | (data[i + 1] << 8); }

void check(const LocationTables& tables, std::uint32_t scope_start, std::uint32_t scope_end) {
  const auto& entries = tables.locations;
  if (entries.empty() || entries.size() > kLocationTableCapacity) __builtin_trap();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].range_start < scope_start || entries[i].range_end > scope_end) __builtin_trap();
    if (entries[i].range_start > entries[i].range_end) __builtin_trap();
    if (i > 0 && entries[i].range_start < entries[i - 1].range_start) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size > 1 << 16) return 0;
  static constexpr std::uint8_t kAddressSizes[] = {1, 2, 4, 8, 3};
  ElfReader& reader = elf_reader();
  clear_elf_tables(reader);
  reader.image.set_byte_order((data[1] & 1) != 0 ? ByteOrder::big : ByteOrder::little);
  kv::dbinfo::set_debug_producer(static_cast<kv::dbinfo::debug_producer_enum>(data[2] % 6));
  reader.dwarf.location_section.assign(data + kHeader, data + size);

  debug_information_unit_type unit;
  unit.address_size = kAddressSizes[data[0] % 5];
  unit.low_pc = (data[5] & 1) != 0 ? u16_at(data, 6) : 0;
  unit.high_pc = (data[5] & 1) != 0 ? unit.low_pc + u16_at(data, 8) : 0;
  std::uint32_t scope_start = u16_at(data, 10);
  std::uint32_t scope_end = scope_start + u16_at(data, 12);
  LocationTables& tables = location_tables();
  for (std::uint32_t i = 0; i < data[14] % 8; ++i) {
    kv::dbinfo::location_list_type frame_base;
    frame_base.range_start = scope_start + i * data[15];
    frame_base.range_end = frame_base.range_start + data[15];
    frame_base.frame_base_expression = {0x57};
    tables.frame_bases.push_back(frame_base);
  }
  if (read_location_list(u16_at(data, 3), unit, scope_start, scope_end))
    check(tables, scope_start, scope_end);
  const std::size_t block = (size - kHeader) < 64 ? size - kHeader : 64;
  evaluate_location_block({data + kHeader, block}, unit.address_size, scope_start, scope_end);
  check(tables, scope_start, scope_end);
  return 0;
}
