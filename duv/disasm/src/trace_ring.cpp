#include "kv/disasm/trace_ring.h"

#include <algorithm>
#include <memory>
#include <new>

#include "kv/disasm/disassembler.h"
#include "kv/disasm/internal/instruction_set.h"
#include "kv/disasm/internal/operand_helpers.h"

namespace kv::disasm {

namespace {

constexpr std::uint16_t ring_size = 256;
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

TraceRingState ring_state;

std::uint16_t ring_index(std::uint32_t value) { return static_cast<std::uint16_t>(value % ring_size); }

const TraceEntry* entry_at(std::uint16_t index) {
  return ring_state.trace_ring ? &ring_state.trace_ring[index] : nullptr;
}

void disassemble_entry(const TraceEntry& entry) {
  std::uint32_t address = entry.pc;
  disassemble_instruction_as(address, entry.instruction_set);
}

// Restores trace_read_index however the walk ends.
class ReadIndexKeeper {
 public:
  ReadIndexKeeper() : saved_(ring_state.trace_read_index) {}
  ~ReadIndexKeeper() { ring_state.trace_read_index = saved_; }
  ReadIndexKeeper(const ReadIndexKeeper&) = delete;
  ReadIndexKeeper& operator=(const ReadIndexKeeper&) = delete;

 private:
  std::uint16_t saved_;
};

}  // namespace

// The ring is allocated once; a later call only clears it.
bool init_trace_buffer() {
  if (!ring_state.trace_ring) {
    ring_state.trace_ring.reset(new (std::nothrow) TraceEntry[ring_size]);
    if (!ring_state.trace_ring) return false;
  }
  std::fill_n(ring_state.trace_ring.get(), ring_size, TraceEntry{});
  ring_state.trace_write_index = 0;
  return true;
}

void add_trace_pc(std::uint32_t pc) {
  if (!ring_state.trace_ring) return;
  TraceEntry& entry = ring_state.trace_ring[ring_state.trace_write_index];
  entry.pc = pc;
  entry.valid = true;
  entry.instruction_set = current_instruction_set();
  ring_state.trace_write_index = ring_index(ring_state.trace_write_index + 1u);
}

void end_trace_capture() {}

void dump_trace_buffer() {
  const ReadIndexKeeper keeper;
  const std::uint16_t newest = ring_index(ring_state.trace_write_index + ring_size - 1u);
  ring_state.trace_read_index = newest;
  disasm_environment().write_status_line("Dump of trace buffer.");

  for (unsigned lines = 0; lines < max_dump_lines; ++lines) {
    const TraceEntry* entry = entry_at(ring_state.trace_read_index);
    if (!entry || !entry->valid) break;
    disassemble_entry(*entry);
    DisasmText line(disassembly_line());
    if (ring_state.trace_read_index == newest) {
      line += "; PC  ";
    } else {
      line += ";-";
      line += hex_word(ring_index(newest + ring_size - ring_state.trace_read_index));
    }
    disasm_environment().write_status_line(line);
    ring_state.trace_read_index = ring_index(ring_state.trace_read_index + ring_size - 1u);
  }
}

void count_trace_entries() {
  const ReadIndexKeeper keeper;
  ring_state.trace_read_index = ring_state.trace_write_index;
  for (std::uint16_t step = 0; step < ring_size; ++step) {
    const TraceEntry* entry = entry_at(ring_state.trace_read_index);
    if (entry && entry->valid) disassemble_entry(*entry);
    ring_state.trace_read_index = ring_index(ring_state.trace_read_index + 1u);
  }
}

void reset_trace_ring() { ring_state = TraceRingState{}; }

}  // namespace kv::disasm
