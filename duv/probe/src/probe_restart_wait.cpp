// The wait for a probe that restarts: a USB probe leaves the bus and comes
// back under its serial number, a network programmer answers pings again,
// any other line is opened again.
#include "kv/ethernet/ethernet.h"
#include "kv/probe/boot_regions.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/scrambled_channel_format.h"
#include "kv/time_base.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/wdusb_decl.h"

using kv::transport::KVinterface_type;
using kv::transport::open_port_state;

namespace kv::probe {
namespace {

constexpr std::uint8_t kTypedPacket = 26;
constexpr std::uint32_t kUsbRetryMs = 1000;
constexpr std::uint32_t kUsbSettleMs = 6000;
constexpr std::uint32_t kPingTimeoutMs = 1250;
constexpr std::uint32_t kFirstPingDelayMs = 1250;
constexpr int kReopenTries = 4;

// The probe restarts instead of answering, so no USB reply is expected for this packet; the
// expectation is switched back on for the traffic that follows.
void send_reboot() {
  transport::set_usb_reply_expected(false);
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_typed(scrambled_channel::kRebootProbe, kTypedPacket, 0);
  transport::set_usb_reply_expected(true);
}

// The serial is taken before the first wait, as the probe is looked up by it once it is back on
// the bus. A timeout of 5000 ms gives 5000 / 1000 + 1 = 6 attempts, each after a one-second sleep,
// and a timeout of 0 still gives one.
bool wait_for_usb_device(std::uint32_t timeout_ms) {
  const ShortStr255 serial = usb::get_current_usb_device_serial();
  for (std::uint32_t attempt = 0; attempt < timeout_ms / 1000 + 1; ++attempt) {
    sleep_ms(kUsbRetryMs);
    if (usb::open_usb_device_by_serial(usb::kvOpenUsbDeviceOpenOption::kvKeepExistingUsbConnectionsOpen,
                                       serial.view())) {
      set_HS_ERROR(kHsGood);
      sleep_ms(kUsbSettleMs);
      return true;
    }
  }
  set_HS_ERROR(kHsBad);
  return false;
}

bool wait_for_ping(std::uint32_t timeout_ms) {
  sleep_ms(kFirstPingDelayMs);
  const std::int64_t start = get_time_microseconds();
  // The deadline is tested only after a failed ping, so at least one is sent and the wait can
  // overrun by one ping. The 64-bit product keeps the change from milliseconds to microseconds
  // from overflowing.
  while (!ethernet::ethernet_ping(kPingTimeoutMs)) {
    if (get_time_microseconds() - start > std::int64_t{timeout_ms} * 1000) {
      set_HS_ERROR(kHsBad);
      return false;
    }
  }
  set_HS_ERROR(kHsGood);
  return true;
}

bool reopen_port(std::uint32_t timeout_ms) {
  const std::uint16_t port = open_port_state().open_port_number;
  transport::close_port_driver();
  // Here the timeout is a fixed sleep, not a limit: the tries, up to four, follow it without a
  // pause between them.
  sleep_ms(timeout_ms);
  for (int attempt = 0; attempt < kReopenTries; ++attempt) {
    if (transport::LOAD_PORT_DRIVER(port)) {
      set_HS_ERROR(kHsGood);
      return true;
    }
  }
  return false;
}

}  // namespace

bool wait_for_probe_restart(std::uint32_t timeout_ms) {
  send_reboot();
  switch (open_port_state().port_interface_kind) {
    case KVinterface_type::KVUsbFTDIorWindriver:
    case KVinterface_type::KVUsbWinDriver:
      return wait_for_usb_device(timeout_ms);
    case KVinterface_type::KVEthernetPortTest:
      return wait_for_ping(timeout_ms);
    default:
      return reopen_port(timeout_ms);
  }
}

}  // namespace kv::probe
