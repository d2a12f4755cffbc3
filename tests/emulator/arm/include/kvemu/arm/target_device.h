// What the device-level models (MDM-AP, authentication AP, control AP,
// flash controllers, reset line) do to the device behind them. A Cortex-M
// core model implements it; tests may use a recording fake.
#pragma once

#include <cstdint>

namespace kvemu::arm {

class TargetDevice {
 public:
  virtual ~TargetDevice() = default;
  // Every flash byte becomes 0xFF.
  virtual void mass_erase() = 0;
  // While asserted the core is held in reset; the release runs the reset
  // sequence (vector fetch, halt on reset vector catch).
  virtual void hold_in_reset(bool asserted) = 0;
  virtual bool core_halted() const = 0;
  // The core executes WFI/WFE and waits (SLEEPING), with SLEEPDEEP set (deep sleep).
  virtual bool core_sleeping() const = 0;
  virtual bool core_sleepdeep() const = 0;
};

}  // namespace kvemu::arm
