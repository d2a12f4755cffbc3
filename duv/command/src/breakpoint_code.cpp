/*
 * Swaps code in program memory for a breakpoint instruction, checks the swap by reading it back,
 * and restores the code later. The caller keeps the SavedCode, whose size of 0 means that nothing
 * was saved and turns restoring and rewriting into no-ops. Writes can wait in a queue, so a caller
 * ends a batch of changes with flush_target_writes.
 */
#include "breakpoint_code.h"

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/messages.h"

namespace kv::command {
namespace {

std::uint32_t read_code(std::uint32_t address, std::uint8_t size) {
  if (size == 4) return arm::arm_read_prog_long(address);
  arm::arm_read_prog_word(address);
  return arm::dap_read_value() & 0xFFFFu;
}

// The value 0xE1200070 goes out as 0x0070 at the address and 0xE120 two bytes further on.
void write_code(std::uint32_t address, std::uint8_t size, std::uint32_t value) {
  arm::arm_write_prog_word(address, static_cast<std::uint16_t>(value));
  if (size == 4) arm::arm_write_prog_word(address + 2, static_cast<std::uint16_t>(value >> 16));
  // The cache may hold the bytes from before the patch.
  engine::set_cache_lines_valid(false);
}

}  // namespace

bool write_breakpoint_code(std::uint32_t address, BreakpointInstruction instruction, SavedCode& saved) {
  saved = SavedCode{};
  // Cleared first so that the flag tested below speaks of this read and not of an earlier access.
  arm::set_memory_error_flag(false);
  const SavedCode original{read_code(address, instruction.size), instruction.size};
  // Code that cannot be read could not be put back.
  if (arm::memory_error_flag()) return false;
  write_code(address, instruction.size, instruction.value);
  if (read_code(address, instruction.size) == instruction.value) {
    saved = original;
    return true;
  }
  put_back_code(address, original);
  return false;
}

// The code is read and saved anew, so the original must be back at the address before this call;
// otherwise the breakpoint instruction itself would be saved as the original. After a failure
// `saved` is empty.
bool write_breakpoint_code_again(std::uint32_t address, SavedCode& saved, std::uint16_t failure_message) {
  if (saved.size == 0) return true;
  if (write_breakpoint_code(address, breakpoint_instruction(), saved)) return true;
  engine::show_interpreter_message(failure_message);
  return false;
}

void put_back_code(std::uint32_t address, const SavedCode& saved) {
  if (saved.size != 0) write_code(address, saved.size, saved.code);
}

void flush_target_writes() { arm::flush_queue(arm::kDecodeAll); }

}  // namespace kv::command
