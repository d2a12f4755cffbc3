// Target memory one aligned word at a time through the address and data
// registers; everything narrower or unaligned is built from aligned words.
// Writes only queue. A read that a failed transfer spoiled raises
// memory_error_flag, and a merge built on it is not written.
#include <string>

#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "vc_internal.h"

namespace kv::arm {

using namespace vc_detail;

namespace {

std::uint32_t aligned(std::uint32_t address) { return address & ~3u; }
// The byte position inside the aligned word: 0x1003 is lane 3 of the word at 0x1000.
unsigned lane(std::uint32_t address) { return address & 3u; }
// The low 8k bits.
std::uint32_t low_bits_mask(unsigned k) { return (1u << (8 * k)) - 1; }

// Every read in this unit ends here. The address is used as given, so callers that need an aligned
// word round it first. A failure raises the flag but still returns and stores a value, so a caller
// that builds on the value needs a watch of its own.
std::uint32_t read_word_at(std::uint32_t address) {
  ir(kIrAddress);
  jtag_ap_shift_dr(32, address);
  ir(kIrMemoryRead);
  const TransferWatch watch;
  const std::uint32_t value = read_data_register();
  if (watch.failed()) {
    debug_log("Error - vector core memory word at $" + hex_text(address, 8) + " not read");
    set_memory_error_flag(true);
  }
  set_dap_read_value(value);
  return value;
}

// The two words a narrow or unaligned write merges into, read before it;
// when a read failed the merge would write what the target does not hold.
struct MergeReads {
  explicit MergeReads(std::uint32_t a) {
    // This watch spans both reads, so one failed word is enough to set failed.
    const TransferWatch watch;
    w0 = read_word_at(a);
    w1 = read_word_at(a + 4);
    failed = watch.failed();
  }
  std::uint32_t w0 = 0;
  std::uint32_t w1 = 0;
  bool failed = false;
};

// Built by shifts, so the host's byte order and the alignment of bytes do not matter: 78 56 34 12
// gives 0x12345678.
std::uint32_t little_endian_word(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
         (std::uint32_t{bytes[3]} << 24);
}

}  // namespace

std::uint32_t CORVU_read_data_long_aligned(std::uint32_t address) { return read_word_at(aligned(address)); }

std::uint32_t CORVU_read_data_long(std::uint32_t address) {
  const std::uint32_t a = aligned(address);
  const unsigned k = lane(address);
  // Returns early because lane 0 would shift w1 by 32 below, which is undefined.
  if (k == 0) return read_word_at(a);
  const std::uint32_t w0 = read_word_at(a);
  const std::uint32_t w1 = read_word_at(a + 4);
  // With words 0x44332211 and 0x88776655, lane 1 gives 0x00443322 | 0x55000000 = 0x55443322.
  const std::uint32_t value = (w0 >> (8 * k)) | (w1 << (32 - 8 * k));
  // Each word read stored its raw word there, so the assembled value has to replace it.
  set_dap_read_value(value);
  return value;
}

std::uint16_t CORVU_read_data_word(std::uint32_t address) {
  const std::uint32_t a = aligned(address);
  const unsigned k = lane(address);
  const std::uint32_t w0 = read_word_at(a);
  std::uint32_t value = (w0 >> (8 * k)) & 0xFFFFu;
  // Only lane 3 crosses into the next word, so only it costs a second read: 0x44332211 and
  // 0x88776655 give 0x5544.
  if (k == 3) value = (w0 >> 24) | ((read_word_at(a + 4) & 0xFFu) << 8);
  set_dap_read_value(value);
  return static_cast<std::uint16_t>(value);
}

// The address goes to the core as it is; the core reads the word around it.
std::uint8_t CORVU_read_data_byte(std::uint32_t address) {
  const std::uint32_t value = (read_word_at(address) >> (8 * lane(address))) & 0xFFu;
  set_dap_read_value(value);
  return static_cast<std::uint8_t>(value);
}

std::uint64_t CORVU_read_data_doublelong(std::uint32_t address) {
  DebugLogScope trace("CORVU_read_data_doublelong(" + hex_text(address, 8) + ") = ");
  // The high half is read first, which leaves the low half in dap_read_value. The two halves are
  // separate reads, so the target can change the value between them.
  const std::uint32_t high = CORVU_read_data_long(address + 4);
  const std::uint32_t low = CORVU_read_data_long(address);
  debug_log("Result = $" + hex_text(high, 8) + hex_text(low, 8) +
            ", BUSS_ERROR=" + (memory_error_flag() ? "TRUE" : "FALSE"));
  return (std::uint64_t{high} << 32) | low;
}

void CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(std::uint32_t address, std::uint32_t value) {
  DebugLogScope trace("DARIVEZE: CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED($" + hex_text(address, 8) + ",$" +
                      hex_text(value, 8) + ")");
  // Data and address registers are both loaded before the write instruction that uses them. The
  // fill check comes last, so it cannot flush between these steps. The address is not rounded
  // here; callers pass an aligned one.
  ir(kIrData);
  jtag_ap_shift_dr(32, value);
  ir(kIrAddress);
  jtag_ap_shift_dr(32, address);
  ir(kIrMemoryWrite);
  flush_queue_if_nearly_full();
}

void CORVU_WRITE_DATA_LONG_QUEUED(std::uint32_t address, std::uint32_t value) {
  DebugLogScope trace("DARIVEZE: CORVU_WRITE_DATA_LONG_QUEUED($" + hex_text(address, 8) + ",$" +
                      hex_text(value, 8) + ")");
  const std::uint32_t a = aligned(address);
  const unsigned k = lane(address);
  const MergeReads words(a);
  // An aligned write replaces the whole word and uses neither word read, so a failed read does not
  // stop it.
  if (k == 0) {
    CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a, value);
    return;
  }
  if (words.failed) return;
  const std::uint32_t w0 = words.w0;
  const std::uint32_t w1 = words.w1;
  // For lane 1, value 0xDDCCBBAA and words 0x44332211 and 0x88776655, kept is 0xFF. The first word
  // becomes 0xCCBBAA11 and the second 0x887766DD, so the one byte below and the three above stay
  // as they were.
  const std::uint32_t kept = low_bits_mask(k);
  CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a, (value << (8 * k)) | (w0 & kept));
  CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a + 4, (w1 & ~kept) | (value >> (32 - 8 * k)));
}

