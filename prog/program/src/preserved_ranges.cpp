/*
 * Carries the preserved flash ranges across an erase. preserve_before_erase reads them and keeps a
 * second copy in pending(), and reprogram_preserved writes them back and drops that copy only on
 * success. If the erase, reload or write fails in between, the copy remains and take_pending uses
 * it in place of reading flash that may already be erased.
 */
#include <algorithm>
#include <string>

#include "kv/kstring.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/program/erase_commands.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/status_output.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;
using algo::PreserveRange;

struct PendingData {
  // The ranges as they were saved; their data waits to be programmed back.
  std::vector<PreserveRange> ranges;
  // Module base the ranges belong to; the data is not reused for a module at another base.
  std::uint32_t base_address = 0;
};

PendingData& pending() {
  static PendingData own;
  return own;
}

// Ranges are held as offsets into the module; the base is added to show user addresses.
std::string range_text(const PreserveRange& range) {
  const std::uint32_t base = loaded_algorithm().module.base_address;
  return "$" + std::string(hex_long(range.start + base).view()) + "-$" +
         std::string(hex_long(range.end + base).view());
}

bool same_ranges(const std::vector<PreserveRange>& a, const std::vector<PreserveRange>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].start != b[i].start || a[i].end != b[i].end) return false;
  return true;
}

// The flash no longer holds what a failed re-programming left waiting.
bool take_pending(std::vector<PreserveRange>& ranges) {
  PendingData& p = pending();
  // Data is taken over only if the base and every range agree, in the same order. Otherwise bytes
  // could be written back to a place they did not come from.
  if (p.ranges.empty() || p.base_address != loaded_algorithm().module.base_address ||
      !same_ranges(p.ranges, ranges))
    return false;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    ranges[i].saved = p.ranges[i].saved;
    ranges[i].all_bytes_erased = p.ranges[i].all_bytes_erased;
    if (ranges[i].all_bytes_erased) continue;
    log_blank_line();
    write_status_text("Preserved data range " + range_text(ranges[i]) + " of the last erase is kept.");
  }
  return true;
}

void save_range(PreserveRange& range) {
  const algo::module_record& m = loaded_algorithm().module;
  range.saved.clear();
  range.all_bytes_erased = true;
  // The 64-bit counter lets the loop end even if the inclusive end is FFFFFFFF, where a 32-bit one
  // would wrap to 0.
  for (std::uint64_t offset = range.start; offset <= range.end; ++offset) {
    const std::uint16_t value = algo::getmem_prim(static_cast<std::uint32_t>(offset) + m.module_start);
    // Erasing a byte that could not be saved would lose it.
    if (value > 0xFF) {
      write_status_line("");
      write_status_text("Error reading preserved data at $" +
                        std::string(hex_long(static_cast<std::uint32_t>(offset) + m.base_address).view()) +
                        " - nothing erased.");
      internal_prog_halt(kEraseFailed);
    }
    range.saved.push_back(static_cast<std::uint8_t>(value));
    // A single byte other than FF makes the range worth writing back.
    if (value != 0xFF) range.all_bytes_erased = false;
  }
}

}  // namespace

bool preserved_data_pending() { return !pending().ranges.empty(); }

void reprogram_pending_data() {
  std::vector<PreserveRange>& ranges = loaded_algorithm().options.preserve_ranges;
  // Without matching data there is nothing to do, and data waiting for another module stays
  // pending.
  if (!take_pending(ranges)) return;
  reprogram_preserved();
}

void preserve_before_erase(bool module_erase) {
  algo::invalidate_page_buffer();
  std::vector<PreserveRange>& ranges = loaded_algorithm().options.preserve_ranges;
  for (PreserveRange& range : ranges) range.saved.clear();
  // Only erases that pass true save data; for the others the old copies are dropped and nothing is
  // read.
  if (!module_erase || ranges.empty()) return;
  // After a failed attempt the flash may be blank, so reading it again would replace the good copy
  // with erased bytes.
  if (take_pending(ranges)) return;
  const bool enabled = algo::page_buffer_enabled();
  algo::set_page_buffer_enabled(loaded_algorithm().options.buffering);
  for (PreserveRange& range : ranges) {
    save_range(range);
    if (range.all_bytes_erased) continue;
    log_blank_line();
    write_status_text("Preserving data range " + range_text(range) + " before erase ... ");
    write_status_text("Done.");
  }
  algo::set_page_buffer_enabled(enabled);
  // The erase that follows makes the buffered pages stale.
  algo::invalidate_page_buffer();
  // Set only after every range has been read without error, and before the caller erases anything.
  pending().ranges = ranges;
  pending().base_address = loaded_algorithm().module.base_address;
}

void reprogram_preserved() {
  std::vector<PreserveRange>& ranges = loaded_algorithm().options.preserve_ranges;
  if (ranges.empty()) return;
  ProgrammingState& state = programming_state();
  const algo::module_record& m = loaded_algorithm().module;
  const bool had_data =
      std::any_of(ranges.begin(), ranges.end(), [](const PreserveRange& r) { return !r.saved.empty(); });
  state.program_preserved = true;
  if (had_data) {
    state.range_low = m.base_address;
    // The limits cover the whole module, both ends inclusive: base 1000 hex and size 400 give 1000
    // to 13FF.
    state.range_high = m.base_address + m.module_size - 1;
    state.error = false;
    for (const PreserveRange& range : ranges) {
      // A range that was all FF already matches erased flash and needs no write.
      if (range.all_bytes_erased || range.saved.empty()) continue;
      write_status_line("");
      write_status_text("Re-programming preserved data range " + range_text(range) + " ...      ");
      state.current_address = range.start + m.base_address;
      reset_buffer_state();
      for (std::uint8_t value : range.saved) feed_program_byte(value);
      do_programming_of_buffered_data();
      // One failed range ends the loop; the data of all ranges stays pending, including those
      // already written.
      if (state.error) break;
      write_status_text(std::string(8, '\b') + "Done.");
    }
  }
  // Cleared before the error check, because the halt below does not return.
  state.program_preserved = false;
  if (state.error) {
    write_status_line("");
    write_status_text("Preserved data is kept for the next erase.");
    internal_prog_halt(kProgrammingFailed);
  }
  // Reached only without an error, so both copies can now be dropped.
  for (PreserveRange& range : ranges) range.saved.clear();
  pending().ranges.clear();
}

}  // namespace kv::prog::program
