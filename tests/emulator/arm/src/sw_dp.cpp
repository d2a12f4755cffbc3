/*
 * Answers SWD requests as a debug port: it checks the header, enforces the connect order, then
 * serves DP registers itself or passes AP accesses to port_. The line must be reset and DP
 * register 0 read before other requests are served. AP reads are posted, so their data comes one
 * read later through read_buffer_.
 */
#include "kvemu/arm/sw_dp.h"

#include <bit>

namespace kvemu::arm {
namespace {

bool odd(std::uint32_t v) { return (std::popcount(v) & 1) != 0; }

}  // namespace

void SwDp::line_reset() {
  line_was_reset_ = true;
  locked_until_idcode_ = true;
}

SwdReply SwDp::transfer(std::uint8_t request, std::uint32_t data) {
  ++transfers_;
  // Start, stop and park are the probe's; what arrives must still be a well-formed request.
  const bool ap = request & 0x02;
  const bool read = request & 0x04;
  const auto a32 = static_cast<std::uint8_t>((request >> 3) & 3u);
  const bool header_parity = (request >> 5) & 1u;
  // 0xA5 passes: bit 7 is set, bit 6 is clear, and bits 4..1 hold a single one, which matches
  // parity bit 5. It reads DP register 0.
  const bool well_formed =
      (request & 0x80) && !(request & 0x40) && header_parity == odd((request >> 1) & 0xFu);
  if (!connected_ || !line_was_reset_ || !well_formed) return {};
  if (locked_until_idcode_ && !(read && !ap && a32 == 0)) return {};
  if (port_.answers_wait(ap, read, ap ? port_.ap_address(a32) : static_cast<std::uint8_t>(a32 << 2)))
    return {SwdAck::wait, 0};
  // Bit 0 of a write request carries the parity of the data. On a mismatch the data is dropped and
  // the sticky flag, not the acknowledge, reports it.
  if (!read && odd(data) != bool(request & 1u)) {
    ++parity_errors_;
    port_.set_sticky(kCtrlWdataErr);
    return {SwdAck::ok, 0};
  }
  if (!ap) {
    if (read) return dp_read(a32);
    dp_write(a32, data);
    return {SwdAck::ok, 0};
  }
  // DP accesses have returned above, so the host can still read the status and write the abort
  // register while AP accesses fault.
  if (port_.sticky_error()) return {SwdAck::fault, 0};
  std::uint32_t value = data;
  const ApResult r = port_.ap_access(read, a32, value);
  if (r == ApResult::wait) return {SwdAck::wait, 0};
  if (!read) return {SwdAck::ok, 0};
  // Reading A and then B returns the old buffer and then A; B is collected by reading DP register
  // 3.
  const std::uint32_t previous = read_buffer_;
  read_buffer_ = value;
  return {SwdAck::ok, previous};
}

SwdReply SwDp::dp_read(std::uint8_t a32) {
  switch (a32) {
    case 0:
      locked_until_idcode_ = false;
      return {SwdAck::ok, port_.config().idcode};
    case 1:
      return {SwdAck::ok, port_.ctrl_stat()};
    case 2:
      return {SwdAck::ok, 0};  // RESEND is not modelled
    default:
      return {SwdAck::ok, read_buffer_};
  }
}

void SwDp::dp_write(std::uint8_t a32, std::uint32_t value) {
  switch (a32) {
    case 0:
      port_.write_abort(value);
      break;
    case 1:
      port_.write_ctrl_stat(value, false);
      break;
    case 2:
      port_.write_select(value);
      break;
    default:
      break;
  }
}

}  // namespace kvemu::arm
