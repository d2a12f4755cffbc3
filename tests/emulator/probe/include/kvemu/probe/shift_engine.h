// Where a JTAG/SWD shift engine, and a target model behind it, plug into
// the emulated probe. The probe hands over every shift packet (escape 7,
// sub-command 5 for JTAG, 4 for SWD), the SWD connect (18) and every
// preset-slot upload (0x10, 0x11) with the bytes that follow the sub-command;
// what the engine returns travels back behind the acknowledge.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kvemu {

enum class ShiftKind : std::uint8_t { swd = 4, jtag = 5, swd_connect = 18 };

class ShiftEngine {
 public:
  virtual ~ShiftEngine() = default;
  // Reply data of one shift packet; nothing: the probe does not acknowledge.
  virtual std::optional<std::vector<std::uint8_t>> shift(ShiftKind kind, std::span<const std::uint8_t> arguments) = 0;
  // A preset shift pattern for slot 0x10 or 0x11.
  virtual void store_preset(std::uint8_t slot, std::span<const std::uint8_t> pattern) = 0;
  // The probe selected SWD (true) or JTAG, and its shift speed code.
  virtual void mode_selected(bool swd) = 0;
  virtual void speed_selected(std::uint8_t code) = 0;
};

}  // namespace kvemu
