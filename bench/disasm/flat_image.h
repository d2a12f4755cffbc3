/*
 * Serves the disassembler's memory and state queries from a byte vector. A 32-bit read is built
 * from two halfwords and each halfword from two bytes, so byte_at alone decides what lies outside
 * the image. Code must be given through set_code before decoding, and a later call replaces it
 * whole.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/disasm/disasm_environment.h"

namespace kv::disasm::bench {

// Target memory as one flat little-endian image from `base`, in A32 or Thumb
// state; symbols are the addresses in hex, as the symbol database answers
// where it knows no name.
class FlatImage final : public DisasmEnvironment {
 public:
  FlatImage(std::uint32_t base, bool thumb) : base_(base), thumb_(thumb) {}

  void set_code(std::vector<std::uint8_t> bytes) { bytes_ = std::move(bytes); }

  bool arm_is_arm_instruction_state() override { return !thumb_; }
  arm_arch_type arm_get_arch() override { return arm_arch_type::ARMv7; }
  bool arm_is_aarch64_state() override { return false; }
  std::uint16_t cached_read_word(std::uint32_t address) override {
    return static_cast<std::uint16_t>(byte_at(address) | byte_at(address + 1) << 8);
  }
  std::uint32_t cached_read_long(std::uint32_t address) override {
    return cached_read_word(address) | static_cast<std::uint32_t>(cached_read_word(address + 2)) << 16;
  }
  void write_status_line(std::string_view) override {}
  bool find_counter(std::uint32_t) override { return false; }
  bool find_breakpoint(std::uint32_t) override { return false; }
  int get_current_core() override { return 1; }
  std::uint8_t breakpoint_counts(int) override { return 0; }
  std::string get_symbol_name_at_address(std::uint32_t address) override {
    std::string text(8, '0');
    // Fills the digits from the right, four bits at a time, so 0x1F becomes "0000001F".
    for (int i = 7; i >= 0; --i, address >>= 4) text[i] = "0123456789ABCDEF"[address & 0xFu];
    return text;
  }

 private:
  std::uint32_t byte_at(std::uint32_t address) const {
    // An address below base_ wraps to a large offset, so one comparison covers both ends and reads
    // outside the code give 0.
    const std::uint32_t offset = address - base_;
    return offset < bytes_.size() ? bytes_[offset] : 0u;
  }

  std::uint32_t base_;
  bool thumb_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kv::disasm::bench
