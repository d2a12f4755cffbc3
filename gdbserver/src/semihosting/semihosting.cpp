/*
 * Serves semihosting calls, in which the target halts on a special BKPT with the operation number
 * in R0 and its argument in R1. The stop check calls process_semihosting_operation, which runs the
 * handler from the operation table, writes the result to R0, moves the PC past the BKPT and
 * resumes. Console writes can instead go to GDB as a file request, and then
 * resume_from_semihost_call finishes the call when the F reply arrives. Console reads without
 * input leave the target on the BKPT to be served again.
 */
#include "kv/gdbserver/semihosting.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/semihosting_console.h"
#include "kv/gdbserver/semihosting_host_files.h"
#include "kv/gdbserver/semihosting_telnet.h"
#include "kv/gdbserver/server_commands.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kR0 = 0;
constexpr u32 kR1 = 1;
constexpr u32 kPc = 15;
// The Thumb encoding of BKPT 0xAB, the instruction that marks a semihosting call on Cortex-M.
constexpr u32 kSemihostingBkpt = 0xBEAB;
constexpr u32 kBkptSize = 2;
// The most bytes one console or file transfer moves.
constexpr u32 kChunk = 2048;
constexpr auto kFailed = static_cast<u32>(kHostFileFailed);
constexpr u32 kConsoleLength = 2048;
constexpr u32 kStdout = 1;
// Longer names than any host path are bad input.
constexpr u32 kNameLimit = 4096;

enum class Outcome : std::uint8_t {
  resume,             // served: past the BKPT and on
  handed_to_gdb,      // GDB's F reply finishes it
  waiting_for_input,  // a console read found nothing: served again at the next poll
  program_exit,       // SYS_EXIT: the halt is reported
};

// The state of one call while it is served. A handler that leaves r0 empty leaves the target's R0
// untouched, and one that leaves the outcome alone lets the target run on.
struct Request {
  const ConnectionFlags& flags;
  CoreDebugInfo& record;
  u32 block;                // R1: the parameter block, or the operation's one argument
  std::optional<u32> r0{};  // the result, when the operation gives one
  Outcome outcome = Outcome::resume;

  u32 word(unsigned index) const {
    u32 status = 0;
    // Parameters are consecutive 32-bit words: with the block at 0x20000100, word 2 is read from
    // 0x20000108.
    return session_api().read_32bit_value(0, block + 4 * index, &status);
  }
  u8 low_byte(unsigned index) const { return static_cast<u8>(word(index) & 0xFF); }
};

u32 register_value(u32 number) {
  u32 value = 0;
  session_api().get_mcu_register(0, number, &value);
  return value;
}

// A Cortex-M core halts in place when it steps a BKPT: the PC must really move.
void step_over_bkpt() { session_api().set_mcu_register(0, kPc, register_value(kPc) + kBkptSize); }

void resume_after_semihosting() {
  write_message(MessageLevel::debug, "Resuming MCU after Semihosting breakpoint.");
  session_api().target_resume();
}

std::optional<std::vector<u8>> target_bytes(u32 address, u32 count) {
  std::vector<u8> bytes(count);
  u32 done = 0;
  // A short read counts as failure; a count of zero succeeds with an empty vector and no library
  // call.
  if (count != 0 && (session_api().read_bytes(address, bytes.data(), count, &done) != 0 || done != count))
    return std::nullopt;
  return bytes;
}

bool put_target_bytes(u32 address, std::span<const u8> bytes) {
  u32 done = 0;
  // Nothing to write is a success, and a partial write is a failure.
  return bytes.empty() ||
         (session_api().write_bytes(address, bytes.data(), static_cast<u32>(bytes.size()), &done) == 0 &&
          done == bytes.size());
}

