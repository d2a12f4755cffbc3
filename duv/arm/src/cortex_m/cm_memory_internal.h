// What the Cortex-M memory units share: the error verdict of composite
// accesses, the page split of blocks and the raw DRW transfers of streams.
#pragma once

#include <cstdint>

#include "../replay_points.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"

namespace kv::arm::cm_detail {

// A composite access is only as good as its worst part, but each part clears
// memory_error_flag before it queues: the failures seen so far are carried along.
class ErrorAccumulator {
 public:
  void take() { failed_ = failed_ || memory_error_flag(); }
  void publish() const { set_memory_error_flag(failed_ || memory_error_flag()); }

 private:
  bool failed_ = false;
};

// The next piece of a block at word-aligned `address`: up to the end of the
// auto-increment page when the block runs past it, else the whole words left.
inline std::uint32_t block_piece_length(std::uint32_t address, std::uint32_t remaining) {
  const std::uint32_t page = cm_auto_increment_page_size();
  const std::uint32_t to_page_end = page - (address & (page - 1));
  const std::uint32_t whole_words = remaining & ~3u;
  return whole_words < to_page_end ? whole_words : to_page_end;
}

inline std::uint8_t core_ap() { return current_core_settings().apsel; }

// One memory access (TAR, DRW, sticky check): a WAIT replays it whole.
inline arm_detail::ReplayGroup memory_access() {
  return arm_detail::ReplayGroup(arm_detail::operation_setup(core_ap()));
}

// The buffer and count checks every block routine starts with; logs what is wrong.
bool block_arguments_valid(std::uint32_t count, const std::uint8_t* bytes);

inline constexpr std::uint8_t kDrwRegisterBits = kApDrw >> 2;
inline constexpr std::uint8_t kRdbuffRegisterBits = kDpRdbuff >> 2;

// Returns the data of the AP read before it.
inline std::int32_t queue_drw_read() {
  if (dap_is_swd()) return queue_swd_transfer(swd_ap_read, kDrwRegisterBits, 0);
  return queue_jtag_dap_scan(true, kDrwRegisterBits, 0);
}

// Collects the last AP read's data without another memory access.
inline std::int32_t queue_last_read_result() {
  if (dap_is_swd()) return queue_swd_transfer(swd_dp_read, kRdbuffRegisterBits, 0);
  queue_jtag_ir_shift(kJtagDpacc);
  return queue_jtag_dap_scan(true, kRdbuffRegisterBits, 0);
}

}  // namespace kv::arm::cm_detail
