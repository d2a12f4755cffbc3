// The fast-DCC block read. One LDC p14, c5, [R0], #4 in normal mode puts
// word 0 into DBGDTRTX; in fast mode every DRW read of DBGDTRTX returns the
// word loaded last and runs the LDC again. AP reads are posted, so each
// reply carries the read before it: for N words the first read only primes
// the stream, N - 2 reads bring words 0 .. N - 3, RDBUFF brings word N - 2
// without another LDC, and the DCC, back in normal mode, the last word. No
// word beyond the block is ever loaded.
#include <string>
#include <vector>

#include "ca_internal.h"
#include "kv/arm/shift_queue.h"
#include "kv/trace_log.h"

namespace kv::arm::ca_detail {
namespace {

// Reads waiting for their decode before a flush is forced.
constexpr std::size_t kMaxPendingReads = 127;

class WordSink {
 public:
  explicit WordSink(std::uint8_t* bytes) : next_(bytes) {}
  void store(std::uint32_t word) {
    for (int i = 0; i < 4; ++i, word >>= 8) *next_++ = static_cast<std::uint8_t>(word);
  }

 private:
  std::uint8_t* next_;
};

void store_pending(std::vector<std::int32_t>& pending, WordSink& sink) {
  flush_queue(kDecodeNone);
  for (const std::int32_t index : pending) {
    decode_queue_results(index);
    sink.store(decoded_value());
  }
  pending.clear();
}

// Words 0 .. N - 2 from the stream; raises EInstructionTimeout.
void stream_words(std::uint32_t address, std::uint32_t count, std::uint32_t saved_dscr, WordSink& sink) {
  transfer_to_core(0, address);
  CA_execute_instruction(ca::op::kLdcDccR0PostIncrement);
  write_debug(ca::Dbgdscr::kOffset, ca::Dbgdscr::fast_mode(saved_dscr));
  point_tar_at(ca::kDbgDtrTx);
  queue_drw_read();
  std::vector<std::int32_t> pending;
  pending.reserve(kMaxPendingReads);
  for (std::uint32_t offset = 0; count - kFastReadMinimum > offset; offset += 4) {
    pending.push_back(queue_drw_read());
    if (queue_nearly_full() || pending.size() >= kMaxPendingReads) store_pending(pending, sink);
  }
  store_pending(pending, sink);
  const std::int32_t rdbuff = queue_rdbuff_read();
  flush_queue(rdbuff);
  sink.store(decoded_value());
}

}  // namespace

void fast_dcc_read(std::uint32_t address, std::uint32_t count, std::uint8_t* bytes) {
  DebugLogScope scope("DARIVEZE: fast DCC block read");
  const ca::Dbgdscr dscr = read_dscr();
  const std::uint32_t saved = dscr.value;
  if (!dscr.halted()) {
    report_failure("Could not read block at $", address);
    return;
  }
  WordSink sink(bytes);
  bool back_in_normal_mode = false;
  const bool done = run_guarded(
      [&] {
        stream_words(address, count, saved, sink);
        write_debug(ca::Dbgdscr::kOffset, saved);
        back_in_normal_mode = true;
        sink.store(CA_read_dcc());
      },
      "Could not read block at $", address);
  if (!done && !back_in_normal_mode) write_debug(ca::Dbgdscr::kOffset, saved);
  CA_check_sticky_aborts();
}

}  // namespace kv::arm::ca_detail
