// The command set's state, shared by its source files only.
#pragma once

#include <cstdint>

namespace kv::probe::probe_detail {

struct ProbeCommandState {
  std::uint8_t interface_major_rev = 0;
  std::uint8_t interface_minor_rev = 0;
  bool extended_probe_firmware = false;
  bool interface_version_read = false;
  bool target_power_on = false;
  std::uint8_t target_power_code = 0;
  std::uint8_t current_shift_speed = 0;
  std::uint8_t data_register = 0;
  bool data_register_written = false;
  std::uint8_t control_register = 0;
  bool control_register_written = false;
};

ProbeCommandState& command_state();

// The probe is still there when its driver reports no error: a query it did
// not acknowledge then leaves the handshake good, a broken link leaves it bad.
void restore_handshake_unless_link_failed();

}  // namespace kv::probe::probe_detail
