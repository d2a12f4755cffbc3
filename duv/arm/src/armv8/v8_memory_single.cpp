// Single memory accesses of a halted core: X0/R0 holds the address, X1/R1
// the data, one load or store of the current execution state runs through
// EDITR, and EDSCR.ERR becomes memory_error_flag. A transfer that times out
// reads 0 and raises the flag as well.
#include <string>

#include "kv/arm/shift_queue.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "v8_internal.h"

namespace kv::arm {

using v8_detail::transfer_from_core;
using v8_detail::transfer_to_core;

namespace {

struct Instruction {
  std::uint32_t a64;
  std::uint32_t t32;
};

constexpr Instruction kLoadByte{v8::a64::kLdrbW1X0, v8::t32::kLdrbR1R0};
constexpr Instruction kLoadHalfword{v8::a64::kLdrhW1X0, v8::t32::kLdrhR1R0};
constexpr Instruction kLoadWord{v8::a64::kLdrW1X0, v8::t32::kLdrR1R0};
constexpr Instruction kStoreByte{v8::a64::kSturbW1X0, v8::t32::kStrbR1R0};
constexpr Instruction kStoreHalfword{v8::a64::kSturhW1X0, v8::t32::kStrhR1R0};
constexpr Instruction kStoreWord{v8::a64::kSturW1X0, v8::t32::kStrR1R0};

// Runs `transfers`; the access failed when they timed out or the core saw an abort.
template <typename Transfers>
void access(std::uint32_t address, const char* message, Transfers transfers) {
  v8_detail::preserve_scratch_registers();
  bool timed_out = false;
  try {
    transfers();
  } catch (const EInstructionTimeout&) {
    debug_log(message + std::string(hex_long(address).view()));
    timed_out = true;
  }
  CA5x_check_sticky_aborts();
  if (timed_out) set_memory_error_flag(true);
}

std::uint64_t load(std::uint32_t address, Instruction load, std::uint64_t mask) {
  std::uint64_t value = 0;
  access(address, "Could not read address $", [&] {
    transfer_to_core(0, address);
    v8_detail::execute(load.a64, load.t32);
    value = transfer_from_core(1) & mask;
  });
  set_dap_read_value(static_cast<std::uint32_t>(value));
  return value;
}

void store(std::uint32_t address, std::uint64_t value, Instruction store) {
  access(address, "Could not write address $", [&] {
    transfer_to_core(0, address);
    transfer_to_core(1, value);
    v8_detail::execute(store.a64, store.t32);
  });
}

// One aligned word; whether this read failed. A failure earlier in the caller's access stays.
bool read_word_checked(std::uint32_t address, std::uint32_t& value) {
  const bool failed_before = memory_error_flag();
  value = CA5x_read_data_long_aligned(address);
  const bool failed = memory_error_flag();
  set_memory_error_flag(failed_before || failed);
  return !failed;
}

}  // namespace

namespace v8_detail {

void preserve_scratch_registers() {
  if (current_core_runtime().processor_state != Halted) return;
  for (std::uint32_t scratch : {0u, 1u}) {
    CA5x_read_core_register(scratch);
    cached(scratch).dirty = cached(scratch).valid;
  }
}

}  // namespace v8_detail

void CA5x_check_sticky_aborts() {
  set_memory_error_flag(v8_detail::read_edscr().error());
  v8_detail::write_debug(v8::kEdrcr, v8::kEdrcrCse);
}

std::uint8_t CA5x_read_data_byte(std::uint32_t address) {
  return static_cast<std::uint8_t>(load(address, kLoadByte, 0xFF));
}

std::uint16_t CA5x_read_data_word(std::uint32_t address) {
  return static_cast<std::uint16_t>(load(address, kLoadHalfword, 0xFFFF));
}

std::uint32_t CA5x_read_data_long_aligned(std::uint32_t address) {
  return static_cast<std::uint32_t>(load(address, kLoadWord, 0xFFFFFFFFu));
}

std::uint32_t CA5x_read_data_long(std::uint32_t address) {
  const std::uint32_t k = address & 3u;
  const std::uint32_t a = address & ~3u;
  if (k == 0) return CA5x_read_data_long_aligned(a);
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  set_memory_error_flag(false);
  read_word_checked(a, low);
  read_word_checked(a + 4, high);
  const std::uint32_t value = (low >> (8 * k)) | (high << (32 - 8 * k));
  set_dap_read_value(value);
  return value;
}

// AArch32 state has no doubleword load through R1: two words, low first.
std::uint64_t CA5x_read_data_doublelong(std::uint32_t address) {
  if (!CA5x_is_aarch32()) {
    std::uint64_t value = 0;
    access(address, "Could not read address $", [&] {
      transfer_to_core(0, address);
      CA_execute_instruction(v8::a64::kLdrX1X0);
      value = transfer_from_core(1);
    });
    return value;
  }
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  set_memory_error_flag(false);
  read_word_checked(address, low);
  read_word_checked(address + 4, high);
  return std::uint64_t{high} << 32 | low;
}

void CA5x_write_data_byte(std::uint32_t address, std::uint8_t value) { store(address, value, kStoreByte); }

void CA5x_write_data_word(std::uint32_t address, std::uint16_t value) {
  store(address, value, kStoreHalfword);
}

void CA5x_write_data_long_aligned(std::uint32_t address, std::uint32_t value) {
  store(address, value, kStoreWord);
}

// A misaligned word merges into the two words around it; a word whose read
// failed is not written, so its other bytes are never replaced by a guess.
void CA5x_write_data_long(std::uint32_t address, std::uint32_t value) {
  DebugLogScope scope("DARIVEZE: CM_WRITE_DATA_LONG_QUEUED($" + std::string(hex_long(address).view()) + ",$" +
                      std::string(hex_long(value).view()) + ")");
  const std::uint32_t k = address & 3u;
  const std::uint32_t a = address & ~3u;
  if (k == 0) {
    CA5x_write_data_long_aligned(a, value);
    return;
  }
  const std::uint32_t kept = 0xFFFFFFFFu >> (32 - 8 * k);
  std::uint32_t word = 0;
  bool failed = false;
  set_memory_error_flag(false);
  if (read_word_checked(a, word)) CA5x_write_data_long_aligned(a, (word & kept) | (value << (8 * k)));
  failed = memory_error_flag();
  if (read_word_checked(a + 4, word))
    CA5x_write_data_long_aligned(a + 4, (word & ~kept) | (value >> (32 - 8 * k)));
  set_memory_error_flag(failed || memory_error_flag());
}

void CA5x_write_data_doublelong(std::uint32_t address, std::uint64_t value) {
  if (!CA5x_is_aarch32()) {
    store(address, value, {v8::a64::kSturX1X0, 0});
    return;
  }
  CA5x_write_data_long_aligned(address, static_cast<std::uint32_t>(value));
  const bool failed = memory_error_flag();
  CA5x_write_data_long_aligned(address + 4, static_cast<std::uint32_t>(value >> 32));
  set_memory_error_flag(failed || memory_error_flag());
}

void CA5x_read_prog_word(std::uint32_t address) { CA5x_read_data_word(address); }
void CA5x_write_prog_word(std::uint32_t address, std::uint16_t value) {
  CA5x_write_data_word(address, value);
}
std::uint32_t CA5x_read_prog_long(std::uint32_t address) { return CA5x_read_data_long(address); }

}  // namespace kv::arm
