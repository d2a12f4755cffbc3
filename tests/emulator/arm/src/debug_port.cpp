#include "kvemu/arm/debug_port.h"

namespace kvemu::arm {
namespace {

constexpr std::uint32_t kStickyBits = kCtrlStickyOrun | kCtrlStickyCmp | kCtrlStickyErr | kCtrlWdataErr;
constexpr std::uint32_t kAckBits = kCtrlDbgRstAck | kCtrlDbgPwrUpAck | kCtrlSysPwrUpAck;

}  // namespace

std::uint32_t DebugPort::ctrl_stat() const {
  std::uint32_t v = (control_ & ~(kStickyBits | kAckBits)) | sticky_;
  if ((control_ & kCtrlDbgPwrUpReq) && config_.acknowledges_power_up) v |= kCtrlDbgPwrUpAck;
  if ((control_ & kCtrlSysPwrUpReq) && config_.acknowledges_power_up) v |= kCtrlSysPwrUpAck;
  if ((control_ & kCtrlDbgRstReq) && config_.acknowledges_debug_reset) v |= kCtrlDbgRstAck;
  return v;
}

void DebugPort::write_ctrl_stat(std::uint32_t value, bool sticky_bits_write_one_to_clear) {
  if (sticky_bits_write_one_to_clear)
    sticky_ &= ~(value & (kCtrlStickyOrun | kCtrlStickyCmp | kCtrlStickyErr));
  control_ = value & ~(kStickyBits | kAckBits);
}

void DebugPort::write_abort(std::uint32_t value) {
  ++abort_writes_;
  last_abort_ = value;
  if (value & (1u << 1)) sticky_ &= ~kCtrlStickyCmp;
  if (value & (1u << 2)) sticky_ &= ~kCtrlStickyErr;
  if (value & (1u << 3)) sticky_ &= ~kCtrlWdataErr;
  if (value & (1u << 4)) sticky_ &= ~kCtrlStickyOrun;
}

ApResult DebugPort::ap_access(bool read, std::uint8_t a32, std::uint32_t& value) {
  const std::shared_ptr<AccessPort>& ap = aps_[select_ >> 24];
  const auto address = static_cast<std::uint8_t>((select_ & 0xF0u) | (a32 << 2));
  if (!ap) {
    if (read) value = 0;
    return ApResult::ok;
  }
  const ApResult r = read ? ap->read(address, value) : ap->write(address, value);
  if (r == ApResult::bus_fault) sticky_ |= kCtrlStickyErr;
  return r;
}

}  // namespace kvemu::arm
