/*
 * Holds the table of differences from the oracles that the Thumb comparison tolerates, and applies
 * it to one comparison. Raw rows edit the two texts first; both are then parsed into canonical
 * form, and canonical rows either rewrite a side until the two can match or accept the difference
 * as it stands. Rows run in table order and later rows see earlier edits, so moving a row can
 * change what it finds. Once a row has accepted a comparison, no further canonical row runs. Rows
 * of the mended phase carry no functions and can be looked up by id.
 */
#include "intended_differences.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "difference_helpers.h"

namespace kv::disasm::thumb_testing {

namespace {

using Phase = IntendedDifference::Phase;

// A row is an id, a description, a phase, a test and an action. A test that is too wide hides real
// mismatches, so many pair a mask on the first halfword with a look at the operands. Several rows
// build on earlier ones: NEGS becomes RSBS and then loses its S, and a scaled zero offset is
// multiplied out before the zero is removed.
const std::vector<IntendedDifference> table = {
    {"branch-targets",
     "Branch targets show as the symbol database's name for the address (the fake database answers with "
     "eight hex digits), after one blank also in CBZ and CBNZ; llvm-mc prints the offset from the PC and "
     "objdump the address. Both become a label.",
     Phase::raw, [](const Comparison& c) { return both_decoded(c) && is_branch_mnemonic(our_mnemonic(c)); },
     [](Comparison& c) {
       // Our target follows the last blank: "CBZ R0 00001010" is cut into "CBZ R0" and 0x1010.
       const auto blank = c.our_text.rfind(' ');
       const auto target = static_cast<std::uint32_t>(std::stoul(c.our_text.substr(blank + 1), nullptr, 16));
       const std::string head = c.our_text.substr(0, blank);
       // A head that already holds a blank has an operand, so the label is joined with a comma,
       // "CBZ R0,L00001010"; a bare "B" gets a blank instead.
       c.our_text = head + (head.find(' ') == std::string::npos ? " " : ",") + label_of(target);
       // The oracle's last operand: "#-4" from the PC, or "0x1000" and perhaps "<symbol>".
       std::string text = c.oracle_text.substr(0, c.oracle_text.find('<'));
       // Blanks left in front of the removed symbol would otherwise be taken for the separator
       // before the last operand.
       text.erase(text.find_last_not_of(" \t") + 1);
       const auto start = text.find_last_of(" \t,");
       if (start == std::string::npos) return;
       std::string number = text.substr(start + 1);
       // The leading "#" tells the two oracles' forms apart: with it the number is an offset from
       // the PC, without it an absolute address that is read as hex even without "0x".
       const bool relative = !number.empty() && number.front() == '#';
       if (relative) number.erase(0, 1);
       const bool negative = !number.empty() && number.front() == '-';
       if (negative) number.erase(0, 1);
       const bool hex = !relative || number.rfind("0x", 0) == 0;
       // An operand that is not a number leaves the oracle's text unchanged, so the difference
       // stays visible.
       if (number.empty() ||
           number.find_first_not_of(hex ? "0123456789abcdefABCDEFx" : "0123456789") != std::string::npos)
         return;
       auto value = static_cast<std::uint32_t>(std::stoul(number, nullptr, hex ? 16 : 10));
       // Unsigned wrap-around does the subtraction. A Thumb PC reads 4 bytes ahead, so at address
       // 0x1000 "#-4" gives 0x1000 + 4 - 4 and the label L00001000.
       if (negative) value = 0u - value;
       c.oracle_text = text.substr(0, start + 1) + label_of(relative ? c.address + 4u + value : value);
     }},
    {"unpredictable-rejected",
     "Encodings the architecture calls UNPREDICTABLE are shown decoded with the \" / UNPRED\" mark; the "
     "oracles reject some of them as invalid.",
     Phase::canonical, [](const Comparison& c) { return c.our_unpredictable && oracle_invalid(c); }, accept},
    {"unpredictable-compare-of-low-registers",
     "The high-register CMP with two low registers is shown as \"UNPREDICTABLE\" rather than decoded.",
     Phase::canonical,
     [](const Comparison& c) {
       // The mask covers bits 7 and 6, the high bits of the two register numbers; both clear means
       // R0 to R7 on both sides.
       return narrow(c) && hw1_is(c, 0xFFC0, 0x4500) && c.our_text == "UNPREDICTABLE";
     },
     accept},
    {"condition-synonyms", "llvm-mc spells CS and CC as HS and LO.", Phase::canonical,
     [](const Comparison& c) { return both_decoded(c); },
     [](Comparison& c) {
       // Branches carry the condition in the mnemonic, the IT family (IT, ITT, ITE and so on) as
       // its single operand, so the two are handled apart.
       std::string& mnemonic = c.theirs.mnemonic;
       if (mnemonic == "BHS") mnemonic = "BCS";
       if (mnemonic == "BLO") mnemonic = "BCC";
       if (mnemonic.rfind("IT", 0) == 0 && c.theirs.operands.size() == 1) {
         std::string& cond = c.theirs.operands[0];
         if (cond == "HS") cond = "CS";
         if (cond == "LO") cond = "CC";
       }
     }},
    {"rsb-without-zero",
     "The 16-bit RSB is shown as RSB Rd,Rn without its zero operand; objdump calls it NEGS.",
     Phase::canonical,
     [](const Comparison& c) { return both_decoded(c) && narrow(c) && hw1_is(c, 0xFFC0, 0x4240); },
     [](Comparison& c) {
       // Both spellings end as RSBS with two operands. The S stays for now; the no-s-suffix-16bit
       // row further down takes it off when our mnemonic is RSB.
       c.theirs.mnemonic = "RSBS";
       if (c.theirs.operands.size() == 3 && c.theirs.operands[2] == "#0x0") drop_operand(c.theirs, 2);
     }},
    {"mul-two-operands",
     "The 16-bit MUL is shown as MUL Rdm,Rn; llvm-mc repeats the destination as a third operand.",
     Phase::canonical,
     [](const Comparison& c) {
       // "R0,R1,R0" loses its last operand. A third operand that differs from the first does not
       // match and remains a mismatch.
       return both_decoded(c) && narrow(c) && hw1_is(c, 0xFFC0, 0x4340) && c.theirs.operands.size() == 3 &&
              c.theirs.operands[2] == c.theirs.operands[0];
     },
     [](Comparison& c) { drop_operand(c.theirs, 2); }},
    {"no-s-suffix-16bit", "The flag-setting 16-bit data-processing forms are shown without the \"S\" suffix.",
     Phase::canonical,
     [](const Comparison& c) {
       // Encodings below 0x4400 hold the 16-bit shifts, adds, subtracts, immediate forms and data
       // processing. The S must be the sole difference between the names, so another mnemonic
       // still shows up as a mismatch.
       return both_decoded(c) && narrow(c) && c.encoding.hw1 < 0x4400 &&
              c.theirs.mnemonic == c.ours.mnemonic + "S";
     },
     [](Comparison& c) { c.theirs.mnemonic = c.ours.mnemonic; }},
    {"scaled-offsets",
     "Word and halfword offsets of the 16-bit forms (and the literal LDRD and LDC) are shown as the field "
     "value and its scale, \"#$1F*4\"; the oracles print the byte offset.",
     Phase::canonical, [](const Comparison& c) { return both_decoded(c); },
     [](Comparison& c) {
       for (std::string& operand : c.ours.operands) {
         const auto star = operand.find("*#0x");
         if (star == std::string::npos) continue;
         // In "[PC+#0x1*#0x4]" the last "#" before the star starts the field and the one after it
         // the scale; the operand becomes "[PC+#0x4]".
         const auto start = operand.rfind('#', star);
         const auto value = number_at(operand, start);
         const auto scale = number_at(operand, star + 1);
         // The first number must end right at the star; otherwise the operand is not a plain
         // product and is left as it is.
         if (!value || !scale || value->end != star) continue;
         operand = operand.substr(0, start) +
                   number_text(value->magnitude * scale->magnitude, value->negative) +
                   operand.substr(scale->end);
       }
     }},
    {"zero-offsets", "A zero offset is left out of a memory operand, with or without its sign.",
     Phase::canonical, [](const Comparison& c) { return both_decoded(c); },
     [](Comparison& c) {
       // Runs after the scaled offsets have been multiplied out, so "#0x0*#0x4" is caught too. The
       // closing bracket in the pattern keeps a post-indexed "[R1],#0x0" untouched.
       for (CanonicalText* text : {&c.ours, &c.theirs}) {
         for (std::string& operand : text->operands) {
           replace_all(operand, ",#0x0]", "]");
           replace_all(operand, ",#-0x0]", "]");
         }
       }
     }},
    {"cps-flags",
     "CPS names the I and F masks only (ARMv7-M has no A mask) and nothing when neither is set; "
     "llvm-mc writes \"none\".",
     Phase::canonical,
     [](const Comparison& c) { return both_decoded(c) && narrow(c) && hw1_is(c, 0xFFE8, 0xB660); },
     [](Comparison& c) {
       if (c.theirs.operands.size() != 1) return;
       std::string flags;
       for (const char f : c.theirs.operands[0])
         if (f == 'I' || f == 'F') flags += f;
       c.theirs.operands.clear();
       if (!flags.empty()) c.theirs.operands.push_back(flags);
     }},
    {"hints-by-three-bits",
     "The 16-bit hints are chosen by hw1[6:4] alone, bit 7 ignored, and 5 to 7 stay UNDEFINED; the oracles "
     "print the numbered hint.",
     Phase::canonical,
     [](const Comparison& c) {
       // Hints 0 to 4 are not covered here and are compared as usual. From 5 on the low three bits
       // of the field choose the name: 0xBF90 has field 9, which gives index 1, YIELD, and 0xBF50
       // gives UNDEFINED.
       if (!narrow(c) || !hw1_is(c, 0xFF0F, 0xBF00) || c.encoding.hw1_field(7, 4) < 5) return false;
       static constexpr const char* names[] = {"NOP", "YIELD",     "WFE",       "WFI",
                                               "SEV", "UNDEFINED", "UNDEFINED", "UNDEFINED"};
       return c.our_text == names[c.encoding.hw1_field(6, 4)];
     },
     accept},
    {"setend", "SETEND is decoded although ARMv7-M does not have it.", Phase::canonical,
     [](const Comparison& c) { return narrow(c) && hw1_is(c, 0xFFE0, 0xB640) && oracle_invalid(c); }, accept},
    {"bx-low-bits", "BX and BLX with nonzero bits 2..0 (should-be-zero bits) stay UNDEFINED.",
     Phase::canonical,
     [](const Comparison& c) {
       // The mask covers BX and BLX alike, which differ in bit 7.
       return narrow(c) && hw1_is(c, 0xFF00, 0x4700) && (c.encoding.hw1 & 7u) && c.our_undefined;
     },
     accept},
    {"ldm-stm-16bit-writeback", "The 16-bit STM and LDM show no \"!\".", Phase::canonical,
     [](const Comparison& c) { return both_decoded(c) && narrow(c) && hw1_is(c, 0xF000, 0xC000); },
     [](Comparison& c) {
       // Base register and list stay under comparison; "R0!" merely becomes "R0".
       if (!c.theirs.operands.empty() && c.theirs.operands[0].ends_with("!")) c.theirs.operands[0].pop_back();
     }},
    {"udf", "The permanently undefined UDF encodings show as UNDEFINED.", Phase::canonical,
     [](const Comparison& c) {
       const bool udf16 = narrow(c) && hw1_is(c, 0xFF00, 0xDE00);
       const bool udf32 =
           c.encoding.wide() && hw1_is(c, 0xFFF0, 0xF7F0) && (c.encoding.hw2 & 0xF000u) == 0xA000u;
       // Matching bits are not enough: our side has to say undefined too, so a UDF that we decoded
       // as something else stays a mismatch.
       return (udf16 || udf32) && c.our_undefined;
     },
     accept},
    {"add-register-two-operands",
     "The 16-bit ADD of high registers is shown as ADD Rdn,Rm; llvm-mc writes the SP forms with three "
     "operands, repeating the destination.",
     Phase::canonical,
     [](const Comparison& c) {
       // "ADD R1,SP,R1" becomes "ADD R1,SP".
       return both_decoded(c) && narrow(c) && hw1_is(c, 0xFF00, 0x4400) && c.theirs.operands.size() == 3 &&
              c.theirs.operands[2] == c.theirs.operands[0];
     },
     [](Comparison& c) { drop_operand(c.theirs, 2); }},
    {"sp-adjust-three-operands", "ADD and SUB of SP by an immediate name SP twice; the oracles name it once.",
     Phase::canonical,
     [](const Comparison& c) {
       // "ADD SP,#0x8" is widened to "ADD SP,SP,#0x8"; with exactly two operands required, a text
       // that already names SP twice is not changed.
       return both_decoded(c) && narrow(c) && hw1_is(c, 0xFF00, 0xB000) && c.theirs.operands.size() == 2 &&
              c.theirs.operands[0] == "SP";
     },
     [](Comparison& c) { c.theirs.operands.insert(c.theirs.operands.begin(), "SP"); }},
    {"adr-as-pc-offset",
     "ADR, ADRW and the subtracting ADR are shown as \"ADR Rd,[PC+#...]\" or \"[PC-#...]\"; llvm-mc writes "
     "ADR Rd,#offset and objdump ADD, ADDW or SUBW Rd,PC,#offset. All become ADR Rd,#signed offset.",
     Phase::canonical,
     [](const Comparison& c) {
       const bool narrow_adr = narrow(c) && hw1_is(c, 0xF800, 0xA000);
       // The wide mask leaves out bit 10, part of the immediate, and bits 7 and 5, which are set
       // in the subtracting form: 0xF20F adds and 0xF2AF subtracts.
       const bool wide_adr = c.encoding.wide() && hw1_is(c, 0xFB5F, 0xF20F) && !c.encoding.hw2_bit(15);
       return both_decoded(c) && (narrow_adr || wide_adr);
     },
     [](Comparison& c) {
       if (c.ours.operands.size() == 2) {
         const std::string& offset = c.ours.operands[1];
         const bool adds = offset.rfind("[PC+#0x", 0) == 0;
         const bool subtracts = offset.rfind("[PC-#0x", 0) == 0;
         if ((adds || subtracts) && offset.back() == ']') {
           c.ours.mnemonic = "ADR";
           // "[PC-#0x4]" is 9 characters long; from position 5 the 3 characters "0x4" are taken,
           // and "#-" goes in front of them.
           c.ours.operands[1] = (subtracts ? "#-" : "#") + offset.substr(5, offset.size() - 6);
         }
       }
       // Read before the mnemonic is renamed below, since the sign would be lost with the name.
       // "SUBW R0,PC,#0x4" ends as "ADR R0,#-0x4".
       const bool subtracts = c.theirs.mnemonic == "SUBW" || c.theirs.mnemonic == "SUB";
       if (c.theirs.operands.size() == 3 && c.theirs.operands[1] == "PC") {
         drop_operand(c.theirs, 1);
         if (subtracts && c.theirs.operands[1].rfind("#0x", 0) == 0) c.theirs.operands[1].insert(1, "-");
         c.theirs.mnemonic = "ADR";
       }
       if (c.theirs.mnemonic == "ADDW") c.theirs.mnemonic = "ADR";
       // llvm-mc writes a zero offset of the subtracting form as "#-0".
       if (c.theirs.operands.size() == 2 && c.theirs.operands[1] == "#-0x0" && c.ours.operands[1] == "#0x0")
         c.theirs.operands[1] = "#0x0";
     }},
    {"cps-bit-3", "CPS is decoded from bits 4, 1 and 0 alone; the oracles reject a set bit 3.",
     Phase::canonical,
     [](const Comparison& c) { return narrow(c) && hw1_is(c, 0xFFE8, 0xB668) && oracle_invalid(c); }, accept},
    {"objdump-nop-alias", "objdump names MOV R8,R8 NOP.", Phase::canonical,
     [](const Comparison& c) {
       return !llvm(c) && narrow(c) && c.encoding.hw1 == 0x46C0 && c.theirs.mnemonic == "NOP";
     },
     accept},
    {"later-architectures",
     "objdump decodes instructions of later architectures (SETPAN, HLT and others) even for ARMv7E-M; they "
     "stay UNDEFINED here.",
     Phase::canonical,
     [](const Comparison& c) {
       if (llvm(c) || !c.our_undefined) return false;
       // Tied to these two encodings, so that another 16-bit word which objdump decodes and we do
       // not still shows.
       const bool setpan = narrow(c) && hw1_is(c, 0xFFF7, 0xB610);
       const bool hlt = narrow(c) && hw1_is(c, 0xFFC0, 0xBA80);
       return setpan || hlt;
     },
     accept},
    {"shift-always-shown",
     "The shift of a 32-bit register operand is always printed, LSL #0 and RRX #1 included; the oracles "
     "leave "
     "out LSL #0 and write RRX alone.",
     Phase::canonical, [](const Comparison& c) { return both_decoded(c) && !c.ours.operands.empty(); },
     [](Comparison& c) {
       std::string& last = c.ours.operands.back();
       if (last == "RRX##0x1") last = "RRX";
       // The zero shift is dropped when we have exactly one operand more than the oracle; with
       // equal counts it stays for the comparison.
       if (last == "LSL##0x0" && c.theirs.operands.size() + 1 == c.ours.operands.size())
         c.ours.operands.pop_back();
     }},
    {"extend-rotation-field", "The extends show their rotation as the field value (\",1\" for ROR #8).",
     Phase::canonical,
     [](const Comparison& c) {
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFF80, 0xFA00) && c.encoding.hw2_bit(7) &&
              c.encoding.hw2_field(5, 4) != 0;
     },
     [](Comparison& c) {
       // A field of 1 to 3 stands for 8, 16 or 24 bits: 1 becomes "ROR##0x8". The doubled "#" is
       // how a shift amount looks in canonical form, as in "LSL##0x0" above.
       std::uint32_t rotation = 0;
       if (!c.ours.operands.empty() && number_value(c.ours.operands.back(), rotation))
         c.ours.operands.back() = "ROR#" + number_text(rotation * 8u);
     }},
    {"undefined-and-marked",
     "Where the tables leave an UNPREDICTABLE encoding UNDEFINED and mark it (IT with condition 15 or AL "
     "with "
     "several instructions, the test and compare slots without S), the oracles decode what the bits spell.",
     Phase::canonical, [](const Comparison& c) { return c.our_undefined && c.our_unpredictable; }, accept},
    {"compare-immediate-ignores-s",
     "In the modified-immediate group the TST, TEQ, CMN and CMP slots (Rd = PC) are decoded as the compare "
     "whatever the S bit; without S the oracles read AND, EOR, ADD or SUB to PC.",
     Phase::canonical,
     [](const Comparison& c) {
       // Bit 4, the S bit, has to be clear; with it set the encoding is the real compare and the
       // row does not apply. Bit 10 belongs to the immediate and is left out of the mask.
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFA10, 0xF000) && !c.encoding.hw2_bit(15) &&
              c.encoding.hw2_field(11, 8) == 15;
     },
     accept},
    {"bit-field-negative-width", "BFI and BFC with msb below lsb show the low byte of the negative width.",
     Phase::canonical,
     [](const Comparison& c) {
       // The lsb is split over two fields: 1 in bits 14 to 12 and 1 in bits 7 and 6 give 5. With
       // an msb of 3 the width is 3 - 5 + 1 = -1, whose low byte is 0xFF.
       const std::uint32_t lsb = (c.encoding.hw2_field(14, 12) << 2) | c.encoding.hw2_field(7, 6);
       return c.encoding.wide() && hw1_is(c, 0xFBE0, 0xF360) && !c.encoding.hw2_bit(15) &&
              c.encoding.hw2_field(4, 0) < lsb && !c.our_undefined;
     },
     accept},
    {"second-register-copy",
     "REV, REV16, RBIT, REVSH and CLZ encode Rm twice; the register is read from hw2[3:0], llvm-mc reads "
     "hw1[3:0]. The copies differ only in UNPREDICTABLE encodings.",
     Phase::canonical,
     [](const Comparison& c) {
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFFC0, 0xFA80) &&
              c.encoding.hw1_field(3, 0) != c.encoding.hw2_field(3, 0);
     },
     accept},
    {"register-shift-no-s",
     "The 32-bit register-controlled shifts show no \"S\" even when hw1[4] sets the flags.", Phase::canonical,
     [](const Comparison& c) {
       // Encodings with bit 4 clear are outside the mask, so an S that the oracle printed there
       // would be a mismatch.
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFF90, 0xFA10) &&
              c.encoding.hw2_field(7, 4) == 0 && c.theirs.mnemonic == c.ours.mnemonic + "S";
     },
     [](Comparison& c) { c.theirs.mnemonic = c.ours.mnemonic; }},
    {"sp-base-implied",
     "Load and store multiple with SP as the base show only the register list (no base, no \"!\").",
     Phase::canonical,
     [](const Comparison& c) {
       // The operand counts show that our text really left the base out; the oracle's base is then
       // dropped and the lists are compared.
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFE4F, 0xE80D) &&
              c.ours.operands.size() == 1 && c.theirs.operands.size() == 2 &&
              (c.theirs.operands[0] == "SP" || c.theirs.operands[0] == "SP!");
     },
     [](Comparison& c) { drop_operand(c.theirs, 0); }},
    {"block-list-sp-pc",
     "Load and store multiple whose list holds SP (or PC for stores) stay UNDEFINED, and PUSH with SP or PC "
     "in its list is decoded; the architecture calls both UNPREDICTABLE.",
     Phase::canonical,
     [](const Comparison& c) {
       if (!c.encoding.wide() || !hw1_is(c, 0xFE40, 0xE800)) return false;
       const bool store = !c.encoding.hw1_bit(4);
       // Bits 15 and 13 are PC and SP, hence 0xA000 for stores and 0x2000 for loads, where PC in
       // the list is a branch.
       const std::uint16_t forbidden = store ? 0xA000 : 0x2000;
       const bool push = hw1_is(c, 0xFFFF, 0xE92D);
       return (c.encoding.hw2 & forbidden) != 0 && (c.our_undefined || push);
     },
     accept},
    {"literal-ldrd-writeback",
     "LDRD with PC as the base always shows the plain literal form; its writeback and post-indexed "
     "encodings carry the mark.",
     Phase::canonical,
     [](const Comparison& c) {
       // The tests on bits 8 and 5 together require bit 5: with both clear the first pair fails,
       // and with bit 8 alone, the plain offset form, the last pair fails.
       return c.encoding.wide() && hw1_is(c, 0xFE5F, 0xE85F) &&
              (c.encoding.hw1_bit(8) || c.encoding.hw1_bit(5)) && c.our_unpredictable &&
              (!c.encoding.hw1_bit(8) || c.encoding.hw1_bit(5));
     },
     accept},
    {"preload-pc-operand", "PLD and PLI with a PC base show the PC destination field as a first operand.",
     Phase::canonical,
     [](const Comparison& c) {
       // The extra operand is on our side here, so ours is trimmed and the oracle's text left
       // alone.
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFE7F, 0xF81F) &&
              c.ours.operands.size() == 2 && c.ours.operands[0] == "PC";
     },
     [](Comparison& c) { drop_operand(c.ours, 0); }},
    {"narrow-loads-to-pc",
     "Byte loads to PC decode only as the preload hints (the rest UNDEFINED) and halfword loads to PC stay "
     "UNDEFINED; the oracles decode the load or an unallocated hint.",
     Phase::canonical,
     [](const Comparison& c) {
       // Bit 6 is in the mask and must be clear, which keeps word loads out, where PC is an
       // ordinary destination. Bit 5 is left out, so bytes and halfwords both match.
       return c.encoding.wide() && hw1_is(c, 0xFE50, 0xF810) && c.encoding.hw2_field(15, 12) == 15 &&
              c.our_undefined;
     },
     accept},
    {"single-register-push-pop",
     "The one-register STR and LDR on SP with writeback are shown as PUSH {Rt} and POP {Rt}; llvm-mc writes "
     "the store and load.",
     Phase::canonical,
     [](const Comparison& c) {
       return both_decoded(c) && (c.ours.mnemonic == "PUSH" || c.ours.mnemonic == "POP") &&
              c.encoding.wide() && hw1_is(c, 0xFFEF, 0xF84D) && c.ours.operands.size() == 1;
     },
     [](Comparison& c) {
       const std::string rt = c.ours.operands[0].substr(1, c.ours.operands[0].size() - 2);
       // Our text is the side rewritten, for R3 to "STR R3,[SP,#-0x4]!" or "LDR R3,[SP],#0x4", the
       // spelling of a plain store or load.
       c.ours = c.ours.mnemonic == "PUSH" ? CanonicalText{"STR", "", {rt, "[SP,#-0x4]!"}}
                                          : CanonicalText{"LDR", "", {rt, "[SP]", "#0x4"}};
       // For an oracle that writes PUSH or POP as well, name and list are replaced by ours. The
       // name comes from the rewritten side, so this has to follow the assignment above.
       if (c.theirs.mnemonic == "PUSH" || c.theirs.mnemonic == "POP") c.theirs.mnemonic = c.ours.mnemonic;
       if (c.theirs.operands.size() == 1 && c.theirs.operands[0] == "{" + rt + "}")
         c.theirs.operands = c.ours.operands;
     }},
    {"reserved-special-registers",
     "MSR and MRS name SYSm values without a register \"RSVD\" and mark them; llvm-mc prints the number.",
     Phase::canonical,
     [](const Comparison& c) {
       return both_decoded(c) && (c.ours.mnemonic == "MSR" || c.ours.mnemonic == "MRS") &&
              c.our_unpredictable &&
              std::find(c.ours.operands.begin(), c.ours.operands.end(), "RSVD") != c.ours.operands.end();
     },
     accept},
    {"barrier-option-not-shown", "DSB, DMB and ISB do not show their option field.", Phase::canonical,
     [](const Comparison& c) {
       // As soon as our text shows an option the row no longer matches, and the oracle's operands
       // are compared.
       return both_decoded(c) &&
              (c.ours.mnemonic == "DSB" || c.ours.mnemonic == "DMB" || c.ours.mnemonic == "ISB") &&
              c.ours.operands.empty();
     },
     [](Comparison& c) { c.theirs.operands.clear(); }},
    {"coprocessor-operands",
     "Coprocessor numbers show as \"$h\" and coprocessor registers as CR0 to CR15; the oracles write p15 and "
     "c1.",
     Phase::canonical,
     [](const Comparison& c) { return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xEC00, 0xEC00); },
     [](Comparison& c) {
       for (std::string& operand : c.theirs.operands) {
         // Digits must fill the rest of the operand, so PC is not taken for a coprocessor. "P15"
         // becomes "#0xF" and "C1" becomes "CR1".
         const bool named = operand.size() > 1 && (operand[0] == 'P' || operand[0] == 'C') &&
                            operand.find_first_not_of("0123456789", 1) == std::string::npos;
         if (!named) continue;
         operand = operand[0] == 'P' ? number_text(std::stoul(operand.substr(1))) : "CR" + operand.substr(1);
       }
     }},
    {"coprocessor-word-offsets",
     "LDC and STC show their 8-bit offset in words, as encoded; the oracles print bytes.", Phase::canonical,
     [](const Comparison& c) {
       // Literal loads show a scale, which the scaled-offsets row has already multiplied out;
       // another factor of 4 would make them too large.
       const bool literal_load = c.encoding.hw1_bit(4) && c.encoding.hw1_field(3, 0) == 15;
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xEE00, 0xEC00) && !literal_load;
     },
     [](Comparison& c) {
       // The first two operands are the coprocessor and its register, which hold no offset.
       for (std::size_t i = 2; i < c.ours.operands.size(); ++i) {
         std::string& operand = c.ours.operands[i];
         const auto start = operand.rfind('#');
         const auto offset = start == std::string::npos ? std::nullopt : number_at(operand, start);
         const std::string rest = offset ? operand.substr(offset->end) : "";
         // A bare number or one before the closing bracket is an offset, as in "[R1,#0x2]", which
         // becomes "[R1,#0x8]". An option in braces has another ending and keeps its value.
         if (!offset || (rest != "" && rest != "]" && rest != "]!")) continue;
         operand = operand.substr(0, start) + number_text(offset->magnitude * 4u, offset->negative) + rest;
       }
     }},
    {"floating-point-coprocessors",
     "Coprocessors 10 and 11 are shown with the generic coprocessor instructions; llvm-mc reserves that "
     "space for floating-point and rejects what is not a floating-point instruction.",
     Phase::canonical,
     [](const Comparison& c) {
       const std::uint32_t coproc = c.encoding.hw2_field(11, 8);
       // Restricted to encodings the oracle rejects; where it decodes one, this row leaves the
       // texts to be compared.
       return c.encoding.wide() && hw1_is(c, 0xEC00, 0xEC00) && (coproc == 10 || coproc == 11) &&
              oracle_invalid(c);
     },
     accept},
    {"msr-mask-not-shown",
     "MSR names the special register without its mask bits (hw2[11:10]); llvm-mc appends them, as in "
     "APSR_NZCVQ.",
     Phase::canonical,
     [](const Comparison& c) {
       // The underscore is part of the prefix, so "APSR_NZCVQ" matches APSR, while another
       // register name stays a mismatch.
       return both_decoded(c) && c.ours.mnemonic == "MSR" && c.theirs.mnemonic == "MSR" &&
              !c.theirs.operands.empty() && c.theirs.operands[0].rfind(c.ours.operands[0] + "_", 0) == 0;
     },
     [](Comparison& c) { c.theirs.operands[0] = c.ours.operands[0]; }},
    {"objdump-coprocessor-space",
     "objdump reads much of the coprocessor space as FPA, Maverick, MVE, dot-product and floating-point "
     "instructions, and scales offsets for coprocessors 8 to 11; the generic texts are checked against it "
     "elsewhere where it prints a generic coprocessor instruction, whose opc2 it writes in braces.",
     Phase::canonical,
     [](const Comparison& c) { return !llvm(c) && c.encoding.wide() && hw1_is(c, 0xEC00, 0xEC00); },
     [](Comparison& c) {
       const std::uint32_t coproc = c.encoding.hw2_field(11, 8);
       // What gets past this test is a generic instruction on a coprocessor outside 8 to 11, whose
       // text is still compared with ours.
       if (!is_generic_coprocessor_mnemonic(c.theirs.mnemonic) || (coproc >= 8 && coproc <= 11))
         return accept(c);
       // LDC and STC use braces for their option, which has to keep them. In the others "{#0x0}"
       // becomes "#0x0", which the next row can then remove.
       const bool option_form = hw1_is(c, 0xEE00, 0xEC00);
       if (option_form || c.theirs.operands.empty()) return;
       std::string& last = c.theirs.operands.back();
       if (last.size() > 2 && last.front() == '{' && last.back() == '}')
         last = last.substr(1, last.size() - 2);
     }},
    {"coprocessor-opc2-zero", "CDP, MCR and MRC leave out an opc2 of 0; the oracles print it.",
     Phase::canonical,
     [](const Comparison& c) {
       // Bits 7 to 5 are opc2. The row also wants exactly one surplus operand at the end, so a
       // difference elsewhere in the list remains.
       return both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xEE00, 0xEE00) &&
              c.encoding.hw2_field(7, 5) == 0 && c.theirs.operands.size() == c.ours.operands.size() + 1 &&
              c.theirs.operands.back() == "#0x0";
     },
     [](Comparison& c) { c.theirs.operands.pop_back(); }},
    {"mrc-to-flags",
     "MRC to PC names PC (and is marked); the architecture writes the flags, which llvm-mc names APSR_nzcv.",
     Phase::canonical,
     [](const Comparison& c) {
       return both_decoded(c) && (c.ours.mnemonic == "MRC" || c.ours.mnemonic == "MRC2") &&
              c.ours.operands.size() > 2 && c.ours.operands[2] == "PC";
     },
     [](Comparison& c) {
       // Operand 2 is the destination, after the coprocessor and opc1.
       if (c.theirs.operands.size() > 2 && c.theirs.operands[2] == "APSR_NZCV") c.theirs.operands[2] = "PC";
     }},
    {"literal-ldc-writeback",
     "LDC with PC as the base always shows the literal offset form; its post-indexed, unindexed and "
     "writeback encodings carry the mark.",
     Phase::canonical,
     [](const Comparison& c) {
       // Bit 8 set with bit 5 clear is the plain offset form, which is not accepted here and still
       // has to match.
       return c.encoding.wide() && hw1_is(c, 0xEE1F, 0xEC1F) && c.our_unpredictable &&
              (!c.encoding.hw1_bit(8) || c.encoding.hw1_bit(5));
     },
     accept},
    {"objdump-32bit-status",
     "For -m armv7e-m objdump still decodes instructions of other architectures and extensions in the 32-bit "
     "space (ARMv8-M, MVE, CRC, FPA, Maverick and more) and rejects some generic coprocessor forms; which "
     "32-bit encodings decode is judged against llvm-mc, objdump checks the texts where both decode.",
     Phase::canonical,
     [](const Comparison& c) {
       if (llvm(c) || !c.encoding.wide()) return false;
       const std::string text = c.theirs.str();
       // The markers are sought in the canonical text, hence the upper case.
       const bool unusable = text.find("<UND") != std::string::npos ||
                             text.find("<ILLEGAL") != std::string::npos ||
                             text.find("??") != std::string::npos;
       // Where both sides decode and the text is usable the row does not apply, and the rows below
       // can still bring the texts together.
       return c.our_undefined || oracle_invalid(c) || unusable;
     },
     accept},
    {"objdump-later-architectures",
     "objdump reads some UNPREDICTABLE encodings as instructions of later architectures (CLRM, AUTG, BXAUT, "
     "PACG).",
     Phase::canonical,
     [](const Comparison& c) {
       const std::string& m = c.theirs.mnemonic;
       return !llvm(c) && both_decoded(c) && (m == "CLRM" || m == "AUTG" || m == "BXAUT" || m == "PACG");
     },
     accept},
    {"objdump-block-suffixes",
     "objdump names LDM and STM with IA and writes PUSH and POP as STMDB and LDMIA on SP.", Phase::canonical,
     [](const Comparison& c) { return !llvm(c) && both_decoded(c); },
     [](Comparison& c) {
       std::string& m = c.theirs.mnemonic;
       // Cutting to three letters turns LDMIA into LDM, which is why the test below looks for LDM
       // beside STMDB.
       if (m == "LDMIA" || m == "STMIA") m.resize(3);
       const bool stack = c.ours.mnemonic == "PUSH" || c.ours.mnemonic == "POP";
       if (!stack || (m != "STMDB" && m != "LDM")) return;
       m = c.ours.mnemonic;
       if (c.theirs.operands.size() == 2 && c.theirs.operands[0] == "SP!") drop_operand(c.theirs, 0);
     }},
    {"objdump-shift-as-move", "objdump writes the 32-bit immediate shifts as MOV with a shifted operand.",
     Phase::canonical,
     [](const Comparison& c) {
       return !llvm(c) && both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFFEF, 0xEA4F) &&
              (c.theirs.mnemonic == "MOV" || c.theirs.mnemonic == "MOVS") && c.theirs.operands.size() == 3;
     },
     [](Comparison& c) {
       const std::string s = c.theirs.mnemonic == "MOVS" ? "S" : "";
       const std::string shift = c.theirs.operands[2];
       if (shift == "RRX") {
         c.theirs = {"RRX" + s, "", {c.theirs.operands[0], c.theirs.operands[1]}};
         return;
       }
       const std::string name = shift.substr(0, 3);
       const bool named = name == "LSL" || name == "LSR" || name == "ASR" || name == "ROR";
       // "MOVS R0,R1,LSR##0x4" becomes "LSRS R0,R1,#0x4"; position 4 skips the shift name and the
       // first "#".
       if (named && shift.size() > 4 && shift[3] == '#')
         c.theirs = {name + s, "", {c.theirs.operands[0], c.theirs.operands[1], shift.substr(4)}};
     }},
    {"objdump-zero-offset-writeback",
     "objdump drops the \"!\" of a pre-indexed LDRD, STRD, LDC or STC whose offset is 0.", Phase::canonical,
     [](const Comparison& c) {
       // Bits 8 and 5 both set mean pre-indexed with writeback. Our "[R1]!" has already lost its
       // zero offset in the zero-offsets row, so the "!" is what remains to be evened out.
       const bool dual = hw1_is(c, 0xFF20, 0xE920);
       const bool coprocessor = hw1_is(c, 0xEF20, 0xED20);
       return !llvm(c) && both_decoded(c) && c.encoding.wide() && (dual || coprocessor) &&
              c.encoding.hw2_field(7, 0) == 0 && !c.ours.operands.empty() && !c.theirs.operands.empty();
     },
     [](Comparison& c) {
       if (c.ours.operands.back() == c.theirs.operands.back() + "!") c.theirs.operands.back() += "!";
     }},
    {"objdump-zero-post-index",
     "A post-indexed offset of 0 is shown with its sign (\"],#-$00\"); objdump prints #0, or nothing for "
     "LDC and STC.",
     Phase::canonical,
     [](const Comparison& c) {
       return !llvm(c) && both_decoded(c) && !c.ours.operands.empty() &&
              (c.ours.operands.back() == "#-0x0" || c.ours.operands.back() == "#0x0");
     },
     [](Comparison& c) {
       // With one operand fewer, objdump left the offset out and ours is dropped; with a "#0x0" of
       // its own it takes over our sign.
       if (c.theirs.operands.size() + 1 == c.ours.operands.size())
         c.ours.operands.pop_back();
       else if (!c.theirs.operands.empty() && c.theirs.operands.back() == "#0x0")
         c.theirs.operands.back() = c.ours.operands.back();
     }},
    {"objdump-literal-unprivileged",
     "With PC as the base a load is always the literal form; objdump reads hw2[11:8] = 1110 as the "
     "unprivileged load.",
     Phase::canonical,
     [](const Comparison& c) {
       return !llvm(c) && both_decoded(c) && c.encoding.wide() && hw1_is(c, 0xFE1F, 0xF81F) &&
              c.encoding.hw2_field(11, 8) == 0b1110 && c.theirs.mnemonic == c.ours.mnemonic + "T";
     },
     accept},
    {"objdump-cpsr-names", "objdump names APSR as CPSR with the mask letters.", Phase::canonical,
     [](const Comparison& c) {
       // The msr-mask-not-shown row cannot help here, since "CPSR_F" does not begin with our
       // register name.
       return !llvm(c) && both_decoded(c) && c.ours.mnemonic == "MSR" && c.ours.operands[0] == "APSR" &&
              !c.theirs.operands.empty() && c.theirs.operands[0].rfind("CPSR", 0) == 0;
     },
     [](Comparison& c) { c.theirs.operands[0] = "APSR"; }},
    {"fixed-bits-not-tested",
     "The decoding tables do not look at some bits the architecture fixes in a form (listed in "
     "fixed_bits_not_tested); with such a bit set the oracles reject the encoding or read it differently.",
     Phase::canonical,
     [](const Comparison& c) {
       // Last among the canonical rows, so the rewriting rows have had their turn and a difference
       // still present is put down to the fixed bits. Equal texts that the oracle decoded are not
       // marked accepted.
       return c.encoding.wide() && !c.our_undefined && breaks_fixed_bits(c.encoding) &&
              (oracle_invalid(c) || c.ours != c.theirs);
     },
     accept},

    // Where our text departs from the written decoding tables; the oracles read these as we do.
    {"saturating-operand-order",
     "QADD, QDADD, QSUB and QDSUB show Rd,Rm,Rn, the order the architecture reads them in (QSUB R0,R2,R1 is "
     "R2 - R1, with Rn from the first halfword doubled or subtracted); the written tables kept Rd,Rn,Rm, "
     "which reads as the other subtraction.",
     Phase::mended_reading, nullptr, nullptr},
    {"narrow-adr-scale",
     "The 16-bit ADR shows its field with the scale, \"[PC+#$01*4]\", as the PC-relative LDR does; the "
     "written tables showed the raw field without it, which reads as a byte offset four times too small.",
     Phase::mended_reading, nullptr, nullptr},
};

}  // namespace

const std::vector<IntendedDifference>& intended_differences() { return table; }

// Returns a pointer into the static table, or null for an unknown id.
const IntendedDifference* find_intended_difference(std::string_view id) {
  for (const IntendedDifference& d : table)
    if (id == d.id) return &d;
  return nullptr;
}

// Expects the texts, encoding and statuses of the comparison to be filled in; ours and theirs are
// overwritten here.
void apply_intended_differences(Comparison& comparison) {
  for (const IntendedDifference& d : table)
    if (d.phase == Phase::raw && d.applies(comparison)) d.apply(comparison);
  // Parsing has to stand between the loops: raw rows change the texts, canonical rows work on the
  // parsed forms, and a text edited later would not reach them.
  comparison.ours = canonical_compact(comparison.our_text);
  comparison.theirs = canonical_compact(comparison.oracle_text);
  // The phase is tested first, which keeps the null functions of the mended rows from being
  // called. Acceptance ends the rewriting but keeps the edits made so far.
  for (const IntendedDifference& d : table)
    if (d.phase == Phase::canonical && !comparison.accepted && d.applies(comparison)) d.apply(comparison);
}

}  // namespace kv::disasm::thumb_testing
