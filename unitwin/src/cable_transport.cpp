// The transport routines: each does nothing on a failed link and hands the
// byte or the reply to the path of the hardware behind the link.
#include <algorithm>

#include "kv/sap/sapinterface.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"
#include "link_paths.h"
#include "link_state.h"

using kv::sap::CommsType;
using kv::sap::current_comms_type;
using kv::transport::usb_probe_bytes_available;

namespace kv::unitwin {
namespace {

using namespace link_detail;
using Kind = KVhardware_type;

// Carries commands as a run of send_probe_byte calls closed by one of the send_last forms. On the
// USB and programmer paths the bytes are queued and the last one starts the exchange, after which
// receive_probe_byte or RECV16 takes the reply. The send_last variants differ in timeout and
// packet code, and all of them end in send_last_probe_byte_timeout. They share the link state,
// where hs_error 0 marks a failed link.
bool link_down() { return link_state().hs_error == 0; }

// The packet code of one exchange, put back on every way out.
class ScopedPacketCode {
 public:
  // The initializer saves the old code before the body overwrites it, so nested scopes unwind in
  // the right order.
  explicit ScopedPacketCode(std::uint8_t code) : saved_(link_state().packet_code) {
    link_state().packet_code = code;
  }
  ~ScopedPacketCode() { link_state().packet_code = saved_; }
  ScopedPacketCode(const ScopedPacketCode&) = delete;
  ScopedPacketCode& operator=(const ScopedPacketCode&) = delete;

 private:
  std::uint8_t saved_;
};

}  // namespace

void send_probe_byte(std::uint8_t b) {
  if (link_down()) return;
  switch (current_hardware_type()) {
    case Kind::KVParallelBDMCable:
      SEND8_revB(b);
      break;
    case Kind::KVUSBTethra:
      usb_queue_byte(b);
      break;
    case Kind::KVHalberdTorvex:
      programmer_queue_byte(b);
      break;
    default:
      break;
  }
}

void send_last_probe_byte_timeout(std::uint8_t b, std::uint32_t timeout_ms) {
  if (link_down()) return;
  switch (current_hardware_type()) {
    case Kind::KVParallelBDMCable:
      SEND_CMD_revB(b, timeout_ms);
      break;
    case Kind::KVUSBTethra:
      usb_queue_byte(b);
      // Queueing the byte can itself fail the link, so the link is tested again before an exchange
      // is started.
      if (!link_down()) usb_exchange(timeout_ms);
      break;
    case Kind::KVHalberdTorvex:
      programmer_queue_byte(b);
      if (!link_down()) programmer_exchange(timeout_ms);
      break;
    default:
      break;
  }
}

void send_last_probe_byte_short(std::uint8_t b) {
  // A programmer reached over Ethernet gets the long timeout even from the short form, and so from
  // send_last_probe_byte_expect too.
  const bool over_ethernet = current_hardware_type() == Kind::KVHalberdTorvex &&
                             current_comms_type() == CommsType::Comms_EthernetMode;
  send_last_probe_byte_timeout(b, over_ethernet ? kLongTimeoutMs : kShortTimeoutMs);
}

void send_last_probe_byte(std::uint8_t b) { send_last_probe_byte_timeout(b, kLongTimeoutMs); }

void send_last_probe_byte_expect(std::uint8_t b, std::uint8_t code) {
  // Lives until the function returns, so the code is in force for the whole exchange.
  ScopedPacketCode use(code);
  send_last_probe_byte_short(b);
}

void send_last_probe_byte_expect_timeout(std::uint8_t b, std::uint8_t code, std::uint32_t timeout_ms) {
  ScopedPacketCode use(code);
  send_last_probe_byte_timeout(b, timeout_ms);
}

void send_last_probe_byte_expect_long(std::uint8_t b, std::uint8_t code) {
  send_last_probe_byte_expect_timeout(b, code, kLongTimeoutMs);
}

std::uint8_t receive_probe_byte() {
  // Cleared before the link test, so a failed link leaves 0 here and not the byte of an earlier
  // reply.
  link_state().last_received_value = 0;
  if (link_down()) {
    log_link_line(" : ALREADY ERROR HS_ERROR=0!!!!!!!!!!!!!!!!!!");
    return 0;
  }
  switch (current_hardware_type()) {
    case Kind::KVUSBTethra:
      return usb_receive_byte();
    case Kind::KVHalberdTorvex:
      return programmer_receive_byte();
    default:
      return 0;  // the cable's replies come as words
  }
}

void RECV16() {
  // Unlike receive_probe_byte, this leaves the last received value alone on a failed link; callers
  // must look at HS_ERROR before they use the word.
  if (link_down()) return;
  switch (current_hardware_type()) {
    case Kind::KVParallelBDMCable:
      RECV16_RevB();
      break;
    case Kind::KVUSBTethra:
      usb_receive_word();
      break;
    case Kind::KVHalberdTorvex:
      programmer_receive_word();
      break;
    default:
      break;
  }
}

std::uint16_t probe_bytes_available() {
  if (link_down()) return 0;
  switch (current_hardware_type()) {
    case Kind::KVUSBTethra:
      // Capped, because a plain cast would wrap: 70000 waiting bytes would be reported as 4464,
      // but come out as 65535.
      return static_cast<std::uint16_t>(std::min<std::uint32_t>(usb_probe_bytes_available(), 0xFFFF));
    case Kind::KVHalberdTorvex:
      return programmer_unread_bytes();
    default:
      return 0;
  }
}

}  // namespace kv::unitwin