void CORVU_write_data_word(std::uint32_t address, std::uint16_t value) {
  const std::uint32_t a = aligned(address);
  // Widened to unsigned 32 bits first; a 16-bit value would be promoted to signed int and could
  // overflow when shifted by 24.
  const std::uint32_t v = value;
  const MergeReads words(a);
  // Both words must have been read, even in lanes 0 to 2, which write only the first.
  if (words.failed) return;
  const std::uint32_t w0 = words.w0;
  const std::uint32_t w1 = words.w1;
  switch (lane(address)) {
    case 0:
      CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a, (w0 & 0xFFFF0000u) | v);
      break;
    case 1:
      // Keeps the outer two bytes: 0xBBAA into 0x44332211 gives 0x44BBAA11.
      CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a, (v << 8) | (w0 & ~0xFFFF00u));
      break;
    case 2:
      CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a, (v << 16) | (w0 & 0xFFFFu));
      break;
    default:
      // The low byte ends the first word and the high byte starts the next: 0xBBAA into 0x44332211
      // and 0x88776655 gives 0xAA332211 and 0x887766BB.
      CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a, (v << 24) | (w0 & 0xFFFFFFu));
      CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a + 4, (w1 & ~0xFFu) | (v >> 8));
      break;
  }
}

void CORVU_write_data_byte(std::uint32_t address, std::uint8_t value) {
  const std::uint32_t a = aligned(address);
  const unsigned shift = 8 * lane(address);
  const TransferWatch watch;
  const std::uint32_t w0 = read_word_at(a);
  if (watch.failed()) return;
  // A byte never crosses a word, so one read is enough: 0xAA in lane 2 of 0x44332211 gives
  // 0x44AA2211.
  CORVU_WRITE_DATA_LONG_ALIGNED_QUEUED(a, (w0 & ~(0xFFu << shift)) | (std::uint32_t{value} << shift));
}

