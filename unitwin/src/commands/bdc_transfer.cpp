// Script pairs: (0, byte) sends a byte to the target, (7, 0) takes one
// reply byte; a memory access ends with the single byte 0xFF. The last byte
// of the script goes out with the send-last routine, which does the exchange.
#include "bdc_transfer.h"

#include <vector>

#include "command_support.h"
#include "kv/command_exception.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_link.h"

namespace kv::unitwin::command_detail {
namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kScript = 29;
constexpr std::uint8_t kSendPair = 0;
constexpr std::uint8_t kReceivePair = 7;
constexpr std::uint8_t kCloseAccess = 0xFF;

void send_last(std::uint8_t b, SendLast last) {
  if (last == SendLast::long_timeout)
    send_last_probe_byte(b);
  else
    send_last_probe_byte_short(b);
}

// Needs at least one byte, because back() is taken unconditionally. The script callers guarantee
// this with their two-byte prefix; on the cable it rests on the command having a command byte.
void send_all(const std::vector<std::uint8_t>& bytes, SendLast last) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) send_probe_byte(bytes[i]);
  send_last(bytes.back(), last);
}

std::uint16_t take_reply(int reply_bytes) {
  if (reply_bytes == 1) return receive_probe_byte();
  if (reply_bytes == 2) {
    RECV16();
    return static_cast<std::uint16_t>(last_received_value());
  }
  return 0;
}

// RESUME, for example, becomes 7, 29, 0, 8, and the final 8 goes out through send_last. The reply
// is taken before the handshake is looked at, so a value from a failed exchange is dropped rather
// than returned.
std::uint16_t run_script(const BdcCommand& command) {
  std::vector<std::uint8_t> pairs;
  for (std::uint8_t b : command.bytes) pairs.insert(pairs.end(), {kSendPair, b});
  for (int i = 0; i < command.reply_bytes; ++i) pairs.insert(pairs.end(), {kReceivePair, 0});
  if (command.memory_access) pairs.push_back(kCloseAccess);
  std::vector<std::uint8_t> script{kEscape, kScript};
  script.insert(script.end(), pairs.begin(), pairs.end());
  send_all(script, command.last);
  const std::uint16_t reply = take_reply(command.reply_bytes);
  if (HS_ERROR() != 0) return reply;
  HS_GOOD();
  return 0;
}

// A byte reply comes in the high half of the cable's word.
std::uint16_t run_on_cable(const BdcCommand& command) {
  // Copied once outside the lambda, which may run several times; each repeat sends the whole
  // command again and takes a fresh reply.
  const std::vector<std::uint8_t> bytes(command.bytes);
  until_hs_good([&] {
    send_all(bytes, command.last);
    if (command.reply_bytes > 0) RECV16();
  });
  // Without a reply no RECV16 ran here, so this word is a leftover and the return below replaces
  // it with 0. A one-byte reply of 0x5A arrives as 0x5A00 and is shifted down.
  const auto word = static_cast<std::uint16_t>(last_received_value());
  if (command.reply_bytes == 1) return static_cast<std::uint16_t>(word >> 8);
  return command.reply_bytes == 2 ? word : 0;
}

}  // namespace

std::uint16_t run_bdc_command(const BdcCommand& command) {
  return on_cable() ? run_on_cable(command) : run_script(command);
}

void check_target_range(std::uint32_t first, std::uint32_t count) {
  // Written without first + count, which could wrap in 32 bits. From 0xFFFF a count of 1 passes (0
  // <= 0) and a count of 2 is refused (1 <= 0). An empty range passes at any address.
  if (count == 0 || (first <= kLastTargetAddress && count - 1 <= kLastTargetAddress - first)) return;
  log_line("ADDRESS $" + hex(first, 8) + " COUNT $" + hex(count, 8) + " OUTSIDE THE 64 KB TARGET SPACE");
  throw CommandException("address outside the target space");
}

void send_probe_script(std::initializer_list<std::uint8_t> pairs, SendLast last) {
  std::vector<std::uint8_t> script{kEscape, kScript};
  script.insert(script.end(), pairs.begin(), pairs.end());
  send_all(script, last);
}

}  // namespace kv::unitwin::command_detail
