// What the transports need of layers that sit above or beside them: the
// probe protocol (handshake state and the shift-speed command), the JTAG
// chain setters, the interface-state record's trim and partition fields and
// the probe-firmware library. Each is a hook the owning layer installs;
// without one the transports behave as if that layer had nothing to offer.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "kv/short_str.h"

namespace kv::transport {

struct ProbeProtocolHooks {
  // The probe handshake is good (the protocol's HS_ERROR state).
  std::function<bool()> handshake_good;
  // Sends the probe command that sets the shift speed.
  std::function<void(std::uint16_t code)> send_shift_speed;
};

struct JtagChainHooks {
  std::function<void(bool on)> set_user_daisy_chain;
  std::function<void(std::int32_t bits)> set_numbits_pre_ir;
  std::function<void(std::int32_t taps)> set_tap_num;
};

// The trim and partition fields of the host's interface-state record.
struct InterfaceStateFields {
  std::uint16_t partition_param = 0;
  std::uint8_t do_partitioning = 0;
  std::uint8_t do_trim = 0;
  std::uint8_t custom_trim = 0;
  long double trim_reference_frequency = 0;
};

// The open-source probe-firmware library's devices as the USB probe layer
// sees them. Without one installed there are no such devices.
class ProbeFirmwareDevices {
 public:
  virtual ~ProbeFirmwareDevices() = default;
  virtual bool load_tried() = 0;
  virtual void load() = 0;
  virtual std::int32_t enumerate() = 0;  // the device count
  virtual ShortStr255 serial(std::int32_t n) = 0;
  virtual ShortStr255 description(std::int32_t n) = 0;
  virtual bool open_by_serial(std::string_view serial) = 0;
  virtual void close() = 0;
  virtual void reset() = 0;
  virtual bool send_packet(const std::uint8_t* bytes, std::size_t length) = 0;
  // The reply's payload into `buffer`; `length` its size.
  virtual bool receive_packet(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                              std::uint32_t timeout_ms) = 0;
  virtual std::int32_t last_error() = 0;
};

void install_probe_protocol_hooks(ProbeProtocolHooks hooks);
const ProbeProtocolHooks& probe_protocol_hooks();
void install_jtag_chain_hooks(JtagChainHooks hooks);
const JtagChainHooks& jtag_chain_hooks();
// nullptr: the transports keep the fields in a record of their own.
void set_interface_state_fields(InterfaceStateFields* fields);
InterfaceStateFields& interface_state_fields();
// nullptr: no probe-firmware library devices.
void set_probe_firmware_devices(ProbeFirmwareDevices* devices);
ProbeFirmwareDevices* probe_firmware_devices();

}  // namespace kv::transport
