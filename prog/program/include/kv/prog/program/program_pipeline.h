// The programming pipeline every flash write goes through: image bytes fed
// one by one at user addresses, collected under the algorithm's block rules
// (blocking masks, the boundary mask, test values), gaps and block ends
// filled with the device's current bytes, and cut into blocks that never
// exceed the algorithm's buffer. do_programming_of_buffered_data hands the
// blocks to a classic routine or a running algorithm with one or two buffers.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kv::prog::program {

struct ProgramBlock {
  std::vector<std::uint8_t> data;
  std::uint32_t user_address = 0;
};

struct ProgrammingState {
  std::uint32_t current_address = 0;
  // -1: no block open.
  std::int64_t next_expected = -1;
  std::uint32_t buffer_start = 0;
  std::vector<std::uint8_t> buffer;
  std::uint32_t range_low = 0;
  std::uint32_t range_high = 0;
  bool program_preserved = false;
  bool error = false;
  std::vector<ProgramBlock> blocks;
};

ProgrammingState& programming_state();
// Fill 0, no block open, the buffer start at the current address.
void reset_buffer_state();

void feed_program_byte(std::uint8_t value);
// feed_program_byte for each byte, the first at user address `address`: the
// same blocks, with the rules looked up once and the bytes that need no
// check of their own (no skip, fill or close) stored as one run.
void feed_program_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
void flush_program_buffer();
void do_programming_of_buffered_data();
void process_object_file_data();

// The user address in the module (its ADDR_RANGE= ranges when it has any).
bool in_module(std::uint32_t user_address);
bool in_preserved_range(std::uint32_t user_address);
// In one of the VERIFY_KEEPOUT= ranges, which the verifies and the flash maps leave out.
bool in_verify_keepout(std::uint32_t user_address);
// Outside the module, preserved or kept out: a byte the checksum and the flash map pass over.
bool left_out_of_checks(std::uint32_t user_address);
// The module's user addresses as inclusive (first, last) ranges, in_module's
// view of them; none before a module is selected.
std::vector<std::pair<std::uint32_t, std::uint32_t>> module_user_ranges();
// The same whether a module was selected or not: in_module's answer for many bytes.
std::vector<std::pair<std::uint32_t, std::uint32_t>> in_module_ranges();

inline constexpr std::uint32_t kProgramBufferBytes = 0xC000;
inline constexpr std::int32_t kProgrammingFailed = 18;

}  // namespace kv::prog::program
