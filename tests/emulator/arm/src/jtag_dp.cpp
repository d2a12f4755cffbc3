/*
 * Puts the debug port behind a JTAG tap. Capture loads the acknowledge and the result of an
 * earlier read, and update carries out the scan just shifted in, so a read's data comes out one
 * scan later. A scan that captured WAIT has its update dropped.
 */
#include "kvemu/arm/jtag_dp.h"

namespace kvemu::arm {
namespace {

constexpr std::uint64_t kAckOkFault = 0b010;
constexpr std::uint64_t kAckWait = 0b001;

}  // namespace

unsigned JtagDp::dr_length() const {
  switch (instruction_) {
    case kAbort:
    case kDpacc:
    case kApacc:
      return 35;
    case kIdcode:
      return 32;
    default:
      // Other instructions select a one-bit bypass register, which captures 0.
      return 1;
  }
}

std::uint64_t JtagDp::capture_dr() {
  switch (instruction_) {
    case kIdcode:
      return port_.config().idcode;
    case kDpacc:
    case kApacc:
      // The wait is remembered because the answer is fixed at capture, while the request arrives
      // only at update.
      scan_waited_ = port_.take_wait();
      return (scan_waited_ ? kAckWait : kAckOkFault) | (std::uint64_t{read_result_} << 3);
    default:
      return 0;
  }
}

void JtagDp::update_dr(std::uint64_t value) {
  // Bit 0 is the read flag, bits 2 to 1 the register and the next 32 bits the data: a scan of 3
  // reads register 1, CTRL/STAT.
  const bool read = value & 1u;
  const auto a32 = static_cast<std::uint8_t>((value >> 1) & 3u);
  auto data = static_cast<std::uint32_t>(value >> 3);
  // Handled before the wait check, so an abort can end a stall.
  if (instruction_ == kAbort) {
    port_.write_abort(data);
    return;
  }
  if (instruction_ != kDpacc && instruction_ != kApacc) return;
  if (scan_waited_) return;
  ++transactions_;
  const bool ap = instruction_ == kApacc;
  const std::uint8_t address = ap ? port_.ap_address(a32) : static_cast<std::uint8_t>(a32 << 2);
  perform(read, a32, data);
  // A slow transfer: the scans after it wait while it runs.
  port_.starts_stall(ap, read, address);
}

void JtagDp::perform(bool read, std::uint8_t a32, std::uint32_t data) {
  if (instruction_ == kDpacc) {
    if (!read) {
      // CTRL/STAT sticky flags clear by writing ones on this DP.
      if (a32 == 1)
        port_.write_ctrl_stat(data, true);
      else if (a32 == 2)
        port_.write_select(data);
      return;
    }
    switch (a32) {
      case 0:
        read_result_ = port_.config().idcode;
        break;
      case 1:
        read_result_ = port_.ctrl_stat();
        break;
      case 2:
        read_result_ = port_.select();
        break;
      // The previous result has already left in the capture of this same scan, so clearing it here
      // loses nothing.
      default:
        read_result_ = 0;
        break;  // RDBUFF reads as zero here
    }
    return;
  }
  // With STICKYERR set the AP transaction is dropped.
  if (port_.sticky_error()) {
    if (read) read_result_ = 0;
    return;
  }
  // On a read, data is overwritten with the answer; on a write it carries the value out.
  port_.ap_access(read, a32, data);
  if (read) read_result_ = data;
}

}  // namespace kvemu::arm
