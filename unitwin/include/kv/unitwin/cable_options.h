// The library-wide settings that hosts make through the exports and the
// command layer reads: the protocol options, the target power options and
// the revision of the contacted probe's interface firmware. The library
// keeps them in memory for its load; nothing saves or loads them.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::unitwin {

struct ProtocolOptions {
  // Enabling background debug selects the BDC clock source bit (0x08).
  bool clock_select = true;
  // Run control measures the BDC clock again afterwards.
  bool resynchronise = true;
  // The argument of every clock measurement.
  std::uint32_t sync_value = 10;
};

inline constexpr std::uint8_t kVoltageCodeOff = 0;
inline constexpr std::uint8_t kVoltageCode3V = 128;
inline constexpr std::uint8_t kVoltageCode5V = 255;

// Named after the connection-settings keys; delays in milliseconds.
struct PowerOptions {
  bool use_halberdpro_relays = true;  // the target's power may be switched
  bool poweroffonexit = false;
  std::uint8_t currentvoltage = kVoltageCode5V;
  std::uint32_t halberdpro_power_down_delay = 250;
  std::uint32_t halberdpro_power_up_delay = 250;
  std::uint32_t tethra_power_down_delay = 250;
  std::uint32_t tethra_power_up_delay = 1000;
};

struct InterfaceRevision {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

const ProtocolOptions& protocol_options();
void store_protocol_options(const ProtocolOptions& options);

const PowerOptions& power_options();
void store_power_options(const PowerOptions& options);
// The voltage code of a host's voltage: 0 and 2 off, 3 and 128 3 V, 5, 255
// and any negative value 5 V. Nothing for any other value: an unknown
// voltage must not switch the target to 5 V.
std::optional<std::uint8_t> voltage_code_of(std::int32_t voltage);

// 0.0 until a probe was contacted.
const InterfaceRevision& interface_revision();
void set_interface_revision(InterfaceRevision revision);
// Below 3.30: sub-codes 6, 7 and 9 are missing and the cable words stand in.
bool has_old_firmware();
// Firmware 3.20 and later has the block commands.
bool revision_has_fast_blocks(InterfaceRevision revision);
// Found at the probe contact: block transfers through the probe are allowed.
bool fast_block_capability();
void set_fast_block_capability(bool allowed);

}  // namespace kv::unitwin
