/*
 * Picks the handler for a packet payload from one ordered table and wraps its answer in a reply.
 * dispatch_packet takes the first matching row, logs its message, runs its handler with the
 * connection's flags and adds the checksum. The same table produces the qSupported answer from the
 * rows that have a nonzero announced rank, so handling a feature and offering it stay together. A
 * payload without a row gets an empty reply, which in the remote protocol means that the packet is
 * not supported.
 */
#include "kv/gdbserver/rsp_dispatch.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_breakpoints.h"
#include "kv/gdbserver/rsp_flash.h"
#include "kv/gdbserver/rsp_memory.h"
#include "kv/gdbserver/rsp_monitor.h"
#include "kv/gdbserver/rsp_registers.h"
#include "kv/gdbserver/rsp_run_control.h"
#include "kv/gdbserver/rsp_stop_query.h"
#include "kv/gdbserver/rsp_threads.h"
#include "kv/gdbserver/rsp_vcont.h"
#include "kv/gdbserver/rsp_xfer.h"
#include "kv/gdbserver/semihosting.h"

namespace kv::gdbserver {
namespace {

std::string handshake(ConnectionFlags&, std::string_view) { return supported_reply(); }

// The flag lives in the connection and holds until that is reset. From then on error replies leave
// out their "-" too.
std::string start_no_ack_mode(ConnectionFlags& flags, std::string_view) {
  flags.no_ack_mode = true;
  return "OK";
}

// Tells the client that no trace is running.
std::string trace_status(ConnectionFlags&, std::string_view) { return "T0"; }
// Reports zero threads with the done digit set, so the client does not ask for more.
std::string old_thread_info(ConnectionFlags&, std::string_view) { return "qM0010000000000000000"; }
// "1" says the server attached to an existing process, which makes GDB detach instead of kill when
// it quits.
std::string attached(ConnectionFlags&, std::string_view) { return "1"; }

// A handler that needs the payload alone.
template <std::string (*Handler)(std::string_view)>
std::string payload_only(ConnectionFlags&, std::string_view payload) {
  // Handler is a template argument, so each instance is an ordinary function whose address fits a
  // row of the constexpr table; a capturing lambda could not be stored that way.
  return Handler(payload);
}

// In this order: the first matching row wins ("qXfer:..." before "qC", "qC" alone).
constexpr std::array kRows = {
    DispatchRow{"qSupported", "", false, "Processing as HandshakeCommand", handshake, 0, ""},
    DispatchRow{"QStartNoAckMode", "", false, "Processing as QStartNoAckModeSet", start_no_ack_mode, 3,
                "QStartNoAckMode+"},
    DispatchRow{"?", "", false, "? : Return value of last signal.", stop_query_packet, 0, ""},
    DispatchRow{"g", "", false, "Processing as GDBC_Register.ReadAll", payload_only<thread_read_all>, 0, ""},
    DispatchRow{"m", "", false, "Processing as GDBC_Memory.Read", payload_only<read_memory>, 0, ""},
    DispatchRow{"M", "", false, "Processing as GDBC_Memory.Write", payload_only<write_memory>, 0, ""},
    DispatchRow{"G", "", false, "Processing as GDBC_Register.WriteAll", payload_only<write_all_registers>, 0,
                ""},
    DispatchRow{"X", "", false, "Processing as GDBC_Memory.WriteBinary", payload_only<write_binary>, 0, ""},
    DispatchRow{"p", "", false, "Processing as GDBC_Register.Read", payload_only<read_register>, 0, ""},
    DispatchRow{"P", "", false, "Processing as GDBC_Register.Write", payload_only<thread_write_register>, 0,
                ""},
    DispatchRow{"Z", "", false, "Processing as GDBC_RunControl.SetBreakpoint",
                payload_only<set_breakpoint_packet>, 0, ""},
    DispatchRow{"z", "", false, "Processing as GDBC_RunControl.RemoveBreakpoint",
                payload_only<remove_breakpoint_packet>, 0, ""},
    DispatchRow{"c", "", false, "Processing as GDBC_RunControl.Resume", thread_resume, 0, ""},
    DispatchRow{"s", "", false, "Processing as GDBC_RunControl.Step", thread_step, 0, ""},
    DispatchRow{"R", "", false, "Processing as GDBC_RunControl.Restart", restart_packet, 0, ""},
    DispatchRow{"k", "", false, "Processing as GDBC_RunControl.Kill", kill_packet, 0, ""},
    DispatchRow{"D", "", false, "Processing as GDBC_RunControl.Detach", detach_packet, 0, ""},
    // A client steps with s only when vCont? lists it; else it plants a breakpoint at the next instruction.
    DispatchRow{"vCont?", "", true, "Processing as vCont?", vcont_actions, 4, "vContSupported+"},
    DispatchRow{"vCont;", "", false, "Processing as vCont", vcont_packet, 0, ""},
    DispatchRow{"qXfer:features:read:", "", false, "Processing as ", payload_only<read_target_description>, 2,
                "qXfer:features:read+"},
    DispatchRow{"qXfer:memory-map:read::", "", false, "Processing as GDBC_qXfer.memory_map_read",
                payload_only<read_memory_map>, 1, "qXfer:memory-map:read+"},
    // Erase and done print their own line: in multiload mode they answer with none.
    DispatchRow{"vFlashErase:", "", false, "", flash_erase_packet, 0, ""},
    DispatchRow{"vFlashWrite:", "", false, "Processing as GDBC_vFlash.write",
                payload_only<flash_write_packet>, 0, ""},
    DispatchRow{"vFlashDone", "", false, "", payload_only<flash_done_packet>, 0, ""},
    DispatchRow{"F", "", false, "", resume_from_semihost_call, 0, ""},
    DispatchRow{"qRcmd,", "", false, "Processing as GDBC_qRcmd.execute",
                payload_only<execute_monitor_command>, 0, ""},
    DispatchRow{"H", "", false, "Processing as Set Thread (H...) command", payload_only<set_thread>, 0, ""},
    DispatchRow{"qC", "", true, "Return current thread ID (qC)", payload_only<current_thread_query>, 0, ""},
    DispatchRow{"qfThreadInfo", "qsThreadInfo", false, "Processing as qsThreadInfo/qfThreadInfo request.",
                payload_only<thread_info_query>, 0, ""},
    DispatchRow{"qSymbol", "", false, "Processing as qSymbol", payload_only<symbol_query>, 0, ""},
    DispatchRow{"qThreadExtraInfo", "", false, "Processing as qThreadExtraInfo",
                payload_only<thread_extra_info>, 0, ""},
    DispatchRow{"T", "", false, "Processing as T", payload_only<thread_alive>, 0, ""},
    DispatchRow{"qTStatus", "", false, "Processing as qTStatus request.", trace_status, 0, ""},
    DispatchRow{"qL", "", false, "Processing as qL (old style of asking thread information).",
                old_thread_info, 0, ""},
    DispatchRow{"qAttached", "", false, "Command_attach_or_launch (qAttached)", attached, 0, ""},
};

// Decides whether one prefix of a row fits. Most packets carry arguments behind the prefix, as in
// "m20000000,4", but a whole_payload row needs equality: "qC" must not catch "qCRC:", a different
// request.
bool prefix_matches(std::string_view prefix, bool whole_payload, std::string_view payload) {
  // Rows without an alternative hold an empty string there. starts_with is true for an empty
  // prefix, so without this test the first row would match every payload.
  if (prefix.empty()) return false;
  return whole_payload ? payload == prefix : payload.starts_with(prefix);
}

// Log output only. The client is told what supported_reply builds from the table, so a new feature
// line here does not announce anything; only the packet size comes from the same constant.
void print_handshake() {
  write_message(MessageLevel::command, "Handshaking with GDB Client...");
  write_message(MessageLevel::command, "Packet Size= " + std::string(kPacketSizeText));
  write_message(MessageLevel::command, "XML Memory-map support= +");
  write_message(MessageLevel::command, "XML Register definition support= +");
  write_message(MessageLevel::command, "Disable (+/-) Acknowledgement= +");
}

}  // namespace

// The table has static storage, so the span and its rows stay valid for the whole run.
std::span<const DispatchRow> dispatch_rows() { return kRows; }

// Returns a pointer into the static table, which the caller must not free, or nullptr when no row
// fits.
const DispatchRow* find_dispatch_row(std::string_view payload) {
  // The scan stops at the first hit, so a new row has to stand before any row whose shorter prefix
  // also fits its packets; otherwise it is never reached.
  for (const DispatchRow& row : kRows)
    if (prefix_matches(row.prefix, row.whole_payload, payload) ||
        prefix_matches(row.alternative, row.whole_payload, payload))
      return &row;
  return nullptr;
}

GdbPacket dispatch_packet(ConnectionFlags& flags, std::string_view payload) {
  GdbPacket reply;
  // Chosen before the handler runs. The answer to QStartNoAckMode therefore still carries "+",
  // although its handler switches acknowledgements off, and the next reply is the first without
  // one.
  reply.acknowledgement = flags.no_ack_mode ? "" : "+";
  if (const DispatchRow* row = find_dispatch_row(payload)) {
    // Logged before the handler runs, so that lines the handler prints itself come after it.
    if (!row->message.empty()) write_message(MessageLevel::command, row->message);
    // A row without a handler leaves the data empty, just like a payload that no row matches.
    if (row->handler != nullptr) reply.data = row->handler(flags, payload);
  } else {
    write_message(MessageLevel::command, "KV-WARNING : UNPROCESSED COMMAND!");
  }
  // Has to follow the handler, since it covers the data; for an empty reply it is 0, which is
  // framed as "$#00".
  reply.checksum = compute_checksum(reply.data);
  return reply;
}

// Builds the feature list by rank. The ranks 1 to 4 in the table give the packet size, then
// qXfer:memory-map:read+, qXfer:features:read+, QStartNoAckMode+ and vContSupported+, separated by
// semicolons.
std::string supported_reply() {
  print_handshake();
  std::vector<const DispatchRow*> announced;
  // Rank 0 means not announced. A row without a handler is left out as well, since the client
  // would only get an empty reply to a packet it had been offered.
  for (const DispatchRow& row : kRows)
    if (row.announced != 0 && row.handler != nullptr) announced.push_back(&row);
  // Table order serves matching, so the order of the answer needs its own rank. std::sort does not
  // keep equal elements in order, so each announced row needs a distinct rank.
  std::sort(announced.begin(), announced.end(),
            [](const DispatchRow* a, const DispatchRow* b) { return a->announced < b->announced; });
  std::string reply = "PacketSize=" + std::string(kPacketSizeText);
  for (const DispatchRow* row : announced) reply += ";" + std::string(row->feature);
  return reply;
}

}  // namespace kv::gdbserver
