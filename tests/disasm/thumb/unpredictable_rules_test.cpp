// The " / UNPRED" marks, row by row: each row builds one form from its
// register numbers and states when the mark (or UNDEFINED) is due, and every
// combination of register numbers is decoded.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "thumb_encoding.h"
#include "thumb_fixture.h"

namespace kv::disasm::thumb_testing {
namespace {

using Registers = std::array<std::uint32_t, 4>;
// Generates encodings from register numbers or register lists, decodes them and checks each text
// for the mark and for UNDEFINED, without comparing the rest. A row pairs an encode function or a
// base halfword with an expect function that states the rule independently of the decoder. The
// test bodies feed the same numbers to both and let failure_of turn text and expectation into a
// message, empty when they agree. Narrow forms with rules of their own have separate tests at the
// end.
enum class Expect : std::uint8_t { plain, marked, undefined, undefined_marked };

// Matched against the end of a text, so the leading space belongs to it.
constexpr std::string_view mark = " / UNPRED";

// Registers 13 and 15 are SP and PC, which many 32-bit forms do not accept as operands. The
// overloads take up to three registers, so rows with four combine two calls.
bool bad(std::uint32_t r) { return r == 13 || r == 15; }
bool bad(std::uint32_t a, std::uint32_t b) { return bad(a) || bad(b); }
bool bad(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return bad(a) || bad(b) || bad(c); }
// Covers the two outcomes for a form that decodes. Rows with an UNDEFINED case have to settle that
// before they call this.
Expect marked_if(bool condition) { return condition ? Expect::marked : Expect::plain; }

// The fields are built in 32 bits, and brace initialisation of a ThumbEncoding refuses the
// implicit narrowing. The cast drops anything above bit 15.
std::uint16_t h(std::uint32_t value) { return static_cast<std::uint16_t>(value); }

// The lambdas in the table capture nothing, so they convert to these plain function pointers and
// the rows stay copyable for ValuesIn.
struct RegisterRow {
  const char* form;
  // Sets how many combinations are tried, 16 to this power. Registers beyond the count are 0 in
  // the array, so a row must not depend on them.
  int registers;  // how many of r[0..3] the row uses
  ThumbEncoding (*encode)(const Registers& r);
  Expect (*expect)(const Registers& r);
};

// Each row names its registers r[0] to r[3] in the order its text shows them.
const RegisterRow register_rows[] = {
    // 16-bit special data: r0 = Rdn or Rn, r1 = Rm.
    {"ADD (high registers)", 2,
     [](const Registers& r) {
       // Bit 3 of the first register is stored apart from its low three bits, in bit 7. ADD R13,R2
       // gives 0x4400 | 0x80 | 0x10 | 5 = 0x4495.
       return ThumbEncoding{h(0x4400 | (r[0] & 8) << 4 | r[1] << 3 | (r[0] & 7)), 0};
     },
     [](const Registers& r) { return marked_if(r[0] == 15 && r[1] == 15); }},
    {"CMP (high registers)", 2,
     [](const Registers& r) {
       // Two low registers are marked here as well. That covers 0x4500, whose text starts with
       // UNPREDICTABLE and so does not count as UNDEFINED in failure_of.
       return ThumbEncoding{h(0x4500 | (r[0] & 8) << 4 | r[1] << 3 | (r[0] & 7)), 0};
     },
     [](const Registers& r) { return marked_if((r[0] < 8 && r[1] < 8) || r[0] == 15 || r[1] == 15); }},
    {"MOV (high registers)", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0x4600 | (r[0] & 8) << 4 | r[1] << 3 | (r[0] & 7)), 0};
     },
     [](const Registers&) { return Expect::plain; }},
    {"BX", 1,
     [](const Registers& r) {
       // The low three bits must stay clear, because 0x4709, with bit 0 set, is UNDEFINED. BX
       // accepts PC without a mark, unlike BLX in the next row.
       return ThumbEncoding{h(0x4700 | r[0] << 3), 0};
     },
     [](const Registers&) { return Expect::plain; }},
    {"BLX", 1,
     [](const Registers& r) {
       return ThumbEncoding{h(0x4780 | r[0] << 3), 0};
     },
     [](const Registers& r) { return marked_if(r[0] == 15); }},

    // Modified immediate: r0 = Rd, r1 = Rn.
    {"AND/TST immediate", 2,
     [](const Registers& r) {
       // Destination 15 turns AND into TST, which writes no register, so just the operand is
       // judged. The 0x01 is the constant, picked so that it plays no part in the rule.
       return ThumbEncoding{h(0xF000 | r[1]), h(r[0] << 8 | 0x01)};
     },
     [](const Registers& r) { return marked_if(r[0] == 15 ? bad(r[1]) : bad(r[0], r[1])); }},
    {"ORR/MOV immediate", 2,
     [](const Registers& r) {
       // Operand 15 turns ORR into MOV and stops being a register, which leaves just the
       // destination to judge. The same pattern returns below for BFC, MVN, SXTH and the shifts.
       return ThumbEncoding{h(0xF040 | r[1]), h(r[0] << 8 | 0x01)};
     },
     [](const Registers& r) { return marked_if(r[1] == 15 ? bad(r[0]) : bad(r[0]) || r[1] == 13); }},
    {"ADD/CMN immediate", 2,
     [](const Registers& r) {
       // 0xF110 has the flag-setting bit on, so that destination 15 means CMN.
       return ThumbEncoding{h(0xF110 | r[1]), h(r[0] << 8 | 0x01)};
     },
     [](const Registers& r) {
       if (r[0] == 15) return marked_if(r[1] == 15);
       // With SP as the operand this is stack arithmetic, and SP is then a valid destination too:
       // ADD SP,SP is plain, while ADD SP,R0 is marked.
       return marked_if(r[1] != 13 && (bad(r[0]) || r[1] == 15));
     }},
    {"SUB/CMP immediate", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF1B0 | r[1]), h(r[0] << 8 | 0x01)};
     },
     [](const Registers& r) {
       if (r[0] == 15) return marked_if(r[1] == 15);
       return marked_if(r[1] != 13 && (bad(r[0]) || r[1] == 15));
     }},
    {"SBC immediate", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF160 | r[1]), h(r[0] << 8 | 0x01)};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1])); }},

    // Plain binary immediate: r0 = Rd, r1 = Rn.
    {"ADDW/ADRW", 2,
     [](const Registers& r) {
       // The operand picks one of three rules. PC makes it an address calculation that must not
       // write SP or PC, SP allows each destination except PC, and another register again rules
       // out both.
       return ThumbEncoding{h(0xF200 | r[1]), h(r[0] << 8 | 0x12)};
     },
     [](const Registers& r) {
       return marked_if(r[1] == 15 ? bad(r[0]) : r[1] == 13 ? r[0] == 15 : bad(r[0]));
     }},
    {"SUBW/ADR", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF2A0 | r[1]), h(r[0] << 8 | 0x12)};
     },
     [](const Registers& r) {
       return marked_if(r[1] == 15 ? bad(r[0]) : r[1] == 13 ? r[0] == 15 : bad(r[0]));
     }},
    {"MOVT", 1,
     [](const Registers& r) {
       // The first halfword is constant because MOVT has no source register. Its low digit is part
       // of the constant.
       return ThumbEncoding{0xF2C1, h(r[0] << 8 | 0x34)};
     },
     [](const Registers& r) { return marked_if(bad(r[0])); }},
    {"SSAT", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF300 | r[1]), h(r[0] << 8 | 0x03)};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1])); }},
    {"USAT16", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF3A0 | r[1]), h(r[0] << 8 | 0x03)};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1])); }},
    {"BFI/BFC", 2,
     [](const Registers& r) {
       // The 0x43 sets lsb 1 and msb 3, a field of 3 bits, so the bit numbers are in order and the
       // registers alone decide.
       return ThumbEncoding{h(0xF360 | r[1]), h(r[0] << 8 | 0x43)};
     },
     [](const Registers& r) { return marked_if(r[1] == 15 ? bad(r[0]) : bad(r[0]) || r[1] == 13); }},
    {"UBFX", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF3C0 | r[1]), h(r[0] << 8 | 0x43)};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1])); }},

    // Shifted register: r0 = Rd, r1 = Rn, r2 = Rm.
    {"AND/TST register", 3,
     [](const Registers& r) {
       // The 0x10 selects LSR with a zero amount, which means a shift by 32. It keeps this form a
       // shifted operand.
       return ThumbEncoding{h(0xEA00 | r[1]), h(r[0] << 8 | 0x10 | r[2])};
     },
     [](const Registers& r) {
       // Without the flag-setting bit, destination 15 is no TST: the form is refused and marked
       // whatever the other registers are. The next row differs in that bit alone and does decode
       // as TST.
       return r[0] == 15 ? Expect::undefined_marked : marked_if(bad(r[0], r[1], r[2]));
     }},
    {"ANDS/TST register", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xEA10 | r[1]), h(r[0] << 8 | 0x10 | r[2])};
     },
     [](const Registers& r) { return marked_if(r[0] == 15 ? bad(r[1], r[2]) : bad(r[0], r[1], r[2])); }},
    {"ORR/MOV register", 3,
     [](const Registers& r) {
       // As a MOV that leaves the flags alone, this form takes SP and PC on both sides without a
       // mark. The flag-setting MOVS in the next row does not.
       return ThumbEncoding{h(0xEA40 | r[1]), h(r[0] << 8 | r[2])};
     },
     [](const Registers& r) { return marked_if(r[1] == 15 ? false : bad(r[0]) || r[1] == 13 || bad(r[2])); }},
    {"ORRS/MOVS register", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xEA50 | r[1]), h(r[0] << 8 | r[2])};
     },
     [](const Registers& r) {
       return marked_if(r[1] == 15 ? bad(r[0], r[2]) : bad(r[0]) || r[1] == 13 || bad(r[2]));
     }},
    {"ORR/LSR register", 3,
     [](const Registers& r) {
       // The 0x50 is LSR by 1, so operand 15 now gives a shift instruction instead of the plain
       // move, and its registers are judged like those of MOVS.
       return ThumbEncoding{h(0xEA40 | r[1]), h(r[0] << 8 | 0x50 | r[2])};
     },
     [](const Registers& r) {
       return marked_if(r[1] == 15 ? bad(r[0], r[2]) : bad(r[0]) || r[1] == 13 || bad(r[2]));
     }},
    {"ORN/MVN register", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xEA60 | r[1]), h(r[0] << 8 | r[2])};
     },
     [](const Registers& r) {
       return marked_if(r[1] == 15 ? bad(r[0], r[2]) : bad(r[0]) || r[1] == 13 || bad(r[2]));
     }},
    {"PKHBT", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xEAC0 | r[1]), h(r[0] << 8 | r[2])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1], r[2])); }},
    {"ADDS/CMN register", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xEB10 | r[1]), h(r[0] << 8 | r[2])};
     },
     [](const Registers& r) {
       // CMN has to be settled first, because the SP line below would otherwise call CMN SP with a
       // bad second operand plain.
       if (r[0] == 15) return marked_if(r[1] == 15 || bad(r[2]));
       if (r[1] == 13) return Expect::plain;
       return marked_if(r[1] == 15 || bad(r[0], r[2]));
     }},
    // LSL #2, then LSL #4: SP minus a register may write SP only with a shift of at most 3.
    {"SUBS/CMP register LSL 2", 3,
     [](const Registers& r) {
       // The 0x80 puts 2 in the low part of the shift amount. The next row's 0x1000 puts 1 in the
       // high part, which counts fours. SUBS SP,SP,R0 is therefore plain here and marked there.
       return ThumbEncoding{h(0xEBB0 | r[1]), h(r[0] << 8 | 0x80 | r[2])};
     },
     [](const Registers& r) {
       if (r[0] == 15) return marked_if(r[1] == 15 || bad(r[2]));
       if (r[1] == 13) return marked_if(bad(r[2]));
       return marked_if(r[1] == 15 || bad(r[0], r[2]));
     }},
    {"SUBS/CMP register LSL 4", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xEBB0 | r[1]), h(0x1000 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) {
       if (r[0] == 15) return marked_if(r[1] == 15 || bad(r[2]));
       if (r[1] == 13) return marked_if(r[0] == 13 || bad(r[2]));
       return marked_if(r[1] == 15 || bad(r[0], r[2]));
     }},

    // Register data processing: r0 = Rd, r1 = Rn, r2 = Rm.
    {"LSL register", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xFA00 | r[1]), h(0xF000 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1], r[2])); }},
    {"SXTAH/SXTH", 3,
     [](const Registers& r) {
       // Operand 15 means there is nothing to add, so SXTAH becomes SXTH and just the other two
       // registers count. SP as the operand is still marked.
       return ThumbEncoding{h(0xFA00 | r[1]), h(0xF080 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) {
       return marked_if(r[1] == 15 ? bad(r[0], r[2]) : bad(r[0], r[2]) || r[1] == 13);
     }},
    {"REV", 2,
     [](const Registers& r) {
       // The source register is stored in both halfwords, and the row fills both from r[1] so that
       // they agree.
       return ThumbEncoding{h(0xFA90 | r[1]), h(0xF080 | r[0] << 8 | r[1])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1])); }},
    {"UQSUB8", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xFAC0 | r[1]), h(0xF050 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1], r[2])); }},
    {"QADD", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xFA80 | r[1]), h(0xF080 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1], r[2])); }},

    // Multiplies: r0 = Rd, r1 = Rn, r2 = Rm, r3 = Ra (or RdLo, RdHi, Rn, Rm).
    {"MLA/MUL", 4,
     [](const Registers& r) {
       // Accumulator 15 selects MUL, so it is valid there, while 13 is marked. Registers 0, 1, 2,
       // 3 give 0xFB01, 0x3002, which is MLA R0,R1,R2,R3.
       return ThumbEncoding{h(0xFB00 | r[1]), h(r[3] << 12 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) {
       return marked_if(r[3] == 15 ? bad(r[0], r[1], r[2]) : bad(r[0], r[1], r[2]) || r[3] == 13);
     }},
    {"MLS", 4,
     [](const Registers& r) {
       // MLS has no form without an accumulator, so 15 is marked here along with 13.
       return ThumbEncoding{h(0xFB00 | r[1]), h(r[3] << 12 | r[0] << 8 | 0x10 | r[2])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1], r[2]) || bad(r[3])); }},
    {"SMMLS", 4,
     [](const Registers& r) {
       // The accumulator does not enter this rule at all: SP and PC both pass without a mark.
       return ThumbEncoding{h(0xFB60 | r[1]), h(r[3] << 12 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1], r[2])); }},
    {"SMLAWT/SMULWT", 4,
     [](const Registers& r) {
       return ThumbEncoding{h(0xFB30 | r[1]), h(r[3] << 12 | r[0] << 8 | 0x10 | r[2])};
     },
     [](const Registers& r) {
       return marked_if(r[3] == 15 ? bad(r[0], r[1], r[2]) : bad(r[0], r[1], r[2]) || r[3] == 13);
     }},
    {"SMULL", 4,
     [](const Registers& r) {
       // The text starts with the two result halves, so r[0] and r[1] land in the second halfword
       // and the first operand, r[2], in the first. Equal halves are marked, because both results
       // would go to one register.
       return ThumbEncoding{h(0xFB80 | r[2]), h(r[0] << 12 | r[1] << 8 | r[3])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1]) || bad(r[2], r[3]) || r[0] == r[1]); }},
    {"UDIV", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xFBB0 | r[1]), h(0xF0F0 | r[0] << 8 | r[2])};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1], r[2])); }},

    // Exclusives and table branches: r0 = Rd, r1 = Rt, r2 = Rn (r1 = Rm for TBB).
    {"STREX", 3,
     [](const Registers& r) {
       // The status register r[0] must differ from the base and from the stored register. SP is
       // accepted as the base, PC is not.
       return ThumbEncoding{h(0xE840 | r[2]), h(r[1] << 12 | r[0] << 8 | 0x01)};
     },
     [](const Registers& r) {
       return marked_if(r[2] == 15 || bad(r[0], r[1]) || r[0] == r[2] || r[0] == r[1]);
     }},
    {"LDREX", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xE850 | r[1]), h(r[0] << 12 | 0xF01)};
     },
     [](const Registers& r) { return marked_if(r[1] == 15 || bad(r[0])); }},
    {"STREXH", 3,
     [](const Registers& r) {
       // The status register sits in the low four bits here, not in bits 8 to 11 as in STREX. The
       // rule is the same.
       return ThumbEncoding{h(0xE8C0 | r[2]), h(r[1] << 12 | 0xF50 | r[0])};
     },
     [](const Registers& r) {
       return marked_if(bad(r[0], r[1]) || r[2] == 15 || r[0] == r[2] || r[0] == r[1]);
     }},
    {"LDREXB", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xE8D0 | r[1]), h(r[0] << 12 | 0xF4F)};
     },
     [](const Registers& r) { return marked_if(r[1] == 15 || bad(r[0])); }},
    {"TBB", 2,
     [](const Registers& r) {
       // PC is a normal base for a table that follows the branch, so of the two just SP is marked.
       return ThumbEncoding{h(0xE8D0 | r[0]), h(0xF000 | r[1])};
     },
     [](const Registers& r) { return marked_if(r[0] == 13 || bad(r[1])); }},

    // Dual: r0 = Rt, r1 = Rt2, r2 = Rn.
    {"STRD pre-indexed writeback", 3,
     [](const Registers& r) {
       // Writeback updates the base, so the base must not be one of the two stored registers. The
       // next row has no writeback and drops that condition.
       return ThumbEncoding{h(0xE9E0 | r[2]), h(r[0] << 12 | r[1] << 8 | 0x02)};
     },
     [](const Registers& r) {
       return marked_if(r[2] == 15 || bad(r[0], r[1]) || r[2] == r[0] || r[2] == r[1]);
     }},
    {"STRD offset", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xE9C0 | r[2]), h(r[0] << 12 | r[1] << 8 | 0x02)};
     },
     [](const Registers& r) { return marked_if(r[2] == 15 || bad(r[0], r[1])); }},
    {"LDRD offset and literal", 3,
     [](const Registers& r) {
       // Base 15 is the literal form and is valid for a load, unlike for STRD. What counts instead
       // is that the two loaded registers differ.
       return ThumbEncoding{h(0xE9D0 | r[2]), h(r[0] << 12 | r[1] << 8 | 0x02)};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1]) || r[0] == r[1]); }},
    {"LDRD literal writeback", 2,
     [](const Registers& r) {
       // The base is fixed at PC with writeback on, so all 256 register pairs are marked.
       return ThumbEncoding{0xE9FF, h(r[0] << 12 | r[1] << 8 | 0x02)};
     },
     [](const Registers&) { return Expect::marked; }},

    // Single loads and stores: r0 = Rt, r1 = Rn, r2 = Rm.
    {"STR register", 3,
     [](const Registers& r) {
       // A store relative to PC is UNDEFINED without a mark, so the base is tested before anything
       // else. SP may be stored by STR, but the halfword and byte stores that follow mark it.
       return ThumbEncoding{h(0xF840 | r[1]), h(r[0] << 12 | 0x10 | r[2])};
     },
     [](const Registers& r) { return r[1] == 15 ? Expect::undefined : marked_if(r[0] == 15 || bad(r[2])); }},
    {"STRH register", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF820 | r[1]), h(r[0] << 12 | r[2])};
     },
     [](const Registers& r) { return r[1] == 15 ? Expect::undefined : marked_if(bad(r[0], r[2])); }},
    {"STRB 12-bit offset", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF880 | r[1]), h(r[0] << 12 | 0x123)};
     },
     [](const Registers& r) { return r[1] == 15 ? Expect::undefined : marked_if(bad(r[0])); }},
    {"STR post-indexed", 2,
     [](const Registers& r) {
       // Storing the base while it is being updated is marked. In the 0xB08 the low byte is the
       // offset and the bits above it select adding after the access.
       return ThumbEncoding{h(0xF840 | r[1]), h(r[0] << 12 | 0xB08)};
     },
     [](const Registers& r) {
       return r[1] == 15 ? Expect::undefined : marked_if(r[0] == 15 || r[0] == r[1]);
     }},
    {"STRT", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF840 | r[1]), h(r[0] << 12 | 0xE08)};
     },
     [](const Registers& r) { return r[1] == 15 ? Expect::undefined : marked_if(bad(r[0])); }},
    {"LDR pre-indexed writeback", 2,
     [](const Registers& r) {
       // With base 15 the same bits are read as a literal load with a 12-bit offset and no
       // writeback, so the overlap of base and target does not apply. The other LDR rows leave out
       // base 15 for the same reason.
       return ThumbEncoding{h(0xF850 | r[1]), h(r[0] << 12 | 0xD08)};
     },
     [](const Registers& r) { return marked_if(r[1] != 15 && r[0] == r[1]); }},
    {"LDR register", 3,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF850 | r[1]), h(r[0] << 12 | 0x20 | r[2])};
     },
     [](const Registers& r) { return marked_if(r[1] != 15 && bad(r[2])); }},
    {"LDRT", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF850 | r[1]), h(r[0] << 12 | 0xE08)};
     },
     [](const Registers& r) { return marked_if(r[1] != 15 && bad(r[0])); }},
    {"LDRH register", 3,
     [](const Registers& r) {
       // Target 15 is UNDEFINED with each base. With base 15 the low bits are part of an offset
       // and not a register, so r[2] is left out.
       return ThumbEncoding{h(0xF830 | r[1]), h(r[0] << 12 | 0x10 | r[2])};
     },
     [](const Registers& r) {
       if (r[0] == 15) return Expect::undefined;
       return marked_if(r[1] == 15 ? r[0] == 13 : r[0] == 13 || bad(r[2]));
     }},
    {"LDRSB pre-indexed writeback", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF910 | r[1]), h(r[0] << 12 | 0xD08)};
     },
     [](const Registers& r) {
       // Target 15 still decodes to a plain text with base 15, whose literal form ignores the
       // writeback bits. With another base those bits leave no valid form.
       if (r[0] == 15) return r[1] == 15 ? Expect::plain : Expect::undefined;
       return marked_if(r[1] == 15 ? r[0] == 13 : r[0] == 13 || r[0] == r[1]);
     }},
    {"LDRSHT", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xF930 | r[1]), h(r[0] << 12 | 0xE08)};
     },
     [](const Registers& r) {
       if (r[0] == 15) return Expect::undefined;
       return marked_if(r[1] == 15 ? r[0] == 13 : bad(r[0]));
     }},

    // System and coprocessor.
    {"MSR", 1,
     [](const Registers& r) {
       // The special register number is 8, which reads MSP, so a mark can come just from the
       // general register. MRS below uses 9, PSP, in the same way.
       return ThumbEncoding{h(0xF380 | r[0]), 0x8808};
     },
     [](const Registers& r) { return marked_if(bad(r[0])); }},
    {"MRS", 1,
     [](const Registers& r) {
       return ThumbEncoding{0xF3EF, h(0x8009 | r[0] << 8)};
     },
     [](const Registers& r) { return marked_if(bad(r[0])); }},
    {"MRC", 1,
     [](const Registers& r) {
       return ThumbEncoding{0xEE11, h(0x0F10 | r[0] << 12)};
     },
     [](const Registers& r) { return marked_if(bad(r[0])); }},
    {"MCRR", 2,
     [](const Registers& r) {
       return ThumbEncoding{h(0xEC40 | r[1]), h(0x0F00 | r[0] << 12)};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1])); }},
    {"MRRC", 2,
     [](const Registers& r) {
       // MRRC writes both registers, so equal ones are marked. MCRR in the row before merely reads
       // them and allows it.
       return ThumbEncoding{h(0xEC50 | r[1]), h(0x0F00 | r[0] << 12)};
     },
     [](const Registers& r) { return marked_if(bad(r[0], r[1]) || r[0] == r[1]); }},
    {"STC", 1,
     [](const Registers& r) {
       return ThumbEncoding{h(0xED80 | r[0]), 0x1F01};
     },
     [](const Registers& r) { return marked_if(r[0] == 15); }},
};

