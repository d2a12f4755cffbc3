// Where a variable of an ELF/DWARF load lives at a program counter: the
// location-list entry that covers the PC, and the stack machine that runs a
// DWARF location expression against the target (registers and memory through
// the database's evaluator access, kv/dbinfo/debug_target_access.h).
//
// Every evaluation is bounded: at most kMaxExpressionPushes pushes, at most
// kMaxExpressionSteps operations (so a backward skip or bra ends), at most
// kMaxExpressionBytes bytes, no pop or pick past the stack and no branch
// outside the expression. Breaking a bound, an operand cut off by the end of
// the expression, an unreadable byte of target memory, a division by zero
// and a frame address the call-frame table cannot give end the evaluation
// with a failure instead of a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kv/dbinfo/debug_records.h"

namespace kv::elf {

inline constexpr std::size_t kMaxExpressionPushes = 1000;
inline constexpr std::size_t kMaxExpressionSteps = 65536;
inline constexpr std::size_t kMaxExpressionBytes = 4096;

enum class ExpressionFailure : std::uint8_t {
  none,
  too_long,
  bad_address_size,
  operand_cut_off,
  stack_underflow,
  too_many_pushes,
  branch_outside,
  step_limit,
  unreadable_memory,
  division_by_zero,
  no_frame_address,
  value_not_in_memory,  // DW_OP_stack_value and the like: a value, no place
  split_into_pieces,    // DW_OP_piece: parts in several places
};

const char* describe_expression_failure(ExpressionFailure failure);

struct ExpressionResult {
  std::uint32_t value = 0;
  ExpressionFailure failure = ExpressionFailure::none;

  bool ok() const { return failure == ExpressionFailure::none; }
};

// The stack machine. Operands in the byte order of the last ELF file read.
// The value at the top of the stack when the expression ends (0 when the
// stack is empty); DW_OP_reg*, DW_OP_regx and the operations it does not
// know end the expression early with what they push. An expression that
// holds a value operation or DW_OP_piece anywhere names no place and fails
// before it runs.
ExpressionResult evaluate_dwarf_expression(std::span<const std::uint8_t> bytes, std::uint8_t address_size,
                                           std::uint32_t frame_base, bool push_initial,
                                           std::uint32_t initial_value);

// An expression held in a byte array; an empty one gives 0.
ExpressionResult evaluate_location_bytes(const dbinfo::dynamic_byte_array& bytes, std::uint32_t address_size,
                                         std::uint32_t frame_base, bool push_initial = false,
                                         std::uint32_t initial_value = 0);

// The entry whose range (both ends inclusive, compared unsigned) holds the
// PC; `index` is 0 when none does. Entries ascend and do not overlap.
bool find_location_entry(std::size_t& index, std::uint32_t pc, const dbinfo::dyn_location_list_array& list);

// The symbol's location at the PC. False, leaving the outputs alone, when the
// current core's load is not ELF/DWARF. False with address and frame base 0
// when no list entry covers the PC or an expression fails (the storage kind
// is then the symbol's own).
bool resolve_symbol_location(std::uint32_t pc, const dbinfo::debug_symbol_record& symbol,
                             std::uint32_t& frame_base, std::uint8_t& storage_kind, std::uint32_t& address);

// Why the last resolve_symbol_location answered false (none after a success,
// or when no list entry covered the PC).
ExpressionFailure last_location_failure();
void clear_last_location_failure();

}  // namespace kv::elf
