/*
 * Reduces disassembly text from our printer, llvm-mc and objdump to a CanonicalText that can be
 * compared part by part. Oracle text is upper-cased and its blanks tidied in oracle_parts, then
 * syntax peculiar to one tool is rewritten, and finish_oracle_text puts in the usual register
 * names, splits the operands and joins rotated immediates. Our own text skips those steps and goes
 * straight to from_parts, so it must already be upper-case and tightly spaced. canonical_compact
 * is a separate path with its own number form, which keeps the sign.
 */
#include "canonical_form.h"

#include "text_scan.h"

#include <bit>
#include <cctype>
#include <cstdio>

namespace kv::disasm::oracle {

namespace {

std::string upper(std::string_view text) {
  std::string result(text);
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Blanks stay only between words ("LSL #2"); none next to ",", brackets or braces.
std::string tidy_blanks(std::string_view text) {
  std::string result;
  bool pending_blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      // A blank is held back until the next character shows whether it counts, so leading and
      // trailing blanks vanish and result.back() below has a character to look at. "R0, [R1, LSL
      // #2]" becomes "R0,[R1,LSL #2]".
      pending_blank = !result.empty();
      continue;
    }
    const bool joins = std::string_view(",[]{}!^").find(c) != std::string_view::npos;
    if (pending_blank && !joins && std::string_view(",[{").find(result.back()) == std::string_view::npos)
      result += ' ';
    pending_blank = false;
    result += c;
  }
  return result;
}

// "{D8-D11}" lists the registers in between.
std::string expand_register_ranges(const std::string& operand) {
  // Reads a bank letter and its digits at the given place and sets end just past them. SP has no
  // digits and so is not taken for a register of bank S.
  const auto register_at = [&](std::size_t at, char& bank, int& number, std::size_t& end) {
    if (at >= operand.size() || std::string_view("RSDQ").find(operand[at]) == std::string_view::npos)
      return false;
    end = at + 1;
    while (end < operand.size() && std::isdigit(static_cast<unsigned char>(operand[end]))) ++end;
    if (end == at + 1) return false;
    bank = operand[at];
    number = std::stoi(operand.substr(at + 1, end - at - 1));
    return true;
  };
  std::string result;
  std::size_t i = 0;
  while (i < operand.size()) {
    char bank = 0, last_bank = 0;
    int first = 0, final = 0;
    std::size_t end = 0, last_end = 0;
    // A register must start a token, so the R1 inside CR1 is not read as one.
    const bool starts_token = i == 0 || !is_word_char(operand[i - 1]);
    if (starts_token && register_at(i, bank, first, end) && end < operand.size() && operand[end] == '-' &&
        register_at(end + 1, last_bank, final, last_end)) {
      // "{D8-D11}" comes out as "{D8,D9,D10,D11}", with the braces copied by the plain path below.
      for (int r = first; r <= final; ++r)
        result += (r == first ? "" : ",") + std::string(1, bank) + std::to_string(r);
      i = last_end;
      continue;
    }
    result += operand[i++];
  }
  return result;
}

CanonicalText from_parts(const std::string& mnemonic, std::string separator, std::string_view operands) {
  CanonicalText text;
  text.mnemonic = mnemonic;
  // The operands are split before ranges are expanded, so the commas an expansion adds stay inside
  // their operand.
  for (const std::string& operand : split_operands(operands))
    text.operands.push_back(canonical_numbers(expand_register_ranges(operand)));
  text.separator = text.operands.empty() && separator.empty() ? "" : std::move(separator);
  return text;
}

// Bits 27..25 = 101 hold for B and BL, and with condition 1111 for BLX (immediate), whose target
// needs resolving as well.
bool is_immediate_branch(std::uint32_t word) { return ((word >> 25) & 7u) == 0b101; }

// Splits an oracle line into upper-case mnemonic and tidied operands.
std::pair<std::string, std::string> oracle_parts(const std::string& text) {
  const std::string upper_text = upper(text);
  const auto blank = upper_text.find_first_of(" \t");
  if (blank == std::string::npos) return {upper_text, ""};
  return {upper_text.substr(0, blank), tidy_blanks(upper_text.substr(blank + 1))};
}

}  // namespace

std::string CanonicalText::str() const {
  std::string text = mnemonic + (separator.empty() && !operands.empty() ? " " : separator);
  for (std::size_t i = 0; i < operands.size(); ++i) text += (i ? "," : "") + operands[i];
  return text;
}

std::string number_of(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "#0x%X", value);
  return text;
}

namespace {

// "+" in front of a register goes, as it means nothing there.
std::string without_plus_before_names(std::string_view operand) {
  std::string result;
  for (std::size_t i = 0; i < operand.size(); ++i)
    if (operand[i] != '+' || i + 1 == operand.size() ||
        !std::isalpha(static_cast<unsigned char>(operand[i + 1])))
      result += operand[i];
  return result;
}

}  // namespace

