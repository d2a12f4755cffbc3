// The extended firmware of a USB probe: the boot region that the scrambled
// session commands rewrite (kv/probe/scrambled_channel_format.h holds their
// wire form), and what the probe starts after a restart.
//
// The region window runs from 0x60000 to 0xF7FFF, its checksum block at
// 0xF8000 holds the CRC-32 of the whole window (reflected IEEE polynomial,
// start 0, no final inversion) and the image size, both little-endian.
// Each image begins with "KVBL" (bootloader) or "KVAP" (application) and its
// version (16 bits big-endian, major x 100 + minor). After a restart:
//   a valid bootloader image is taken over as the bootloader and the window
//   emptied: the probe runs its bootloader and asks for its application;
//   a valid application image becomes the running application;
//   anything else leaves the probe in its bootloader, asking for its application.
// Running its application the probe erases nothing but the checksum block;
// erase and write need its bootloader and an open session, the blank check
// its bootloader.
// Flash programs only clear bits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kvemu/probe/probe_model_config.h"

namespace kvemu {

inline constexpr std::uint32_t kBootRegionStart = 0x60000;
inline constexpr std::uint32_t kBootChecksumBlock = 0xF8000;

enum class BootImageKind : std::uint8_t { bootloader, application };
// The first six bytes of a boot-region image.
std::vector<std::uint8_t> boot_image_header(BootImageKind kind, std::uint16_t version);

class BootRegionFirmware {
 public:
  explicit BootRegionFirmware(ProbeModelConfig& config);

  // Reply data of a boot-region command (behind the acknowledge); nothing:
  // not one of them, or the restart, which gets no answer.
  std::optional<std::vector<std::uint8_t>> command(std::uint8_t sub_command,
                                                   std::span<const std::uint8_t> args);
  // The restart command came: the probe is gone for a while (the model tells the bus).
  bool take_restart() {
    const bool r = restart_pending_;
    restart_pending_ = false;
    return r;
  }

  bool running_application() const { return running_application_; }
  std::vector<std::uint8_t> window() const;
  std::uint8_t last_run_mode_parameter() const { return run_mode_parameter_; }

  struct Observed {
    int sessions = 0;
    int sector_erases = 0;
    int checksum_erases = 0;
    int writes = 0;
    int refused = 0;
    int restarts = 0;
  };
  const Observed& observed() const { return observed_; }

 private:
  bool in_memory(std::uint64_t address, std::uint64_t length) const;
  std::uint8_t erase(std::uint32_t address);
  std::uint8_t blank_check(std::uint32_t address, std::uint32_t length) const;
  std::uint8_t write(std::uint32_t address, std::span<const std::uint8_t> data);
  void restart();
  bool checksum_valid() const;

  ProbeModelConfig& config_;
  std::vector<std::uint8_t> memory_;  // 0x60000 to the end of the checksum block
  bool running_application_ = true;
  bool session_open_ = false;
  bool restart_pending_ = false;
  std::uint8_t run_mode_parameter_ = 0;
  Observed observed_;
};

}  // namespace kvemu
