// Where a flush sends the queue again when the target answered WAIT. A WAIT
// leaves the waited transfer undone while the target may carry out later
// ones of the same packet, so the entries from the waited one on are sent
// again, starting from the last replay point before it: the start of a DP/AP
// operation, or one element of a DRW stream. A replay point says what the
// AP must be set back to first (SELECT, CSW, TAR, the posted read), because
// later transfers may have moved it.
#pragma once

#include <cstdint>

namespace kv::arm::arm_detail {

struct ReplaySetup {
  // SELECT on `ap` (bank 0); with `csw` not 0 also CSW := csw.
  bool restores_ap = false;
  std::uint8_t ap = 0;
  std::uint32_t csw = 0;
  bool restores_tar = false;
  std::uint32_t tar = 0;
  // One DRW read at TAR first: the next read returns its data.
  bool primes_read = false;
};

// One point, or a run of `count` stream elements `stride` entries apart, the
// k-th replayed from index + k * stride with TAR := tar + k * step.
struct ReplayPoint {
  std::int32_t index;
  ReplaySetup setup;
  std::int32_t count = 1;
  std::int32_t stride = 0;
  std::uint32_t step = 0;

  // The point for the entry at `entry`, inside the run.
  ReplayPoint at(std::int32_t entry) const;
};

// The setup of an operation on `ap`: the current core's CSW when it is the core's AP.
ReplaySetup operation_setup(std::uint8_t ap);

// Marks the next entry as a replay point (also inside a ReplayGroup).
void mark_replay_point(const ReplaySetup& setup);

// One operation: a replay point at its first entry, none inside it, so that
// a replay never starts half-way through (after its TAR write, say).
class ReplayGroup {
 public:
  explicit ReplayGroup(const ReplaySetup& setup) : ReplayGroup(&setup, false) {}
  // A DRW stream: the operations inside mark nothing, each element marks itself.
  static ReplayGroup stream() { return ReplayGroup(nullptr, false); }
  // Transfers that must not be sent twice (a JTAG-AP's FIFO bytes): a WAIT
  // on one of them aborts the transfer and fails the flush.
  static ReplayGroup unrepeatable(const ReplaySetup& setup) { return ReplayGroup(&setup, true); }
  ~ReplayGroup();
  ReplayGroup(const ReplayGroup&) = delete;
  ReplayGroup& operator=(const ReplayGroup&) = delete;

 private:
  ReplayGroup(const ReplaySetup* setup, bool unrepeatable);
  bool unrepeatable_;
};

// The setup of one element of a DRW stream on `ap` at `address`: TAR on it
// and, for a read (whose DRW read returns the element read before it), the
// element read once first.
ReplaySetup stream_element_setup(std::uint8_t ap, std::uint32_t address, bool read);

// Queues what `setup` asks for; the flush calls it before a replay.
void queue_replay_setup(const ReplaySetup& setup);
// Queues DAPABORT: the transfer the target stalls on is given up.
void queue_dap_abort();

}  // namespace kv::arm::arm_detail
