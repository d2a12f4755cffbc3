// The per-core breakpoint rows and where a new breakpoint goes: a hardware
// comparator or a breakpoint instruction in RAM, by the engine's setting.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "breakpoint_rows.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/map_symbols.h"
#include "kv/command_exception.h"
#include "kv/current_core.h"
#include "kv/engine/host_interface.h"
#include "kv/host_services.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMaxRamRanges = 16;
// Entries keep their counts in 16 bits, so add_breakpoint checks the range before it narrows the
// number.
constexpr std::int32_t kMaxPassCount = 0xFFFF;

// Rows are indexed by core number, which leaves row 0 without a core. `index` is the position at
// which the last find_breakpoint stopped; remove_breakpoint and is_hardware_breakpoint_at read it
// right after their own search.
struct BreakpointState {
  std::array<BreakpointRow, kBreakpointCores + 1> rows{};
  bool hardware_allowed = false;
  std::uint32_t index = 1;
  TBreakpoint_setting setting = TBreakpoint_setting::Auto;
};

BreakpointState& state() {
  static UnitState<BreakpointState> s;
  return *s;
}

bool is_vector_core() { return arm::current_core_settings().core_type == arm::corvu2; }

// A negative setting counts as none; cast directly it would become a huge number of comparators.
std::uint32_t comparator_count() {
  return static_cast<std::uint32_t>(std::max(arm::current_core_settings().num_hw_breakpoints, 0));
}

// The last choice gives the new breakpoint a comparator that an existing entry in RAM gives up,
// and that entry becomes a software one.
enum class Placement { refused, hardware, software, hardware_in_place_of_ram_entry };

// The comparator test uses the address as given, the RAM test the address as stored, which is four
// times as large on the vector core. Nothing is changed here; add_breakpoint carries the choice
// out.
Placement choose_placement(std::uint32_t address, std::uint32_t stored) {
  TBreakpoint_setting setting = state().setting;
  const bool hardware_capable = arm::arm_is_hw_breakpoint_address(address);
  // Hardware-only gives way to an instruction in RAM where no comparator can break, instead of
  // refusing outright.
  if (setting == TBreakpoint_setting::HWBreaks_only && !hardware_capable)
    setting = TBreakpoint_setting::SWBreaks_only;
  const bool comparator_free = count_hardware_breakpoints() < comparator_count() && state().hardware_allowed;
  switch (setting) {
    case TBreakpoint_setting::HWBreaks_only:
      return comparator_free ? Placement::hardware : Placement::refused;
    case TBreakpoint_setting::SWBreaks_only:
      return is_address_in_ram(stored) ? Placement::software : Placement::refused;
    case TBreakpoint_setting::Auto:
      break;
  }
  // Automatic choice prefers a free comparator, then an instruction in RAM, and moves another
  // entry only when both are ruled out.
  if (comparator_free && hardware_capable) return Placement::hardware;
  if (is_address_in_ram(stored)) return Placement::software;
  // A comparator freed from a RAM entry is of use only where a comparator can break.
  if (!state().hardware_allowed || !hardware_capable) return Placement::refused;
  return Placement::hardware_in_place_of_ram_entry;
}

// The first hardware entry that lies in RAM, 0 when none.
std::uint32_t hardware_entry_in_ram(const BreakpointRow& row) {
  // Hardware entries stand first in the row, so positions 1 to h are exactly those.
  const std::uint32_t h = count_hardware_breakpoints();
  for (std::uint32_t p = 1; p <= h; ++p)
    if (is_address_in_ram(row.entries[p].address)) return p;
  return 0;
}

void append(BreakpointRow& row, const breakpoint_rec& entry) {
  // Growing the vector may move its entries, so a reference to an entry taken before an append
  // must not be used after it.
  if (row.count + 1u > row.length()) row.entries.resize(row.entries.size() + kBreakpointRowStep);
  row.entries[++row.count] = entry;
}