// How a text meets an expectation: the mark, UNDEFINED, or a plain decoded text.
std::string failure_of(const std::string& text, Expect expect) {
  // Both facts are taken from the text separately, because UNDEFINED can come with or without the
  // mark. For 0xEA00, 0x0F01 the text is UNDEFINED / UNPRED and both are true.
  const bool marked = text.ends_with(mark);
  // rfind with position 0 can match just at the start, so this is a prefix test.
  const bool undefined = text.rfind("UNDEFINED", 0) == 0;
  switch (expect) {
    case Expect::undefined:
      // An empty string means the text meets the expectation, and the callers test for exactly
      // that.
      return undefined && !marked ? "" : "expected UNDEFINED";
    case Expect::undefined_marked:
      return undefined && marked ? "" : "expected UNDEFINED with the mark";
    case Expect::marked:
      return marked && !undefined ? "" : "expected the mark";
    case Expect::plain:
      return !marked && !undefined ? "" : "expected a plain text";
  }
  // The four cases above all return, so this is reached just by a value outside the enum.
  return "";
}

class ThumbUnpredictableRuleTest : public ThumbFixture, public ::testing::WithParamInterface<RegisterRow> {};

TEST_P(ThumbUnpredictableRuleTest, EveryRegisterCombinationFollowsTheRow) {
  const RegisterRow& row = GetParam();
  // Four bits for each register: 256 encodings for two registers and 65536 for four.
  const std::uint32_t combinations = 1u << (4 * row.registers);
  int failures = 0;
  // Stops after five failures, since one broken rule can fail for thousands of combinations.
  for (std::uint32_t n = 0; n < combinations && failures < 5; ++n) {
    // Each register is one hexadecimal digit of n, the lowest first: n = 0x21 gives r[0] = 1 and
    // r[1] = 2.
    const Registers r{n & 15u, (n >> 4) & 15u, (n >> 8) & 15u, (n >> 12) & 15u};
    const ThumbEncoding e = row.encode(r);
    const std::string text = thumb_text_of(e.hw1, e.hw2);
    const std::string failure = failure_of(text, row.expect(r));
    if (failure.empty()) continue;
    ++failures;
    ADD_FAILURE() << row.form << std::hex << ": " << e.hw1 << " " << e.hw2 << " gives \"" << text << "\", "
                  << failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ThumbUnpredictableRuleTest, ::testing::ValuesIn(register_rows),
                         [](const ::testing::TestParamInfo<RegisterRow>& info) {
                           // The form is free text, but a test name may hold just letters, digits
                           // and underscores. The index keeps names apart when two forms become
                           // equal after the replacement: the first row is named
                           // ADD__high_registers__0.
                           std::string name;
                           for (const char c : std::string_view(info.param.form))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(info.index);
                         });

// The register-list rules of the 32-bit load and store multiple.
struct ListRow {
  const char* form;
  std::uint16_t hw1;  // base register field clear
  bool fixed_base;    // PUSH and POP: SP with writeback
  // Gets the same three values that the test puts into the encoding, with the list as a mask in
  // which bit n stands for register n.
  Expect (*expect)(std::uint32_t rn, bool writeback, std::uint32_t list);
};

constexpr std::uint32_t sp = 1u << 13, lr = 1u << 14, pc = 1u << 15;
// True for an empty list as well as for a single register.
bool few(std::uint32_t list) { return std::popcount(list) < 2; }
// Without writeback the base may be in the list, because nothing else changes it.
bool base_written(std::uint32_t rn, bool w, std::uint32_t list) { return w && ((list >> rn) & 1u); }

const ListRow list_rows[] = {
    {"STM", 0xE880, false,
     [](std::uint32_t rn, bool w, std::uint32_t list) {
       // UNDEFINED comes first in these rules, since a list with SP or PC has no decoded text that
       // could carry just the mark.
       if (list & (sp | pc)) return Expect::undefined;
       return marked_if(rn == 15 || few(list) || base_written(rn, w, list));
     }},
    {"LDM", 0xE890, false,
     [](std::uint32_t rn, bool w, std::uint32_t list) {
       if (list & sp) return Expect::undefined;
       // This is POP. It needs no check for the base in the list, as a list with SP has already
       // returned. Loading PC and LR together is marked, as with 0xC001.
       if (rn == 13 && w) return marked_if(few(list) || ((list & pc) && (list & lr)));
       return marked_if(rn == 15 || few(list) || ((list & pc) && (list & lr)) || base_written(rn, w, list));
     }},
    {"STMDB", 0xE900, false,
     [](std::uint32_t rn, bool w, std::uint32_t list) {
       // This is PUSH, and it has to come before the next line, because SP or PC in its list does
       // not make it UNDEFINED. PUSH {R4} is marked for having a single register.
       if (rn == 13 && w) return marked_if(few(list) && !(list & (sp | pc)));
       if (list & (sp | pc)) return Expect::undefined;
       return marked_if(rn == 15 || few(list) || base_written(rn, w, list));
     }},
    {"LDMDB", 0xE910, false,
     [](std::uint32_t rn, bool w, std::uint32_t list) {
       if (list & sp) return Expect::undefined;
       return marked_if(rn == 15 || few(list) || ((list & pc) && (list & lr)) || base_written(rn, w, list));
     }},
};

// Picks 33 lists for a base instead of all 65536: the empty one, the base alone and with a
// partner, pairs and groups with SP, LR and PC, nearly full lists, and each single register. Some
// repeat, such as the base alone, which costs just a second decode.
std::vector<std::uint32_t> lists_for(std::uint32_t rn) {
  std::vector<std::uint32_t> lists = {0,      1u << rn, (1u << rn) | 1u, (1u << rn) | 0x8000,
                                      0x0003, 0x0006,   0x4001,          0x8001,
                                      0xC001, 0xC000,   0x2001,          0xA003,
                                      0x2000, 0x8000,   0x4000,          0xFFFF,
                                      0x1FFF};
  for (std::uint32_t bit = 0; bit < 16; ++bit) lists.push_back(1u << bit);
  return lists;
}

class ThumbListRuleTest : public ThumbFixture, public ::testing::WithParamInterface<ListRow> {};

TEST_P(ThumbListRuleTest, EveryBaseAndListFollowsTheRow) {
  const ListRow& row = GetParam();
  int failures = 0;
  for (std::uint32_t rn = 0; rn < 16; ++rn) {
    for (const bool w : {false, true}) {
      for (const std::uint32_t list : lists_for(rn)) {
        // 0x20 is the writeback bit. LDM with base 13 and writeback gives 0xE890 | 0x20 | 13 =
        // 0xE8BD, the POP encoding.
        const auto hw1 = static_cast<std::uint16_t>(row.hw1 | (w ? 0x20u : 0u) | rn);
        const std::string text = thumb_text_of(hw1, static_cast<std::uint16_t>(list));
        const std::string failure = failure_of(text, row.expect(rn, w, list));
        // The count goes up just for a real failure, because the empty test comes first. After
        // five messages the loops run on silently.
        if (failure.empty() || ++failures > 5) continue;
        ADD_FAILURE() << row.form << std::hex << ": " << hw1 << " " << list << " gives \"" << text << "\", "
                      << failure;
      }
    }
  }
}

// The form is used as the test name unchanged, so it has to be unique in this table and free of
// spaces and signs.
INSTANTIATE_TEST_SUITE_P(Rows, ThumbListRuleTest, ::testing::ValuesIn(list_rows),
                         [](const ::testing::TestParamInfo<ListRow>& info) {
                           return std::string(info.param.form);
                         });

class ThumbNarrowRuleTest : public ThumbFixture {};

// 16-bit lists: only an empty one is marked; bit 8 of PUSH and POP counts.
TEST_F(ThumbNarrowRuleTest, EmptyRegisterListsAreMarked) {
  for (const std::uint16_t base : {0xB400, 0xBC00, 0xC000, 0xC800}) {
    // The bases below 0xC000 are PUSH and POP, which have a ninth list bit for LR or PC. PUSH
    // {LR}, 0xB500, is therefore not empty.
    const bool stack = base < 0xC000;
    for (std::uint32_t list = 0; list < (stack ? 512u : 256u); ++list) {
      // STM and LDM need a base register in bits 8 to 10, and 0x300 makes it R3. Half of the lists
      // contain R3, and they must stay unmarked too.
      const auto hw1 = static_cast<std::uint16_t>(base | list | (stack ? 0u : 0x300u));
      const std::string text = thumb_text_of(hw1);
      EXPECT_EQ(failure_of(text, marked_if(list == 0)), "") << std::hex << hw1 << ": " << text;
    }
  }
}

// IT: condition 15, or AL with more than one instruction, is UNDEFINED and marked.
TEST_F(ThumbNarrowRuleTest, IfThenConditionsFollowTheRules) {
  for (std::uint32_t firstcond = 0; firstcond < 16; ++firstcond) {
    // Mask 0 is left out because those encodings are hints such as NOP, not IT.
    for (std::uint32_t mask = 1; mask < 16; ++mask) {
      const auto hw1 = static_cast<std::uint16_t>(0xBF00 | firstcond << 4 | mask);
      const std::string text = thumb_text_of(hw1);
      // The low bit of AL is 0, so a single set mask bit makes every instruction in the block a T.
      // Mask 0100 is accepted, while 1100 in 0xBFEC asks for an E and is refused.
      const bool refused = firstcond == 15 || (firstcond == 14 && std::popcount(mask) > 1);
      // The prefix IT also covers the longer names such as ITTE.
      EXPECT_EQ(text.rfind(refused ? "UNDEFINED / UNPRED" : "IT", 0), 0u) << std::hex << hw1 << ": " << text;
      if (!refused) {
        EXPECT_FALSE(text.ends_with(mark)) << std::hex << hw1 << ": " << text;
      }
    }
  }
}

// MSR and MRS: SYSm values without a register read RSVD and are marked.
TEST_F(ThumbNarrowRuleTest, SpecialRegisterNumbersFollowTheTable) {
  // The gaps are 4, 10 to 15 and everything above 20.
  const auto known = [](std::uint32_t sysm) {
    return sysm <= 3 || (sysm >= 5 && sysm <= 9) || (sysm >= 16 && sysm <= 20);
  };
  for (std::uint32_t sysm = 0; sysm < 256; ++sysm) {
    // Both encodings use R1, so a bad general register cannot cause the mark and the special
    // register number alone decides.
    const std::string msr = thumb_text_of(0xF381, static_cast<std::uint16_t>(0x8800 | sysm));
    const std::string mrs = thumb_text_of(0xF3EF, static_cast<std::uint16_t>(0x8100 | sysm));
    EXPECT_EQ(msr.ends_with(mark), !known(sysm)) << sysm << ": " << msr;
    EXPECT_EQ(mrs.ends_with(mark), !known(sysm)) << sysm << ": " << mrs;
    EXPECT_EQ(msr.find("RSVD") != std::string::npos, !known(sysm)) << msr;
  }
}

}  // namespace
}  // namespace kv::disasm::thumb_testing
