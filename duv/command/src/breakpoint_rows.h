// The breakpoint rows as the table, its insertion and its commands share them.
#pragma once

#include <cstdint>
#include <vector>

#include "kv/command/breakpoints.h"

namespace kv::command {

struct BreakpointRow {
  // Position 0 is not used; positions 1..length hold entries.
  std::vector<breakpoint_rec> entries = std::vector<breakpoint_rec>(kBreakpointRowStep + 1);
  std::uint8_t count = 0;
  bool written = false;
  bool incomplete = false;

  std::uint32_t length() const { return static_cast<std::uint32_t>(entries.size() - 1); }
};

// The current core's row; a core outside 1..10 has none (CommandException).
BreakpointRow& current_breakpoint_row();
// Takes one entry out of the target when the last insertion put it there.
void take_out_breakpoint(std::uint32_t position);

}  // namespace kv::command
