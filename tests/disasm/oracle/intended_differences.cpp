/*
 * Edits an oracle's reading of a word until it says what our text is meant to say, so that our
 * printing conventions do not count as mismatches. apply_intended_differences walks one table from
 * top to bottom over a ComparisonCase; an entry whose test holds edits the case, and later entries
 * see the result. The order matters: misreadings of the oracles come first, conditions and the S
 * suffix go before entries that compare whole mnemonics, and setting a case aside ends the walk.
 * Entries with null functions change nothing but can be looked up by their id.
 */
#include "intended_differences.h"

#include "text_scan.h"

#include <array>
#include <bit>
#include <set>
#include <string_view>

namespace kv::disasm::oracle {

namespace {

// Encoding facts, read from the architecture's tables.
std::uint32_t bits(std::uint32_t word, unsigned hi, unsigned lo) {
  // 2u << 31 is 0, so a full 32-bit field gives a mask of ones, where 1u << 32 would be undefined.
  // bits(w, 7, 4) masks with 16 - 1 = 15.
  return (word >> lo) & ((2u << (hi - lo)) - 1u);
}
bool bit(std::uint32_t word, unsigned n) { return (word >> n) & 1u; }
std::uint32_t cond(std::uint32_t word) { return word >> 28; }
bool unconditional(std::uint32_t word) { return cond(word) == 0xF; }
// Condition 1111 turns this encoding into BLX (immediate), which has no condition to print, so it
// is left out.
bool branch_immediate(std::uint32_t word) { return !unconditional(word) && bits(word, 27, 25) == 0b101; }
// Bits 27..26 = 00 take in multiplies, extra loads and stores and the miscellaneous space beside
// data processing proper.
bool data_processing_space(std::uint32_t word) { return !unconditional(word) && bits(word, 27, 26) == 0; }
bool block_transfer(std::uint32_t word) { return !unconditional(word) && bits(word, 27, 25) == 0b100; }

// The arguments are taken by value, so a caller may pass parts of the text that is being
// overwritten, as cps-operands does with its mnemonic. With the defaults the text is a bare
// mnemonic.
void make_text(CanonicalText& text, std::string mnemonic, std::string separator = "",
               std::vector<std::string> operands = {}) {
  text.mnemonic = std::move(mnemonic);
  text.separator = std::move(separator);
  text.operands = std::move(operands);
}

// Expects a canonical "#0x..." number and skips those three characters; a negative offset comes
// back as its value modulo 2^32.
std::uint32_t value_of(const std::string& number) {
  return static_cast<std::uint32_t>(std::stoul(number.substr(3), nullptr, 16));
}

// Condition names as each oracle spells them; llvm-mc says HS and LO.
bool strip_suffix(std::string& mnemonic, std::string_view suffix) {
  // The condition stands before a type suffix, so the search ends at the first dot: VMOVEQ.F64
  // loses EQ and becomes VMOV.F64. A mnemonic shorter than the suffix is refused before the
  // subtraction can wrap.
  const auto dot = mnemonic.find('.');
  const std::size_t end = dot == std::string::npos ? mnemonic.size() : dot;
  if (end < suffix.size() || std::string_view(mnemonic).substr(end - suffix.size(), suffix.size()) != suffix)
    return false;
  mnemonic.erase(end - suffix.size(), suffix.size());
  return true;
}

// Indexed by the condition field. AL and 1111 have no row, so the field must be below 14 before it
// is used here.
const std::array<std::vector<std::string_view>, 14> condition_spellings = {{
    {"EQ"},
    {"NE"},
    {"CS", "HS"},
    {"CC", "LO"},
    {"MI"},
    {"PL"},
    {"VS"},
    {"VC"},
    {"HI"},
    {"LS"},
    {"GE"},
    {"LT"},
    {"GT"},
    {"LE"},
}};

// "[PC,#0x4]", "[PC]", "[PC,#0x4]!" or "[PC]" with a post-index operand.
bool pc_relative_offset(const std::vector<std::string>& operands, std::size_t at, std::uint32_t& offset,
                        std::size_t& used) {
  // On success used tells how many operands make up the address, 1 or 2, so that the caller can
  // replace them together. A register offset such as [PC,R1] gives false.
  if (at >= operands.size()) return false;
  std::string_view operand = operands[at];
  if (!operand.empty() && operand.back() == '!') operand.remove_suffix(1);
  if (operand.substr(0, 3) != "[PC" || operand.back() != ']') return false;
  // Cuts off "[PC" and "]": "[PC,#0x4]" has 9 characters, and the 5 from place 3 are ",#0x4".
  const std::string_view inside = operand.substr(3, operand.size() - 4);
  used = 1;
  if (inside.empty()) {
    offset = 0;
    if (at + 1 < operands.size() && operands[at + 1].rfind("#0x", 0) == 0) {
      offset = value_of(operands[at + 1]);
      used = 2;
    }
    return true;
  }
  if (inside.substr(0, 4) != ",#0x" || !is_upper_hex(inside.substr(4))) return false;
  offset = value_of(std::string(inside.substr(1)));
  return true;
}

// PC reads as the instruction's address plus 8, so [PC,#0x4] at 0x8000 becomes the label of
// 0x800C. The sum wraps, which lets 0xFFFFFFFC stand for -4. A writeback mark or post-index
// operand goes with the address.
void replace_pc_relative_operand(ComparisonCase& c, std::size_t at) {
  std::uint32_t offset = 0;
  std::size_t used = 0;
  if (!pc_relative_offset(c.expected.operands, at, offset, used)) return;
  auto& operands = c.expected.operands;
  operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(at),
                 operands.begin() + static_cast<std::ptrdiff_t>(at + used));
  operands.insert(operands.begin() + static_cast<std::ptrdiff_t>(at), label_of(c.address + 8u + offset));
}

// Without a memory operand the result is the operand count, which pc_relative_offset turns down.
std::size_t first_memory_operand(const CanonicalText& text) {
  for (std::size_t i = 0; i < text.operands.size(); ++i)
    if (!text.operands[i].empty() && text.operands[i].front() == '[') return i;
  return text.operands.size();
}

bool is_literal_load(std::uint32_t w) {
  if (unconditional(w) || bits(w, 19, 16) != 15) return false;
  // P clear with W set marks the unprivileged forms, which keep their register operand even when
  // the base is PC.
  const bool unprivileged = !bit(w, 24) && bit(w, 21);
  if (bits(w, 27, 25) == 0b010) return bit(w, 20) && !unprivileged;
  const bool extra = bits(w, 27, 25) == 0 && bit(w, 7) && bit(w, 4) && bits(w, 6, 5) != 0;
  // Bit 22 selects the immediate form. LDRD has bit 20 clear like a store and is told from STRD by
  // bits 6..5 = 10, hence the second half of the test.
  return extra && bit(w, 22) && !unprivileged && (bit(w, 20) || bits(w, 6, 5) == 0b10);
}

// data is set for PLD and PLDW, and read is bit 22, which parts PLD (1) from PLDW (0). For a
// conditional word or a base other than PC both stay as the caller set them.
bool is_preload_immediate(std::uint32_t w, bool& data, bool& read) {
  if (!unconditional(w) || bits(w, 19, 16) != 15) return false;
  data = (bits(w, 26, 24) == 0b101 && bits(w, 21, 20) == 0b01);
  const bool instruction = bits(w, 26, 24) == 0b100 && bits(w, 22, 20) == 0b101;
  read = bit(w, 22);
  return bits(w, 27, 27) == 0 && (data || instruction);
}

// Names without their S. The final S is stripped if what is left is found here, so MRS and MLS,
// which merely end in S, keep it.
const std::set<std::string> flag_setting_mnemonics = {
    "AND", "EOR", "SUB", "RSB", "ADD", "ADC", "SBC", "RSC",   "ORR",   "MOV",   "BIC",  "MVN",
    "LSL", "LSR", "ASR", "ROR", "RRX", "MUL", "MLA", "UMULL", "UMLAL", "SMULL", "SMLAL"};

void drop_zero_shift(CanonicalText& text) {
  std::vector<std::string> kept;
  for (std::string operand : text.operands) {
    // The shift is an operand of its own in data processing but sits inside the brackets of an
    // address, so "[R1,R2,LSL #0x0]" becomes "[R1,R2]" by erasing 9 characters.
    if (operand == "LSL #0x0") continue;
    for (auto at = operand.find(",LSL #0x0"); at != std::string::npos; at = operand.find(",LSL #0x0"))
      operand.erase(at, 9);
    kept.push_back(operand);
  }
  text.operands = kept;
}

std::string without_braces(std::string list) {
  // The ^ follows the closing brace, so it has to go first: "{R0,R1}^" becomes "R0,R1".
  if (!list.empty() && list.back() == '^') list.pop_back();
  if (list.size() >= 2 && list.front() == '{' && list.back() == '}') list = list.substr(1, list.size() - 2);
  return list;
}

// Indexed by bits 24..23, the P and U bits, so 01 is IA and 10 is DB.
const std::array<const char*, 4> block_modes = {"DA", "IA", "DB", "IB"};

// For words the oracle misreads: there is no reading to edit, so apply_intended_differences stops
// at such an entry.
void set_aside(ComparisonCase& c) { c.comparable = false; }

bool mentions(const CanonicalText& text, std::string_view fragment) {
  for (const std::string& operand : text.operands)
    if (operand.find(fragment) != std::string::npos) return true;
  return false;
}

// "[Rn,#0x0]" and a post-index "[Rn],#0x0" both read as "[Rn]".
void drop_zero_offset(CanonicalText& text) {
  auto& ops = text.operands;
  // Five of the six characters are erased, which leaves the closing bracket.
  for (std::string& operand : ops)
    for (auto at = operand.find(",#0x0]"); at != std::string::npos; at = operand.find(",#0x0]"))
      operand.erase(at, 5);
  // The operand before must end in a bracket, so the immediate of MOV R0,#0x0 stays.
  if (ops.size() >= 2 && ops.back() == "#0x0" && !ops[ops.size() - 2].empty() &&
      ops[ops.size() - 2].back() == ']')
    ops.pop_back();
}

// An option without a name gives an empty string, which barrier-options turns into a mnemonic with
// no operand.
std::string barrier_option_name(std::uint32_t option) {
  switch (option) {
    case 0xF:
      return "SY";
    case 0xE:
      return "ST";
    case 0xB:
      return "ISH";
    case 0xA:
      return "ISHST";
    case 0x7:
      return "NSH";
    case 0x6:
      return "NSHST";
    case 0x3:
      return "OSH";
    case 0x2:
      return "OSHST";
    default:
      return "";
  }
}

// VLDM, VSTM, VPUSH and VPOP whose list would pass register 31.
bool floating_point_list_overflows(std::uint32_t w) {
  if (unconditional(w) || bits(w, 27, 25) != 0b110 || bits(w, 11, 9) != 0b101) return false;
  // P, U and W in one number: 010 is increment after, 011 the same with writeback, 101 decrement
  // before with writeback. The other values are no register lists.
  const std::uint32_t puw = (bits(w, 24, 23) << 1) | bits(w, 21, 21);
  if (puw != 0b010 && puw != 0b011 && puw != 0b101) return false;
  const bool single = !bit(w, 8);
  // A single register number has its extra bit at the bottom, a doubleword one at the top. A
  // single list from S30 (Vd = 15, D = 0) with a count of 3 gives 33 and so passes the end.
  const std::uint32_t first =
      single ? (bits(w, 15, 12) << 1) | bits(w, 22, 22) : (bits(w, 22, 22) << 4) | bits(w, 15, 12);
  const std::uint32_t count = single ? bits(w, 7, 0) : bits(w, 7, 0) / 2;
  return first + count > 32;
}

// VMOV of two single registers and two core registers with Sm = S31.
bool single_pair_overflows(std::uint32_t w) {
  // Sm is the first of two consecutive registers, so 31 would need an S32.
  const bool transfer = !unconditional(w) && bits(w, 27, 21) == 0b1100010 && bits(w, 11, 8) == 0b1010;
  return transfer && ((bits(w, 3, 0) << 1) | bits(w, 5, 5)) == 31;
}

bool core_pair_starts_at_pc(std::uint32_t w) {
  if (unconditional(w) || bits(w, 27, 25) != 0) return false;
  // Bit 20 is clear for LDRD and STRD alike; bits 6..5 are 10 and 11.
  const bool doubleword = bit(w, 7) && bit(w, 4) && !bit(w, 20) && bits(w, 6, 5) >= 0b10;
  if (doubleword) return bits(w, 15, 12) == 15;
  const bool exclusive = bits(w, 24, 23) == 0b11 && bits(w, 7, 4) == 0b1001;
  if (exclusive && bits(w, 22, 20) == 0b011) return bits(w, 15, 12) == 15;
  // STREXD keeps its status register in bits 15..12, so its pair starts at the register in bits
  // 3..0.
  if (exclusive && bits(w, 22, 20) == 0b010) return bits(w, 3, 0) == 15;
  return false;
}

// The place of an entry matters. Those that look for a bare mnemonic, such as
// single-register-stack-loads, no-s-suffix, adr and odd-double-transfers, rely on condition-suffix
// above them, and adr also on no-s-suffix. A new entry belongs after the ones whose result it
// needs.
std::vector<IntendedDifference> build_differences() {
  using Origin = IntendedDifference::Origin;
  using Scope = IntendedDifference::Scope;
  constexpr Origin ours = Origin::ours;
  constexpr Origin oracle_reading = Origin::oracle;
  constexpr Origin mended_reading = Origin::mended_reading;
  constexpr Scope both = Scope::both;
  constexpr Scope objdump = Scope::objdump;
  constexpr Scope llvm_mc = Scope::llvm_mc;
  return {
      // The oracle's own readings first: words it is known to misread are set aside.
      {"objdump-lenient-data-processing", oracle_reading, objdump,
       "objdump reads words with bits 7 and 4 set (multiplies, extra loads and stores, synchronisation) as "
       "data processing, and words of op1 = 10xx0 (S clear: the miscellaneous and halfword multiply space) "
       "as TST, TEQ, CMP or CMN.",
       [](const ComparisonCase& c) {
         static const std::set<std::string> compares = {"TST", "TEQ", "CMP", "CMN"};
         static const std::vector<std::string> data_processing = {
             "AND", "EOR", "SUB", "RSB", "ADD", "ADC", "SBC", "RSC", "TST", "TEQ", "CMP",
             "CMN", "ORR", "MOV", "BIC", "MVN", "LSL", "LSR", "ASR", "ROR", "RRX"};
         const std::string& m = c.expected.mnemonic;
         const bool bits_7_and_4 = bits(c.word, 27, 25) == 0 && bit(c.word, 7) && bit(c.word, 4);
         bool reads_as_data_processing = false;
         // Names are matched as prefixes because S and condition suffixes are still on the
         // mnemonic at this point of the table.
         for (const std::string& name : data_processing) reads_as_data_processing |= m.rfind(name, 0) == 0;
         const bool compare_without_s = !bit(c.word, 20) && compares.count(m.substr(0, 3)) != 0;
         return data_processing_space(c.word) &&
                ((bits_7_and_4 && reads_as_data_processing) || compare_without_s);
       },
       set_aside},
      {"objdump-lenient-msr", oracle_reading, objdump,
       "objdump reads words of the miscellaneous space as MSR (register) without checking bits 7..4, which "
       "are zero in every MSR.",
       [](const ComparisonCase& c) {
         // Bits 27..25 = 000 keep MSR (immediate) out of this, as its bits 7..4 belong to the
         // immediate.
         return bits(c.word, 27, 25) == 0 && bits(c.word, 7, 4) != 0 &&
                c.expected.mnemonic.rfind("MSR", 0) == 0;
       },
       set_aside},
      {"objdump-undefined-coprocessor-transfers", oracle_reading, objdump,
       "objdump decodes coprocessor op1 = 00000x, which the architecture leaves undefined, as STC or LDC.",
       [](const ComparisonCase& c) { return bits(c.word, 27, 21) == 0b1100000; }, set_aside},
      {"objdump-newer-coprocessor-instructions", oracle_reading, objdump,
       "objdump reads coprocessor encodings outside coprocessors 10 and 11 as newer floating-point and "
       "vector instructions (VADD.F16, VSTR VPR, VSEL, VSDOT ...).",
       [](const ComparisonCase& c) {
         // The condition is not tested, so words of the 1111 space count as well, where VSEL and
         // VSDOT are encoded.
         const std::uint32_t cp = bits(c.word, 11, 8);
         return bits(c.word, 27, 26) == 0b11 && cp != 10 && cp != 11 && !c.expected.mnemonic.empty() &&
                c.expected.mnemonic[0] == 'V';
       },
       set_aside},
      {"objdump-other-coprocessor-units", oracle_reading, objdump,
       "objdump shows coprocessors 1 and 2 as the FPA unit and 4 to 6 as the Maverick unit.",
       [](const ComparisonCase& c) {
         const std::uint32_t cp = bits(c.word, 11, 8);
         // Bits 25..24 = 11 here are supervisor calls, whose bits 11..8 are part of the call's
         // immediate and no coprocessor number.
         const bool coprocessor_space =
             !unconditional(c.word) && bits(c.word, 27, 26) == 0b11 && bits(c.word, 25, 24) != 0b11;
         return coprocessor_space && (cp == 1 || cp == 2 || (cp >= 4 && cp <= 6));
       },
       set_aside},
      {"objdump-generic-floating-point-fallback", oracle_reading, objdump,
       "objdump shows floating-point transfers it cannot place (coprocessors 10 and 11) as generic MCR, MRC, "
       "MCRR or MRRC.",
       [](const ComparisonCase& c) {
         return bits(c.word, 11, 9) == 0b101 &&
                is_mnemonic_of(c.expected.mnemonic, {"MCRR", "MRRC", "MCR", "MRC", "CDP", "LDC", "STC"},
                               false, true);
       },
       set_aside},
      {"objdump-pc-writeback", oracle_reading, objdump,
       "objdump drops the writeback mark of a halfword, signed or doubleword load or store whose base is PC "
       "(an unpredictable form).",
       [](const ComparisonCase& c) {
         const std::uint32_t w = c.word;
         // Bits 6..5 other than 00 set these apart from multiplies and synchronisation, which
         // share bits 7 and 4.
         const bool extra =
             !unconditional(w) && bits(w, 27, 25) == 0 && bit(w, 7) && bit(w, 4) && bits(w, 6, 5) != 0;
         return extra && bits(w, 19, 16) == 15 && bit(w, 24) && bit(w, 21);
       },
       set_aside},
      {"objdump-saturate-asr-32", oracle_reading, objdump,
       "objdump prints the SSAT and USAT shift ASR #32 (sh = 1, imm5 = 0) as asr #0.",
       [](const ComparisonCase& c) {
         // The intended amount is known, so it is mended to 32 (0x20) and the comparison goes on
         // instead of being set aside.
         return !c.expected.operands.empty() && c.expected.operands.back() == "ASR #0x0";
       },
       [](ComparisonCase& c) { c.expected.operands.back() = "ASR #0x20"; }},
      {"llvm-rfe-base-as-number", oracle_reading, llvm_mc,
       "llvm-mc 14 prints the base register of RFE as a number.",
       [](const ComparisonCase& c) { return c.expected.mnemonic.rfind("RFE", 0) == 0; }, set_aside},

      // Our text conventions.
      {"condition-suffix", ours, both,
       "Only B and BL show a condition; every other A32 mnemonic is printed without one.",
       [](const ComparisonCase& c) { return cond(c.word) < 14 && !branch_immediate(c.word); },
       [](ComparisonCase& c) {
         // Both spellings of a condition are tried and the first hit ends the search: for
         // condition 2, MOVHS misses on CS and becomes MOV on HS.
         for (const auto spelling : condition_spellings[cond(c.word)])
           if (strip_suffix(c.expected.mnemonic, spelling)) return;
       }},
      {"branch-condition-names", ours, llvm_mc,
       "B and BL name conditions 2 and 3 CS and CC, where llvm-mc says HS and LO.",
       [](const ComparisonCase& c) {
         return branch_immediate(c.word) && (cond(c.word) == 2 || cond(c.word) == 3);
       },
       [](ComparisonCase& c) {
         // condition-suffix leaves branches alone, so the suffix is still there: BHS becomes BCS
         // and BLLO becomes BLCC.
         const bool carry_set = cond(c.word) == 2;
         if (strip_suffix(c.expected.mnemonic, carry_set ? "HS" : "LO"))
           c.expected.mnemonic += carry_set ? "CS" : "CC";
       }},
      {"single-register-stack-loads", ours, objdump,
       "A single-register LDR from [SP],#4 or STR to [SP,#-4]! prints as the load or store it is; objdump "
       "shows it as POP or PUSH.",
       [](const ComparisonCase& c) {
         const bool stack_alias = c.expected.mnemonic == "POP" || c.expected.mnemonic == "PUSH";
         // Bits 27..25 = 010 tell the single load or store from a block transfer, whose POP and
         // PUSH stay.
         return stack_alias && !unconditional(c.word) && bits(c.word, 27, 25) == 0b010 &&
                bits(c.word, 19, 16) == 13 && c.expected.operands.size() == 1;
       },
       [](ComparisonCase& c) {
         // {R4} yields R4; POP then becomes LDR R4,[SP],#0x4 and PUSH becomes STR
         // R4,[SP,#0xFFFFFFFC]!, with -4 in its canonical form.
         const std::string list = c.expected.operands[0];
         const std::string rt = list.substr(1, list.size() - 2);
         if (c.expected.mnemonic == "POP")
           make_text(c.expected, "LDR", " ", {rt, "[SP]", number_of(4)});
         else
           make_text(c.expected, "STR", " ", {rt, "[SP," + number_of(0u - 4u) + "]!"});
       }},
      {"no-s-suffix", ours, both,
       "Flag-setting data processing and multiplies are printed without the S suffix.",
       [](const ComparisonCase& c) {
         const std::string& m = c.expected.mnemonic;
         return data_processing_space(c.word) && bit(c.word, 20) && m.size() > 1 && m.back() == 'S' &&
                flag_setting_mnemonics.count(m.substr(0, m.size() - 1)) != 0;
       },
       [](ComparisonCase& c) { c.expected.mnemonic.pop_back(); }},
      {"status-register-moves", ours, both,
       "MRS, MSR and their banked forms are not printed: the text is a single blank.",
       [](const ComparisonCase& c) {
         // The edited text has the shape canonical_from_ours gives a lone blank: empty mnemonic,
         // separator " ", no operands.
         return !unconditional(c.word) && (c.expected.mnemonic == "MRS" || c.expected.mnemonic == "MSR");
       },
       [](ComparisonCase& c) { make_text(c.expected, "", " "); }},
      {"floating-point-data-processing", ours, both,
       "VFP and Advanced SIMD data processing (and SIMD element loads) print UNDEFINED.",
       [](const ComparisonCase& c) {
         const std::uint32_t w = c.word;
         // Bit 4 clear is data processing; set, it is a register transfer, which this entry leaves
         // alone.
         const bool vfp =
             !unconditional(w) && bits(w, 27, 24) == 0b1110 && bits(w, 11, 9) == 0b101 && !bit(w, 4);
         const bool simd = unconditional(w) && bits(w, 27, 25) == 0b001;
         // Bit 20 clear keeps the preload hints out, which share bits 27..24 = 0100.
         const bool simd_memory = unconditional(w) && bits(w, 27, 24) == 0b0100 && !bit(w, 20);
         return vfp || simd || simd_memory;
       },
       [](ComparisonCase& c) { make_text(c.expected, "UNDEFINED"); }},
      {"unnamed-hints", ours, both,
       "Hint numbers other than NOP, YIELD, WFE, WFI, SEV and DBG print UNDEFINED.",
       [](const ComparisonCase& c) {
         // 0 to 4 are NOP to SEV, and 0xF0 to 0xFF are DBG with its option. Hint 0x14 passes both
         // tests and becomes UNDEFINED, while 0xF3 does not.
         const std::uint32_t hint = bits(c.word, 7, 0);
         return !unconditional(c.word) && bits(c.word, 27, 16) == 0x320 && hint > 4 &&
                (hint & 0xF0u) != 0xF0u;
       },
       [](ComparisonCase& c) { make_text(c.expected, "UNDEFINED"); }},
      {"permanently-undefined", ours, both, "The permanently undefined encoding prints UNDEFINED, not UDF.",
       [](const ComparisonCase& c) { return c.expected.mnemonic == "UDF"; },
       [](ComparisonCase& c) { make_text(c.expected, "UNDEFINED"); }},
      {"coprocessor-option", ours, both,
       "The unindexed coprocessor load/store option prints as #$ and four digits, not in braces.",
       [](const ComparisonCase& c) {
         return !c.expected.operands.empty() && c.expected.operands.back().rfind("{#0x", 0) == 0;
       },
       [](ComparisonCase& c) {
         std::string& option = c.expected.operands.back();
         option = option.substr(1, option.size() - 2);
       }},
      {"unshifted-register", ours, both,
       "An unshifted register operand always shows ,LSL #$0000; both sides are compared without it.",
       [](const ComparisonCase& c) { return mentions(c.ours, "LSL #0x0"); },
       [](ComparisonCase& c) {
         drop_zero_shift(c.ours);
         drop_zero_shift(c.expected);
       }},
      {"zero-offset", ours, both,
       "A zero immediate offset shows as #$+0000 (or #$-0000) where the oracles may omit it; both sides are "
       "compared without it.",
       [](const ComparisonCase& c) {
         // This test is wider than the edit: MOV R0,#0x0 passes it, but drop_zero_offset wants a
         // bracket before the number and leaves it alone.
         const auto post_indexed_zero = [](const CanonicalText& t) {
           return !t.operands.empty() && t.operands.back() == "#0x0";
         };
         return mentions(c.ours, ",#0x0]") || mentions(c.expected, ",#0x0]") || post_indexed_zero(c.ours) ||
                post_indexed_zero(c.expected);
       },
       [](ComparisonCase& c) {
         drop_zero_offset(c.ours);
         drop_zero_offset(c.expected);
       }},
      {"rrx-amount", ours, both, "RRX as a shift operand shows #$0001; it is compared without the amount.",
       [](const ComparisonCase& c) { return mentions(c.ours, "RRX #0x1"); },
       [](ComparisonCase& c) {
         for (std::string& operand : c.ours.operands) {
           if (operand == "RRX #0x1") operand = "RRX";
           for (auto at = operand.find(",RRX #0x1"); at != std::string::npos; at = operand.find(",RRX #0x1"))
             operand.erase(at + 4, 5);
         }
       }},
      {"adr", ours, both, "ADD and SUB of an immediate to PC print as ADR and the target's symbol.",
       [](const ComparisonCase& c) {
         // The S bit is not part of the opcode field, so ADDS and SUBS with PC count too; their
         // suffix has gone by now.
         const std::uint32_t opcode = bits(c.word, 24, 21);
         return !unconditional(c.word) && bits(c.word, 27, 25) == 0b001 &&
                (opcode == 0b0100 || opcode == 0b0010) && bits(c.word, 19, 16) == 15;
       },
       [](ComparisonCase& c) {
         auto& ops = c.expected.operands;
         const std::string& mnemonic = c.expected.mnemonic;
         // PC reads 8 ahead. SUB R0,PC,#0x8 at 0x8000 gives 0x8000; a two-operand ADR carries a
         // signed offset, which wraps in the sum. Other shapes are left as they are.
         std::uint32_t target = c.address + 8u;
         if (ops.size() == 3 && ops[1] == "PC")
           target = mnemonic == "SUB" ? target - value_of(ops[2]) : target + value_of(ops[2]);
         else if (ops.size() == 2 && mnemonic == "ADR")
           target += value_of(ops[1]);
         else
           return;
         make_text(c.expected, "ADR", " ", {ops[0], label_of(target)});
       }},
      {"literal-loads", ours, both,
       "Loads from PC show the target's symbol in place of the PC-relative address.",
       [](const ComparisonCase& c) { return is_literal_load(c.word); },
       [](ComparisonCase& c) { replace_pc_relative_operand(c, first_memory_operand(c.expected)); }},
      {"literal-preloads", ours, both,
       "PLD and PLI from PC show the target's symbol; PLDW from PC prints UNPREDICTABLE.",
       [](const ComparisonCase& c) {
         bool data = false, read = false;
         return is_preload_immediate(c.word, data, read);
       },
       [](ComparisonCase& c) {
         bool data = false, read = false;
         is_preload_immediate(c.word, data, read);
         if (data && !read) return make_text(c.expected, "UNPREDICTABLE");
         // A preload has no destination register, so its address is operand 0.
         replace_pc_relative_operand(c, 0);
       }},
      {"barrier-options", ours, both,
       "DSB, DMB and ISB name their option from one table (SY ... OSHST); ISB names options too, and an "
       "option without a name leaves the mnemonic and its blank. The oracles print numbers, ARMv8 aliases "
       "(SSBB, PSSBB) or old names (UNST).",
       [](const ComparisonCase& c) {
         // 4, 5 and 6 are DSB, DMB and ISB; CLREX, with 1 in this field, stays out.
         const std::uint32_t op = bits(c.word, 7, 4);
         return unconditional(c.word) && bits(c.word, 27, 8) == 0x57FF0 && op >= 4 && op <= 6;
       },
       [](ComparisonCase& c) {
         static constexpr std::array<const char*, 3> names = {"DSB", "DMB", "ISB"};
         const std::string option = barrier_option_name(bits(c.word, 3, 0));
         make_text(c.expected, names[bits(c.word, 7, 4) - 4], " ");
         if (!option.empty()) c.expected.operands.push_back(option);
       }},
      {"cps-operands", ours, both,
       "CPS always names the mode and the A, I and F flags of the word, UNPREDICTABLE when none is set; the "
       "oracles leave out what the imod and M fields disable.",
       [](const ComparisonCase& c) {
         return unconditional(c.word) && bits(c.word, 27, 20) == 0x10 && !bit(c.word, 16) && !bit(c.word, 5);
       },
       [](ComparisonCase& c) {
         std::string flags;
         if (bit(c.word, 8)) flags += 'A';
         if (bit(c.word, 7)) flags += 'I';
         if (bit(c.word, 6)) flags += 'F';
         make_text(c.expected, c.expected.mnemonic, " ",
                   {flags.empty() ? "UNPREDICTABLE" : flags, number_of(bits(c.word, 4, 0))});
       }},
      {"user-register-transfers", ours, both,
       "LDM and STM with the S bit list their registers without braces or ^; the user-register forms spell "
       "out their mode and show no writeback, the exception return keeps a mode other than IA.",
       [](const ComparisonCase& c) {
         return block_transfer(c.word) && bit(c.word, 22) && c.expected.operands.size() == 2;
       },
       [](ComparisonCase& c) {
         const std::string mode = block_modes[bits(c.word, 24, 23)];
         // A load with PC in the list returns from an exception; without PC, or for a store, the S
         // bit means user registers.
         const bool exception_return = bit(c.word, 20) && bit(c.word, 15);
         std::string base = c.expected.operands[0];
         const std::string list = without_braces(c.expected.operands[1]);
         const std::string name = bit(c.word, 20) ? "LDM" : "STM";
         // The base keeps its ! here, and IA goes unnamed.
         if (exception_return) {
           make_text(c.expected, name + (mode == "IA" ? "" : mode), " ", {base, list});
           return;
         }
         if (!base.empty() && base.back() == '!') base.pop_back();
         // The list goes in as one operand with commas inside, which str() prints like separate
         // operands.
         make_text(c.expected, name + mode, " ", {base, list});
       }},
      {"one-register-push-pop", ours, both,
       "A one-register LDM from SP! (IA) or STMDB to SP! prints as POP or PUSH, as longer lists do.",
       [](const ComparisonCase& c) {
         const std::uint32_t w = c.word;
         // Words with the S bit (22) belong to the entry above; the rest need SP as base with
         // writeback.
         if (!block_transfer(w) || bit(w, 22) || bits(w, 19, 16) != 13 || !bit(w, 21)) return false;
         const bool pop = bit(w, 20) && bits(w, 24, 23) == 0b01;
         const bool push = !bit(w, 20) && bits(w, 24, 23) == 0b10;
         return (pop || push) && std::popcount(bits(w, 15, 0)) == 1;
       },
       [](ComparisonCase& c) {
         if (c.expected.operands.size() == 2)
           make_text(c.expected, bit(c.word, 20) ? "POP" : "PUSH", " ", {c.expected.operands[1]});
       }},
      {"flags-destination", ours, both,
       "MRC, MRC2 and VMRS with Rt = 15 name PC, as the register field says; the oracles name the flags "
       "APSR_nzcv.",
       [](const ComparisonCase& c) { return mentions(c.expected, "APSR_NZCV"); },
       [](ComparisonCase& c) {
         for (std::string& operand : c.expected.operands)
           if (operand == "APSR_NZCV") operand = "PC";
       }},
      {"odd-double-transfers", ours, both,
       "Double-register multiple transfers with an odd count (FLDMX, FSTMX) print as VLDM, VSTM, VPUSH or "
       "VPOP of count/2 registers.",
       [](const ComparisonCase& c) {
         static const std::set<std::string> x_forms = {"FLDMIAX", "FLDMDBX", "FSTMIAX", "FSTMDBX"};
         return x_forms.count(c.expected.mnemonic) != 0;
       },
       [](ComparisonCase& c) {
         // In FLDMIAX and its relatives the second letter tells load (L) from store (S), and
         // letters 5 and 6 are the mode.
         const bool load = c.expected.mnemonic[1] == 'L';
         const std::string mode = c.expected.mnemonic.substr(4, 2);
         auto& ops = c.expected.operands;
         // Loads with IA and stores with DB are the stack operations on SP!; FLDMDBX on SP!
         // becomes VLDMDB.
         if (ops.size() == 2 && ops[0] == "SP!" && ((load && mode == "IA") || (!load && mode == "DB"))) {
           make_text(c.expected, load ? "VPOP" : "VPUSH", " ", {ops[1]});
           return;
         }
         c.expected.mnemonic = std::string(load ? "VLDM" : "VSTM") + mode;
       }},
      {"register-list-past-the-end", ours, both,
       "A floating-point register list or single-register pair that would run past S31 or D31 prints "
       "UNPREDICTABLE instead of naming registers that do not exist.",
       [](const ComparisonCase& c) {
         return floating_point_list_overflows(c.word) || single_pair_overflows(c.word);
       },
       [](ComparisonCase& c) { make_text(c.expected, "UNPREDICTABLE"); }},
      {"register-pair-past-pc", ours, both,
       "A doubleword pair starting at PC (LDRD, STRD, LDREXD, STREXD with Rt = 15) prints UNPREDICTABLE: "
       "there is no register after PC.",
       [](const ComparisonCase& c) { return core_pair_starts_at_pc(c.word); },
       [](ComparisonCase& c) { make_text(c.expected, "UNPREDICTABLE"); }},
      {"read-only-system-registers", ours, objdump,
       "VMSR to MVFR0 or MVFR1, which are read-only, prints UNPREDICTABLE, as the architecture makes it; "
       "objdump prints the move and llvm-mc rejects it. A write to FPSID is ignored, so VMSR FPSID stays a "
       "valid instruction, as both oracles read it.",
       [](const ComparisonCase& c) {
         // Bit 20 is part of the field and clear, so reads of these registers, which are valid, do
         // not match.
         const bool system_write = !unconditional(c.word) && bits(c.word, 27, 20) == 0b11101110 &&
                                   bits(c.word, 11, 8) == 0b1010 && bit(c.word, 4);
         return system_write && (bits(c.word, 19, 16) == 6 || bits(c.word, 19, 16) == 7);
       },
       [](ComparisonCase& c) { make_text(c.expected, "UNPREDICTABLE"); }},
      {"floating-point-system-registers", ours, both,
       "VMRS names FPSID, FPSCR, MVFR0, MVFR1, FPEXC, FPINST and FPINST2, VMSR the same but the read-only "
       "MVFR0 and MVFR1; any other system register "
       "number prints UNDEFINED.",
       [](const ComparisonCase& c) {
         // 6 and 7 are in the set although VMSR cannot write them: for objdump the entry above has
         // already made those writes UNPREDICTABLE, and this one must not turn them into
         // UNDEFINED.
         static const std::set<std::uint32_t> known = {0, 1, 6, 7, 8, 9, 10};
         const bool system_move = !unconditional(c.word) && bits(c.word, 27, 21) == 0b1110111 &&
                                  bits(c.word, 11, 8) == 0b1010 && bit(c.word, 4);
         return system_move && known.count(bits(c.word, 19, 16)) == 0;
       },
       [](ComparisonCase& c) { make_text(c.expected, "UNDEFINED"); }},
      {"two-blank-mnemonics", ours, both,
       "LDRT and the register-offset STRD carry two blanks after the mnemonic.",
       [](const ComparisonCase& c) {
         // Bit 22 clear in STRD is the register offset. The names are compared exactly, since
         // conditions are gone by now.
         return c.expected.mnemonic == "LDRT" || (c.expected.mnemonic == "STRD" && !bit(c.word, 22));
       },
       [](ComparisonCase& c) { c.expected.separator = "  "; }},

      // Where our text departs from the written decoding tables; the oracles read these as we do.
      {"unprivileged-signed-loads", mended_reading, both,
       "The post-indexed signed loads with W set are the unprivileged LDRSBT and LDRSHT and print so, never "
       "as a literal load, also with PC as the base; the written tables printed LDRSB or LDRSH, which names "
       "another instruction.",
       nullptr, nullptr},
      {"move-shift-by-32", mended_reading, both,
       "LSR and ASR of the move group with a count field of 0 print $0020, the shift by 32 that the "
       "architecture encodes; the written tables printed the raw 0000, a shift that does nothing.",
       nullptr, nullptr},
      {"exception-return-mode", mended_reading, both,
       "The exception-return LDM (S bit set, PC in the list) keeps an addressing mode other than IA; the "
       "written tables printed LDM for all four modes, which showed four different loads as one.",
       nullptr, nullptr},
      {"system-register-names", mended_reading, both,
       "VMRS and VMSR name the system register of their reg field; the written tables printed FPSCR for "
       "every register.",
       nullptr, nullptr},
  };
}

}  // namespace

