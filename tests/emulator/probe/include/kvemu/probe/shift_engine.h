// Where a JTAG/SWD shift engine, and a target model behind it, plug into
// the emulated probe. The probe hands over every shift packet (escape 7,
// sub-command 5 for JTAG, 4 for SWD), the SWD connect (18) and every
// preset-slot upload (0x10, 0x11) with the bytes that follow the sub-command;
// what the engine returns travels back behind the acknowledge. The data
// register (the target's reset line) and the sub-commands the probe itself
// does not know go on to the engine too, so a target model can answer them.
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
  virtual std::optional<std::vector<std::uint8_t>> shift(ShiftKind kind,
                                                         std::span<const std::uint8_t> arguments) = 0;
  // A preset shift pattern for slot 0x10 or 0x11.
  virtual void store_preset(std::uint8_t slot, std::span<const std::uint8_t> pattern) = 0;
  // The probe selected SWD (true) or JTAG, and its shift speed code.
  virtual void mode_selected(bool swd) = 0;
  virtual void speed_selected(std::uint8_t code) = 0;
  // The probe's data register was written; bit 3 is the reset line (high: released).
  virtual void data_register_written([[maybe_unused]] std::uint8_t value) {}
  // Reply data of an escape-7 sub-command the probe does not know itself;
  // nothing: no target answers it and the probe stays silent.
  virtual std::optional<std::vector<std::uint8_t>> other_command(
      [[maybe_unused]] std::uint8_t sub_command, [[maybe_unused]] std::span<const std::uint8_t> arguments) {
    return std::nullopt;
  }
};

}  // namespace kvemu