// Hardware entries first, in their order: a position is a comparator number.
void hardware_entries_first(BreakpointRow& row) {
  // Each software entry changes places with the next hardware entry behind it. S1 H1 S2 H2 becomes
  // H1 S1 S2 H2 and then H1 H2 S2 S1: the hardware order is kept, the software order need not be.
  for (std::uint32_t i = 1; i <= row.count; ++i) {
    if (row.entries[i].hardware) continue;
    for (std::uint32_t j = i + 1; j <= row.count; ++j) {
      if (row.entries[j].hardware) {
        std::swap(row.entries[i], row.entries[j]);
        break;
      }
    }
  }
}

// The source line is looked up with the address as given, while the entry holds the stored form.
// Without a known line the source fields keep their defaults.
breakpoint_rec new_entry(std::uint32_t address, std::uint32_t stored, std::uint16_t pass_count,
                         bool hardware) {
  breakpoint_rec entry;
  entry.address = stored;
  entry.remaining_count = pass_count;
  entry.pass_count = pass_count;
  entry.hardware = hardware;
  if (const auto line = map_symbols().source_line_at_address(address)) {
    entry.source_file = line->file;
    entry.source_line = line->line;
  }
  return entry;
}

}  // namespace

BreakpointRow& current_breakpoint_row() {
  const std::uint32_t core = get_current_core();
  if (core < 1 || core > kBreakpointCores)
    throw CommandException("There is no breakpoint table for core " + std::to_string(core) + ".");
  return state().rows[core];
}

TBreakpoint_setting breakpoint_setting() { return state().setting; }
void set_breakpoint_setting(TBreakpoint_setting setting) { state().setting = setting; }

// The width and value depend on the instruction set at the moment of the call, which may differ
// when the code is restored. That is why SavedCode carries its own size.
BreakpointInstruction breakpoint_instruction() {
  if (is_vector_core()) return {4, 1};
  if (arm::arm_is_arm_instruction_state()) return {4, 0xE1200070};
  return {2, 0xBE00};
}

bool find_breakpoint(std::uint32_t address) {
  const BreakpointRow& row = current_breakpoint_row();
  // A reference, so the loop itself moves the shared index: it ends on the match, or at count + 1
  // when there is none.
  std::uint32_t& p = state().index;
  for (p = 1; p <= row.count; ++p)
    if (row.entries[p].address == address) return true;
  return false;
}

std::uint32_t breakpoint_index() { return state().index; }
std::uint8_t breakpoint_count() { return current_breakpoint_row().count; }
// Any core number may be asked for; one without a row gives 0, where current_breakpoint_row would
// throw.
std::uint8_t breakpoint_count_of_core(std::uint32_t core) {
  return core >= 1 && core <= kBreakpointCores ? state().rows[core].count : 0;
}
std::uint32_t breakpoint_row_length() { return current_breakpoint_row().length(); }

breakpoint_rec& breakpoint_at(std::uint32_t position) {
  BreakpointRow& row = current_breakpoint_row();
  if (position < 1 || position > row.count)
    throw CommandException("There is no breakpoint at position " + std::to_string(position) + ".");
  return row.entries[position];
}

// Settles the placement before it touches the row, so a refusal leaves the table as it was. Only
// the table changes here; insert_breakpoints brings the entry to the target.
bool add_breakpoint(std::uint32_t address, std::int32_t pass_count) {
  const std::uint32_t stored = is_vector_core() ? address * 4 : address;
  if (pass_count < 1 || pass_count > kMaxPassCount) {
    write_status_line("Count value must be between 1 and $FFFF.");
    return false;
  }
  BreakpointRow& row = current_breakpoint_row();
  if (row.count >= kMaxBreakpointsPerCore) return false;
  const Placement placement = choose_placement(address, stored);
  const std::uint32_t ram_entry =
      placement == Placement::hardware_in_place_of_ram_entry ? hardware_entry_in_ram(row) : 0;
  // No entry to move means that the comparators in use all serve addresses outside RAM, so none
  // can be given up.
  if (placement == Placement::refused ||
      (placement == Placement::hardware_in_place_of_ram_entry && ram_entry == 0))
    return false;
  append(row, new_entry(address, stored, static_cast<std::uint16_t>(pass_count),
                        placement != Placement::software));
  // The new entry takes over the freed position and with it the comparator number. With H1, H2 in
  // RAM, S3 and the new entry at 4, entry 2 turns into software and changes places with 4, giving
  // H1, new, S3, old 2.
  if (ram_entry != 0) {
    row.entries[ram_entry].hardware = false;
    std::swap(row.entries[ram_entry], row.entries[row.count]);
  }
  // Needed when a hardware entry was appended behind software ones: H S plus a new H becomes H H
  // S.
  hardware_entries_first(row);
  return true;
}

