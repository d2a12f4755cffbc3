// What an emulated USB probe is set up with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace kvemu {

struct ProbeModelConfig {
  bool swd_supported = true;
  bool extended_firmware = false;
  // Extended-firmware query: version number per image code (0..5); the
  // boot-region firmware changes them as it takes over new images.
  std::map<std::uint8_t, std::uint32_t> extended_versions{{2, 123}};
  bool requests_application_update = false;
  std::uint16_t upgrade_crc8 = 0x00A5;
  std::uint8_t status_register = 0x78;
  // The answer to the run-mode query of an FX probe (none: no reply byte).
  std::optional<std::uint8_t> run_mode_reply;
  // Requests that find the probe gone after its restart command.
  int requests_missed_while_restarting = 3;
};

}  // namespace kvemu
