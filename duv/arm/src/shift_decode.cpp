// Turns flagged entries of the last flush into the result registers.
#include <algorithm>
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/trace_log.h"
#include "shift_queue_state.h"

namespace kv::arm {
namespace {

// Moves what a flush captured into the result registers of the shared queue state. flush_queue
// stores the replies in the entries and resets the decode position; decode_queue_results then
// walks forward to the index asked for, and decode_entry copies out what each entry's flags
// request. Later entries overwrite earlier ones, while the memory error flag is only ever raised
// here.
constexpr std::uint32_t kStickyErr = 0x20;

const data_xchng_data_type* entry_at(std::int32_t index) {
  if (index >= 0 && index < kShiftQueueSize)
    return &arm_detail::queue_state().entries[static_cast<std::size_t>(index)];
  if (debug_log_active()) debug_log("Error invalid indici " + std::string(82, '*'));
  return nullptr;
}

// An index outside the queue reads as 0, so a capture spanning several entries needs no bounds
// check of its own.
std::uint16_t tdi_at(std::int32_t index) {
  const data_xchng_data_type* e = entry_at(index);
  return e ? e->tdi_bits : 0;
}

std::uint32_t swd_data(const data_xchng_data_type& e) {
  return e.tdi_bits | (std::uint32_t{e.tms_bits} << 16);
}

// The scan is 35 bits over three entries, the last 3 at the top of the third. Dropping the 3
// acknowledge bits joins the rest: raw 0x80000002 with high 7 gives 0x10000000 | 0xE0000000 =
// 0xF0000000.
std::uint32_t jtag_dap_capture(std::int32_t i) {
  const std::uint32_t raw = tdi_at(i) | (std::uint32_t{tdi_at(i + 1)} << 16);
  const std::uint32_t high = static_cast<std::uint32_t>(tdi_at(i + 2) >> 13);
  return (raw >> 3) | (high << 29);
}

void decode_entry(arm_detail::ShiftQueueState& q, std::int32_t i, bool swd) {
  const data_xchng_data_type& e = q.entries[static_cast<std::size_t>(i)];
  const std::uint16_t flags = e.result_flags;
  // A refused transfer: a sticky flag was already set, the access was not made.
  if (swd && (e.bit_count & 0xE0u) == kSwdAckFault) q.memory_error_flag = true;
  if (flags == 0) return;
  if (flags & kFlagCapture32) q.capture32 = e.tdi_bits | (std::uint32_t{tdi_at(i + 1)} << 16);
  if (flags & kFlagCapture16) q.capture32 = e.tdi_bits;
  if (flags & kFlagJtagDapRead) {
    q.dap_read_value = e.tdi_bits | (std::uint32_t{tdi_at(i + 1)} << 16);
    q.dap_read_high_bits = static_cast<std::uint32_t>(tdi_at(i + 2) >> 13);
  }
  if (flags & kFlagSwdRead) {
    q.swd_result_data = swd_data(e);
    q.swd_result_status = e.bit_count & 0xE0u;
    q.dap_read_value = q.swd_result_data;
  }
  if (flags & kFlagStickyCheck) {
    const std::uint32_t ctrl_stat = swd ? swd_data(e) : jtag_dap_capture(i);
    if (ctrl_stat & kStickyErr) q.memory_error_flag = true;
  }
}

}  // namespace

std::int32_t decode_queue_results(std::int32_t up_to) {
  arm_detail::ShiftQueueState& q = arm_detail::queue_state();
  std::int32_t first = q.last_decoded_index + 1;
  // The registers hold only the latest values, so going back means decoding again from the start:
  // after index 7, asking for 4 decodes 0 to 4.
  if (up_to <= q.last_decoded_index) first = 0;
  const std::int32_t last = std::min(up_to, q.last_flush_count - 1);
  if (first > last) return q.last_decoded_index;
  if (q.flush_failed) q.memory_error_flag = true;
  // The replies are laid out for the link used at the flush, which may have changed since.
  const bool swd = q.flushed_swd;
  for (std::int32_t i = first; i <= last; ++i) decode_entry(q, i, swd);
  q.last_decoded_index = last;
  return last;
}

}  // namespace kv::arm
