// The fast-DCC block write: DBGITR holds STC p14, c5, [R0], #4 and every
// DRW write to DBGDTRRX stores one word and advances R0, so the whole block
// is queued writes that go out as few packets as the queue allows.
#include <string>

#include "ca_internal.h"
#include "kv/arm/shift_queue.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::arm::ca_detail {
namespace {

std::uint32_t word_at(const std::uint8_t* b) {
  return b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

constexpr const char* kCouldNotWrite = "Could not write block at $";

}  // namespace

void fast_dcc_write(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  DebugLogScope scope("DARIVEZE: fast DCC block write");
  const ca::Dbgdscr saved = read_dscr();
  // A running core ignores DBGITR: the words would fall into the DCC unseen.
  if (!saved.halted()) {
    report_failure(kCouldNotWrite, address);
    return;
  }
  write_debug(ca::Dbgdscr::kOffset, ca::Dbgdscr::fast_mode(saved.value));
  write_debug(ca::kDbgItr, ca::op::dcc_to_register(0));
  write_debug(ca::kDbgDtrRx, address);
  write_debug(ca::kDbgItr, ca::op::kStcDccR0PostIncrement);
  point_tar_at(ca::kDbgDtrRx);
  for (std::uint32_t offset = 0; offset < count; offset += 4) {
    queue_drw_write(word_at(bytes + offset));
    flush_queue_if_nearly_full();
  }
  // A word still in DBGDTRRX was never stored.
  const ca::Dbgdscr after = read_dscr();
  if (after.aborted() || after.rx_full() || !after.halted()) set_memory_error_flag(true);
  write_debug(ca::Dbgdrcr::kOffset, ca::Dbgdrcr::kClearStickyExceptions);
  write_debug(ca::Dbgdscr::kOffset, saved.value);
  // Left there, it would block every later transfer to the core: R0 takes it.
  if (after.rx_full() && after.halted())
    run_guarded([] { CA_execute_instruction(ca::op::dcc_to_register(0)); }, "Could not write block at $",
                address);
  flush_queue(kDecodeAll);
}

}  // namespace kv::arm::ca_detail
