// DASM [start [end]]: the instructions of a range through the disassembler;
// without an address it continues where the last DASM ended.
#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/memory_commands.h"
#include "kv/disasm/disassembler.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageInvalidValue = 1;
constexpr std::uint32_t kMessageOperatorInterrupt = 5;
constexpr std::uint32_t kMessageStartAboveEnd = 22;
constexpr std::uint32_t kMessageBadEnd = 28;
constexpr std::uint32_t kMessageWhileRunning = 35;

struct DasmState {
  bool can_continue = false;
  std::uint32_t next_address = 0;
};

DasmState& state() {
  static UnitState<DasmState> s;
  return *s;
}

std::uint32_t after_one_instruction(std::uint32_t address) {
  disasm::DisasmText discarded;
  disasm::disassemble_at(discarded, address);
  return address;
}

}  // namespace

void dasm_command() {
  if (engine::run_in_progress()) return engine::show_message(kMessageWhileRunning);
  std::uint32_t start = argument_value();
  if (argument_error()) {
    if (!state().can_continue || word_count() >= 2) return engine::show_message(kMessageInvalidValue);
    start = state().next_address;
  }
  std::uint32_t end = 0;
  if (word_count() > 2) {
    evaluate_argument(3);
    if (argument_error()) return engine::show_message(kMessageBadEnd);
    end = argument_value();
  } else {
    end = after_one_instruction(start);
  }
  state().next_address = end;
  state().can_continue = true;
  if (start > end) return engine::show_message(kMessageStartAboveEnd);
  // An instruction that wraps past the top of the address space ends the walk.
  const std::uint32_t range = end - start;
  while (start < end && end - start <= range && !key_pressed()) {
    disasm::DisasmText text;
    disasm::disassemble_at(text, start);
    write_status_line(text.view());
  }
  if (key_pressed()) engine::show_message(kMessageOperatorInterrupt);
}

}  // namespace kv::command
