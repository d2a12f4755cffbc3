/*
 * Collects JTAG and SWD shifts as entries of one queue, to be sent together by a later flush. Both
 * kinds go through append(), which packs them into the same entry type and returns the entry's
 * index or kQueueFull. Replay groups opened around the appends decide which entries may be sent
 * again and with which setup. Queue, replay bookkeeping and results share one state object, so a
 * result has to be picked up before a later flush replaces it.
 */
#include <algorithm>

#include "core_state.h"
#include "kv/host_services.h"
#include "shift_queue_state.h"

namespace kv::arm {
namespace arm_detail {

// Narrows a run of evenly spaced points to the last one at or before entry, which must not lie
// below index. With index 10, count 4, stride 3, step 4 and tar 0x1000, entry 17 gives k = 2, so
// index 16 and tar 0x1008. Entry 40 is held at k = 3, the end of the run.
ReplayPoint ReplayPoint::at(std::int32_t entry) const {
  if (count <= 1 || stride <= 0) return *this;
  const std::int32_t k = std::min((entry - index) / stride, count - 1);
  ReplayPoint point = *this;
  point.index = index + k * stride;
  point.count = 1;
  point.setup.tar = setup.tar + static_cast<std::uint32_t>(k) * step;
  return point;
}

// The point takes the index the next append will get, so it has to be marked before the entries it
// covers are queued.
void mark_replay_point(const ReplaySetup& setup) {
  ShiftQueueState& q = queue_state();
  q.replay_points.push_back({q.queue_count, setup});
}

ReplayGroup::ReplayGroup(const ReplaySetup* setup, bool unrepeatable) : unrepeatable_(unrepeatable) {
  ShiftQueueState& q = queue_state();
  // Counted before the nesting check, so an unrepeatable group inside a repeatable one still marks
  // its own entries.
  if (unrepeatable_) ++q.unrepeatable_depth;
  // Only the outermost group sets the setup and marks a point; the setup of a nested group is
  // ignored.
  if (q.replay_group_depth++ != 0) return;
  q.open_group_setup = setup ? *setup : ReplaySetup{};
  if (setup) mark_replay_point(*setup);
}

ReplayGroup::~ReplayGroup() {
  ShiftQueueState& q = queue_state();
  --q.replay_group_depth;
  if (unrepeatable_) --q.unrepeatable_depth;
}

std::int32_t refuse_entry_of_full_queue() {
  write_status_line("Error : PPCIO KVINTERFACE 550011 Queue has been exceeded.");
  shift_packet_sink().set_handshake_bad();
  return kQueueFull;
}

}  // namespace arm_detail

using arm_detail::queue_state;

namespace {

std::int32_t append(std::uint8_t bit_count, std::uint16_t tdi, std::uint16_t tms, bool no_capture,
                    std::uint16_t result_flags) {
  // The entry's fields are in the order bit count, TDI, TMS, while the public JTAG functions take
  // TMS first.
  return arm_detail::append_entry(data_xchng_data_type{bit_count, tdi, tms, no_capture, result_flags});
}

std::uint16_t high_half(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }
std::uint16_t low_half(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

}  // namespace

std::int32_t queue_jtag_shift(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count,
                              std::uint16_t result_flags) {
  return append(bit_count, tdi, tms, false, result_flags);
}

std::int32_t queue_jtag_shift_no_capture(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count,
                                         std::uint16_t result_flags) {
  return append(bit_count, tdi, tms, true, result_flags);
}

// An SWD request travels in the bit count field and its data in the other two: 0x12345678 is
// stored as tdi 0x1234 and tms 0x5678.
std::int32_t queue_swd_entry(std::uint8_t request, std::uint32_t data32, std::uint16_t result_flags) {
  return append(request, high_half(data32), low_half(data32), false, result_flags);
}

std::int32_t queue_swd_entry_no_capture(std::uint8_t request, std::uint32_t data32,
                                        std::uint16_t result_flags) {
  return append(request, high_half(data32), low_half(data32), true, result_flags);
}

// True from four fifths full, in integer arithmetic: for a size of 1000, 800 entries give 1000 and
// count as nearly full, 799 give 998 and do not.
bool queue_nearly_full() { return queue_state().queue_count * 5 / 4 >= kShiftQueueSize; }

void flush_queue_if_nearly_full() {
  if (queue_nearly_full()) flush_queue(kDecodeAll);
}

void jtag_shift16_and_read(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count) {
  queue_jtag_shift(tms, tdi, bit_count, kFlagCapture16);
  // The capture is there only after the flush, which also sends everything queued earlier.
  flush_queue(kDecodeAll);
  queue_state().jtag_result16 = static_cast<std::uint16_t>(queue_state().capture32);
}

void jtag_shift_and_flush(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count) {
  queue_jtag_shift_no_capture(tms, tdi, bit_count, 0);
  flush_queue(kDecodeAll);
}

void invalidate_core_debug_state() {
  const std::int32_t cores = arm_device_settings().numcores;
  // Cores are numbered from 1, and kMaxCores bounds the loop should the settings name more; with
  // numcores 0 nothing is touched.
  for (std::int32_t n = 1; n <= cores && n <= static_cast<std::int32_t>(kMaxCores); ++n) {
    core_settings_type& core = core_settings(static_cast<std::uint32_t>(n));
    core.debug_enabled = false;
    core.cached_csw = 0;
  }
}

std::int32_t queue_count() { return queue_state().queue_count; }
std::int32_t last_flush_count() { return queue_state().last_flush_count; }
std::int32_t last_decoded_index() { return queue_state().last_decoded_index; }
bool last_flush_failed() { return queue_state().flush_failed; }
const data_xchng_data_type& shift_queue_entry(std::int32_t index) {
  static const data_xchng_data_type empty{};
  // Checked against the queue size and not the current count, so entries stay readable after the
  // count drops. The reference points into the live queue, where later appends and replies
  // overwrite it.
  if (index < 0 || index >= kShiftQueueSize) return empty;
  return queue_state().entries[static_cast<std::size_t>(index)];
}
std::uint32_t capture32() { return queue_state().capture32; }
std::uint32_t dap_read_value() { return queue_state().dap_read_value; }
void set_dap_read_value(std::uint32_t value) { queue_state().dap_read_value = value; }
std::uint32_t dap_read_high_bits() { return queue_state().dap_read_high_bits; }
std::uint32_t swd_result_data() { return queue_state().swd_result_data; }
std::uint32_t swd_result_status() { return queue_state().swd_result_status; }
std::uint16_t jtag_result16() { return queue_state().jtag_result16; }
bool memory_error_flag() { return queue_state().memory_error_flag; }
void set_memory_error_flag(bool value) { queue_state().memory_error_flag = value; }

}  // namespace kv::arm
