// read_location_list: a ".debug_loc" list read from the section copy through
// a bounded cursor, so an offset past the section, a truncated entry or a
// length that runs past it stops the variable instead of reading beyond.
#include <algorithm>
#include <optional>
#include <string>

#include "dwarf_byte_cursor.h"
#include "dwarf_load_analysis.h"
#include "dwarf_location_results.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_load_locations.h"
#include "kv/elf/elf_reader.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::elf {
namespace {

using detail::LoadOutcome;
using detail::location_result;
using detail::PcRange;
using Producer = dbinfo::debug_producer_enum;

// Turns one location list into entries of the shared location tables. The reader walks the start
// and end pairs, makes each an inclusive absolute range, clips it to the variable's scope and
// hands the expression to the load-time analysis, whose outcome picks the entry's kind. The frame
// bases must be in the tables beforehand, because the reader clears only the locations and a
// frame-relative expression is matched against them. A refusal empties the locations again, so a
// caller never meets half a list.
constexpr std::uint32_t all_ones(std::uint8_t address_size) {
  return address_size == 1 ? 0xFFu : address_size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

std::uint32_t base_address(const debug_information_unit_type& unit, std::uint32_t start, std::uint32_t end,
                           std::uint32_t scope_start) {
  const Producer producer = dbinfo::get_debug_producer();
  // With both bounds 0 the unit offers no base of its own, so the entry's addresses stand as they
  // are, except for the one producer whose lists count from the section that holds the scope.
  if (unit.low_pc == 0 && unit.high_pc == 0) {
    if (producer == Producer::ASHCOMBE_PPC_EABI && end != 0xFFFFFFFFu)
      return section_base_address(scope_start);
    return 0;
  }
  // An end of all ones for the address size means the pair is taken as it stands. For the producer
  // tested below, a unit at 0x1000 to 0x2000 with start 0x1800 gives 0x2800, past the unit's end,
  // so the base drops to 0 and 0x1800 is used.
  std::uint32_t base = end == all_ones(unit.address_size) ? 0 : unit.low_pc;
  // This compiler's lists may already hold absolute addresses.
  if (producer == Producer::ASHCOMBE_DRAVIN_LISA_COMPILER && unit.low_pc != 0 && unit.high_pc != 0 &&
      start + base > unit.high_pc)
    base = 0;
  return base;
}

// One list entry's expression into the table, by what it comes to at load.
bool evaluate_location_list_entry(LocationTables& tables, std::span<const std::uint8_t> expression,
                                  std::uint8_t address_size, PcRange range) {
  const detail::LoadAnalysis analysis = analyze_expression_at_load(expression, address_size);
  // The entry starts as a fixed location at address 0 and the outcomes below overwrite it. Those
  // that change nothing still add it, so the range stays covered in the table.
  dbinfo::location_list_type entry = location_result(range, kFixedLocationKind);
  switch (analysis.outcome) {
    case LoadOutcome::value:
      entry.address = static_cast<std::int32_t>(analysis.value);
      break;
    case LoadOutcome::register_variable:
      entry.kind = dbinfo::MAJOR_ATTR_REG_VAR;
      entry.register_number = analysis.register_number;
      entry.location_expression.assign(expression.begin(), expression.end());
      break;
    case LoadOutcome::computed:
      entry.kind = dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR;
      entry.location_expression.assign(expression.begin(), expression.end());
      break;
    case LoadOutcome::frame_relative:
      // With several frame bases the right one depends on the PC, so the range is cut up among
      // them. A single one is copied into the entry without comparing ranges, and with none the
      // entry stays fixed at 0.
      if (tables.frame_bases.size() > 1) return detail::add_frame_base_split(tables, expression, range);
      if (tables.frame_bases.size() == 1) {
        entry.kind = dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR;
        entry.location_expression.assign(expression.begin(), expression.end());
        entry.frame_base_expression = tables.frame_bases.front().frame_base_expression;
      }
      break;
    case LoadOutcome::other_address_space:
    case LoadOutcome::undetermined:
      break;
  }
  return detail::add_location(tables.locations, std::move(entry));
}

// Serves one list and is used once: the cursor and the selected base carry over from entry to
// entry. It keeps references to the section and the unit, so both must outlive it.
class LocationListReader {
 public:
  LocationListReader(std::uint32_t list_offset, const debug_information_unit_type& unit, PcRange scope)
      : section_(elf_reader().dwarf.location_section),
        cursor_(section_, elf_reader().image.byte_order()),
        list_offset_(list_offset),
        unit_(unit),
        scope_(scope) {}

  bool read() {
    LocationTables& tables = location_tables();
    tables.locations.clear();
    const std::uint8_t size = unit_.address_size;
    if (size != 1 && size != 2 && size != 4 && size != 8)
      return refuse("is read with the unit's address size of " + std::to_string(size));
    if (list_offset_ >= section_.size()) return refuse("lies past the end of the section");
    cursor_.seek(list_offset_);
    // Fewer than two bytes left ends the list as a terminator would; a longer remainder that
    // cannot hold a whole entry is refused.
    while (cursor_.position() + 1 < section_.size()) {
      // Eight-byte addresses are cut to their low 32 bits, so a start of eight 0xFF bytes becomes
      // 0xFFFFFFFF and still equals all_ones(8).
      const std::uint32_t start = static_cast<std::uint32_t>(cursor_.fixed(size));
      const std::uint32_t end = static_cast<std::uint32_t>(cursor_.fixed(size));
      if (cursor_.failed()) return refuse("is cut off by the end of the section");
      if (start == 0 && end == 0) break;
      // A base-address selection entry (clang writes them): the entries
      // after it count from its address and it has no expression.
      if (start == all_ones(size)) {
        // Holds for the rest of the list or until the next such entry, and replaces base_address()
        // altogether.
        selected_base_ = end;
        continue;
      }
      if (!read_entry(tables, start, end)) return false;
    }
    finish(tables);
    return true;
  }

 private:
  bool read_entry(LocationTables& tables, std::uint32_t start, std::uint32_t end) {
    const std::size_t length = static_cast<std::size_t>(cursor_.fixed(2));
    const std::size_t expression_start = cursor_.position();
    // Skipping before any test on the range leaves the cursor at the next entry even when this one
    // is dropped, and lets the cursor check the length before a span is made from it.
    cursor_.skip(length);
    if (cursor_.failed()) return refuse("is cut off by the end of the section");
    // An empty entry covers no PC; made inclusive it would end before it starts.
    if (end <= start) return true;
    const std::uint32_t base =
        selected_base_ ? *selected_base_ : base_address(unit_, start, end, scope_.start);
    // The list's end is exclusive and the table's is inclusive: 0x10 to 0x20 with base 0x1000
    // becomes 0x1010 to 0x101F. A scope ending at 0x1017 then clips it to 0x1010 to 0x1017.
    PcRange range{start + base, end - 1 + base};
    if (range.end < scope_.start || range.start > scope_.end) return true;
    range = {std::max(range.start, scope_.start), std::min(range.end, scope_.end)};
    const std::span<const std::uint8_t> expression(section_.data() + expression_start, length);
    if (!evaluate_location_list_entry(tables, expression, unit_.address_size, range))
      return refuse("gives more than " + std::to_string(kLocationTableCapacity) + " locations");
    return true;
  }

  void finish(LocationTables& tables) const {
    auto& entries = tables.locations;
    if (entries.empty()) {
      // A list that yields nothing for this scope still gives one fixed entry at address 0, so a
      // successful read leaves at least one entry.
      entries.push_back(location_result(scope_, kFixedLocationKind));
      return;
    }
    const auto below_predecessor = [](const auto& a, const auto& b) {
      return compare_location_starts(b, a) < 0;
    };
    // find_location_entry() searches by halves and needs ascending starts. The sort runs only when
    // some entry starts below the one before it, and being stable it keeps the list's order among
    // equal starts.
    if (std::adjacent_find(entries.begin(), entries.end(), below_predecessor) != entries.end())
      std::stable_sort(entries.begin(), entries.end(),
                       [](const auto& a, const auto& b) { return compare_location_starts(a, b) < 0; });
  }

  bool refuse(const std::string& why) {
    location_tables().locations.clear();
    write_status_line("Warning - The location list at offset $" + std::string(hex_long(list_offset_).view()) +
                      " of .debug_loc " + why + "; the variable is not loaded.");
    return false;
  }

  const std::vector<std::uint8_t>& section_;
  detail::DwarfByteCursor cursor_;
  std::uint32_t list_offset_;
  const debug_information_unit_type& unit_;
  PcRange scope_;
  // Empty until a selection entry is read, which keeps a selected base of 0 apart from no
  // selection.
  std::optional<std::uint32_t> selected_base_;
};

}  // namespace

int compare_location_starts(const dbinfo::location_list_type& a, const dbinfo::location_list_type& b) {
  if (a.range_start < b.range_start) return -1;
  return a.range_start > b.range_start ? 1 : 0;
}

bool read_location_list(std::uint32_t list_offset, const debug_information_unit_type& unit,
                        std::uint32_t scope_start, std::uint32_t scope_end) {
  return LocationListReader(list_offset, unit, {scope_start, scope_end}).read();
}

}  // namespace kv::elf
