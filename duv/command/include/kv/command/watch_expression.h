// C-style expressions over ELF/DWARF variables as users type them: "*p",
// "&x", "s.field", "p->next->value", "(*p).x", "s.table[2]". Member
// selection binds tighter than "*" and "&" and groups from the left; names
// (with their index groups) are evaluated as symbol expressions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/command/symbol_expression.h"

namespace kv::command {

struct WatchValue {
  std::string name;  // the operand's text, "(*p).x"
  SymbolValue value;
};

// Empty for a malformed expression, a failed step or a name that is not found
// (the core's out-of-scope flag then tells a name outside its scope).
std::optional<WatchValue> evaluate_watch_expression(std::string_view expression, std::uint8_t scope_style);

}  // namespace kv::command