void remove_breakpoint(std::uint32_t address) {
  if (!find_breakpoint(address)) return;
  BreakpointRow& row = current_breakpoint_row();
  const std::uint32_t p = state().index;
  // Must come before the move below, since it works by position and needs the entry's saved code.
  take_out_breakpoint(p);
  // Closes the gap: removing 2 of 4 moves 3 and 4 down to 2 and 3, then position 4 is cleared and
  // the count drops.
  std::move(row.entries.begin() + p + 1, row.entries.begin() + row.count + 1, row.entries.begin() + p);
  row.entries[row.count--] = breakpoint_rec{};
}

void clear_breakpoints() {
  BreakpointRow& row = current_breakpoint_row();
  // Done while the count still stands, because extract_breakpoints walks only the counted entries
  // and could not restore these afterwards.
  for (std::uint32_t p = 1; p <= row.count; ++p) take_out_breakpoint(p);
  row.count = 0;
}

std::uint32_t count_hardware_breakpoints() {
  const BreakpointRow& row = current_breakpoint_row();
  return static_cast<std::uint32_t>(
      std::count_if(row.entries.begin() + 1, row.entries.begin() + row.count + 1,
                    [](const breakpoint_rec& entry) { return entry.hardware; }));
}

// The order of the tests matters: find_breakpoint sets the index that the last one compares. With
// hardware entries first, a position up to their number is a hardware one.
bool is_hardware_breakpoint_at(std::uint32_t address) {
  return state().hardware_allowed && find_breakpoint(address) &&
         state().index <= count_hardware_breakpoints();
}

// While hardware breakpoints are not allowed, an entry marked as hardware counts as software too,
// just as insert_entry then writes an instruction for it.
bool is_software_breakpoint_at(std::uint32_t address) {
  return find_breakpoint(address) && !is_hardware_breakpoint_at(address);
}

// Both ends of a range belong to it. Without a state record or a device no address counts as RAM,
// and software breakpoints are then refused.
bool is_address_in_ram(std::uint32_t address) {
  const vesk_data_struct* record = engine::interface_state_record();
  if (record == nullptr || record->device == nullptr) return false;
  const device_struct_type& device = *record->device;
  // The host's count is not trusted past the record's 16 ranges.
  const std::uint32_t count = std::min<std::uint32_t>(device.ram_range_count, kMaxRamRanges);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t start = device.ram_range_starts[i];
    const std::uint32_t end = device.ram_range_ends[i];
    if (start <= address && address <= end) return true;
  }
  return false;
}

void allow_hardware_breakpoints() { state().hardware_allowed = true; }
bool hardware_breakpoints_allowed() { return state().hardware_allowed; }

// Forgets the entries without restoring anything in the target, unlike clear_breakpoints. Hardware
// breakpoints must be allowed again afterwards; the placement setting stays.
void reset_breakpoint_tables() {
  for (BreakpointRow& row : state().rows) {
    row.count = 0;
    row.written = false;
  }
  state().hardware_allowed = false;
}

// The flag lasts until confirm_incomplete_breakpoints clears it and asks the user, so one mark
// leads to one question.
void mark_breakpoints_incomplete() { current_breakpoint_row().incomplete = true; }

}  // namespace kv::command
