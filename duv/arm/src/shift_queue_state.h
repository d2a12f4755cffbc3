// The one instance of the shift queue and its result registers.
#pragma once

#include <array>
#include <bitset>
#include <memory>
#include <vector>

#include "kv/arm/shift_packet_sink.h"
#include "kv/arm/shift_queue.h"
#include "kv/unit_state.h"
#include "replay_points.h"

namespace kv::arm::arm_detail {

// Room behind the queue for the few entries a flush adds for one send.
inline constexpr std::int32_t kScratchEntries = 64;

struct ShiftQueueState {
  std::array<data_xchng_data_type, kShiftQueueSize + kScratchEntries> entries{};
  // The entries as queued: a send stores its replies over them.
  std::array<data_xchng_data_type, kShiftQueueSize + kScratchEntries> requests{};
  std::int32_t queue_count = 0;
  // kShiftQueueSize, and kScratchEntries more while a flush queues its own entries.
  std::int32_t capacity = kShiftQueueSize;
  std::int32_t last_flush_count = 0;
  std::int32_t last_decoded_index = -1;
  std::uint32_t capture32 = 0;
  std::uint32_t dap_read_value = 0;
  std::uint32_t dap_read_high_bits = 0;
  std::uint32_t swd_result_data = 0;
  std::uint32_t swd_result_status = 0;
  std::uint16_t jtag_result16 = 0;
  bool memory_error_flag = false;
  // The protocol of the last flush, for decoding it.
  bool flushed_swd = false;
  // The last flush lost its link or gave up on a WAIT: nothing of it is good.
  bool flush_failed = false;
  // Of the entries queued since the last flush, in index order.
  std::vector<ReplayPoint> replay_points;
  // Entries queued outside every ReplayGroup, or inside an unrepeatable one:
  // no replay point may send them again.
  std::bitset<kShiftQueueSize + kScratchEntries> unrepeatable{};
  int unrepeatable_depth = 0;
  int replay_group_depth = 0;
  // A flush inside a group: the rest of the group replays from the next flush's start.
  ReplaySetup open_group_setup;
  // A packet and its reply; they keep their room from one flush to the next.
  std::vector<std::uint8_t> packet;
  std::vector<std::uint8_t> reply;
};

// Held on the heap: 80000 entries and their copies.
struct QueueHolder {
  std::unique_ptr<ShiftQueueState> queue = std::make_unique<ShiftQueueState>();
};

inline ShiftQueueState& queue_state() {
  static UnitState<QueueHolder> holder;
  return *holder->queue;
}

// The message, the bad handshake and kQueueFull of an append to a full queue.
std::int32_t refuse_entry_of_full_queue();

// Every append: the new entry's index, or kQueueFull and nothing stored.
inline std::int32_t append_entry(const data_xchng_data_type& entry) {
  ShiftQueueState& q = queue_state();
  if (q.queue_count >= q.capacity) return refuse_entry_of_full_queue();
  const auto index = static_cast<std::size_t>(q.queue_count);
  q.entries[index] = entry;
  q.unrepeatable[index] = q.replay_group_depth == 0 || q.unrepeatable_depth > 0;
  return q.queue_count++;
}

// Bits 0..7 of a byte in reverse order.
std::uint8_t reverse_bits(std::uint8_t b);

// The entry a slot 64..79 preset matches fully, else one 80..95 matches by
// TMS and bit count; 0 when none does.
std::uint8_t matching_full_preset(const data_xchng_data_type& e);
std::uint8_t matching_tms_preset(const data_xchng_data_type& e);

}  // namespace kv::arm::arm_detail
