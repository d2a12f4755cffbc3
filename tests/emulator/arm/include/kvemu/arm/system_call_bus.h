// The boot ROM's system-call interface of a small flash-protected family
// (SYSREQ and SYSARG words), as a bus overlay over the rest of the device.
//
// The host writes the argument to SYSARG, then a request with bit 31 set to
// SYSREQ: the call runs for `busy_reads` reads of SYSREQ, which show the
// request (bits 31 and 28 set); then the call ends: SYSREQ holds its result
// with bits 31 and 28 clear, and SYSARG the status (0xA0000000 done,
// 0xF0000001 refused). The argument's low half is the call's key:
// (0xD3 + opcode) << 8 | 0xB6, opcode the request's low byte; a wrong key
// refuses the call. Calls:
//   opcode 0x00 (argument 0xD3B6): the protection state in result bits 19..12
//               (1 open, 2 protected, 4 killed)
//   opcode 0x0D (argument level << 16 | 0xE0B6): write protection; level 1
//               erases the device's flash and opens it (refused when killed)
//   any other opcode with its key: done without effect (pump frequency 0x15 ...)
// Every other access goes on to the inner bus.
//
// Knobs (SystemCallConfig): sysreq_address, sysarg_address, protection,
// busy_reads, never_completes (SYSREQ keeps showing the request).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kvemu/arm/debug_bus.h"
#include "kvemu/arm/target_device.h"

namespace kvemu::arm {

inline constexpr std::uint8_t kProtectionOpen = 1;
inline constexpr std::uint8_t kProtectionProtected = 2;
inline constexpr std::uint8_t kProtectionKilled = 4;

struct SystemCallConfig {
  std::uint32_t sysreq_address = 0x40100004;
  std::uint32_t sysarg_address = 0x40100008;
  std::uint8_t protection = kProtectionProtected;
  int busy_reads = 2;
  bool never_completes = false;
};

class SystemCallBus : public DebugBus {
 public:
  SystemCallBus(TargetDevice& device, std::shared_ptr<DebugBus> inner, SystemCallConfig config = {})
      : device_(device), inner_(std::move(inner)), config_(config), protection_(config.protection) {}

  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  std::uint8_t protection() const { return protection_; }
  bool call_running() const { return running_; }
  struct Call {
    std::uint32_t request = 0;
    std::uint32_t argument = 0;
    bool accepted = false;
  };
  // Calls that ended, in order.
  const std::vector<Call>& calls() const { return calls_; }

 private:
  std::uint32_t sysreq();
  void finish_call();
  std::uint32_t run(std::uint32_t opcode, std::uint32_t argument, bool& accepted);

  TargetDevice& device_;
  std::shared_ptr<DebugBus> inner_;
  SystemCallConfig config_;
  std::uint8_t protection_;
  std::uint32_t sysreq_ = 0;
  std::uint32_t sysarg_ = 0;
  bool running_ = false;
  int busy_reads_left_ = 0;
  std::vector<Call> calls_;
};

}  // namespace kvemu::arm
