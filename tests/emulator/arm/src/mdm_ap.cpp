/*
 * Models a vendor status and control AP that can reset and mass-erase a secured device. The host
 * sets the erase request in the control register, sees it acknowledged in status, and then polls.
 * Those reads count the erase down, and its end clears the request bit and the secured flag.
 */
#include "kvemu/arm/mdm_ap.h"

namespace kvemu::arm {
namespace {

constexpr std::uint8_t kStatus = 0x00;
constexpr std::uint8_t kControl = 0x04;
constexpr std::uint8_t kIdr = 0xFC;

constexpr std::uint32_t kEraseAcknowledge = 1u << 0;
constexpr std::uint32_t kFlashReady = 1u << 1;
constexpr std::uint32_t kSecured = 1u << 2;
constexpr std::uint32_t kEraseEnabled = 1u << 5;
constexpr std::uint32_t kVeryLowPower = 1u << 8;
constexpr std::uint32_t kVllsExit = 1u << 10;
constexpr std::uint32_t kCoreHalted = 1u << 16;
constexpr std::uint32_t kSleepDeep = 1u << 17;
constexpr std::uint32_t kSleeping = 1u << 18;

constexpr std::uint32_t kEraseRequest = 1u << 0;
constexpr std::uint32_t kSystemReset = 1u << 3;
constexpr std::uint32_t kFtmraBits = 0xFF000000;

}  // namespace

std::uint32_t MdmAp::status() const {
  // A forced value hides the live state, though reads still drive a running erase.
  if (config_.forced_status) return *config_.forced_status;
  std::uint32_t s = 0;
  if (acknowledged_) s |= kEraseAcknowledge;
  if (config_.flash_ready) s |= kFlashReady;
  if (config_.secured) s |= kSecured;
  if (config_.mass_erase_enabled) s |= kEraseEnabled;
  if (config_.very_low_power) s |= kVeryLowPower;
  if (config_.vlls_exit) s |= kVllsExit;
  if (device_.core_halted()) s |= kCoreHalted;
  if (device_.core_sleepdeep()) s |= kSleepDeep;
  if (device_.core_sleeping()) s |= kSleeping;
  return s;
}

void MdmAp::count_read() {
  if (!erasing() || !config_.completes_erase) return;
  // With erase_reads at 1, the first read returns here and the second finishes the erase.
  if (erase_reads_left_-- > 0) return;
  device_.mass_erase();
  ++erases_;
  config_.secured = false;
  control_ &= ~kEraseRequest;
}

ApResult MdmAp::read(std::uint8_t address, std::uint32_t& value) {
  switch (address) {
    case kStatus:
      // Counted before the value is formed, so the read that ends the erase already reports the
      // new state.
      count_read();
      value = status();
      return ApResult::ok;
    case kControl:
      count_read();
      value = control_;
      return ApResult::ok;
    case kIdr:
      value = config_.idr;
      return ApResult::ok;
    default:
      value = 0;
      return ApResult::ok;
  }
}

ApResult MdmAp::write(std::uint8_t address, std::uint32_t value) {
  if (address != kControl) return ApResult::ok;
  // The whole write is dropped, so a reset or erase bit sent along with these bits has no effect
  // either.
  if ((value & kFtmraBits) && !config_.accepts_ftmra_control) {
    ++dropped_control_writes_;
    return ApResult::ok;
  }
  const std::uint32_t before = control_;
  // A running erase keeps its request bit until it ends.
  control_ = erasing() ? value | kEraseRequest : value;
  // The device is told only when the reset bit changes. Asserting reset also withdraws an earlier
  // erase acknowledge.
  if ((control_ & kSystemReset) != (before & kSystemReset)) {
    const bool asserted = (control_ & kSystemReset) != 0;
    if (asserted) acknowledged_ = false;
    device_.hold_in_reset(asserted);
  }
  // An erase needs the request bit to go from 0 to 1. A refused request stays set in the control
  // register, so the host must write 0 before asking again.
  const bool request = (control_ & kEraseRequest) && !(before & kEraseRequest);
  if (!request || erasing() || !config_.mass_erase_enabled || !config_.acknowledges_erase)
    return ApResult::ok;
  acknowledged_ = true;
  erase_reads_left_ = config_.erase_reads;
  return ApResult::ok;
}

}  // namespace kvemu::arm
