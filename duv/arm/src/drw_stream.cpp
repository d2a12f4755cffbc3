/*
 * Queues the less frequent steps of a DRW block stream for SWD or JTAG, recording a replay point
 * ahead of each element's entries. A run begins with one element, and later elements join it while
 * their address and queue index advance evenly. On JTAG the stream relies on the APACC instruction
 * staying loaded, so whatever changes it must be followed by resume() before more DRW transfers.
 */
#include "drw_stream.h"

#include "core_state.h"
#include "dap_state.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "shift_queue_state.h"

namespace kv::arm::arm_detail {
namespace {

constexpr std::uint8_t kDrwBits = kApDrw >> 2;
constexpr std::uint8_t kRdbuffBits = kDpRdbuff >> 2;

}  // namespace

DrwStream::DrwStream(std::uint8_t ap, bool reads, std::uint32_t step)
    : q_(queue_state()),
      step_(step),
      element_(stream_element_setup(ap, 0, reads)),
      swd_(dap_is_swd()),
      read_request_(swd_request_byte(swd_ap_read, kDrwBits, 0)),
      write_request_(swd_request_byte(swd_ap_write, kDrwBits, 0)) {}

void DrwStream::start_run(std::uint32_t address) {
  auto& points = q_.replay_points;
  element_.tar = address;
  run_ = points.size();
  // The stride starts at 0 because the queue distance is known only once a second element arrives.
  points.push_back({q_.queue_count, element_, 1, 0, step_});
  next_address_ = address + step_;
  next_index_ = -1;
}

std::int32_t DrwStream::read_by_jtag() { return queue_jtag_dap_scan(true, kDrwBits, 0); }

std::int32_t DrwStream::last_read(std::uint32_t element) {
  mark(element);
  if (swd_) return queue_swd_transfer(swd_dp_read, kRdbuffBits, 0);
  // RDBUFF belongs to the debug port, so JTAG has to leave APACC first; an SWD request names the
  // port itself.
  queue_jtag_ir_shift(kJtagDpacc);
  return queue_jtag_dap_scan(true, kRdbuffBits, 0);
}

std::int32_t DrwStream::write(std::uint32_t address, std::uint32_t value) {
  mark(address);
  if (swd_) {
    // The stored request was built for data 0, so each word's parity can be ORed in.
    const auto request = static_cast<std::uint8_t>(write_request_ | swd_parity(value));
    return append_entry(
        {request, static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value), true, 0});
  }
  return queue_jtag_dap_scan(false, kDrwBits, value);
}

void DrwStream::resume() {
  if (!swd_) queue_jtag_ir_shift(kJtagApacc);
}

}  // namespace kv::arm::arm_detail
