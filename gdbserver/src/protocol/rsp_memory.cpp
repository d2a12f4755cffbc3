/*
 * Turns memory read and write requests from the debugger's text packets into session library calls
 * and answers with hex data, OK or an error code. Each handler drops the command letter, splits
 * address, length and data with parse_request, and lets refusal turn down what cannot be served
 * before the 64-bit numbers are narrowed to 32 bits. Both write forms then share write_target,
 * which makes the transfer and reports failures, while the handlers report successes. A payload
 * must hold at least its command letter, because substr(1) throws on an empty view.
 */
#include "kv/gdbserver/rsp_memory.h"

#include <array>
#include <cstdint>
#include <optional>

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/session_library.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

constexpr std::string_view kReadError = "E02";
constexpr std::string_view kWriteError = "E03";
// One past the last 32-bit address: an access may end exactly here but not start here.
constexpr std::uint64_t kAddressSpaceEnd = 0x100000000ull;

struct MemoryRequest {
  std::string address_text;  // as received, for messages
  std::uint64_t address = 0;
  std::uint64_t length = 0;
  // Points into the caller's payload, so a request must not outlive that text; address_text is a
  // copy.
  std::string_view data;  // after ":" for the write forms
};

// "addr,length" with `data_follows`, then ":" and the data.
std::optional<MemoryRequest> parse_request(std::string_view arguments, bool data_follows) {
  // The first comma and the first colon after it are the separators, so later ones in binary data
  // stay data. "20000000,4:01020304" gives the address text 20000000, the length text 4 and eight
  // digits of data.
  const std::size_t comma = arguments.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view length_text = arguments.substr(comma + 1);
  MemoryRequest request;
  if (data_follows) {
    const std::size_t colon = length_text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    request.data = length_text.substr(colon + 1);
    length_text = length_text.substr(0, colon);
  }
  request.address_text = arguments.substr(0, comma);
  const std::optional<std::uint64_t> address = parse_hex_number(request.address_text);
  const std::optional<std::uint64_t> length = parse_hex_number(length_text);
  if (!address || !length) return std::nullopt;
  request.address = *address;
  request.length = *length;
  return request;
}

// An empty `what` leaves a leading space, as in " @20000000 (4 bytes)", which lets refusal append
// the text straight to its sentences.
std::string format_access(std::string_view what, std::string_view address, std::uint64_t length) {
  return std::string(what) + " @" + std::string(address) + " (" + std::to_string(length) + " bytes)";
}

// Why the target cannot serve this request, or nothing when it can.
std::optional<std::string> refusal(const MemoryRequest& request, std::string_view direction) {
  const std::string where = format_access("", request.address_text, request.length);
  if (session_api().target_running() != 0)
    return "Warning. Can't " + std::string(direction) + " memory while part is running." + where;
  // This check and the size check must come before the sum below: with the address under 2^32 and
  // the length capped, address + length cannot wrap around.
  if (request.address >= kAddressSpaceEnd)
    return "Ignoring 64-bit " + std::string(direction == "read" ? "read" : "write") + where;
  if (request.length > kTransferBufferSize)
    return "Memory request larger than the transfer buffer of " + std::to_string(kTransferBufferSize) +
           " bytes." + where;
  // In hex, address FFFFFFF0 with length 10 sums to exactly 100000000 and passes, while length 11
  // is refused.
  if (request.address + request.length > kAddressSpaceEnd)
    return "Memory request past the end of the address space." + where;
  return std::nullopt;
}

// Expects a request that refusal has passed, since the casts would otherwise drop high bits, and
// at least request.length bytes in `bytes`. `value_text` is used only in the error message.
std::string write_target(const MemoryRequest& request, std::string_view bytes, std::string_view value_text) {
  const auto address = static_cast<u32>(request.address);
  const auto length = static_cast<u32>(request.length);
  u32 written = 0;
  const u32 result =
      session_api().write_bytes(address, reinterpret_cast<const u8*>(bytes.data()), length, &written);
  const std::string target = hex_long(address).str();
  // A short transfer counts as a failure even when the library returns 0.
  if (result != 0 || written != length) {
    write_message(MessageLevel::command, "Error writing to Memory Address: " + target +
                                             " - Length of: " + std::to_string(length) +
                                             " - Value of: " + std::string(value_text));
    return logged_reply(std::string(kWriteError));
  }
  return logged_reply("OK");
}

}  // namespace

