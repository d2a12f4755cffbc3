// Requests and replies on the serial line. A reply is a length byte and that
// many bytes, or 0, a 16-bit length and that many bytes; it has no check byte.
#include <string>

#include "kv/serial/serial_library.h"
#include "kv/serial/serialcm2_abi.h"
#include "kv/trace_log.h"
#include "line_io.h"
#include "sap_state.h"
#include "serial_frame.h"
#include "serial_reply.h"

using kv::ethernet::ReplyBuffer;
using kv::serial::serial_async_status;
using kv::serial::serial_char_ready;
using kv::serial::serial_flush_input;
using kv::serial::serial_flush_output;
using kv::serial::serial_get_char_timeout;
using kv::serial::serial_put_char;

namespace kv::sap::sap_detail {
namespace {

// The long form stores the command size plus 4 in 16 bits, so 65531 is the largest size that fits.
constexpr std::size_t kLongFrameLimit = 0xFFFF - 4;

// Division rounds down and the added tick makes up for it, so the wait is not shorter than asked:
// 250 ms gives 4 + 1 = 5 ticks, or 275 ms. The limit applies to each byte, so a long reply may
// take much longer in total.
std::int32_t reply_ticks() { return static_cast<std::int32_t>(state().timeout_ms / serialcm2::kTickMs + 1); }

bool read_reply_byte(std::uint8_t& c) {
  serial_get_char_timeout(c, reply_ticks());
  return serial_async_status() == serialcm2::kStatusOk;
}

// The size is checked before framing because serial_frame does not check it. Output still waiting
// is dropped first, so the new frame does not follow the rest of an old one.
bool put_frame(const CommandStream& command, std::uint8_t packet_type) {
  if (command.size() > kLongFrameLimit) {
    report_comms_error("Serial command too long.");
    return false;
  }
  const std::vector<std::uint8_t> frame = serial_frame(packet_type, command.bytes());
  serial_flush_output();
  for (std::uint8_t byte : frame) serial_put_char(byte);
  return true;
}

bool line_ready() {
  if (state().port_open) return true;
  report_comms_error("Device is not open.");
  return false;
}

// Used once a reply has begun: its remaining bytes must go, or the next request would read them as
// a length.
bool fail_reply() {
  serial_flush_input();
  serial_flush_output();
  return false;
}

}  // namespace

bool send_serial(const CommandStream& command, std::uint8_t packet_type) {
  if (!line_ready()) return false;
  // Input that is already waiting belongs to no current request and would be taken as the start of
  // this reply.
  if (serial_char_ready(state().serial_port)) serial_flush_input();
  if (!put_frame(command, packet_type)) return false;
  ReplyBuffer& reply = state().reply;
  std::size_t announced = 0;
  switch (read_serial_reply(read_reply_byte, reply, announced)) {
    case SerialReply::complete:
      return true;
    // Not even a length byte came, so there is no partial reply to flush.
    case SerialReply::no_reply:
      report_comms_error("Serial timed out");
      return false;
    case SerialReply::too_long:
      debug_log("Serial reply of " + std::to_string(announced) + " bytes refused: the reply buffer holds " +
                std::to_string(reply.bytes.size()));
      return fail_reply();
    case SerialReply::broken:
      break;
  }
  return fail_reply();
}

// Returns false in all cases, since no reply is read; whether the frame was sent is not reported.
bool transmit_serial(const CommandStream& command, std::uint8_t packet_type) {
  if (line_ready()) put_frame(command, packet_type);
  return false;
}

}  // namespace kv::sap::sap_detail