// Names are not terminated: the length says where they end.
std::optional<std::string> target_string(u32 address, u32 length) {
  // Tested before the read, so a wild length does not cause a huge allocation.
  if (length > kNameLimit) return std::nullopt;
  const std::optional<std::vector<u8>> bytes = target_bytes(address, length);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string lower_hex(u32 value, const char* format = "%x") {
  // Eight hex digits and the terminator fit easily; the format must take exactly one unsigned
  // value.
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

// `requested`: the target's length, of which `length` bytes are offered.
void hand_to_gdb(Request& r, u32 handle, u32 address, u32 length, u32 requested) {
  // Five bytes at 0x20000100 for stdout are sent as "Fwrite,1,20000100,5".
  send_packet_to_gdb(
      r.flags, "Fwrite," + lower_hex(handle) + "," + lower_hex(address, "%08x") + "," + lower_hex(length));
  // Remembers whether an interrupt was already pending, so that GDB's reply does not set the
  // target running again.
  r.record.semihost_halt = r.record.interrupted ? SemihostingHalt::interrupted_by_signal
                                                : SemihostingHalt::halted_and_waiting_to_resume;
  // The full length is kept, not the offered one: of 3000 bytes 2048 are offered, and if GDB
  // writes them all, R0 becomes 952.
  r.record.semihost_write_length = requested;
  r.outcome = Outcome::handed_to_gdb;
}

// With neither console selected the bytes go nowhere and R0 keeps its value.
// One write moves at most one chunk; R0 tells the target what is left.
void console_write(Request& r, u32 handle, u32 address, u32 requested) {
  const u32 length = std::min(requested, kChunk);
  if (r.record.console_via_telnet) {
    const std::optional<std::vector<u8>> bytes = target_bytes(address, length);
    if (bytes) send_to_console_client({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    // When GDB is served too, its reply sets R0. Otherwise R0 is the count left over, which is the
    // full count if the target's memory could not be read.
    if (!r.record.console_via_gdb) r.r0 = bytes ? requested - length : requested;
  }
  if (r.record.console_via_gdb) hand_to_gdb(r, handle, address, length, requested);
}

void console_read(Request& r, u32 address, u32 length) {
  std::vector<u8> bytes(std::min<std::size_t>(length, kConsoleInputSize));
  const std::size_t count = take_console_input(bytes);
  // R0 and the PC stay as they are, so the same BKPT is served again later. A read of zero bytes
  // does not wait.
  if (count == 0 && length != 0) {
    r.outcome = Outcome::waiting_for_input;
    return;
  }
  bytes.resize(count);
  // R0 tells how many bytes were not filled: 5 bytes for a request of 80 give 75.
  r.r0 = put_target_bytes(address, bytes) ? length - static_cast<u32>(count) : length;
}

void sys_open(Request& r) {
  const u32 address = r.word(0);
  const u8 mode = r.low_byte(1);
  const std::optional<std::string> name = target_string(address, r.low_byte(2));
  if (!name) {
    r.r0 = kFailed;
    return;
  }
  // The console by its mode: read (0-3), write (4-7), append (8-11) as stdin, stdout, stderr.
  if (upper_case(*name) == ":TT") {
    // Mode 4 gives 4 / 4 = 1, the stdout handle.
    if (mode < 12) r.r0 = mode / 4;
    return;
  }
  r.r0 = static_cast<u32>(open_file(*name, mode));
}

void sys_close(Request& r) {
  const u32 handle = r.word(0);
  r.r0 = is_console_handle(handle) ? 0 : static_cast<u32>(close_file(handle));
}

// R1 is the address of the character itself here, not of a parameter block.
void sys_writec(Request& r) { console_write(r, kStdout, r.block, 1); }

void sys_write0(Request& r) {
  u32 length = 0;
  // Counts up to the terminating zero, a failed read or the chunk limit, whichever comes first, so
  // unterminated text cannot run on through memory.
  for (u32 status = 0; length < kChunk; ++length)
    if (session_api().read_8bit_value(0, r.block + length, &status) == 0 || status != 0) break;
  console_write(r, kStdout, r.block, length);
}

void sys_write(Request& r) {
  const u32 handle = r.word(0);
  const u32 address = r.word(1);
  const u32 length = r.word(2);
  if (is_console_handle(handle)) {
    console_write(r, handle, address, length);
    return;
  }
  const std::optional<std::vector<u8>> bytes = target_bytes(address, std::min(length, kChunk));
  u32 written = 0;
  // R0 is the count not written, so 0 means done. A request of 3000 bytes moves at most 2048 and
  // leaves 952 for the target to write again.
  r.r0 = bytes && write_file(handle, *bytes, written) == 0 ? length - written : kFailed;
}

void sys_read(Request& r) {
  const u32 handle = r.word(0);
  const u32 address = r.word(1);
  const u32 length = r.word(2);
  if (is_console_handle(handle)) {
    console_read(r, address, length);
    return;
  }
  std::vector<u8> bytes(std::min(length, kChunk));
  u32 done = 0;
  if (read_file(handle, bytes, done) != 0) {
    r.r0 = kFailed;
    return;
  }
  // Cut to what was really read, so the unused tail of the buffer does not overwrite target
  // memory.
  bytes.resize(done);
  // At the end of the file nothing is read and R0 equals the requested length.
  r.r0 = put_target_bytes(address, bytes) ? length - done : kFailed;
}

// The byte itself is the result, so missing input cannot be told through R0 and the call waits
// instead.
void sys_readc(Request& r) {
  std::array<u8, 1> byte{};
  if (take_console_input(byte) == 0)
    r.outcome = Outcome::waiting_for_input;
  else
    r.r0 = byte[0];
}

void sys_istty(Request& r) { r.r0 = is_console_handle(r.word(0)) ? 1 : 0; }

void sys_seek(Request& r) {
  const u32 handle = r.word(0);
  // A console has no position; seeking on it succeeds without doing anything.
  r.r0 = is_console_handle(handle) ? 0 : static_cast<u32>(seek_file(handle, r.word(1)));
}

void sys_flen(Request& r) {
  const u32 handle = r.word(0);
  r.r0 = is_console_handle(handle) ? kConsoleLength : static_cast<u32>(file_length(handle));
}

void sys_remove(Request& r) {
  const std::optional<std::string> name = target_string(r.word(0), r.low_byte(1));
  r.r0 = name ? static_cast<u32>(remove_file(*name)) : kFailed;
}

void sys_rename(Request& r) {
  const std::optional<std::string> from = target_string(r.word(0), r.word(1));
  const std::optional<std::string> to = target_string(r.word(2), r.word(3));
  // Both names must be readable before the host file is touched.
  r.r0 = from && to ? static_cast<u32>(rename_file(*from, *to)) : kFailed;
}

void sys_errno(Request& r) { r.r0 = 0; }

void sys_exit(Request& r) { r.outcome = Outcome::program_exit; }

struct Operation {
  u32 number;
  std::string_view name;
  void (*serve)(Request&);
};

// The numbers are those of the Arm semihosting interface. Adding an operation takes a handler
// above and an entry here.
constexpr std::array kOperations{
    Operation{0x01, "SYS_OPEN", sys_open},     Operation{0x02, "SYS_CLOSE", sys_close},
    Operation{0x03, "SYS_WRITEC", sys_writec}, Operation{0x04, "SYS_WRITE0", sys_write0},
    Operation{0x05, "SYS_WRITE", sys_write},   Operation{0x06, "SYS_READ", sys_read},
    Operation{0x07, "SYS_READC", sys_readc},   Operation{0x09, "SYS_ISTTY", sys_istty},
    Operation{0x0A, "SYS_SEEK", sys_seek},     Operation{0x0C, "SYS_FLEN", sys_flen},
    Operation{0x0E, "SYS_REMOVE", sys_remove}, Operation{0x0F, "SYS_RENAME", sys_rename},
    Operation{0x13, "SYS_ERRNO", sys_errno},   Operation{0x18, "SYS_EXIT", sys_exit},
};

const Operation* find_operation(u32 number) {
  const auto found = std::find_if(kOperations.begin(), kOperations.end(),
                                  [number](const Operation& op) { return op.number == number; });
  // Null when the operation is not served; the caller then reports failure to the target.
  return found == kOperations.end() ? nullptr : &*found;
}

// True when the halt is reported to GDB.
bool complete(const Request& r) {
  switch (r.outcome) {
    case Outcome::handed_to_gdb:
      return false;
    case Outcome::program_exit:
      write_message(MessageLevel::plain, "Target program exited through semihosting (SYS_EXIT).");
      // Returns before the PC is moved, so the halt is reported on the BKPT itself.
      return true;
    case Outcome::waiting_for_input:
      // An interrupt reports the halt on the BKPT itself: the read is served
      // again when the target runs on, instead of returning nothing.
      return r.record.interrupted;
    case Outcome::resume:
      break;
  }
  step_over_bkpt();
  // The PC has already moved, so continuing after the reported interrupt does not repeat the
  // operation.
  if (r.record.interrupted) return true;
  resume_after_semihosting();
  return false;
}

// What GDB's reply says was not written: its return code is the count
// written, or -1 and an errno.
u32 unwritten(std::string_view payload, u32 length) {
  // For "F5,4" the comma is at 2, so one character after the F is taken: "5". Without a comma the
  // rest of the payload is the code.
  const std::string_view code = payload.substr(
      1, payload.find(',') == std::string_view::npos ? std::string_view::npos : payload.find(',') - 1);
  const std::optional<std::uint64_t> written = parse_hex_number(code);
  // A code that does not parse counts as nothing written.
  if (!written) return length;
  // The min keeps the subtraction from wrapping when the reply claims more than was requested.
  return length - static_cast<u32>(std::min<std::uint64_t>(*written, length));
}

}  // namespace

bool semihosting_is_reason_for_halt() {
  u32 status = 0;
  // The status is tested as well, so a failed read is not taken for a BKPT.
  return session_api().read_16bit_value(0, register_value(kPc), &status) == kSemihostingBkpt && status == 0;
}

bool process_semihosting_operation(const ConnectionFlags& flags) {
  // Any other halt goes back to the caller as one to report.
  if (!semihosting_is_reason_for_halt()) return true;
  Request r{flags, current_core_debug_info(), register_value(kR1)};
  const u32 number = register_value(kR0);
  if (const Operation* op = find_operation(number)) {
    write_message(MessageLevel::debug, "Semihosting breakpoint hit. " + std::string(op->name));
    op->serve(r);
  } else {
    // An unknown operation fails but still resumes the target, since the outcome keeps its
    // default.
    r.r0 = kFailed;
  }
  // R0 has to be written before complete, which may set the target running.
  if (r.r0) session_api().set_mcu_register(0, kR0, *r.r0);
  return complete(r);
}

// Bit 0 of the mode selects the telnet console and bit 1 GDB, so 3 selects both; 0 or a negative
// mode enables semihosting with neither. Pending input and the file table are set up afresh on
// each call.
void set_semihosting(std::int32_t mode, std::uint32_t port) {
  CoreDebugInfo& record = current_core_debug_info();
  record.semihosting_enabled = true;
  record.console_via_gdb = false;
  record.console_via_telnet = false;
  clear_console_input();
  create_file_table();
  init_file_table();
  if (mode < 0) mode = 0;
  if ((mode & 2) != 0) record.console_via_gdb = true;
  if ((mode & 1) == 0) return;
  // Tested before the cast to 16 bits, which would turn 65537 into port 1. Semihosting and a
  // chosen GDB console stay enabled.
  if (port > 0xFFFF) {
    write_message(MessageLevel::error,
                  "EXCEPTION : the console port " + std::to_string(port) + " is out of range.");
    return;
  }
  // Port 0 stands for the default port. The result is kept as the flag, so a server that did not
  // start gets no output.
  record.console_via_telnet = start_telnet_server(server_options().server_address,
                                                  port == 0 ? kDefaultConsolePort : static_cast<u16>(port));
}

std::string resume_from_semihost_call(ConnectionFlags& flags, std::string_view payload) {
  CoreDebugInfo& record = current_core_debug_info();
  // Without an open request the registers must not change: moving the PC would skip an instruction
  // of the program.
  if (record.semihost_halt == SemihostingHalt::not_waiting) {
    debug_log("ERROR - IGNORED SPURIOUS F COMMAND");
    return "";
  }
  // An interrupt byte that came while GDB had the request stops the target too.
  bool resume = record.semihost_halt == SemihostingHalt::halted_and_waiting_to_resume && !record.interrupted;
  // GDB's answers for a call that the user interrupted.
  if (payload.find("F-1,4") != std::string_view::npos || payload.ends_with(",C")) {
    resume = false;
    // Marked so that the next stop check reports the halt as signal 2.
    record.interrupted = true;
  }
  // The stop check ignores the target while a request is open, so this lets it work again.
  record.semihost_halt = SemihostingHalt::not_waiting;
  flags.reply_due = false;
  session_api().set_mcu_register(0, kR0, unwritten(payload, record.semihost_write_length));
  // Moved even when the target stays halted, so the next stop check no longer finds the BKPT and
  // reports an ordinary stop.
  step_over_bkpt();
  if (resume) resume_after_semihosting();
  return "";
}

void setup_semihosting_console() {
  clear_console_input();
  create_file_table();
  // From here on the hook can call set_semihosting, which does the actual enabling.
  set_semihosting_hook(set_semihosting);
}

void free_semihosting_console() {
  // The hook goes first, so it cannot start the console again while the server and the files are
  // being closed.
  set_semihosting_hook(nullptr);
  stop_telnet_server();
  close_all_files();
}

}  // namespace kv::gdbserver
