// Single memory accesses of a halted core: R0 holds the address (R1 or the
// DCC the value), one load or store runs through DBGITR, the sticky-abort
// check turns a data abort into memory_error_flag. A transfer that times out
// reads 0 and raises the flag as well. The 8- and 16-bit accesses run at the
// address given, whatever its alignment; 32-bit ones are split when misaligned.
#include "ca_internal.h"
#include "kv/arm/shift_queue.h"

namespace kv::arm {

using ca_detail::transfer_from_core;
using ca_detail::transfer_to_core;

namespace {

constexpr const char* kCouldNotRead = "Could not read address $";

template <typename Transfers>
std::uint32_t read_single(std::uint32_t address, Transfers transfers) {
  ca_detail::preserve_scratch_registers();
  std::uint32_t value = 0;
  ca_detail::run_guarded([&] { value = transfers(); }, kCouldNotRead, address);
  CA_check_sticky_aborts();
  set_dap_read_value(value);
  return value;
}

template <typename Transfers>
void write_single(std::uint32_t address, const char* message, Transfers transfers) {
  ca_detail::preserve_scratch_registers();
  ca_detail::run_guarded(transfers, message, address);
  CA_check_sticky_aborts();
}

// Loads into R1 and reads it back.
std::uint32_t load_through_r1(std::uint32_t address, std::uint32_t load) {
  return read_single(address, [&] {
    transfer_to_core(0, address);
    CA_execute_instruction(load);
    return transfer_from_core(1);
  });
}

void store_from_r1(std::uint32_t address, std::uint32_t value, std::uint32_t store, const char* message) {
  write_single(address, message, [&] {
    transfer_to_core(0, address);
    transfer_to_core(1, value);
    CA_execute_instruction(store);
  });
}

// One aligned word and whether this read failed; a failure earlier in the
// caller's access stays in memory_error_flag.
bool read_word_checked(std::uint32_t address, std::uint32_t& value) {
  const bool failed_before = memory_error_flag();
  set_memory_error_flag(false);
  value = CA_read_data_long_aligned(address);
  const bool failed = memory_error_flag();
  set_memory_error_flag(failed_before || failed);
  return !failed;
}

}  // namespace

std::uint8_t CA_read_data_byte(std::uint32_t address) {
  return static_cast<std::uint8_t>(load_through_r1(address, ca::op::kLdrbR1R0));
}

std::uint16_t CA_read_data_word(std::uint32_t address) {
  return static_cast<std::uint16_t>(load_through_r1(address, ca::op::kLdrhR1R0));
}

std::uint32_t CA_read_data_long_aligned(std::uint32_t address) {
  return read_single(address, [&] {
    transfer_to_core(0, address);
    CA_execute_instruction(ca::op::kLdcDccR0);
    return CA_read_dcc();
  });
}

std::uint32_t CA_read_data_long(std::uint32_t address) {
  const std::uint32_t k = address & 3u;
  const std::uint32_t a = address & ~3u;
  if (k == 0) return CA_read_data_long_aligned(a);
  const std::uint32_t low = CA_read_data_long_aligned(a);
  const std::uint32_t high = CA_read_data_long_aligned(a + 4);
  const std::uint32_t value = (low >> (8 * k)) | (high << (32 - 8 * k));
  set_dap_read_value(value);
  return value;
}

void CA_write_data_byte(std::uint32_t address, std::uint8_t value) {
  store_from_r1(address, value, ca::op::kStrbR1R0, "Could not write byte at $");
}

void CA_write_data_word(std::uint32_t address, std::uint16_t value) {
  store_from_r1(address, value, ca::op::kStrhR1R0, "Could not write word at $");
}

void CA_write_data_long_aligned(std::uint32_t address, std::uint32_t value) {
  write_single(address, "Could not write address $", [&] {
    transfer_to_core(0, address);
    CA_write_dcc(value);
    CA_execute_instruction(ca::op::kStcDccR0);
  });
}

// A misaligned word merges into the two words around it; a word whose read
// failed is not written, so its other bytes are never replaced by a guess.
void CA_write_data_long_queued(std::uint32_t address, std::uint32_t value) {
  const std::uint32_t k = address & 3u;
  const std::uint32_t a = address & ~3u;
  if (k == 0) {
    CA_write_data_long_aligned(a, value);
    return;
  }
  const std::uint32_t kept = 0xFFFFFFFFu >> (32 - 8 * k);
  std::uint32_t word = 0;
  if (read_word_checked(a, word)) CA_write_data_long_aligned(a, (word & kept) | (value << (8 * k)));
  if (read_word_checked(a + 4, word))
    CA_write_data_long_aligned(a + 4, (word & ~kept) | (value >> (32 - 8 * k)));
}

void CA_READ_PROG_WORD(std::uint32_t address) { CA_read_data_word(address); }
void CA_WRITE_PROG_WORD(std::uint32_t address, std::uint16_t value) { CA_write_data_word(address, value); }
std::uint32_t CA_READ_PROG_LONG(std::uint32_t address) { return CA_read_data_long(address); }

}  // namespace kv::arm
