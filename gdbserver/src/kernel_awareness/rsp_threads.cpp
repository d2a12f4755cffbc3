/*
 * Answers the thread packets of GDB's remote protocol from the kernel probe, and falls back to
 * plain core behaviour while thread awareness is off. The qSymbol exchange feeds symbol addresses
 * to the probe; once they are resolved and the scheduler runs, a stop refreshes the task list that
 * the queries read. Selecting a task other than the running one redirects register packets to its
 * saved context, until a resume or step drops the selection.
 */
#include "kv/gdbserver/rsp_threads.h"

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/core_kind.h"
#include "kv/gdbserver/kernel_probe.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/register_slots.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_packet.h"
#include "kv/gdbserver/rsp_registers.h"
#include "kv/gdbserver/rsp_run_control.h"

namespace kv::gdbserver {
namespace {

constexpr std::string_view kThreadError = "E10";
constexpr std::string_view kWriteError = "E05";
constexpr std::string_view kSymbolPrefix = "qSymbol:";
constexpr std::string_view kSymbolExchangeOpening = "qSymbol::";
constexpr std::string_view kExtraInfoPrefix = "qThreadExtraInfo,";
// Room for "," and one more id, with some to spare, before the limit.
constexpr std::size_t kRoomForNextId = 8 + 4;

// The probe while awareness is active, else nullptr.
KernelProbe* active_probe() { return thread_awareness_active() ? kernel_probe() : nullptr; }

// Once the target runs, the selected task may itself become the running one, with its registers in
// the core, so register packets go back to the core.
void forget_selection() {
  if (KernelProbe* probe = active_probe()) probe->selected_thread = kNoThread;
}

// "P" + number + "=" + little-endian byte pairs, for a selected task.
std::optional<std::string> write_selected_task_register(KernelProbe& probe, std::string_view payload) {
  const std::size_t equals = payload.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // In "P0=78563412" the equals sign is at 2, so the number is "0", and the bytes make the value
  // 0x12345678.
  const std::optional<std::uint64_t> remote = parse_hex_number(payload.substr(1, equals - 1));
  const std::optional<std::string> bytes = bytes_of_hex(payload.substr(equals + 1));
  // Fewer than four bytes are zero-extended; more do not fit a saved word and, like malformed hex,
  // end in the caller's E05.
  if (!remote || !bytes || bytes->empty() || bytes->size() > 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes->size(); ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes)[i])) << (8 * i);
  // The client's register number is not the slot's own number; the core kind decides the mapping.
  const std::optional<RegisterSlot> slot = register_slot(current_core_kind(), *remote);
  const bool in_task = slot && slot->access == RegisterAccess::plain &&
                       probe.write_thread_register(probe.selected_thread, slot->number, value);
  // A register the saved context does not hold is the core's.
  return in_task ? std::string("OK") : write_register(payload);
}

}  // namespace

// Acts on "Hg"; other forms such as "Hc" are accepted without effect. The selection is cleared
// before the lookup, so an unknown id leaves register packets on the core.
std::string set_thread(std::string_view payload) {
  KernelProbe* probe = active_probe();
  if (probe == nullptr || payload.size() < 2 || payload[1] != 'g') return "OK";
  const std::string_view id_text = payload.substr(2);
  probe->selected_thread = kNoThread;
  if (id_text == "0" || id_text == "-1") return "OK";
  const ThreadRecord* record = find_thread(parse_thread_id(id_text));
  if (record == nullptr) return std::string(kThreadError);
  // The running task's registers are the core's.
  if (record->thread_id != current_thread_id()) probe->selected_thread = record->thread_id;
  return "OK";
}

std::string current_thread_query(std::string_view) {
  if (!thread_awareness_active()) return "OK";
  return "QC" + thread_id_text(current_thread_id());
}

// One list can span several replies: qfThreadInfo starts at the first task, later queries go on
// from thread_info_index, and "l" ends the list.
std::string thread_info_query(std::string_view payload) {
  KernelProbe* probe = active_probe();
  if (probe == nullptr) return "l";
  if (payload.starts_with("qfThreadInfo")) probe->thread_info_index = 0;
  const std::vector<ThreadRecord>& threads = probe->threads;
  std::size_t& index = probe->thread_info_index;
  if (index >= threads.size()) return "l";
  // The first id goes in without a size test, so each such reply advances the index and the
  // client's loop ends.
  std::string reply = "m" + thread_id_text(threads[index++].thread_id);
  while (index < threads.size() && reply.size() + kRoomForNextId <= kThreadListReplyLimit)
    reply += "," + thread_id_text(threads[index++].thread_id);
  return reply;
}

