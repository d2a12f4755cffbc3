#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::disasm::oracle {

// "L" and eight hex digits: a branch target both sides can agree on.
std::string label_of(std::uint32_t address);

// Operands split at the commas outside brackets and braces.
std::vector<std::string> split_operands(std::string_view operands);

// How an ISA writes a number it has read: from the magnitude and the sign.
using NumberWriter = std::string (*)(std::uint64_t magnitude, bool negative);

// Every number in an upper-case operand, however written ("#$-0004", "#-4",
// "#0X1F", "$0004", "15"), rewritten by `write`; a number glued to letters
// ("P15", "R1") is a name and stays.
std::string rewrite_numbers(std::string_view operand, NumberWriter write);

}  // namespace kv::disasm::oracle
