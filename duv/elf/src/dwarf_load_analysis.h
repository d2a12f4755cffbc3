// What a location expression comes to at load, where no target is there to
// read: the same bounded stack machine as at run time, stopping at the first
// operation that needs the target's registers or memory.
#pragma once

#include <cstdint>
#include <span>

namespace kv::elf {
namespace detail {

enum class LoadOutcome : std::uint8_t {
  value,                // used up: `value` is the address or constant
  register_variable,    // DW_OP_reg*, DW_OP_regx: `register_number`
  computed,             // needs registers or memory: kept for run time
  frame_relative,       // DW_OP_fbreg: split by the frame base's ranges
  other_address_space,  // DW_OP_xderef_size: `value` is the top of the stack
  undetermined,         // cannot be had at all: a variable at address 0
};

struct LoadAnalysis {
  LoadOutcome outcome = LoadOutcome::value;
  std::uint32_t value = 0;
  std::uint32_t register_number = 0;
};

}  // namespace detail

// A failure of the bounds (an underflow, a branch outside, a cut-off operand)
// is undetermined rather than a guess.
detail::LoadAnalysis analyze_expression_at_load(std::span<const std::uint8_t> bytes,
                                                std::uint8_t address_size);

}  // namespace kv::elf
