// Puts the ARM shift engine behind the emulated USB probe's shift-engine
// plug: shift packets and preset uploads go on to the engine unchanged.
#pragma once

#include <memory>

#include "kvemu/arm/shift_engine.h"
#include "kvemu/probe/shift_engine.h"

namespace kvemu::arm {

class ProbeShiftAdapter : public kvemu::ShiftEngine {
 public:
  explicit ProbeShiftAdapter(ShiftPacketHandler& handler) : handler_(handler) {}

  std::optional<std::vector<std::uint8_t>> shift(ShiftKind kind, std::span<const std::uint8_t> arguments) override;
  void store_preset(std::uint8_t slot, std::span<const std::uint8_t> pattern) override;
  void mode_selected(bool swd) override { swd_selected_ = swd; }
  void speed_selected(std::uint8_t code) override { speed_ = code; }

  bool swd_selected() const { return swd_selected_; }
  std::uint8_t speed() const { return speed_; }

 private:
  std::optional<std::vector<std::uint8_t>> forward(std::uint8_t sub_command, std::span<const std::uint8_t> arguments);

  ShiftPacketHandler& handler_;
  bool swd_selected_ = false;
  std::uint8_t speed_ = 0;
};

}  // namespace kvemu::arm
