// Single 8-, 16-, 32- and 64-bit accesses of a Cortex-M core through its
// MEM-AP. Sub-word accesses carry their data in the byte lanes of the
// address; a misaligned access is made of aligned ones around it.
#include "cm_memory_internal.h"

namespace kv::arm {

using cm_detail::core_ap;
using cm_detail::ErrorAccumulator;

namespace {

// Bit position of the addressed byte within DRW: an address ending in 2 gives 16.
std::uint32_t lane_shift(std::uint32_t address) { return 8u * (address & 3u); }

// Reads DRW at `address` with the CSW as it stands; leaves memory_error_flag
// as the read's sticky check found it.
std::uint32_t read_drw_at(std::uint32_t address) {
  // The flush sends everything queued so far, earlier writes included, not just this read.
  const std::int32_t check = CM_queue_read_data_long(address);
  flush_queue(check);
  const std::uint32_t value = extract_dap_read_data(dap_read_high_bits(), dap_read_value());
  set_dap_read_value(value);
  return value;
}

void flush_all() { flush_queue(kDecodeAll); }

}  // namespace

// Only queues: the verdict is known once the caller has flushed. The address goes to TAR unmasked,
// because the byte and halfword writers also come through here, with the CSW size set and the data
// already moved to its lane.
std::int32_t CM_WRITE_DATA_LONG_ALIGNED_QUEUED(std::uint32_t address, std::uint32_t value) {
  set_memory_error_flag(false);
  // Must stay alive until the sticky check is queued, so that a WAIT replays TAR and DRW together.
  const auto group = cm_detail::memory_access();
  write_ap_register(core_ap(), kApTar, address);
  write_ap_register(core_ap(), kApDrw, value);
  return queue_sticky_error_check();
}

void CM_WRITE_DATA_LONG_QUEUED(std::uint32_t address, std::uint32_t value) {
  const std::uint32_t k = address & 3u;
  if (k == 0) {
    CM_WRITE_DATA_LONG_ALIGNED_QUEUED(address, value);
    return;
  }
  const std::uint32_t a = address & ~3u;
  // The offset is 1 to 3 here, so no shift reaches 32. Writing 0xAABBCCDD at offset 1 keeps the
  // low byte of the first word and puts 0xBBCCDD00 above it, then puts 0xAA in the low byte of the
  // second word.
  const std::uint32_t keep_low = 0xFFFFFFFFu >> (32u - 8u * k);
  ErrorAccumulator errors;
  const std::uint32_t first = CM_read_data_long_aligned(a);
  errors.take();
  CM_WRITE_DATA_LONG_ALIGNED_QUEUED(a, (first & keep_low) | (value << (8u * k)));
  // This read's flush also sends the first half's write; the second half's write is still queued
  // on return.
  const std::uint32_t second = CM_read_data_long_aligned(a + 4);
  errors.take();
  CM_WRITE_DATA_LONG_ALIGNED_QUEUED(a + 4, (second & ~keep_low) | (value >> (32u - 8u * k)));
  errors.publish();
}

void CM_write_data_long(std::uint32_t address, std::uint32_t value) {
  CM_WRITE_DATA_LONG_QUEUED(address, value);
  flush_all();
}

// Returns the handle of the sticky check; read_drw_at flushes up to it before it takes the value.
std::int32_t CM_queue_read_data_long(std::uint32_t address) {
  set_memory_error_flag(false);
  const auto group = cm_detail::memory_access();
  write_ap_register(core_ap(), kApTar, address);
  queue_ap_register_read(core_ap(), kApDrw);
  return queue_sticky_error_check();
}

std::uint32_t CM_read_data_long_aligned(std::uint32_t address) { return read_drw_at(address); }

std::uint32_t CM_read_data_long(std::uint32_t address) {
  const std::uint32_t k = address & 3u;
  const std::uint32_t a = address & ~3u;
  // Aligned addresses must leave here, since the shifts below would reach 32 bits.
  if (k == 0) return CM_read_data_long_aligned(a);
  ErrorAccumulator errors;
  const std::uint32_t low = CM_read_data_long_aligned(a);
  errors.take();
  const std::uint32_t high = CM_read_data_long_aligned(a + 4);
  errors.publish();
  // With 0x44332211 and 0x88776655 in memory, offset 3 gives 0x44 | 0x77665500 = 0x77665544.
  const std::uint32_t value = (low >> (8u * k)) | (high << (32u - 8u * k));
  // The second read left its own word there; callers that use dap_read_value need the joined one.
  set_dap_read_value(value);
  return value;
}

std::uint16_t CM_read_data_word(std::uint32_t address) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(2, false);
  const std::uint32_t a = address & ~3u;
  ErrorAccumulator errors;
  std::uint32_t value = 0;
  // Odd offsets take one byte from each of two halfword reads, and offset 3 crosses into the next
  // word. With 0x44332211 at the word, offset 1 takes 0x22 from the first read and 0x33 from the
  // second, giving 0x3322.
  switch (address & 3u) {
    case 0:
      value = read_drw_at(a) & 0xFFFFu;
      break;
    case 1: {
      const std::uint32_t low = read_drw_at(a);
      errors.take();
      value = ((low & 0xFF00u) >> 8) | ((read_drw_at(a + 2) & 0xFF0000u) >> 8);
      break;
    }
    case 2:
      value = read_drw_at(a + 2) >> 16;
      break;
    default: {
      const std::uint32_t low = read_drw_at(a + 2);
      errors.take();
      value = (low >> 24) | ((read_drw_at(a + 4) & 0xFFu) << 8);
      break;
    }
  }
  errors.publish();
  write_ap_csw(previous_csw);
  set_dap_read_value(value);
  return static_cast<std::uint16_t>(value);
}

