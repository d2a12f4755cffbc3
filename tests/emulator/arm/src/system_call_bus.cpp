/*
 * Lays a request word and an argument word over an inner bus and runs system calls through them.
 * The argument must be written first, because a request with bit 31 set starts the call. Reads of
 * the request word then count down the busy period, after which finish_call puts the result in the
 * request word and a status in the argument word, and logs the call.
 */
#include "kvemu/arm/system_call_bus.h"

#include "kvemu/arm/word_registers.h"

namespace kvemu::arm {
namespace {

constexpr std::uint32_t kCallRequest = 0x80000000;
constexpr std::uint32_t kCallBusy = 0x90000000;
constexpr std::uint32_t kStatusDone = 0xA0000000;
constexpr std::uint32_t kStatusRefused = 0xF0000001;
constexpr std::uint32_t kSiliconId = 0x00;
constexpr std::uint32_t kWriteProtection = 0x0D;
constexpr std::uint32_t kOpenLevel = 1;

// Opcode 0x0D gives 0xD3 + 0x0D = 0xE0 and so the key 0xE0B6; the sum wraps at eight bits.
std::uint32_t call_key(std::uint32_t opcode) { return ((0xD3u + opcode) & 0xFFu) << 8 | 0xB6u; }

}  // namespace

std::uint32_t SystemCallBus::run(std::uint32_t opcode, std::uint32_t argument, bool& accepted) {
  accepted = (argument & 0xFFFFu) == call_key(opcode);
  if (!accepted) return 0;
  if (opcode == kSiliconId) return std::uint32_t{protection_} << 12;
  // The level sits in bits 23..16 of the argument. Other levels, and other opcodes with the right
  // key, are accepted without effect.
  if (opcode == kWriteProtection && ((argument >> 16) & 0xFFu) == kOpenLevel) {
    if (protection_ == kProtectionKilled) {
      accepted = false;
      return 0;
    }
    device_.mass_erase();
    protection_ = kProtectionOpen;
  }
  return 0;
}

void SystemCallBus::finish_call() {
  running_ = false;
  Call call{sysreq_, sysarg_, false};
  // The result must have bits 31 and 28 clear, since a host polls for exactly that.
  sysreq_ = run(call.request & 0xFFu, call.argument, call.accepted) & ~kCallBusy;
  sysarg_ = call.accepted ? kStatusDone : kStatusRefused;
  calls_.push_back(call);
}

std::uint32_t SystemCallBus::sysreq() {
  if (!running_) return sysreq_;
  // Taken before finish_call, so the read that ends the countdown still shows busy. With two busy
  // reads the third shows the result.
  const std::uint32_t shown = sysreq_ | kCallBusy;
  if (!config_.never_completes && --busy_reads_left_ <= 0) finish_call();
  return shown;
}

bool SystemCallBus::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  const std::uint32_t word = address & ~3u;
  if (word == config_.sysreq_address) {
    value = register_lanes(sysreq(), address, size);
    return true;
  }
  if (word == config_.sysarg_address) {
    value = register_lanes(sysarg_, address, size);
    return true;
  }
  return inner_->read(address, size, value);
}

bool SystemCallBus::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  const std::uint32_t word = address & ~3u;
  if (word != config_.sysreq_address && word != config_.sysarg_address)
    return inner_->write(address, size, value);
  // Narrow writes, and writes during a running call, are dropped but still reported as successful.
  if (size != 4 || running_) return true;
  if (word == config_.sysarg_address) {
    sysarg_ = value;
    return true;
  }
  sysreq_ = value;
  if ((value & kCallRequest) == 0) return true;
  running_ = true;
  busy_reads_left_ = config_.busy_reads;
  if (busy_reads_left_ <= 0 && !config_.never_completes) finish_call();
  return true;
}

}  // namespace kvemu::arm