// Negative numbers wrap: a magnitude of 4 with a minus sign becomes #0xFFFFFFFC, so an offset
// reads the same whether a tool prints it signed or not.
std::string canonical_numbers(std::string_view operand) {
  return without_plus_before_names(rewrite_numbers(operand, [](std::uint64_t magnitude, bool negative) {
    const auto value = static_cast<std::uint32_t>(magnitude);
    return number_of(negative ? 0u - value : value);
  }));
}

CanonicalText canonical_from_ours(std::string_view text) {
  // The full run of blanks is kept, since equality compares the separator too. A text of one blank
  // gives an empty mnemonic with the separator " ".
  const auto blank = text.find(' ');
  if (blank == std::string_view::npos) return from_parts(std::string(text), "", "");
  const auto operands = text.find_first_not_of(' ', blank);
  const std::string separator(
      text.substr(blank, (operands == std::string_view::npos ? text.size() : operands) - blank));
  return from_parts(std::string(text.substr(0, blank)), separator,
                    operands == std::string_view::npos ? std::string_view{} : text.substr(operands));
}

namespace {

bool is_register_name(const std::string& operand) {
  if (operand == "SP" || operand == "LR" || operand == "PC") return true;
  return operand.size() > 1 && operand[0] == 'R' && is_decimal(std::string_view(operand).substr(1));
}

int register_number(const std::string& name) {
  if (name == "SP") return 13;
  if (name == "LR") return 14;
  if (name == "PC") return 15;
  return std::stoi(name.substr(1));
}

std::string register_name(int number) {
  static constexpr const char* names[] = {"R0", "R1", "R2",  "R3",  "R4",  "R5", "R6", "R7",
                                          "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};
  // The mask wraps 16 to R0, so a pair that starts at PC still yields a name; the
  // register-pair-past-pc difference later replaces that text.
  return names[number & 15];
}

std::string join(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
  return text;
}

// R13 to R15 under their usual names, as we print them.
std::string usual_register_names(const std::string& operands) {
  std::string result;
  std::size_t i = 0;
  while (i < operands.size()) {
    // Both edges are checked, so CR13 and a longer word that contains R13 stay as they are.
    const bool starts_token = i == 0 || !is_word_char(operands[i - 1]);
    const bool ends_token = i + 3 >= operands.size() || !is_word_char(operands[i + 3]);
    if (starts_token && ends_token && operands.compare(i, 2, "R1") == 0 && i + 2 < operands.size()) {
      const char which = operands[i + 2];
      if (which == '3' || which == '4' || which == '5') {
        result += which == '3' ? "SP" : which == '4' ? "LR" : "PC";
        i += 3;
        continue;
      }
    }
    result += operands[i++];
  }
  return result;
}

// Data-processing immediates whose encoding is not the canonical one print
// as "#imm8, #rotation"; both oracles do.
bool is_rotated_immediate_form(std::uint32_t word) {
  // op1 = 10xx0 is taken by wide moves, status register moves and hints and is left out.
  const std::uint32_t op1 = (word >> 20) & 0x1Fu;
  return (word >> 28) != 0xF && ((word >> 25) & 7u) == 0b001 && (op1 & 0b11001) != 0b10000;
}

void combine_rotated_immediate(CanonicalText& text, std::uint32_t word) {
  auto& ops = text.operands;
  if (!is_rotated_immediate_form(word) || ops.size() < 2) return;
  // Works on canonical numbers, so it has to follow from_parts. ADD R0,R1,#0x4 has a register in
  // the value place and is left alone.
  const std::string& value = ops[ops.size() - 2];
  const std::string& rotation = ops.back();
  if (value.rfind("#0x", 0) != 0 || rotation.rfind("#0x", 0) != 0) return;
  // Both numbers are read before pop_back, which ends the life of the operand that rotation refers
  // to. #0x1 with rotation #0x1E gives #0x4, as 1 rotated right by 30 is 4.
  const auto imm = static_cast<std::uint32_t>(std::stoul(value.substr(3), nullptr, 16));
  const auto rot = static_cast<int>(std::stoul(rotation.substr(3), nullptr, 16));
  ops.pop_back();
  ops.back() = number_of(std::rotr(imm, rot));
}

CanonicalText finish_oracle_text(const std::string& mnemonic, const std::string& operands,
                                 std::uint32_t word) {
  CanonicalText text = from_parts(mnemonic, operands.empty() ? "" : " ", usual_register_names(operands));
  combine_rotated_immediate(text, word);
  return text;
}

// objdump writes coprocessor operands as "15, 0, r0, cr1, cr0, {0}".
std::string objdump_coprocessor_operands(const std::string& operands) {
  std::vector<std::string> parts = split_operands(operands);
  // The example turns into "P15,#0,R0,C1,C0,#0"; its names are upper-case by now. A braced number
  // counts as an opcode in the last place and from the fifth operand on, so the option in "15,
  // cr1, [r0], {4}" keeps its braces for the coprocessor-option difference.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string& part = parts[i];
    const bool bare_number = !part.empty() && std::isdigit(static_cast<unsigned char>(part[0]));
    if (i == 0 && bare_number)
      part = "P" + part;
    else if (part.rfind("CR", 0) == 0)
      part = "C" + part.substr(2);
    else if (part.size() > 2 && part.front() == '{' && part.back() == '}' && i + 1 == parts.size() &&
             std::isdigit(static_cast<unsigned char>(part[1])) && i >= 4)
      part = "#" + part.substr(1, part.size() - 2);
    else if (bare_number)
      part = "#" + part;
  }
  return join(parts);
}

// objdump names only the first register of a doubleword pair.
std::string objdump_pair_operands(const std::string& mnemonic, const std::string& operands) {
  std::vector<std::string> parts = split_operands(usual_register_names(operands));
  // STREXD has its status register first, so its pair starts one place later: "R0,R2,[R4]" becomes
  // "R0,R2,R3,[R4]". Operands that already show two registers there are returned unchanged.
  const std::size_t first = mnemonic.rfind("STREXD", 0) == 0 ? 1 : 0;
  if (parts.size() < first + 2 || !is_register_name(parts[first]) || is_register_name(parts[first + 1]))
    return operands;
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(first) + 1,
               register_name(register_number(parts[first]) + 1));
  return join(parts);
}

}  // namespace

