// The process-wide state of the programmer protocol: the open line, the
// reply buffer, the reply time-out and the discovery switches.
#pragma once

#include <cstdint>

#include "kv/ethernet/ethernet.h"
#include "kv/sap/sap_commands.h"
#include "kv/sap/sap_usb_access.h"
#include "kv/sap/sapinterface.h"

namespace kv::sap::sap_detail {

struct SapState {
  CommsType comms = CommsType::Comms_nomode;
  bool port_open = false;
  std::int32_t serial_port = 0;
  ethernet::ReplyBuffer reply;
  std::uint32_t timeout_ms = kDefaultSapTimeoutMs;
  std::uint32_t saved_timeout_ms = kDefaultSapTimeoutMs;
  bool ethernet_disabled = false;
  ShortStr255 discovery_address{kBroadcastAddress};
  SapUsbAccess* usb = &libusb_sap_access();
  DeviceWords device_configuration{};
};

SapState& state();

// Keeps the reply time-out at `ms` for one request and restores it after.
class ScopedSapTimeout {
 public:
  explicit ScopedSapTimeout(std::uint32_t ms) : previous_(state().timeout_ms) { state().timeout_ms = ms; }
  ~ScopedSapTimeout() { state().timeout_ms = previous_; }
  ScopedSapTimeout(const ScopedSapTimeout&) = delete;
  ScopedSapTimeout& operator=(const ScopedSapTimeout&) = delete;

 private:
  std::uint32_t previous_;
};

}  // namespace kv::sap::sap_detail
