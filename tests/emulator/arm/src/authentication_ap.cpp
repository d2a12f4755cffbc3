/*
 * Models a register block that takes a key, then a device-erase or system-reset command, and
 * reports erase progress through its status. An AP front end and a memory-mapped one route
 * accesses to the registers while these are shown, and otherwise to whatever lies behind.
 * Unlocking takes an erase that has finished, then a system reset.
 */
#include "kvemu/arm/authentication_ap.h"

#include "kvemu/arm/word_registers.h"

namespace kvemu::arm {
namespace {

constexpr std::uint32_t kCommand = 0x00;
constexpr std::uint32_t kKey = 0x04;
constexpr std::uint32_t kStatus = 0x08;
constexpr std::uint32_t kIdr = 0xFC;
constexpr std::uint32_t kDeviceErase = 1;
constexpr std::uint32_t kSystemReset = 2;
constexpr std::uint32_t kEraseBusy = 1;

}  // namespace

AuthenticationApRegisters::AuthenticationApRegisters(TargetDevice& device, AuthenticationApConfig config)
    : device_(device), config_(config), locked_(config.locked), shown_(config.locked) {}

// Leaves shown_ alone, so the registers keep answering after the erase until a system reset copies
// locked_ into it.
void AuthenticationApRegisters::finish_erase() {
  busy_ = false;
  device_.mass_erase();
  ++erases_;
  locked_ = false;
}

std::uint32_t AuthenticationApRegisters::read(std::uint32_t offset) {
  switch (offset) {
    case kStatus:
      if (!busy_) return 0;
      // Status polling is the erase's only clock. With erase_busy_reads at 3, three reads return
      // busy, the third also finishing the erase, and the fourth returns 0.
      if (!config_.erase_never_ends && --busy_reads_left_ <= 0) finish_erase();
      return kEraseBusy;
    case kIdr:
      return config_.idr;
    default:
      return 0;
  }
}

void AuthenticationApRegisters::write(std::uint32_t offset, std::uint32_t value) {
  if (offset == kKey) key_ = value;
  if (offset == kCommand) command(value);
}

void AuthenticationApRegisters::command(std::uint32_t value) {
  // The key stays in key_ after a command, so one key write serves several. A reset during an
  // erase is refused too.
  if (key_ != kAuthenticationApCommandKey || busy_ || (value != kDeviceErase && value != kSystemReset)) {
    ++refused_commands_;
    return;
  }
  if (value == kSystemReset) {
    ++system_resets_;
    device_.hold_in_reset(true);
    device_.hold_in_reset(false);
    shown_ = locked_;
    return;
  }
  busy_ = true;
  busy_reads_left_ = config_.erase_busy_reads;
  // With no busy reads configured, the erase completes within the command write and status never
  // shows busy.
  if (busy_reads_left_ <= 0 && !config_.erase_never_ends) finish_erase();
}

ApResult AuthenticationAp::read(std::uint8_t address, std::uint32_t& value) {
  if (registers_.shown()) {
    value = registers_.read(address);
    return ApResult::ok;
  }
  if (unlocked_) return unlocked_->read(address, value);
  value = 0;
  return ApResult::ok;
}

ApResult AuthenticationAp::write(std::uint8_t address, std::uint32_t value) {
  if (registers_.shown()) {
    registers_.write(address, value);
    return ApResult::ok;
  }
  return unlocked_ ? unlocked_->write(address, value) : ApResult::ok;
}

bool AuthenticationApBus::maps(std::uint32_t address) const {
  // Unsigned subtraction wraps addresses below the base to large offsets, so one comparison checks
  // both ends of the window, offsets 0x00 to 0xFF.
  return registers_.shown() && address - kAuthenticationApMemoryBase <= kIdr + 3;
}

bool AuthenticationApBus::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  if (!maps(address)) return inner_->read(address, size, value);
  value = register_lanes(registers_.read((address - kAuthenticationApMemoryBase) & ~3u), address, size);
  return true;
}

bool AuthenticationApBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (!maps(address)) return inner_->write(address, size, value);
  // Narrower writes are acknowledged but change nothing.
  if (size == 4) registers_.write(address - kAuthenticationApMemoryBase, value);
  return true;
}

}  // namespace kvemu::arm
