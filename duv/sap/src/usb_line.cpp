// Requests on a USB line: packet type and command bytes in one write, the
// reply as one read.
#include <vector>

#include "line_io.h"
#include "sap_state.h"

using kv::ethernet::ReplyBuffer;

namespace kv::sap::sap_detail {
namespace {

// Checks the port and the access object for both senders, so send_usb may use state().usb without
// a null test after a true result.
bool write_request(const CommandStream& command, std::uint8_t packet_type) {
  SapUsbAccess* usb = state().usb;
  if (!state().port_open || usb == nullptr) {
    report_comms_error("Device is not open.");
    return false;
  }
  std::vector<std::uint8_t> request;
  request.reserve(command.size() + 1);
  request.push_back(packet_type);
  request.insert(request.end(), command.bytes().begin(), command.bytes().end());
  if (usb->write(request.data(), request.size())) return true;
  report_comms_error("USB Command transmission failure.");
  return false;
}

}  // namespace

// Sends, then reads once with the whole buffer offered and the current time-out. A read that
// succeeds with 0 bytes is a success with an empty reply.
bool send_usb(const CommandStream& command, std::uint8_t packet_type) {
  if (!write_request(command, packet_type)) return false;
  ReplyBuffer& reply = state().reply;
  std::size_t received = 0;
  if (!state().usb->read(reply.bytes.data(), reply.bytes.size(), received, state().timeout_ms)) {
    reply.length = 0;
    report_comms_error("USB Command reception failure.");
    return false;
  }
  // The count comes from the access object and is capped at the buffer size, so the reply
  // accessors stay inside the buffer.
  reply.length = static_cast<std::int32_t>(std::min(received, reply.bytes.size()));
  return true;
}

// Returns false in all cases; a failed write shows up in the log text alone.
bool transmit_usb(const CommandStream& command, std::uint8_t packet_type) {
  write_request(command, packet_type);
  return false;
}

}  // namespace kv::sap::sap_detail
