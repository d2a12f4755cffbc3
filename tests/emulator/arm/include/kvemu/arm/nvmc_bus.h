// The flash controller (NVMC) of the smaller radio-SoC family and its
// read-back protection word, as a bus overlay over the rest of the device:
// READY 0x4001E400 (1 ready, 0 busy), CONFIG 0x4001E504 (0 read only,
// 1 write enabled, 2 erase enabled), ERASEALL 0x4001E50C, and the UICR
// protection word 0x10001004 (bits 15..8 zero: read-back protected). Every
// other access goes on to the inner bus.
//
// ERASEALL := 1 with CONFIG = 2 starts a full erase: READY reads 0 for
// `erase_busy_reads` reads, then the device's flash and the UICR are erased
// (the protection word becomes 0xFFFFFFFF) and READY reads 1. ERASEALL
// under any other CONFIG does nothing. A word written to the protection word
// with CONFIG = 1 is programmed (bits only go from 1 to 0).
//
// Knobs (NvmcConfig): protected (the protection word starts 0xFFFF00FF
// instead of 0xFFFFFFFF), erase_busy_reads, never_ready (an erase never
// ends and READY stays 0).
#pragma once

#include <cstdint>
#include <memory>

#include "kvemu/arm/debug_bus.h"
#include "kvemu/arm/target_device.h"

namespace kvemu::arm {

inline constexpr std::uint32_t kNvmcReady = 0x4001E400;
inline constexpr std::uint32_t kNvmcConfig = 0x4001E504;
inline constexpr std::uint32_t kNvmcEraseAll = 0x4001E50C;
inline constexpr std::uint32_t kUicrProtection = 0x10001004;

struct NvmcConfig {
  bool read_back_protected = true;
  int erase_busy_reads = 3;
  bool never_ready = false;
};

class NvmcBus : public DebugBus {
 public:
  NvmcBus(TargetDevice& device, std::shared_ptr<DebugBus> inner, NvmcConfig config = {});

  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  std::uint32_t config_register() const { return config_register_; }
  std::uint32_t protection_word() const { return protection_word_; }
  bool erasing() const { return erasing_; }
  int erases() const { return erases_; }
  // ERASEALL writes that found the controller not erase-enabled.
  int refused_erases() const { return refused_erases_; }

 private:
  std::uint32_t ready();

  TargetDevice& device_;
  std::shared_ptr<DebugBus> inner_;
  NvmcConfig config_;
  std::uint32_t config_register_ = 0;
  std::uint32_t protection_word_;
  bool erasing_ = false;
  int busy_reads_left_ = 0;
  int erases_ = 0;
  int refused_erases_ = 0;
};

}  // namespace kvemu::arm
