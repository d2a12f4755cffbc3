/*
 * Holds the debug port state that the SWD and JTAG front ends share: control and sticky bits, the
 * AP selection and an injected stall. AP accesses are routed by the top byte of SELECT, and a bus
 * fault there leaves a sticky error behind.
 */
#include "kvemu/arm/debug_port.h"

namespace kvemu::arm {
namespace {

constexpr std::uint32_t kStickyBits = kCtrlStickyOrun | kCtrlStickyCmp | kCtrlStickyErr | kCtrlWdataErr;
constexpr std::uint32_t kAckBits = kCtrlDbgRstAck | kCtrlDbgPwrUpAck | kCtrlSysPwrUpAck;

}  // namespace

// Acknowledge bits are not stored but worked out from the request bits at read time, so dropping a
// request drops its acknowledge.
std::uint32_t DebugPort::ctrl_stat() const {
  std::uint32_t v = (control_ & ~(kStickyBits | kAckBits)) | sticky_;
  if ((control_ & kCtrlDbgPwrUpReq) && config_.acknowledges_power_up) v |= kCtrlDbgPwrUpAck;
  if ((control_ & kCtrlSysPwrUpReq) && config_.acknowledges_power_up) v |= kCtrlSysPwrUpAck;
  if ((control_ & kCtrlDbgRstReq) && config_.acknowledges_debug_reset) v |= kCtrlDbgRstAck;
  return v;
}

void DebugPort::write_ctrl_stat(std::uint32_t value, bool sticky_bits_write_one_to_clear) {
  // WDATAERR is not cleared by this route; bit 3 of an ABORT write does that.
  if (sticky_bits_write_one_to_clear)
    sticky_ &= ~(value & (kCtrlStickyOrun | kCtrlStickyCmp | kCtrlStickyErr));
  control_ = value & ~(kStickyBits | kAckBits);
}

void DebugPort::write_abort(std::uint32_t value) {
  ++abort_writes_;
  last_abort_ = value;
  if (value & 1u) waits_left_ = 0;
  if (value & (1u << 1)) sticky_ &= ~kCtrlStickyCmp;
  if (value & (1u << 2)) sticky_ &= ~kCtrlStickyErr;
  if (value & (1u << 3)) sticky_ &= ~kCtrlWdataErr;
  if (value & (1u << 4)) sticky_ &= ~kCtrlStickyOrun;
}

ApResult DebugPort::ap_access(bool read, std::uint8_t a32, std::uint32_t& value) {
  const std::shared_ptr<AccessPort>& ap = aps_[select_ >> 24];
  const std::uint8_t address = ap_address(a32);
  // An empty AP slot reads as zero and swallows writes without a fault.
  if (!ap) {
    if (read) value = 0;
    return ApResult::ok;
  }
  const ApResult r = read ? ap->read(address, value) : ap->write(address, value);
  if (r == ApResult::bus_fault) sticky_ |= kCtrlStickyErr;
  return r;
}

void DebugPort::inject_wait(WaitInjection injection) { injection_ = injection; }

bool DebugPort::starts_injected_stall(bool ap, bool read, std::uint8_t address) {
  if (injection_->ap != ap || injection_->read != read || injection_->address != address) return false;
  // With skip at 2, two matching accesses pass and the third starts the stall. An injection must
  // be set before this call.
  if (injection_->skip-- > 0) return false;
  stalled_ = *injection_;
  injection_.reset();
  waits_left_ = stalled_.count;
  return true;
}

bool DebugPort::answers_wait_slow(bool ap, bool read, std::uint8_t address, bool stall_allowed) {
  if (waits_left_ > 0) {
    // During a stall, a DP access that is neither an RDBUFF read nor a repeat of the stalled
    // access goes through and uses up no wait.
    const bool rdbuff = !ap && read && address == 0x0C;
    const bool like_stalled = stalled_.ap == ap && stalled_.read == read && stalled_.address == address;
    return (ap || rdbuff || like_stalled) && take_wait();
  }
  return stall_allowed && starts_stall(ap, read, address) && take_wait();
}

}  // namespace kvemu::arm
