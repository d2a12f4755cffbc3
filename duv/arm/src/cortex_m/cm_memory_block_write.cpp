// Block writes of a Cortex-M core: a misaligned head and tail as byte and
// halfword writes, the words between as auto-incrementing DRW streams (or
// probe block writes), one per auto-increment page.
#include <string>

#include "../drw_stream.h"
#include "cm_memory_internal.h"
#include "cm_state.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::arm {

using cm_detail::core_ap;
using cm_detail::ErrorAccumulator;

using cm_detail::block_arguments_valid;

namespace {

// A multiple of 4, so that each piece after the first still starts on the word boundary
// CM_tethra_write_block insists on.
constexpr std::uint32_t kProbeWritePiece = 1024;

// Built byte by byte, so `bytes` needs no alignment and the host's byte order does not matter.
std::uint16_t halfword_at(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t word_at(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
         (std::uint32_t{bytes[3]} << 24);
}

// Writes the 1 to 3 bytes at a misaligned start or after the last whole word.
// `address` AND 3 picks the split for a head; a tail starts word-aligned.
void write_fragment(std::uint32_t address, std::uint32_t length, const std::uint8_t* bytes) {
  // Two bytes at an even address are a head at offset 2 or a two-byte tail, and fit one halfword
  // access.
  if (length == 2 && (address & 1u) == 0) {
    CM_write_data_word(address, halfword_at(bytes));
    return;
  }
  ErrorAccumulator errors;
  CM_write_data_byte(address, bytes[0]);
  errors.take();
  // After a three-byte head's first byte the address is even, so this is one plain access. In a
  // three-byte tail it is odd, and CM_write_data_word splits it while keeping the neighbouring
  // bytes.
  if (length == 3) CM_write_data_word(address + 1, halfword_at(bytes + 1));
  errors.publish();
}

// Bytes up to the next word boundary: offsets 0, 1, 2, 3 give 0, 3, 2, 1. The outer mask turns the
// 4 of an aligned address into 0.
std::uint32_t head_length(std::uint32_t address) { return (4u - (address & 3u)) & 3u; }

void write_words_through_probe(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(4, true);
  write_ap_register(core_ap(), kApTar, address);
  flush_queue(kDecodeAll);
  bool all_accepted = !last_flush_failed();
  // A refused piece does not stop the loop; the later ones are still sent and the failure is
  // remembered. A count of 2500 goes out as 1024, 1024 and 452 bytes.
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t piece = count - done > kProbeWritePiece ? kProbeWritePiece : count - done;
    if (!CM_tethra_write_block(address + done, piece, bytes + done)) {
      debug_log("ERROR - probe block write failed @" + std::string(hex_long(address + done)));
      all_accepted = false;
    }
    done += piece;
  }
  queue_sticky_error_check();
  write_ap_csw(previous_csw);
  // The caller's verdict must include the bus check, not only the probe's replies.
  flush_queue(kDecodeAll);
  // Only raises the flag, so a bus error found by the flush above stands even when the probe
  // accepted every piece.
  if (!all_accepted) set_memory_error_flag(true);
}

// TAR is written once and the auto-increment moves it on, so the block must stay inside one
// auto-increment page; CM_put_data_byte_block cuts its pieces that way.
void write_words_through_queue(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(4, true);
  write_ap_register(core_ap(), kApTar, address);
  ErrorAccumulator errors;
  {
    const auto group = arm_detail::ReplayGroup::stream();
    arm_detail::DrwStream stream(core_ap(), false, 4);
    for (std::uint32_t offset = 0; count - offset >= 4; offset += 4) {
      stream.write(address + offset, word_at(bytes + offset));
      // Fewer than 8 bytes left means that no whole word follows this one: with a count of 12 the
      // offsets 0, 4 and 8 leave 12, 8 and 4, and the last is 8.
      const bool last = count - offset < 8;
      if (last || stream.nearly_full()) {
        queue_sticky_error_check();
        // Cleared before each flush so that the flag speaks for this batch alone; take() then
        // carries the verdict past the next clearing.
        set_memory_error_flag(false);
        flush_queue(kDecodeAll);
        errors.take();
        if (!last) stream.resume();
      }
    }
  }
  write_ap_csw(previous_csw);
  errors.publish();
}

}  // namespace

