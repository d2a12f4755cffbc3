// Moving the current core's breakpoints into the target before a run and out
// again after the stop. Each entry remembers what this pass wrote for it
// (comparator, or code at its width), so taking them out restores exactly
// that, also after an insertion that stopped half way or a run that changed
// the instruction set.
#include "breakpoint_code.h"
#include "breakpoint_rows.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/engine/messages.h"
#include "kv/kvdialogs.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kCouldNotWriteBreakpoint = 11;

bool insert_entry(breakpoint_rec& entry, std::uint32_t position) {
  if (entry.hardware && hardware_breakpoints_allowed()) {
    arm::arm_set_hardware_breakpoint(entry.address, position);
    entry.comparator_set = true;
    return true;
  }
  if (write_breakpoint_code(entry.address, breakpoint_instruction(), entry.saved)) return true;
  engine::show_interpreter_message(kCouldNotWriteBreakpoint);
  return false;
}

}  // namespace

void take_out_breakpoint(std::uint32_t position) {
  breakpoint_rec& entry = current_breakpoint_row().entries[position];
  if (entry.comparator_set) arm::arm_remove_hardware_breakpoint(position);
  put_back_code(entry.address, entry.saved);
  entry.comparator_set = false;
  entry.saved = SavedCode{};
}

bool insert_breakpoints() {
  BreakpointRow& row = current_breakpoint_row();
  if (row.written) extract_breakpoints();
  row.written = true;
  bool complete = true;
  for (std::uint32_t p = 1; p <= row.count && complete; ++p) complete = insert_entry(row.entries[p], p);
  flush_target_writes();
  return complete;
}

void extract_breakpoints() {
  BreakpointRow& row = current_breakpoint_row();
  if (!row.written) return;
  row.written = false;
  for (std::uint32_t p = 1; p <= row.count; ++p) take_out_breakpoint(p);
  flush_target_writes();
}

bool breakpoints_written() { return current_breakpoint_row().written; }

void put_back_breakpoint_code(std::uint32_t position) {
  const breakpoint_rec& entry = breakpoint_at(position);
  put_back_code(entry.address, entry.saved);
}

bool write_breakpoint_again(std::uint32_t position) {
  breakpoint_rec& entry = breakpoint_at(position);
  return write_breakpoint_code_again(entry.address, entry.saved, kCouldNotWriteBreakpoint);
}

bool confirm_incomplete_breakpoints() {
  BreakpointRow& row = current_breakpoint_row();
  if (!row.incomplete) return true;
  row.incomplete = false;
  using namespace hostlink;
  return KVMessageDlg(true, "Not all breakpoints could be written. Continue?", mtWarning, {mbYes, mbNo}, 0) ==
         mrYes;
}

}  // namespace kv::command
