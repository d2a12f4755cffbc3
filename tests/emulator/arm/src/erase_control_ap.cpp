/*
 * Models a control AP that can reset the device and erase it even while it is protected. A write
 * starts the erase, and reads of the status register move it forward, so it ends only if the host
 * keeps polling.
 */
#include "kvemu/arm/erase_control_ap.h"

namespace kvemu::arm {
namespace {

constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kEraseAll = 0x04;
constexpr std::uint8_t kEraseAllStatus = 0x08;
constexpr std::uint8_t kApProtectStatus = 0x0C;
constexpr std::uint8_t kIdr = 0xFC;

}  // namespace

std::uint32_t EraseControlAp::erase_status() {
  if (!erasing_) return 0;
  // With two busy reads configured, two polls answer 1 and the third performs the erase, lifts
  // protection and answers 0.
  if (config_.erase_never_ends || busy_reads_left_-- > 0) return 1;
  erasing_ = false;
  device_.mass_erase();
  protected_ = false;
  ++erases_;
  return 0;
}

ApResult EraseControlAp::read(std::uint8_t address, std::uint32_t& value) {
  switch (address) {
    case kReset:
      value = reset_;
      break;
    case kEraseAllStatus:
      value = erase_status();
      break;
    case kApProtectStatus:
      // The sense is inverted: 0 means protected.
      value = protected_ ? 0 : 1;
      break;
    case kIdr:
      value = config_.idr;
      break;
    default:
      value = 0;
      break;
  }
  return ApResult::ok;
}

ApResult EraseControlAp::write(std::uint8_t address, std::uint32_t value) {
  // Acts on a change of bit 0, so repeating a value does not reset the device again.
  if (address == kReset && (value & 1u) != reset_) {
    reset_ = value & 1u;
    device_.hold_in_reset(reset_ != 0);
  }
  if (address == kEraseAll && (value & 1u) && !erasing_) {
    erasing_ = true;
    busy_reads_left_ = config_.erase_busy_reads;
  }
  return ApResult::ok;
}

}  // namespace kvemu::arm
