/*
 * Turns the vFlash packets into one download of the session library: an erase packet opens it,
 * write packets queue bytes into it, and the done packet ends it, which is when the device is
 * programmed. While a multiload is open, erase and done packets answer OK without effect, so
 * several loads gather in the download that start_multiload opened and end_multiload programs. One
 * shared state holds the byte count, the open flag and a serial that ties a download to the
 * connection that opened it. A failed programming run ends the whole session.
 */
#include "kv/gdbserver/rsp_flash.h"

#include <cstdint>
#include <optional>

#include "kv/gdbserver/console_dialog.h"
#include "kv/gdbserver/core_kind.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/register_access.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

constexpr std::string_view kErasePrefix = "vFlashErase:";
constexpr std::string_view kWritePrefix = "vFlashWrite:";
constexpr std::string_view kQueueError = "E08";
constexpr std::string_view kProgrammingError = "E03";
constexpr std::size_t kMaxAddressDigits = 8;
constexpr u32 kArmv8ProgramCounter = 32;
constexpr u32 kProgramCounter = 15;
// The session library's code that drops an open download unprogrammed.

struct FlashState {
  // Feeds the log line of flash_done; it restarts at 0 with each download.
  u32 queued_flash_bytes = 0;
  bool download_open = false;
  std::uint32_t downloads_opened = 0;  // the serial of the last download opened
  bool programming_failed = false;
};
FlashState& flash_state() {
  static UnitState<FlashState> s;
  return *s;
}

bool& multiload_active() { return target_settings().multiload_active; }

std::string bytes_text(std::string_view address, std::size_t count) {
  return "@" + std::string(address) + " (" + std::to_string(count) + " bytes)";
}

RegisterSlot program_counter_slot() {
  if (core_is_armv8()) return RegisterSlot{RegisterAccess::wide, kArmv8ProgramCounter, 8};
  return RegisterSlot{RegisterAccess::plain, kProgramCounter, 4};
}

// The serial of the download now open.
std::uint32_t flash_erase() {
  FlashState& s = flash_state();
  s.queued_flash_bytes = 0;
  session_api().start_download();
  write_message(MessageLevel::command, "Flash Write Queuing Begin");
  s.download_open = true;
  // The first serial is 1, which leaves 0 to mean that a connection opened no download.
  return ++s.downloads_opened;
}

// "addr,length", both hex.
bool erase_range_parses(std::string_view payload) {
  // The min keeps substr from throwing on a payload shorter than the prefix.
  // "vFlashErase:8000000,400" leaves "8000000,400". The two numbers are checked for form and then
  // dropped: the library is not given the range.
  const std::string_view range = payload.substr(std::min(payload.size(), kErasePrefix.size()));
  const std::size_t comma = range.find(',');
  return comma != std::string_view::npos && parse_hex_number(range.substr(0, comma)) &&
         parse_hex_number(range.substr(comma + 1));
}

// A failed programming run leaves the target in an unknown state: the session ends.
void end_session_after_failed_programming() {
  console_message_dialog(hostlink::mtError, "Error during flash programming. Terminating debug session.",
                         {hostlink::mbOK}, 0);
  // Set before session_ended, so whoever sees the session end can already learn the reason from
  // flash_programming_failed.
  flash_state().programming_failed = true;
  session_ended() = true;
  write_message(MessageLevel::error, "Error downloading to the device.");
}

std::string flash_done() {
  FlashState& s = flash_state();
  // Nothing was queued, so nothing failed: the session goes on.
  if (!s.download_open) {
    write_message(MessageLevel::error, "vFlashDone without a download: nothing to program.");
    return std::string(kProgrammingError);
  }
  // Cleared before programming, so a failed run leaves no download open either, and a second
  // vFlashDone gets E03 without reaching the library.
  s.download_open = false;
  write_message(MessageLevel::command, "Flash Write Queuing End - Start Flash programming (" +
                                           std::to_string(flash_state().queued_flash_bytes) + " bytes)");
  // Programming resets the core; a multiload puts the program counter of its start back.
  const RegisterSlot pc = program_counter_slot();
  // Must be read before end_download, whose reset changes it. It stays empty for a single load or
  // when the read fails, and the program counter is then left as programming set it.
  const std::optional<std::string> saved_pc = multiload_active() ? read_register_slot(pc) : std::nullopt;
  // Here 0 means failure, the reverse of write_bytes, where 0 is success.
  if (session_api().end_download() == 0) {
    end_session_after_failed_programming();
    return std::string(kProgrammingError);
  }
  if (saved_pc) write_register_slot(pc, *saved_pc);
  return "OK";
}

}  // namespace

