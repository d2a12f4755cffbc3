// The DRW transfers of a block stream on one AP, each with its replay point,
// queued and decoded without a call per register: a 64 KiB block is sixteen
// thousand of them, and the link carries them faster than one call chain each.
#pragma once

#include <cstdint>

#include "kv/arm/shift_queue.h"
#include "replay_points.h"
#include "shift_queue_state.h"

namespace kv::arm::arm_detail {

class DrwStream {
 public:
  // After the stream's TAR write (and, for reads, its first DRW read).
  // `step`: the bytes from one element to the next.
  DrwStream(std::uint8_t ap, bool reads, std::uint32_t step);

  // Each element is a replay point; the elements that follow one another at
  // one stride share a record.
  // A DRW read that returns the element at `element` (read by the one before it).
  std::int32_t read(std::uint32_t element) {
    mark(element);
    if (swd_) return append_entry({read_request_, 0, 0, false, kFlagSwdRead});
    return read_by_jtag();
  }
  // The last element, from the read buffer: no DRW read past the block.
  std::int32_t last_read(std::uint32_t element);
  // A DRW write of the word at `address`.
  std::int32_t write(std::uint32_t address, std::uint32_t value);
  // Resumes the stream after an operation between its transfers (a sticky check).
  void resume();
  // queue_nearly_full() without the call.
  bool nearly_full() const { return q_.queue_count * 5 / 4 >= kShiftQueueSize; }

  // The word a read at `index` of the last flush brought; `failed` when its
  // transfer was refused or the flush failed. It decodes that read alone.
  static std::uint32_t result(std::int32_t index, bool& failed) {
    const ShiftQueueState& q = queue_state();
    const auto& e = q.entries;
    const auto i = static_cast<std::size_t>(index);
    if (q.flushed_swd) {
      failed = q.flush_failed || (e[i].bit_count & 0xE0u) == kSwdAckFault;
      return e[i].tdi_bits | (std::uint32_t{e[i].tms_bits} << 16);
    }
    // A JTAG scan's index is its 3-bit entry, the last of its capture.
    failed = q.flush_failed;
    const std::uint32_t raw = e[i - 2].tdi_bits | (std::uint32_t{e[i - 1].tdi_bits} << 16);
    return (raw >> 3) | (std::uint32_t{static_cast<std::uint16_t>(e[i].tdi_bits >> 13)} << 29);
  }

 private:
  // Goes on the run when this element follows its last one by the run's
  // stride (learnt from its second element).
  void mark(std::uint32_t address) {
    auto& points = q_.replay_points;
    if (run_ + 1 == points.size() && address == next_address_) {
      ReplayPoint& run = points[run_];
      if (run.count == 1 && q_.queue_count > run.index) {
        run.stride = q_.queue_count - run.index;
        next_index_ = q_.queue_count;
      }
      if (q_.queue_count == next_index_) {
        ++run.count;
        next_index_ += run.stride;
        next_address_ += step_;
        return;
      }
    }
    start_run(address);
  }
  void start_run(std::uint32_t address);
  std::int32_t read_by_jtag();

  ShiftQueueState& q_;
  std::size_t run_ = 0;  // this stream's last record in the replay points
  std::uint32_t step_;
  std::uint32_t next_address_ = 0;
  std::int32_t next_index_ = -1;
  ReplaySetup element_;
  bool swd_;
  std::uint8_t read_request_;
  std::uint8_t write_request_;  // the data parity still to add
};

}  // namespace kv::arm::arm_detail
