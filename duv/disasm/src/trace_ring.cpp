/*
 * Records program counters in a ring of 256 entries and disassembles them again on request. Once
 * init_trace_buffer has allocated the ring, add_trace_pc fills it in order and wraps over the
 * oldest entry; without a ring, adding does nothing. dump_trace_buffer walks back from the newest
 * entry and prints lines, while count_trace_entries walks forward from the write position. Both
 * move the shared read index, which a guard object puts back afterwards.
 */
#include "kv/disasm/trace_ring.h"

#include <algorithm>
#include <memory>
#include <new>

#include "kv/disasm/disassembler.h"
#include "kv/disasm/internal/instruction_set.h"
#include "kv/disasm/internal/operand_helpers.h"
#include "kv/unit_state.h"

namespace kv::disasm {

namespace {

constexpr std::uint16_t ring_size = 256;
// One less than the ring holds, so the oldest entry of a full ring is not printed.
constexpr unsigned max_dump_lines = 255;

// The instruction set is recorded with the PC: an entry taken in the other
// state would otherwise be decoded wrongly.
struct TraceEntry {
  std::uint32_t pc = 0;
  bool valid = false;
  InstructionSet instruction_set = InstructionSet::Thumb;
};

struct TraceRingState {
  std::unique_ptr<TraceEntry[]> trace_ring;
  std::uint16_t trace_write_index = 0;
  std::uint16_t trace_read_index = 0;
};

// Reset to a ring that was never set up (the reset frees it).
TraceRingState& state() {
  static UnitState<TraceRingState> s;
  return *s;
}

// Callers step back by adding ring_size before they subtract, so the value does not go below zero.
std::uint16_t ring_index(std::uint32_t value) { return static_cast<std::uint16_t>(value % ring_size); }

const TraceEntry* entry_at(std::uint16_t index) {
  const TraceRingState& s = state();
  return s.trace_ring ? &s.trace_ring[index] : nullptr;
}

void disassemble_entry(const TraceEntry& entry) {
  std::uint32_t address = entry.pc;
  disassemble_instruction_as(address, entry.instruction_set);
}

// Restores trace_read_index however the walk ends.
class ReadIndexKeeper {
 public:
  ReadIndexKeeper() : saved_(state().trace_read_index) {}
  ~ReadIndexKeeper() { state().trace_read_index = saved_; }
  ReadIndexKeeper(const ReadIndexKeeper&) = delete;
  ReadIndexKeeper& operator=(const ReadIndexKeeper&) = delete;

 private:
  std::uint16_t saved_;
};

}  // namespace

// The ring is allocated once; a later call only clears it.
bool init_trace_buffer() {
  TraceRingState& s = state();
  if (!s.trace_ring) {
    s.trace_ring.reset(new (std::nothrow) TraceEntry[ring_size]);
    // A failed allocation gives null instead of an exception, so the caller gets false and the
    // ring stays unset.
    if (!s.trace_ring) return false;
  }
  std::fill_n(s.trace_ring.get(), ring_size, TraceEntry{});
  s.trace_write_index = 0;
  return true;
}

void add_trace_pc(std::uint32_t pc) {
  TraceRingState& s = state();
  if (!s.trace_ring) return;
  TraceEntry& entry = s.trace_ring[s.trace_write_index];
  entry.pc = pc;
  entry.valid = true;
  entry.instruction_set = current_instruction_set();
  s.trace_write_index = ring_index(s.trace_write_index + 1u);
}

void end_trace_capture() {}

void dump_trace_buffer() {
  TraceRingState& s = state();
  const ReadIndexKeeper keeper;
  // The write index is one past the newest entry: 0 gives 255.
  const std::uint16_t newest = ring_index(s.trace_write_index + ring_size - 1u);
  s.trace_read_index = newest;
  disasm_environment().write_status_line("Dump of trace buffer.");

  for (unsigned lines = 0; lines < max_dump_lines; ++lines) {
    const TraceEntry* entry = entry_at(s.trace_read_index);
    // Slots fill in order after a clear, so the first unused one means that no older entry
    // follows.
    if (!entry || !entry->valid) break;
    disassemble_entry(*entry);
    DisasmText line(disassembly_line());
    if (s.trace_read_index == newest) {
      line += "; PC  ";
    } else {
      line += ";-";
      // Steps back from the newest entry, correct across the wrap: newest 2 and read index 254
      // give 4.
      line += hex_word(ring_index(newest + ring_size - s.trace_read_index));
    }
    disasm_environment().write_status_line(line);
    s.trace_read_index = ring_index(s.trace_read_index + ring_size - 1u);
  }
}

// Disassembles the valid entries from the write position on, which in a full ring is the oldest
// one, and writes no status line itself. Unused slots are skipped, not taken as the end, since in
// a partly filled ring they come first.
void count_trace_entries() {
  TraceRingState& s = state();
  const ReadIndexKeeper keeper;
  s.trace_read_index = s.trace_write_index;
  for (std::uint16_t step = 0; step < ring_size; ++step) {
    const TraceEntry* entry = entry_at(s.trace_read_index);
    if (entry && entry->valid) disassemble_entry(*entry);
    s.trace_read_index = ring_index(s.trace_read_index + 1u);
  }
}

}  // namespace kv::disasm