std::string flash_erase_packet(ConnectionFlags& flags, std::string_view payload) {
  if (multiload_active()) return "OK";
  write_message(MessageLevel::command, "Processing as GDBC_vFlash.erase");
  if (!erase_range_parses(payload)) {
    write_message(MessageLevel::error, "ERROR Erasing Flash - Bad Parameters");
    return logged_reply(std::string(kProgrammingError));
  }
  // The connection keeps the serial, so that its end can drop this download and not one opened
  // later.
  flags.download_opened = flash_erase();
  return logged_reply("OK");
}

std::string flash_write_packet(std::string_view payload) {
  const std::string_view arguments = payload.substr(std::min(payload.size(), kWritePrefix.size()));
  // Only the first colon separates: the data is raw bytes and may hold colons of its own.
  // "vFlashWrite:8000000:" gives the address text "8000000" and everything after it as data.
  const std::size_t colon = arguments.find(':');
  const std::string_view address_text = arguments.substr(0, colon);
  const std::string_view data = colon == std::string_view::npos ? "" : arguments.substr(colon + 1);
  // Counts digits, not value, so nine digits are refused even with leading zeros. Up to eight hex
  // digits fit 32 bits, which keeps the later cast of the address from losing any.
  if (address_text.size() > kMaxAddressDigits) {
    write_message(MessageLevel::error, "Writing Flash at 64-bit address " +
                                           bytes_text(address_text, data.size()) + " not supported");
    return logged_reply(std::string(kQueueError));
  }
  const std::optional<std::uint64_t> address = parse_hex_number(address_text);
  if (!address || colon == std::string_view::npos) {
    write_message(MessageLevel::error, "ERROR Writing Flash - Bad Parameters");
    return logged_reply(std::string(kQueueError));
  }
  u32 written = 0;
  const u32 result =
      session_api().write_bytes(static_cast<u32>(*address), reinterpret_cast<const u8*>(data.data()),
                                static_cast<u32>(data.size()), &written);
  if (result != 0) {
    write_message(MessageLevel::error,
                  "Could not queue Write Flash " + bytes_text(address_text, data.size()));
    return logged_reply(std::string(kQueueError));
  }
  // Added only after the library took the bytes, so a refused write does not count.
  flash_state().queued_flash_bytes += static_cast<u32>(data.size());
  write_message(MessageLevel::command, "Queuing Write Flash " + bytes_text(address_text, data.size()));
  return logged_reply("OK");
}

std::string flash_done_packet(std::string_view) {
  if (multiload_active()) return "OK";
  write_message(MessageLevel::command, "Processing as GDBC_vFlash.done");
  return logged_reply(flash_done());
}

void abandon_download_of_gone_client(std::uint32_t download) {
  FlashState& s = flash_state();
  // Only the connection that opened the latest download may drop it: if one client opened 4 and
  // another then opened 5, the first one leaving changes nothing. A multiload's serial is handed
  // to no connection, so its download survives a client that leaves between loads.
  if (download == 0 || !s.download_open || download != s.downloads_opened) return;
  session_api().special_features(KV_SESSION_FEATURE_ABANDON_DOWNLOAD, 1, nullptr);
  s.download_open = false;
  write_message(MessageLevel::plain, "The client left during its download: nothing was programmed.");
}

bool flash_programming_failed() { return flash_state().programming_failed; }

// A second start would empty the download and lose what the loads so far queued.
bool start_multiload() {
  if (multiload_active()) {
    write_message(MessageLevel::error, "A multiload is already open: its loads are kept.");
    return true;
  }
  multiload_active() = true;
  flash_erase();
  return true;
}

// Without an open multiload there is nothing to program, and ending a
// download that never began would count as a failed run and end the session.
bool end_multiload() {
  if (!multiload_active()) {
    write_message(MessageLevel::error, "No multiload is open: nothing to program.");
    return true;
  }
  // Runs while multiload_active is still true, because flash_done saves and restores the program
  // counter only then. The flag is cleared whether or not programming succeeded.
  flash_done();
  multiload_active() = false;
  return true;
}

}  // namespace kv::gdbserver