std::string read_memory(std::string_view payload) {
  debug_log("command_Read(" + std::string(payload) + ")");
  const std::optional<MemoryRequest> request = parse_request(payload.substr(1), false);
  if (!request) {
    write_message(MessageLevel::error, "ERROR Reading Memory (Converting Address/Length Fields)!");
    return logged_reply(std::string(kReadError));
  }
  if (const std::optional<std::string> why = refusal(*request, "read")) {
    write_message(MessageLevel::error, *why);
    return logged_reply(std::string(kReadError));
  }
  const auto address = static_cast<u32>(request->address);
  const auto length = static_cast<u32>(request->length);
  // One buffer serves all calls and is overwritten by each, so two reads must not run at once.
  // refusal has already capped the length at its size.
  static std::array<u8, kTransferBufferSize> buffer;
  u32 done = 0;
  const u32 result = session_api().read_bytes(address, buffer.data(), length, &done);
  const std::string target = hex_long(address).str();
  if (result != 0 || done != length) {
    write_message(MessageLevel::command,
                  "Error reading Memory Address: " + target + " - Length of: " + std::to_string(length));
    return logged_reply(std::string(kReadError));
  }
  // Takes just `length` bytes, because the rest of the buffer may still hold data of an earlier,
  // longer read.
  std::string reply = upper_hex_of_bytes({reinterpret_cast<const char*>(buffer.data()), length});
  write_message(MessageLevel::command, format_access("Reading", target + ":" + reply, length));
  return logged_reply(std::move(reply));
}

std::string write_memory(std::string_view payload) {
  debug_log("command_Write(" + std::string(payload) + ")");
  // Halving the digit count avoids the overflow that doubling a huge length could cause. Length 4
  // needs eight digits: seven give 7 / 2 = 3 and are refused, and digits past the eighth are
  // ignored.
  const std::optional<MemoryRequest> request = parse_request(payload.substr(1), true);
  // A data part shorter than the length would leave the rest of the write made up.
  const std::optional<std::string> bytes = request && request->length <= request->data.size() / 2
                                               ? bytes_of_hex(request->data.substr(0, 2 * request->length))
                                               : std::nullopt;
  // Covers a malformed request, too few digits and digits that do not decode, so below this point
  // `request` holds a value too.
  if (!bytes) {
    write_message(MessageLevel::error, "ERROR Writing Memory (Converting Address/Length Fields)!");
    return logged_reply(std::string(kWriteError));
  }
  if (const std::optional<std::string> why = refusal(*request, "write")) {
    write_message(MessageLevel::error, *why);
    return logged_reply(std::string(kWriteError));
  }
  const std::string_view hex = request->data.substr(0, bytes->size() * 2);
  std::string reply = write_target(*request, *bytes, hex);
  if (reply == "OK")
    write_message(
        MessageLevel::command,
        format_access("Writing", hex_long(static_cast<u32>(request->address)).str() + ":" + std::string(hex),
                      request->length));
  return reply;
}

// Each payload character is one byte here, so the length is compared with the data size directly.
// Escapes must therefore be resolved before the payload arrives; characters beyond the length are
// ignored.
std::string write_binary(std::string_view payload) {
  debug_log("WriteBinary(" + std::string(payload) + ")");
  const std::optional<MemoryRequest> request = parse_request(payload.substr(1), true);
  if (!request || request->data.size() < request->length) {
    write_message(MessageLevel::error, "ERROR Writing Memory (Converting Address/Length Fields)!");
    return logged_reply(std::string(kWriteError));
  }
  if (const std::optional<std::string> why = refusal(*request, "write")) {
    write_message(MessageLevel::error, *why);
    return logged_reply(std::string(kWriteError));
  }
  // The fixed text keeps the raw bytes out of the error message.
  std::string reply = write_target(*request, request->data.substr(0, request->length), "Binary Data");
  if (reply == "OK")
    write_message(
        MessageLevel::command,
        format_access("Writing Binary", hex_long(static_cast<u32>(request->address)).str(), request->length));
  return reply;
}

}  // namespace kv::gdbserver
