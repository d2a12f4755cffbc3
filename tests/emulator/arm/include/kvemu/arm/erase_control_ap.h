// The control AP of the larger radio-SoC family (found at AP 1): it stays
// reachable while access-port protection keeps the debugger off the MEM-AP
// and can erase the whole device.
//
// Registers: RESET 0x00 (1 holds the device in reset, 0 releases it),
// ERASEALL 0x04 (1 starts an erase), ERASEALLSTATUS 0x08 (1 busy, 0 done),
// APPROTECTSTATUS 0x0C (bit 0: 0 protected, 1 not protected), IDR 0xFC
// 0x02880000. An erase keeps ERASEALLSTATUS at 1 for `erase_busy_reads`
// reads, then the device's flash is erased and protection is gone.
//
// Knobs (EraseControlApConfig): idr, protected, erase_busy_reads,
// erase_never_ends (ERASEALLSTATUS stays 1, no erase).
#pragma once

#include <cstdint>

#include "kvemu/arm/access_port.h"
#include "kvemu/arm/target_device.h"

namespace kvemu::arm {

inline constexpr std::uint32_t kEraseControlApIdr = 0x02880000;

struct EraseControlApConfig {
  std::uint32_t idr = kEraseControlApIdr;
  bool protected_device = true;
  int erase_busy_reads = 3;
  bool erase_never_ends = false;
};

class EraseControlAp : public AccessPort {
 public:
  EraseControlAp(TargetDevice& device, EraseControlApConfig config = {})
      : device_(device), config_(config), protected_(config.protected_device) {}

  ApResult read(std::uint8_t address, std::uint32_t& value) override;
  ApResult write(std::uint8_t address, std::uint32_t value) override;

  bool is_protected() const { return protected_; }
  bool erasing() const { return erasing_; }
  int erases() const { return erases_; }

 private:
  std::uint32_t erase_status();

  TargetDevice& device_;
  EraseControlApConfig config_;
  bool protected_;
  bool erasing_ = false;
  int busy_reads_left_ = 0;
  int erases_ = 0;
  std::uint32_t reset_ = 0;
};

}  // namespace kvemu::arm
