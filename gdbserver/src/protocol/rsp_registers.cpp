/*
 * Serves the register packets: all registers at once or a single one, read or written as hex
 * digits. The whole-file forms walk the slots of current_register_layout in order, which fixes
 * where each value lies in the text, while the single forms look up one slot by its hex number.
 * Every failure goes through read_error or write_error, so it is reported, logged and answered
 * with the matching code.
 */
#include "kv/gdbserver/rsp_registers.h"

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/register_access.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

constexpr std::string_view kReadError = "E04";
constexpr std::string_view kWriteError = "E05";

std::string read_error(std::string_view message) {
  write_message(MessageLevel::error, message);
  debug_log("Result = " + std::string(kReadError));
  return std::string(kReadError);
}

std::string write_error(std::string_view message) {
  write_message(MessageLevel::error, message);
  debug_log("Result = " + std::string(kWriteError));
  return std::string(kWriteError);
}

}  // namespace

std::vector<RegisterSlot> current_register_layout() {
  const std::int32_t core = current_core();
  // Cores count from 1. The test comes first so that a core number of 0 or less never indexes the
  // table and simply means no FPU.
  const bool fpu = core >= 1 && target_settings().core_has_fpu[static_cast<std::size_t>(core - 1)];
  return register_file_layout(current_core_kind(), fpu);
}

std::string read_all_registers() {
  debug_log("ReadAll");
  // A running target only draws this message; the reads below are still tried and decide the
  // reply.
  if (session_api().target_running() != 0)
    write_message(MessageLevel::error, "Warning. Can't read registers while part is running.");
  std::string reply;
  for (const RegisterSlot& slot : current_register_layout()) {
    const std::optional<std::string> value = read_register_slot(slot);
    // One unreadable slot replaces the whole reply with the error code, because values carry no
    // names and a gap would shift all that follow.
    if (!value) return read_error("ERROR Reading Registers");
    reply += *value;
  }
  debug_log("Result = " + reply);
  return reply;
}

std::string write_all_registers(std::string_view payload) {
  debug_log("WriteAll(" + std::string(payload) + ")");
  const std::string_view data = payload.substr(1);
  const std::vector<RegisterSlot> layout = current_register_layout();
  std::size_t needed = 0;
  // Slots may differ in width, so the expected length is summed from the layout. Digits beyond it
  // are ignored.
  for (const RegisterSlot& slot : layout) needed += register_digits(slot);
  // Checked whole before the first write, so a short packet changes nothing.
  if (data.size() < needed || !bytes_of_hex(data.substr(0, needed)))
    return write_error("ERROR Writing Registers");
  std::size_t at = 0;
  for (const RegisterSlot& slot : layout) {
    // Nothing here restores the slots already written when a later one fails, so an error reply
    // can leave part of the registers changed.
    if (write_register_slot(slot, data.substr(at, register_digits(slot))) != RegisterWrite::done)
      return write_error("ERROR Writing Registers");
    at += register_digits(slot);
  }
  debug_log("Result = OK");
  return "OK";
}

std::string read_register(std::string_view payload) {
  debug_log("command_Read(" + std::string(payload) + ")");
  const std::string_view regno_text = payload.substr(1);
  const std::optional<std::uint64_t> regno = parse_hex_number(regno_text);
  if (!regno) return read_error("ERROR Reading Registers");
  const std::optional<RegisterSlot> slot = register_slot(current_core_kind(), *regno);
  // A number that parses but has no slot on this kind of core gets its own message, though the
  // reply code is the same.
  if (!slot) return read_error("Reading Register " + std::string(regno_text) + " is not supported!");
  const std::optional<std::string> value = read_register_slot(*slot);
  if (!value) return read_error("ERROR Reading Registers");
  debug_log("Reading Register " + std::string(regno_text) + " - Value of " + *value);
  return *value;
}

std::string write_register(std::string_view payload) {
  debug_log("command_Write(" + std::string(payload) + ")");
  const std::string_view arguments = payload.substr(1);
  const std::size_t equals = arguments.find('=');
  // Without an '=' this is the whole text, which then appears in the error message.
  const std::string_view regno_text = arguments.substr(0, equals);
  const std::optional<std::uint64_t> regno =
      equals == std::string_view::npos ? std::nullopt : parse_hex_number(regno_text);
  if (!regno)
    return write_error("ERROR Writing Register " + std::string(regno_text) + " while converting value!");
  const std::optional<RegisterSlot> slot = register_slot(current_core_kind(), *regno);
  if (!slot) return write_error("Writing Register " + std::string(regno_text) + " is not supported!");
  // `equals` is a real position here, since a missing '=' left `regno` empty and returned above.
  const std::string_view value = arguments.substr(equals + 1);
  switch (write_register_slot(*slot, value)) {
    case RegisterWrite::done:
      debug_log("Writing to Register " + std::to_string(*regno) + " - Value of " + std::string(value));
      debug_log("Result = OK");
      return "OK";
    // The slot tells unusable digits from a write that was turned down; the client sees the same
    // code for both, and only the message differs.
    case RegisterWrite::bad_value:
      return write_error("ERROR Writing Register " + std::string(regno_text) + " while converting value!");
    case RegisterWrite::refused:
      break;
  }
  return write_error("Error writing Register " + std::string(regno_text));
}

}  // namespace kv::gdbserver