const std::vector<IntendedDifference>& intended_differences() {
  // Built on first use and kept until the program ends, so references and the pointers from
  // find_intended_difference stay valid.
  static const std::vector<IntendedDifference> table = build_differences();
  return table;
}

const IntendedDifference* find_intended_difference(std::string_view id) {
  for (const IntendedDifference& difference : intended_differences())
    if (id == difference.id) return &difference;
  return nullptr;
}

std::vector<std::string> apply_intended_differences(ComparisonCase& comparison) {
  std::vector<std::string> applied;
  using Scope = IntendedDifference::Scope;
  for (const IntendedDifference& difference : intended_differences()) {
    // Once both is ruled out two scopes remain, so comparing the two llvm_mc tests settles objdump
    // as well: they agree when both are true or both false.
    const bool in_scope = difference.scope == Scope::both ||
                          (difference.scope == Scope::llvm_mc) == (comparison.oracle == OracleKind::llvm_mc);
    // Entries without a test are skipped here. One that has a test needs an edit too, as apply is
    // called unchecked.
    if (!in_scope || !difference.applies || !difference.applies(comparison)) continue;
    difference.apply(comparison);
    // Ids are listed in table order, also when the edit found nothing to change.
    applied.emplace_back(difference.id);
    // A case set aside has no text worth editing further, so the entry that did it is the last id
    // in the list.
    if (!comparison.comparable) break;
  }
  return applied;
}

}  // namespace kv::disasm::oracle
