// A packet as one framed USB transfer: 0xAA 0x55, the big-endian payload
// count, the payload; the probe acknowledges with 0xEE before its reply.
#include "kv/packed.h"
#include "kv/time_base.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/cable_link.h"
#include "link_paths.h"
#include "link_state.h"

using kv::transport::kUsbProbeHeaderSize;
using kv::transport::usb_probe_bytes_available;
using kv::transport::usb_probe_last_error;
using kv::transport::usb_probe_read;
using kv::transport::usb_probe_transfer;
using kv::transport::usb_receive_buffer;
using kv::transport::usb_transfer_buffer;

namespace kv::unitwin::link_detail {
namespace {

constexpr std::uint32_t kDriverExtraMs = 100;
constexpr std::uint32_t kAcknowledgeGraceMs = 50;
constexpr std::int64_t kReplyWaitUs = 1'000'000;

// Reply bytes of a command already acknowledged: the wait gives up after a
// second, and a broken link ends the command at once.
bool wait_for_reply_bytes(std::uint32_t needed) {
  for (Timeout t(kReplyWaitUs);; t.idle()) {
    if (usb_probe_bytes_available() >= needed) return true;
    if (t.expired()) return false;
    HS_GOOD();
  }
}

std::uint32_t take_reply_bytes(std::uint32_t n) {
  usb_probe_read(n);
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < n; ++i) value = value * 256 + usb_receive_buffer()[i];
  return value;
}

}  // namespace

void usb_queue_byte(std::uint8_t b) {
  auto& s = link_state();
  if (s.usb_payload_count >= kUsbPayloadCapacity) {
    log_link_line("SEND_PROBE_BYTE : USB PACKET LONGER THAN THE TRANSMIT BUFFER - HS_ERROR := 0");
    fail_link();
    return;
  }
  usb_transfer_buffer()[kUsbProbeHeaderSize + s.usb_payload_count] = b;
  ++s.usb_payload_count;
}

void usb_exchange(std::uint32_t timeout_ms) {
  auto& s = link_state();
  auto& frame = usb_transfer_buffer();
  frame[0] = 0xAA;
  frame[1] = 0x55;
  write_be16(frame.data() + 2, s.usb_payload_count);
  usb_probe_transfer(s.usb_payload_count + kUsbProbeHeaderSize, timeout_ms + kDriverExtraMs);
  s.usb_payload_count = 0;
  // The whole time-out the command was given, so a long command is not cut
  // short and a silent probe is never read from an empty queue.
  const std::int64_t wait_us = (std::int64_t{timeout_ms} + kAcknowledgeGraceMs) * 1000;
  const bool answered =
      poll_until(wait_us, [] { return usb_probe_bytes_available() >= 1 || usb_probe_last_error() != 0; });
  if (!answered || usb_probe_last_error() != 0) {
    fail_link();
    return;
  }
  if (take_reply_bytes(1) != kProbeAcknowledge) fail_link();
}

std::uint8_t usb_receive_byte() {
  if (!wait_for_reply_bytes(1)) {
    log_link_line(" : ERROR HS_ERROR=0 (100)");
    fail_link();
    return 0;
  }
  const auto value = static_cast<std::uint8_t>(take_reply_bytes(1));
  link_state().last_received_value = value;
  return value;
}

void usb_receive_word() {
  if (!wait_for_reply_bytes(2)) {
    fail_link();
    return;
  }
  link_state().last_received_value = take_reply_bytes(2);
}

}  // namespace kv::unitwin::link_detail