void CORVU_write_data_doublelong(std::uint32_t address, std::uint64_t value) {
  const auto high = static_cast<std::uint32_t>(value >> 32);
  const auto low = static_cast<std::uint32_t>(value);
  DebugLogScope trace("CORVU_write_data_doublelong(" + hex_text(address, 8) + ") = " + hex_text(high, 8) +
                      hex_text(low, 8) + " ");
  CORVU_WRITE_DATA_LONG_QUEUED(address, low);
  // At an unaligned address both halves share the middle word, so this merge must read it after
  // the low half has been queued, or it would put back the old bytes.
  CORVU_WRITE_DATA_LONG_QUEUED(address + 4, high);
  debug_log(std::string("Buss_error=") + (memory_error_flag() ? "TRUE" : "FALSE"));
}

void CORVU_READ_PROG_WORD(std::uint32_t address) {
  DebugLogScope trace("DARIVEZE: CORVU_READ_PROG_WORD($" + hex_text(address, 8) + ")");
  // The return value is dropped on purpose of the interface; the result is taken from
  // dap_read_value.
  CORVU_read_data_word(address);
}

std::uint32_t CORVU_READ_PROG_LONG(std::uint32_t address) {
  DebugLogScope trace("DARIVEZE: CORVU_READ_PROG_LONG($" + hex_text(address, 8) + ")");
  const std::uint32_t value = CORVU_read_data_long(address);
  debug_log("RESULT = $" + hex_text(value, 8));
  return value;
}

void CORVU_WRITE_PROG_WORD(std::uint32_t address, std::uint16_t value) {
  DebugLogScope trace("DARIVEZE: CORVU_WRITE_PROG_WORD($" + hex_text(address, 8) + ",$" + hex_text(value, 4) +
                      ")");
  CORVU_write_data_word(address, value);
}

// Each word is judged on its own: the words read before a transfer failed stay good.
bool CORVU_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t /*access_kind*/,
                          std::uint8_t* bytes, std::uint8_t* error_flags) {
  if (bytes == nullptr) {
    debug_log("ERROR - BUFFER_PTR IS NIL!");
    return false;
  }
  if (count == 0) {
    debug_log("ERROR - NUM_BYTES is <= 0!");
    return false;
  }
  bool all_read = true;
  for (std::uint32_t offset = 0; offset < count; offset += 4) {
    // A new watch for each word keeps one failure from marking the words after it.
    const TransferWatch watch;
    const std::uint32_t word = CORVU_read_data_long(address + offset);
    const bool failed = watch.failed();
    all_read = all_read && !failed;
    // The second condition stops inside the last word: with count 6, offset 4 fills bytes 4 and 5
    // only, though the whole word is read.
    for (std::uint32_t k = 0; k < 4 && offset + k < count; ++k) {
      // Bytes of a failed word are set to 0, so the buffer never shows leftovers as target data.
      bytes[offset + k] = failed ? 0 : static_cast<std::uint8_t>(word >> (8 * k));
      if (error_flags != nullptr) error_flags[offset + k] = failed ? 1 : 0;
    }
  }
  return all_read;
}

// The bytes after the last whole word are written by read-modify-write.
void CORVU_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  if (bytes == nullptr) {
    debug_log("ERROR - BUFFER_PTR IS NIL!");
    return;
  }
  if (count == 0) {
    debug_log("ERROR - NUM_BYTES is <= 0!");
    return;
  }
  // Count 7 gives 4: one word write, then single bytes at offsets 4, 5 and 6, so nothing past the
  // end of bytes is read.
  const std::uint32_t whole = count & ~3u;
  // Uses the merging write, so the start address need not be aligned. Failures are not returned; a
  // word whose merge reads failed is skipped and the loop goes on.
  for (std::uint32_t offset = 0; offset < whole; offset += 4)
    CORVU_WRITE_DATA_LONG_QUEUED(address + offset, little_endian_word(bytes + offset));
  for (std::uint32_t offset = whole; offset < count; ++offset)
    CORVU_write_data_byte(address + offset, bytes[offset]);
}

}  // namespace kv::arm
