// Location expressions that name no place in the target: the variable's
// value itself (DW_OP_stack_value, DW_OP_implicit_value, entry values,
// implicit pointers) or a variable split into pieces. Reading memory or one
// register for them would show something else as the variable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kv/elf/dwarf_location.h"

namespace kv::elf::detail {

// The reason the expression names no place, from the first such operation
// met in a walk over every operation; none when there is none (or when an
// operation of unknown operand length ends the walk).
std::optional<ExpressionFailure> placeless_location(std::span<const std::uint8_t> bytes,
                                                    std::uint8_t address_size);

}  // namespace kv::elf::detail
