// The state both debug-port flavours share: CTRL/STAT with its power-up and
// debug-reset handshakes and sticky flags, SELECT, and the access ports.
// SwDp and JtagDp put their wire protocol on top.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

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

 private:
  DebugPortConfig config_;
  std::array<std::shared_ptr<AccessPort>, 256> aps_{};
  std::uint32_t control_ = 0;
  std::uint32_t sticky_ = 0;
  std::uint32_t select_ = 0;
  std::size_t abort_writes_ = 0;
  std::uint32_t last_abort_ = 0;
};

}  // namespace kvemu::arm