CanonicalText canonical_from_llvm_mc(const std::string& text, std::uint32_t word, std::uint32_t address) {
  auto [mnemonic, operands] = oracle_parts(text);
  // llvm-mc prints a branch offset from the PC, which runs 8 ahead.
  if (is_immediate_branch(word) && !operands.empty() && operands.front() == '#') {
    // The sum wraps modulo 2^32, which makes backward offsets work: "#-8" is 0xFFFFFFF8, and with
    // the 8 added the label is the branch's own address.
    const std::string offset = canonical_numbers(operands);
    operands = label_of(address + 8u + static_cast<std::uint32_t>(std::stoul(offset.substr(3), nullptr, 16)));
  }
  return finish_oracle_text(mnemonic, operands, word);
}

// objdump prints absolute targets, so the address parameter has no use here.
CanonicalText canonical_from_objdump(const std::string& text, std::uint32_t word, std::uint32_t) {
  auto [mnemonic, operands] = oracle_parts(text);
  // The prefix is 0X because oracle_parts has upper-cased it; std::stoull stops at whatever
  // follows the digits.
  if (is_immediate_branch(word) && operands.rfind("0X", 0) == 0)
    operands = label_of(static_cast<std::uint32_t>(std::stoull(operands.substr(2), nullptr, 16)));

  if (is_mnemonic_of(mnemonic, {"MCRR", "MRRC", "MCR", "MRC", "CDP", "LDC", "STC"}, true, true))
    operands = objdump_coprocessor_operands(operands);
  if (is_mnemonic_of(mnemonic, {"LDREXD", "STREXD", "LDRD", "STRD"}, false, false))
    operands = objdump_pair_operands(mnemonic, operands);

  // objdump spells the hint number of NOP ("nop {0}") and the IA of block transfers.
  if (mnemonic.rfind("NOP", 0) == 0 && !operands.empty() && operands.front() == '{') operands.clear();
  // Erasing two characters at place 3 keeps a condition that follows them: LDMIANE becomes LDMNE.
  if (mnemonic.rfind("LDMIA", 0) == 0 || mnemonic.rfind("STMIA", 0) == 0) mnemonic.erase(3, 2);
  return finish_oracle_text(mnemonic, operands, word);
}

namespace {

std::string upper_without_blanks(std::string_view text) {
  std::string result;
  for (const char c : text)
    if (c != ' ' && c != '\t') result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

std::string number_text(std::uint64_t magnitude, bool negative) {
  char text[32];
  std::snprintf(text, sizeof text, "#%s0x%llX", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude));
  return text;
}

// Reads the form number_text writes, with upper-case digits; on false the value is left as it was.
// "#-0x4" gives 0xFFFFFFFC.
bool number_value(std::string_view operand, std::uint32_t& value) {
  const bool negative = operand.rfind("#-0x", 0) == 0;
  if (!negative && operand.rfind("#0x", 0) != 0) return false;
  const std::string digits(operand.substr(negative ? 4 : 3));
  if (digits.empty() || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
  const auto magnitude = static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16));
  value = negative ? 0u - magnitude : magnitude;
  return true;
}

// Blank input gives an empty CanonicalText. "ldr.w r0, [r1]" gives the mnemonic LDR and the
// operands R0 and [R1].
CanonicalText canonical_compact(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  const auto blank = text.find_first_of(" \t");
  CanonicalText canonical;
  canonical.mnemonic = upper_without_blanks(text.substr(0, blank));
  for (const std::string_view width : {".W", ".N"})
    if (canonical.mnemonic.size() > 2 && canonical.mnemonic.ends_with(width))
      canonical.mnemonic.resize(canonical.mnemonic.size() - 2);
  if (blank == std::string_view::npos) return canonical;
  for (const std::string& operand : split_operands(upper_without_blanks(text.substr(blank))))
    canonical.operands.push_back(rewrite_numbers(
        operand, [](std::uint64_t magnitude, bool negative) { return number_text(magnitude, negative); }));
  return canonical;
}

}  // namespace kv::disasm::oracle
