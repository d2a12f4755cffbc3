// A TargetDevice that records what the device-level models do to it.
#pragma once

#include <vector>

#include "kvemu/arm/target_device.h"

namespace kvemu::arm {

class RecordingTargetDevice : public TargetDevice {
 public:
  void mass_erase() override { ++mass_erases; }
  void hold_in_reset(bool asserted) override { reset_line.push_back(asserted); }
  bool core_halted() const override { return halted; }
  bool core_sleeping() const override { return sleeping; }
  bool core_sleepdeep() const override { return sleepdeep; }

  int mass_erases = 0;
  // Every hold_in_reset call, in order.
  std::vector<bool> reset_line;
  bool halted = false;
  bool sleeping = false;
  bool sleepdeep = false;
};

}  // namespace kvemu::arm
