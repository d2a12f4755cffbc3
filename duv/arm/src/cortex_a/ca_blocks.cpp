// Blocks of any address and count. The fast DCC moves whole words from a
// word-aligned address (a read at least two of them); a misaligned head, a
// tail of one to three bytes and a read of fewer than 8 bytes go as single
// accesses of the widest naturally aligned size, so nothing outside the
// block is touched and no byte of it is left out. Each piece judges its own
// bytes: a read's error flags name the pieces that failed.
#include <string>

#include "ca_internal.h"
#include "kv/arm/shift_queue.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::arm {
namespace {

struct Piece {
  std::uint32_t offset;
  std::uint32_t length;
  bool fast;
};

std::uint32_t single_size(std::uint32_t address, std::uint32_t remaining) {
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

std::uint32_t read_single(std::uint32_t address, std::uint32_t size) {
  if (size == 4) return CA_read_data_long_aligned(address);
  if (size == 2) return CA_read_data_word(address);
  return CA_read_data_byte(address);
}

void write_single(std::uint32_t address, std::uint32_t size, const std::uint8_t* b) {
  if (size == 4) {
    CA_write_data_long_aligned(address, b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24);
  } else if (size == 2) {
    CA_write_data_word(address, static_cast<std::uint16_t>(b[0] | b[1] << 8));
  } else {
    CA_write_data_byte(address, b[0]);
  }
}

bool block_arguments_valid(std::uint32_t count, const std::uint8_t* bytes) {
  if (count != 0 && bytes == nullptr) {
    debug_log("DARIVEZE: block of " + std::to_string(count) + " bytes without a buffer");
    set_memory_error_flag(true);
    return false;
  }
  return true;
}

}  // namespace

void CA_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  DebugLogScope scope("DARIVEZE: CA_put_data_byte_block($" + std::string(hex_long(address).view()) + ",$" +
                      std::string(hex_long(count).view()) + ")");
  set_memory_error_flag(false);
  if (!block_arguments_valid(count, bytes)) return;
  bool failed = false;
  split_block(address, count, 4, [&](const Piece& p) {
    set_memory_error_flag(false);
    if (p.fast)
      ca_detail::fast_dcc_write(address + p.offset, p.length, bytes + p.offset);
    else
      write_single(address + p.offset, p.length, bytes + p.offset);
    failed = failed || memory_error_flag();
  });
  set_memory_error_flag(failed);
}

bool CA_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t /*access_size*/,
                       std::uint8_t* bytes, std::uint8_t* error_flags) {
  DebugLogScope scope("DARIVEZE: CA_get_data_block($" + std::string(hex_long(address).view()) + ",$" +
                      std::string(hex_long(count).view()) + ")");
  set_memory_error_flag(false);
  if (!block_arguments_valid(count, bytes)) return false;
  bool failed = false;
  split_block(address, count, ca_detail::kFastReadMinimum, [&](const Piece& p) {
    set_memory_error_flag(false);
    if (p.fast) {
      ca_detail::fast_dcc_read(address + p.offset, p.length, bytes + p.offset);
    } else {
      std::uint32_t value = read_single(address + p.offset, p.length);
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

}  // namespace kv::arm