// The client's packet carries the value of the symbol asked for last: in "qSymbol:20000010:7078"
// the part before the second colon, 20000010, goes to the probe, which names the next symbol it
// wants. An empty name ends the exchange with OK. The opening packet passes an empty value.
std::string symbol_query(std::string_view payload) {
  KernelProbe* probe = kernel_probe();
  if (probe == nullptr || !payload.starts_with(kSymbolPrefix)) return "OK";
  // A client opens the exchange when it connects and after it read new symbols.
  if (payload == kSymbolExchangeOpening) probe->restart_symbol_lookup();
  const std::string_view rest = payload.substr(kSymbolPrefix.size());
  std::string next_name;
  probe->initialize_symbols(next_name, rest.substr(0, rest.find(':')));
  if (!next_name.empty()) return std::string(kSymbolPrefix) + hex_encode_text(next_name);
  // A halted kernel shows its tasks at once, not only from the next stop on.
  if (probe->symbols_resolved && !thread_awareness_active() && !current_core_debug_info().running)
    thread_stop_field();
  return "OK";
}

std::string thread_extra_info(std::string_view payload) {
  if (!thread_awareness_active() || !payload.starts_with(kExtraInfoPrefix)) return "";
  const ThreadRecord* record = find_thread(parse_thread_id(payload.substr(kExtraInfoPrefix.size())));
  return record == nullptr ? "" : hex_encode_text(record->thread_name);
}

// The id follows the one-letter packet name, as in "T20000AB0".
std::string thread_alive(std::string_view payload) {
  if (!thread_awareness_active()) return std::string(kThreadError);
  return find_thread(parse_thread_id(payload.substr(1))) != nullptr ? "OK" : std::string(kThreadError);
}

std::string thread_read_all(std::string_view) {
  KernelProbe* probe = active_probe();
  if (probe == nullptr || probe->selected_thread == kNoThread) return read_all_registers();
  return probe->read_thread_registers(probe->selected_thread);
}

std::string thread_write_register(std::string_view payload) {
  KernelProbe* probe = active_probe();
  if (probe == nullptr || probe->selected_thread == kNoThread) return write_register(payload);
  const std::optional<std::string> reply = write_selected_task_register(*probe, payload);
  if (!reply) {
    write_message(MessageLevel::error, "ERROR Writing Register while converting value!");
    return std::string(kWriteError);
  }
  return *reply;
}

std::string thread_resume(ConnectionFlags& flags, std::string_view payload) {
  forget_selection();
  return resume_packet(flags, payload);
}

std::string thread_step(ConnectionFlags& flags, std::string_view payload) {
  forget_selection();
  return step_packet(flags, payload);
}

// Besides building the text it refreshes the task list, and symbol_query calls it for that effect
// alone.
std::string thread_stop_field() {
  KernelProbe* probe = kernel_probe();
  if (probe == nullptr) return "";
  if (!thread_awareness_active()) {
    if (!probe->is_scheduler_running()) return "";
    write_message(MessageLevel::plain, "Kernel thread information now available.");
  }
  probe->update_thread_list();
  // Id 0 would mean "any thread" to the client.
  if (!probe->current_thread) return "";
  return "thread:" + thread_id_text(current_thread_id()) + ";";
}

// Repeats the current thread known from the last refresh without reading the target: signal 5
// gives "T05thread:20000AB0;", or "S05" when no thread is known.
std::string last_stop_reply(std::uint8_t signal) {
  const KernelProbe* probe = active_probe();
  if (probe == nullptr || !probe->current_thread) return "S" + byte_to_hex(signal);
  return "T" + byte_to_hex(signal) + "thread:" + thread_id_text(current_thread_id()) + ";";
}

// "IDLE" becomes "49444C45".
std::string hex_encode_text(std::string_view text) { return upper_hex_of_bytes(text); }

}  // namespace kv::gdbserver
