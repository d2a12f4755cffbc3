// Puts an emulated target behind the emulated USB probe's shift-engine
// plug: shift packets and preset uploads go on to its shift engine
// unchanged; data-register writes drive its reset line; the sub-commands
// the probe does not know itself (block transfers, start-up modes) reach
// the target's own command handling.
#pragma once

#include "kvemu/arm/emulated_target.h"
#include "kvemu/probe/shift_engine.h"

namespace kvemu::arm {

class ProbeShiftAdapter : public kvemu::ShiftEngine {
 public:
  explicit ProbeShiftAdapter(EmulatedTarget& target) : target_(target) {}

  std::optional<std::vector<std::uint8_t>> shift(ShiftKind kind,
                                                 std::span<const std::uint8_t> arguments) override;
  void store_preset(std::uint8_t slot, std::span<const std::uint8_t> pattern) override;
  void mode_selected(bool swd) override { swd_selected_ = swd; }
  void speed_selected(std::uint8_t code) override { speed_ = code; }
  void data_register_written(std::uint8_t value) override { forward(1, std::span(&value, 1)); }
  std::optional<std::vector<std::uint8_t>> other_command(std::uint8_t sub_command,
                                                         std::span<const std::uint8_t> arguments) override {
    return forward(sub_command, arguments);
  }

  bool swd_selected() const { return swd_selected_; }
  std::uint8_t speed() const { return speed_; }

 private:
  std::optional<std::vector<std::uint8_t>> forward(std::uint8_t sub_command,
                                                   std::span<const std::uint8_t> arguments);

  EmulatedTarget& target_;
  bool swd_selected_ = false;
  std::uint8_t speed_ = 0;
};

}  // namespace kvemu::arm
