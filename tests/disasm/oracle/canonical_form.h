#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "operand_text.h"

namespace kv::disasm::oracle {

// A disassembly text reduced to what two disassemblers can agree on: upper
// case, no blanks after ",", every number as "#0x" and its value modulo 2^32,
// branch targets as labels "L" and eight digits.
struct CanonicalText {
  std::string mnemonic;
  std::string separator;  // the blanks between mnemonic and operands
  std::vector<std::string> operands;

  [[nodiscard]] std::string str() const;
  friend bool operator==(const CanonicalText&, const CanonicalText&) = default;
};

std::string number_of(std::uint32_t value);

// Our line text after the opcode column; the separator is kept as printed.
CanonicalText canonical_from_ours(std::string_view text);
// An oracle's text in its own syntax (llvm-mc or objdump), with branch
// targets resolved from the word and its address.
CanonicalText canonical_from_llvm_mc(const std::string& text, std::uint32_t word, std::uint32_t address);
CanonicalText canonical_from_objdump(const std::string& text, std::uint32_t word, std::uint32_t address);

// Every number as "#0x" and its value modulo 2^32, and no "+" in front of a
// register; the reviewed differences use it too.
std::string canonical_numbers(std::string_view operand);

}  // namespace kv::disasm::oracle
