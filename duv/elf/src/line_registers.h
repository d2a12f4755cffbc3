// The registers of the line-number state machine, and their debug-text dump.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::elf::detail {

struct LineRegisters {
  std::uint32_t address = 0;
  std::uint32_t op_index = 0;
  std::uint32_t file = 1;
  std::int32_t line = 1;
  std::uint32_t column = 0;
  bool is_stmt = false;
  bool basic_block = false;
  bool prologue_end = false;
  bool epilogue_begin = false;
};

// The registers as one debug-text line after `prefix`; the operation index
// and the discriminator only for programs of version 4 and above. Only while
// the trace is on.
void dump_line_state(std::string_view prefix, const LineRegisters& r, std::uint16_t version);

}  // namespace kv::elf::detail
