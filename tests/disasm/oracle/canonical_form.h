#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "operand_text.h"

namespace kv::disasm::oracle {

// A disassembly text reduced to what two disassemblers can agree on. The A32
// reduction keeps single blanks inside operands ("LSL #0x2") and the blanks
// after the mnemonic as printed, writes every number as "#0x" and its value
// modulo 2^32 and branch targets as labels "L" and eight digits. The compact
// reduction of the Thumb comparison drops every blank and the ".W" and ".N"
// width marks and keeps the sign of a number ("#-0x4").
struct CanonicalText {
  std::string mnemonic;
  std::string separator;  // the blanks between mnemonic and operands; none in the compact form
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

CanonicalText canonical_compact(std::string_view text);
// "#0x1F" or "#-0x4": a number of the compact form.
std::string number_text(std::uint64_t magnitude, bool negative = false);
// The value of a compact "#0x..." or "#-0x..." operand, modulo 2^32.
bool number_value(std::string_view operand, std::uint32_t& value);

}  // namespace kv::disasm::oracle
