/*
 * Stands in for the debugger and its target, so that the disassembler can be driven without
 * hardware. A test sets the public fields and writes code through the put methods, and the
 * disassembler then reads them back through the overridden queries. Nothing is cached here, so a
 * changed field shows in the very next query.
 */
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kv/disasm/disasm_environment.h"

namespace kv::disasm::testing {

// A target and debug engine in memory: a sparse byte image in either byte
// order, the state queries, the status window and the breakpoint tables.
class FakeDisasmEnvironment : public DisasmEnvironment {
 public:
  bool arm_state = true;
  arm_arch_type arch = arm_arch_type::ARMv7;
  bool aarch64 = false;
  // Applied on each put and each read, so set it before storing code; flipping it afterwards makes
  // the stored words read back byte-swapped.
  bool big_endian = false;
  int current_core = 1;
  std::array<std::uint8_t, 11> counts{};  // cores 1..10
  std::set<std::uint32_t> counters;
  std::set<std::uint32_t> breakpoints;
  std::map<std::uint32_t, std::string> symbols;
  std::vector<std::string> status_lines;
  // Lets a test prove that the instruction state is asked afresh for each instruction.
  int state_queries = 0;

  void put_byte(std::uint32_t address, std::uint8_t value) { memory_[address] = value; }
  void put_word(std::uint32_t address, std::uint16_t value);
  void put_long(std::uint32_t address, std::uint32_t value);
  // Words of A32 code from `address` on.
  void put_code(std::uint32_t address, const std::vector<std::uint32_t>& words);

  bool arm_is_arm_instruction_state() override {
    ++state_queries;
    return arm_state;
  }
  arm_arch_type arm_get_arch() override { return arch; }
  bool arm_is_aarch64_state() override { return aarch64; }
  std::uint16_t cached_read_word(std::uint32_t address) override;
  std::uint32_t cached_read_long(std::uint32_t address) override;
  // Lines are copied and kept in order, so a test can check both their text and that none were
  // written.
  void write_status_line(std::string_view text) override { status_lines.emplace_back(text); }
  bool find_counter(std::uint32_t address) override { return counters.count(address) != 0; }
  bool find_breakpoint(std::uint32_t address) override { return breakpoints.count(address) != 0; }
  int get_current_core() override { return current_core; }
  std::uint8_t breakpoint_counts(int core) override;
  std::string get_symbol_name_at_address(std::uint32_t address) override;

 private:
  std::uint8_t byte_at(std::uint32_t address) const;
  std::map<std::uint32_t, std::uint8_t> memory_;
};

}  // namespace kv::disasm::testing
