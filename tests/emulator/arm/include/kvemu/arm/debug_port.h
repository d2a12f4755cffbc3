// The state both debug-port flavours share: CTRL/STAT with its power-up and
// debug-reset handshakes and sticky flags, SELECT, and the access ports.
// SwDp and JtagDp put their wire protocol on top.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "kvemu/arm/access_port.h"

namespace kvemu::arm {

inline constexpr std::uint32_t kCtrlStickyOrun = 1u << 1;
inline constexpr std::uint32_t kCtrlStickyCmp = 1u << 4;
inline constexpr std::uint32_t kCtrlStickyErr = 1u << 5;
inline constexpr std::uint32_t kCtrlWdataErr = 1u << 7;
inline constexpr std::uint32_t kCtrlDbgRstReq = 1u << 26;
inline constexpr std::uint32_t kCtrlDbgRstAck = 1u << 27;
inline constexpr std::uint32_t kCtrlDbgPwrUpReq = 1u << 28;
inline constexpr std::uint32_t kCtrlDbgPwrUpAck = 1u << 29;
inline constexpr std::uint32_t kCtrlSysPwrUpReq = 1u << 30;
inline constexpr std::uint32_t kCtrlSysPwrUpAck = 1u << 31;

struct DebugPortConfig {
  std::uint32_t idcode = 0x2BA01477;
  bool acknowledges_power_up = true;
  bool acknowledges_debug_reset = true;
};

// A transfer the target is slow with: after `skip` matching accesses went
// through, the next one stalls and the port answers WAIT `count` times.
// Over SWD the stalled access itself answers WAIT and is not made; so is
// every AP access, RDBUFF read and access like the stalled one while WAITs
// are left. Over JTAG the stalled access is made, and the next `count`
// DPACC/APACC scans capture WAIT and are ignored. DAPABORT ends the stall;
// so does the probe firmware's own block transfer, which waits it out.
struct WaitInjection {
  bool ap = true;
  bool read = true;
  // DP: 0x0, 0x4, 0x8, 0xC; AP: the register address in the AP (bank included).
  std::uint8_t address = 0x0C;
  int skip = 0;
  int count = 1;
};

class DebugPort {
 public:
  explicit DebugPort(DebugPortConfig config = {}) : config_(config) {}

  void attach_ap(std::uint8_t number, std::shared_ptr<AccessPort> ap) { aps_[number] = std::move(ap); }
  DebugPortConfig& config() { return config_; }

  std::uint32_t ctrl_stat() const;
  // CTRL/STAT as written by the host, with the handshakes answered.
  void write_ctrl_stat(std::uint32_t value, bool sticky_bits_write_one_to_clear);
  // ABORT: DAPABORT, STKCMPCLR, STKERRCLR, WDERRCLR, ORUNERRCLR.
  void write_abort(std::uint32_t value);
  std::uint32_t select() const { return select_; }
  void write_select(std::uint32_t value) { select_ = value; }
  bool sticky_error() const { return (sticky_ & kCtrlStickyErr) != 0; }
  void set_sticky(std::uint32_t bits) { sticky_ |= bits; }
  // One AP register access through SELECT; a bus fault sets STICKYERR.
  ApResult ap_access(bool read, std::uint8_t a32, std::uint32_t& value);
  std::size_t abort_writes() const { return abort_writes_; }
  std::uint32_t last_abort() const { return last_abort_; }

  void inject_wait(WaitInjection injection);
  // The address an AP access reaches through SELECT.
  std::uint8_t ap_address(std::uint8_t a32) const {
    return static_cast<std::uint8_t>((select_ & 0xF0u) | (a32 << 2));
  }
  // For the wire protocols and the firmware: whether this access now answers
  // WAIT (it is then not made). `stall_allowed` FALSE: it cannot start a stall.
  bool answers_wait(bool ap, bool read, std::uint8_t address, bool stall_allowed = true) {
    if (waits_left_ <= 0 && !injection_) return false;
    return answers_wait_slow(ap, read, address, stall_allowed);
  }
  // Whether this access, now made, starts a stall (JTAG: the scans after it wait).
  bool starts_stall(bool ap, bool read, std::uint8_t address) {
    return injection_ && starts_injected_stall(ap, read, address);
  }
  // Takes one WAIT of a running stall; FALSE when none is left.
  bool take_wait() {
    if (waits_left_ <= 0) return false;
    --waits_left_;
    ++waits_answered_;
    return true;
  }
  int waits_answered() const { return waits_answered_; }

 private:
  bool answers_wait_slow(bool ap, bool read, std::uint8_t address, bool stall_allowed);
  bool starts_injected_stall(bool ap, bool read, std::uint8_t address);

  DebugPortConfig config_;
  std::array<std::shared_ptr<AccessPort>, 256> aps_{};
  std::uint32_t control_ = 0;
  std::uint32_t sticky_ = 0;
  std::uint32_t select_ = 0;
  std::size_t abort_writes_ = 0;
  std::uint32_t last_abort_ = 0;
  std::optional<WaitInjection> injection_;
  WaitInjection stalled_;
  int waits_left_ = 0;
  int waits_answered_ = 0;
};

}  // namespace kvemu::arm
