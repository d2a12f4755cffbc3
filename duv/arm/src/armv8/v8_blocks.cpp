// Blocks in memory access mode: with EDSCR.MA set, each DRW write of
// DBGDTRRX_EL0 makes the core store the word at X0 and advance X0 by 4, and
// each DRW read of DBGDTRTX_EL0 returns the word loaded before and loads the
// next. AP reads are posted, so each reply carries the read before it: for
// N words the first read only primes the stream, N - 2 reads bring words
// 0 .. N - 3, RDBUFF brings word N - 2 without another load, and the DCC,
// with the mode off, the last word. What the mode cannot move (a misaligned
// head, a tail, a read below 8 bytes) goes as single accesses (block_pieces.h).
#include <string>
#include <vector>

#include "../block_pieces.h"
#include "../cortex_a/ca_internal.h"
#include "kv/arm/shift_queue.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "v8_internal.h"

namespace kv::arm {

using ca_detail::decoded_value;
using ca_detail::point_tar_at;
using ca_detail::queue_drw_read;
using ca_detail::queue_drw_write;
using ca_detail::queue_rdbuff_read;
using v8_detail::read_edscr;
using v8_detail::write_debug;

namespace {

constexpr std::uint32_t kReadMinimum = 8;
// Reads waiting for their decode before a flush is forced.
constexpr std::size_t kMaxPendingReads = 127;

constexpr block_detail::SingleAccess kSingle{
    CA5x_read_data_long_aligned,  CA5x_read_data_word,  CA5x_read_data_byte,
    CA5x_write_data_long_aligned, CA5x_write_data_word, CA5x_write_data_byte,
};

std::uint32_t word_at(const std::uint8_t* b) {
  return b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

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

void log_failure(const char* message, std::uint32_t address) {
  debug_log(message + std::string(hex_long(address).view()));
}

// The core must be halted: a running core has no memory access mode.
bool halted(const v8::Edscr& edscr, const char* message, std::uint32_t address) {
  if (!edscr.running() && edscr.value != v8::Edscr::kNobodyThere) return true;
  log_failure(message, address);
  set_memory_error_flag(true);
  return false;
}

void mode_write(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  constexpr const char* kMessage = "Could not write block at $";
  const v8::Edscr saved = read_edscr();
  if (!halted(saved, kMessage, address)) return;
  v8_detail::preserve_scratch_registers();
  try {
    v8_detail::transfer_to_core(0, address);
    write_debug(v8::kEdscr, saved.value | v8::Edscr::kMa);
    point_tar_at(v8::kDbgDtrRx);
    for (std::uint32_t offset = 0; offset < count; offset += 4) {
      queue_drw_write(word_at(bytes + offset));
      if (queue_nearly_full() || offset + 4 == count) flush_queue(kDecodeAll);
    }
  } catch (const EInstructionTimeout&) {
    log_failure(kMessage, address);
  }
  CA5x_check_sticky_aborts();
  write_debug(v8::kEdscr, saved.value);
  flush_queue(kDecodeAll);
  debug_log("Done.");
}

void mode_read(std::uint32_t address, std::uint32_t count, std::uint8_t* bytes) {
  constexpr const char* kMessage = "Could not read block at $";
  const v8::Edscr saved = read_edscr();
  if (!halted(saved, kMessage, address)) return;
  v8_detail::preserve_scratch_registers();
  WordSink sink(bytes);
  bool timed_out = false;
  try {
    v8_detail::transfer_to_core(0, address);
    // The DCC holds a value before the mode changes.
    write_debug(v8::kEditr, CA5x_is_aarch32() ? v8::t32::register_to_dcc(0) : v8::a64::register_to_dcc(0));
    write_debug(v8::kEdscr, saved.value | v8::Edscr::kMa);
    v8_detail::read_debug(v8::kDbgDtrTx);
    point_tar_at(v8::kDbgDtrTx);
    queue_drw_read();
    std::vector<std::int32_t> pending;
    pending.reserve(kMaxPendingReads);
    for (std::uint32_t taken = 0; count - kReadMinimum > taken; taken += 4) {
      pending.push_back(queue_drw_read());
      if (queue_nearly_full() || pending.size() >= kMaxPendingReads || count - kReadMinimum <= taken + 4)
        store_pending(pending, sink);
    }
    const std::int32_t rdbuff = queue_rdbuff_read();
    flush_queue(rdbuff);
    sink.store(decoded_value());
    write_debug(v8::kEdscr, saved.value);
    sink.store(CA_read_dcc());
  } catch (const EInstructionTimeout&) {
    log_failure(kMessage, address);
    timed_out = true;
    write_debug(v8::kEdscr, saved.value);
  }
  CA5x_check_sticky_aborts();
  if (timed_out) set_memory_error_flag(true);
}

}  // namespace

void CA5x_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_put_data_byte_block($" + std::string(hex_long(address).view()) +
                      ",Num=$" + std::string(hex_long(count).view()) + ")");
  block_detail::put_block(address, count, bytes, kSingle, mode_write);
}

bool CA5x_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t /*access_size*/,
                         std::uint8_t* bytes, std::uint8_t* error_flags) {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_get_data_block($" + std::string(hex_long(address).view()) +
                      ",Num=$" + std::string(hex_long(count).view()) + ")");
  const bool result =
      block_detail::get_block(address, count, bytes, error_flags, kReadMinimum, kSingle, mode_read);
  debug_log(result ? "Result = TRUE" : "Result = FALSE");
  return result;
}

}  // namespace kv::arm
