#pragma once

#include <cstdint>

namespace kv::disasm {

// The ring of the last 256 program counters the debug engine's run loop saw.
bool init_trace_buffer();
void add_trace_pc(std::uint32_t pc);
void end_trace_capture();
// Lists the ring newest first, each PC disassembled, on the status window.
void dump_trace_buffer();
// Disassembles every entry oldest first, leaving the newest in disassembly_line.
void count_trace_entries();

}  // namespace kv::disasm