// Must be a power of two, since block_piece_length masks with the size minus one. Other cores,
// core_unknown included, get 1024, which costs more TAR writes but does not run past a larger
// page.
std::uint32_t cm_auto_increment_page_size() {
  const arm_core_type type = cm_cpuid_core_type();
  return type == cortex_M3 || type == cortex_M4 ? 4096u : 1024u;
}

// The outcome is left in memory_error_flag, as nothing is returned. On a Cortex-M4, 4100 bytes at
// 0x20000FFE go out as a 2-byte head, one 4096-byte piece from 0x20001000 and a 2-byte tail.
void CM_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  const cm_detail::LazyTraceScope scope([&] {
    return cm_detail::routine_trace("CM_put_data_byte_block", {{address, 8}, {count, 8}});
  });
  if (!block_arguments_valid(count, bytes)) return;
  if (debug_log_active())
    debug_log("Writing Data Byte block @" + std::string(hex_long(address)) + " = " +
              format_hex_byte_list(bytes, count, false));
  set_memory_error_flag(false);
  // Short blocks must leave here, because the head could be longer than the block: 2 bytes at
  // offset 1 would ask for a head of 3.
  if (count < 4) {
    ErrorAccumulator errors;
    for (std::uint32_t i = 0; i < count; ++i) {
      CM_write_data_byte(address + i, bytes[i]);
      errors.take();
    }
    errors.publish();
    debug_log("NUM_BYTES < 4, writing as individual bytes and exiting");
    return;
  }
  const std::uint32_t head = head_length(address);
  if (head != 0) write_fragment(address, head, bytes);
  // A failed head ends the block before anything else is written, whereas a failed piece further
  // down is only noted and the rest still goes out.
  if (memory_error_flag()) {
    debug_log("ERROR - bus error during misaligned write!");
    return;
  }
  std::uint32_t done = head;
  // The bytes after the head still go out as the tail.
  if (count - done < 4) debug_log("DONE - no aligned bytes that we need to write!");
  ErrorAccumulator errors;
  // The subtraction cannot wrap: the count is at least 4, the head at most 3, and a piece is no
  // longer than the whole words left.
  while (count - done >= 4) {
    const std::uint32_t piece = cm_detail::block_piece_length(address + done, count - done);
    CM_put_data_byte_block_aligned(address + done, piece, bytes + done);
    errors.take();
    done += piece;
  }
  if (done != count) {
    write_fragment(address + done, count - done, bytes + done);
    errors.take();
  }
  errors.publish();
}

// Expects a word-aligned address and whole words inside one page. The queue path would leave 1 to
// 3 trailing bytes unwritten, and the probe command refuses such a count.
void CM_put_data_byte_block_aligned(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  if (!block_arguments_valid(count, bytes)) return;
  if (CM_use_probe_block_commands())
    write_words_through_probe(address, count, bytes);
  else
    write_words_through_queue(address, count, bytes);
}

namespace cm_detail {

// The count is unsigned, so only zero fails the second test. memory_error_flag is not touched, so
// a void caller that returns on FALSE reports the refusal through the log alone.
bool block_arguments_valid(std::uint32_t count, const std::uint8_t* bytes) {
  if (bytes == nullptr) {
    debug_log("ERROR - BUFFER_PTR IS NIL!");
    return false;
  }
  if (count < 1) {
    debug_log("ERROR - NUM_BYTES is <= 0!");
    return false;
  }
  return true;
}

}  // namespace cm_detail

}  // namespace kv::arm
