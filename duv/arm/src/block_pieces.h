// Blocks of any address and count for the families whose fast transfers
// move whole words only (Cortex-A fast DCC, ARMv8 memory access mode): the
// words from a word-aligned address go fast (a read needs a minimum), a
// misaligned head, a tail of one to three bytes and a short read go as
// single accesses of the widest naturally aligned size, so nothing outside
// the block is touched and no byte of it is left out. Each piece judges its
// own bytes: a read's error flags name the pieces that failed.
#pragma once

#include <cstdint>
#include <string>

#include "kv/arm/shift_queue.h"
#include "kv/trace_log.h"

namespace kv::arm::block_detail {

// A family's single accesses.
struct SingleAccess {
  std::uint32_t (*read_word)(std::uint32_t address);
  std::uint16_t (*read_halfword)(std::uint32_t address);
  std::uint8_t (*read_byte)(std::uint32_t address);
  void (*write_word)(std::uint32_t address, std::uint32_t value);
  void (*write_halfword)(std::uint32_t address, std::uint16_t value);
  void (*write_byte)(std::uint32_t address, std::uint8_t value);
};

struct Piece {
  std::uint32_t offset;
  std::uint32_t length;
  bool fast;
};

inline std::uint32_t single_size(std::uint32_t address, std::uint32_t remaining) {
  if ((address & 3u) == 0 && remaining >= 4) return 4;
  if ((address & 1u) == 0 && remaining >= 2) return 2;
  return 1;
}

// Calls `take(piece)` for each piece of the block, in address order.
template <typename Take>
void split_block(std::uint32_t address, std::uint32_t count, std::uint32_t fast_minimum, Take take) {
  std::uint32_t offset = 0;
  while (offset < count) {
    const std::uint32_t at = address + offset;
    const std::uint32_t words = (count - offset) & ~3u;
    if ((at & 3u) == 0 && words >= fast_minimum) {
      take(Piece{offset, words, true});
      offset += words;
      continue;
    }
    const std::uint32_t size = single_size(at, count - offset);
    take(Piece{offset, size, false});
    offset += size;
  }
}

inline bool block_arguments_valid(std::uint32_t count, const std::uint8_t* bytes) {
  if (count != 0 && bytes == nullptr) {
    debug_log("DARIVEZE: block of " + std::to_string(count) + " bytes without a buffer");
    set_memory_error_flag(true);
    return false;
  }
  return true;
}

// Whole words of at least 4 bytes go to `fast(address, count, bytes)`.
template <typename Fast>
void put_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes,
               const SingleAccess& single, Fast fast) {
  set_memory_error_flag(false);
  if (!block_arguments_valid(count, bytes)) return;
  bool failed = false;
  split_block(address, count, 4, [&](const Piece& p) {
    set_memory_error_flag(false);
    const std::uint32_t at = address + p.offset;
    const std::uint8_t* b = bytes + p.offset;
    if (p.fast)
      fast(at, p.length, b);
    else if (p.length == 4)
      single.write_word(at, b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24);
    else if (p.length == 2)
      single.write_halfword(at, static_cast<std::uint16_t>(b[0] | b[1] << 8));
    else
      single.write_byte(at, b[0]);
    failed = failed || memory_error_flag();
  });
  set_memory_error_flag(failed);
}

// Whole words of at least `fast_minimum` bytes go to `fast(address, count, bytes)`.
template <typename Fast>
bool get_block(std::uint32_t address, std::uint32_t count, std::uint8_t* bytes, std::uint8_t* error_flags,
               std::uint32_t fast_minimum, const SingleAccess& single, Fast fast) {
  set_memory_error_flag(false);
  if (!block_arguments_valid(count, bytes)) return false;
  bool failed = false;
  split_block(address, count, fast_minimum, [&](const Piece& p) {
    set_memory_error_flag(false);
    const std::uint32_t at = address + p.offset;
    if (p.fast) {
      fast(at, p.length, bytes + p.offset);
    } else {
      std::uint32_t value = p.length == 4   ? single.read_word(at)
                            : p.length == 2 ? single.read_halfword(at)
                                            : single.read_byte(at);
      for (std::uint32_t i = 0; i < p.length; ++i, value >>= 8)
        bytes[p.offset + i] = static_cast<std::uint8_t>(value);
    }
    const bool piece_failed = memory_error_flag();
    if (error_flags != nullptr)
      for (std::uint32_t i = 0; i < p.length; ++i) error_flags[p.offset + i] = piece_failed ? 1 : 0;
    failed = failed || piece_failed;
  });
  set_memory_error_flag(failed);
  return !failed;
}

}  // namespace kv::arm::block_detail