std::uint8_t CM_read_data_byte(std::uint32_t address) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(1, false);
  // The shift brings the addressed lane down and the cast drops the other lanes.
  const auto value = static_cast<std::uint8_t>(read_drw_at(address) >> lane_shift(address));
  write_ap_csw(previous_csw);
  set_dap_read_value(value);
  return value;
}

// Two separate word reads, so the target may change the value between them. The low word comes
// last and is what dap_read_value holds afterwards.
std::uint64_t CM_read_data_doublelong(std::uint32_t address) {
  ErrorAccumulator errors;
  const std::uint64_t high = CM_read_data_long(address + 4);
  errors.take();
  const std::uint64_t low = CM_read_data_long(address);
  errors.publish();
  return (high << 32) | low;
}

void CM_write_data_word(std::uint32_t address, std::uint16_t value) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(2, false);
  const std::uint32_t a = address & ~3u;
  // Widened first: a uint16_t would be promoted to signed int, and the shifts by 16 and 24 could
  // run into its sign bit.
  const std::uint32_t v = value;
  ErrorAccumulator errors;
  // The neighbours are read before the queued write that keeps them, so each
  // read's flush also delivers the verdict on the writes queued before it.
  auto write_keeping = [&](std::uint32_t at, std::uint32_t kept_mask, std::uint32_t kept_shift,
                           std::uint32_t data) {
    // `at` is even in each use, so this is a single halfword read. It restores the CSW it found,
    // which leaves the halfword size in force for the write.
    const std::uint32_t kept = (std::uint32_t{CM_read_data_word(at)} & kept_mask) << kept_shift;
    errors.take();
    CM_WRITE_DATA_LONG_ALIGNED_QUEUED(at, kept | data);
  };
  switch (address & 3u) {
    case 0:
      CM_WRITE_DATA_LONG_ALIGNED_QUEUED(a, v);
      break;
    case 1:
      // Writing 0xBEEF at offset 1 sends 0xEF00 with byte 0 kept, then 0x00BE0000 with byte 3
      // kept.
      write_keeping(a, 0xFFu, 0, (v & 0xFFu) << 8);
      write_keeping(a + 2, 0xFF00u, 16, (v & 0xFF00u) << 8);
      break;
    case 2:
      CM_WRITE_DATA_LONG_ALIGNED_QUEUED(a + 2, v << 16);
      break;
    default:
      write_keeping(a + 2, 0xFFu, 16, (v & 0xFFu) << 24);
      write_keeping(a + 4, 0xFF00u, 0, v >> 8);
      break;
  }
  write_ap_csw(previous_csw);
  // Delivers the last queued write, which no later read would flush; publish() then adds the
  // failures seen earlier.
  flush_all();
  errors.publish();
}

void CM_write_data_byte(std::uint32_t address, std::uint8_t value) {
  const std::uint32_t previous_csw = set_ap_csw_access_size(1, false);
  // With the byte access size only the addressed lane is written, so the neighbours need no read
  // first. 0x5A at offset 3 goes out as 0x5A000000.
  CM_WRITE_DATA_LONG_ALIGNED_QUEUED(address, std::uint32_t{value} << lane_shift(address));
  write_ap_csw(previous_csw);
  flush_all();
}

void CM_write_data_doublelong(std::uint32_t address, std::uint64_t value) {
  ErrorAccumulator errors;
  CM_WRITE_DATA_LONG_QUEUED(address, static_cast<std::uint32_t>(value));
  // Must come before the second half, whose queueing clears the flag.
  errors.take();
  CM_WRITE_DATA_LONG_QUEUED(address + 4, static_cast<std::uint32_t>(value >> 32));
  flush_all();
  errors.publish();
}

// The halfword is not returned; it is left in dap_read_value.
void CM_READ_PROG_WORD(std::uint32_t address) { CM_read_data_word(address); }

void CM_WRITE_PROG_WORD(std::uint32_t address, std::uint16_t value) { CM_write_data_word(address, value); }

std::uint32_t CM_READ_PROG_LONG(std::uint32_t address) { return CM_read_data_long(address); }

}  // namespace kv::arm
