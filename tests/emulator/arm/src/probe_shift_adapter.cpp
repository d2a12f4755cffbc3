/*
 * Puts a sub-command byte in front of its arguments and hands the result to the target's command
 * handler in the USB wire form.
 */
#include "kvemu/arm/probe_shift_adapter.h"

namespace kvemu::arm {

std::optional<std::vector<std::uint8_t>> ProbeShiftAdapter::forward(std::uint8_t sub_command,
                                                                    std::span<const std::uint8_t> arguments) {
  std::vector<std::uint8_t> command{sub_command};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return target_.handle_probe_command(command, ShiftWireForm::usb);
}

std::optional<std::vector<std::uint8_t>> ProbeShiftAdapter::shift(ShiftKind kind,
                                                                  std::span<const std::uint8_t> arguments) {
  return forward(static_cast<std::uint8_t>(kind), arguments);
}

// The slot number travels as the sub-command byte. The reply is dropped, so a caller cannot see
// whether the command was answered.
void ProbeShiftAdapter::store_preset(std::uint8_t slot, std::span<const std::uint8_t> pattern) {
  forward(slot, pattern);
}

}  // namespace kvemu::arm
