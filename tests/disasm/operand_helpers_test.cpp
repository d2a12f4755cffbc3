// The operand helpers every decoder builds its text from.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "disasm_fixture.h"
#include "kv/disasm/internal/operand_helpers.h"

namespace kv::disasm::testing {
namespace {

class OperandHelpersTest : public DisasmFixture {};

// One row of the number table. The helpers share a signature, so a single loop can call them all;
// the name is there only for the failure message.
struct NumberCase {
  const char* helper;
  std::function<DisasmText(std::uint32_t)> format;
  std::uint32_t value;
  const char* text;
};

TEST_F(OperandHelpersTest, FixedWidthNumbersKeepLeadingZerosAndDropHigherBits) {
  // Values wider than the field show the masking: hex11_text keeps the low 11 bits of 0xFC01,
  // which are 0x401. A shift amount of 0 prints as $20, because the encoding uses 0 for a shift by
  // 32.
  const NumberCase cases[] = {
      {"hex4_text", hex4_text, 0xA, "$A"},
      {"imm4_text", imm4_text, 0x3, "#$3"},
      {"hash_hex4_text", hash_hex4_text, 0xF, "#$F"},
      {"hex8_text", hex8_text, 0x1234, "$34"},
      {"imm8_text", imm8_text, 0x5, "#$05"},
      {"hex11_text", hex11_text, 0xFC01, "$401"},
      {"hex12_text", hex12_text, 0x1ABC, "$ABC"},
      {"comma_imm12_text", comma_imm12_text, 255, ",#$0FF"},
      {"hex16_text", hex16_text, 0x12345, "$2345"},
      {"comma_imm16_text", comma_imm16_text, 0xBEEF, ",#$BEEF"},
      {"hex20_text", hex20_text, 0xFFF00001, "$00001"},
      {"hex24_text", hex24_text, 0x80000000, "$000000"},
      {"hex32_text", hex32_text, 0xDEADBEEF, "$DEADBEEF"},
      {"comma_imm32_text", comma_imm32_text, 0x10, ",#$00000010"},
      {"shift_amount_text", shift_amount_text, 0, "$20"},
      {"shift_amount_text", shift_amount_text, 31, "$1F"},
      {"comma_shift_amount_text", comma_shift_amount_text, 4, ",#$04"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(c.format(c.value), c.text) << c.helper << " of " << c.value;
}

TEST_F(OperandHelpersTest, SignedOffsetsAlwaysShowTheirSign) {
  EXPECT_EQ(signed_hex8_text(-128), "#-$80");
  EXPECT_EQ(signed_hex8_text(0), "#+$00");
  EXPECT_EQ(signed_hex8_text(127), "#+$7F");
  // Bit 10 is the sign of the 11-bit field, so 0x7FF is -1 and 0x400 is -1024; zero and positive
  // values get a plus.
  EXPECT_EQ(signed_imm11_text(0x7FF), "#-$001");
  EXPECT_EQ(signed_imm11_text(0x400), "#-$400");
  EXPECT_EQ(signed_imm11_text(0x3FF), "#+$3FF");
  // Branch offsets are given in halfwords, not bytes: a low field of 1 prints as 1. The
  // conditional form has 20 bits, hence -$80000 as its lowest value; the unconditional form has
  // 24.
  EXPECT_EQ(thumb_cond_branch_offset_text(0xF000, 0x8001), "#+$00001");
  EXPECT_EQ(thumb_cond_branch_offset_text(0xF400, 0x8000), "#-$80000");
  EXPECT_EQ(thumb_branch_offset_text(0xF7FF, 0xFFFE), "#-$000002");
  EXPECT_EQ(thumb_branch_offset_text(0xF400, 0xD000), "#-$800000");
  EXPECT_EQ(thumb_branch_offset_text(0xF000, 0xF801), "#+$000001");
}

TEST_F(OperandHelpersTest, SignedOffsetTextsReadBackAsTheirValues) {
  // The loop variable is an int because an int8_t could never pass 127 to end the loop.
  for (int value = -128; value <= 127; ++value)
    EXPECT_EQ(signed_number_value(signed_hex8_text(static_cast<std::int8_t>(value))), value);
  // Covers all 2048 values of the field, with sign_extend as an independent way to the expected
  // number.
  for (std::uint32_t field = 0; field < 0x800; ++field) {
    const auto expected = static_cast<std::int32_t>(sign_extend(field, 11, 32));
    EXPECT_EQ(signed_number_value(signed_imm11_text(field)), expected) << field;
  }
  // The 24-bit branch offset at its extremes and around zero.
  const std::pair<std::uint16_t, std::uint16_t> branches[] = {
      {0xF000, 0xD000}, {0xF3FF, 0xD7FF}, {0xF400, 0xD000}, {0xF7FF, 0xFFFF}, {0xF000, 0xF800}};
  // Bits 13 and 11 of the second halfword are combined with the sign bit before they join the
  // offset. With sign 0 and both clear, the two offset bits below the sign become 1, so {0xF000,
  // 0xD000} gives 0x600000.
  const std::int32_t offsets[] = {0x600000, 0x7FFFFF, -0x800000, -1, 0};
  for (std::size_t i = 0; i < std::size(branches); ++i)
    EXPECT_EQ(signed_number_value(thumb_branch_offset_text(branches[i].first, branches[i].second)),
              offsets[i]);
}

TEST_F(OperandHelpersTest, SignedNumberValueConvertsOrFails) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // The dollar sign selects hexadecimal, so "0x10" without one reads as decimal 10. Hexadecimal
  // may fill all 32 bits and wrap to a negative, as $FFFFFFFF does, while decimal must fit the
  // signed range. Missing or bad digits return the failure value.
  const Case cases[] = {
      {"#-$000002", -2},
      {"#+$60", 96},
      {"#123", 123},
      {"#-2147483648", INT32_MIN},
      {"#$FFFFFFFF", -1},
      {"0x10", 10},
      {"#0x$1F", 31},
      {"#", signed_number_failure},
      {"#$", signed_number_failure},
      {"#12G", signed_number_failure},
      {"#2147483648", signed_number_failure},
      {"#$100000000", signed_number_failure},
  };
  for (const Case& c : cases) EXPECT_EQ(signed_number_value(c.text), c.value) << c.text;
  // Checked before the next call because the failures in the table are silent; only the text
  // lacking the expected start reports a status line.
  EXPECT_TRUE(env.status_lines.empty());

  EXPECT_EQ(signed_number_value("$12"), signed_number_failure);
  ASSERT_EQ(env.status_lines.size(), 1u);
  EXPECT_EQ(env.status_lines[0], "Disassembly Error in GetSignedNumberValue.");
}

TEST_F(OperandHelpersTest, ShiftTextIsAlwaysPrinted) {
  struct Case {
    std::uint32_t type, amount;
    const char* text;
  };
  // An amount of 0 means something different per type: LSL keeps 0, LSR and ASR stand for 32 and
  // print $0020, and type 3 becomes RRX by one place.
  const Case cases[] = {
      {0, 0, ",LSL #$0000"}, {0, 31, ",LSL #$001F"}, {1, 0, ",LSR #$0020"}, {1, 4, ",LSR #$0004"},
      {2, 0, ",ASR #$0020"}, {2, 1, ",ASR #$0001"},  {3, 0, ",RRX #$0001"}, {3, 8, ",ROR #$0008"},
  };
  for (const Case& c : cases) EXPECT_EQ(shift_text(c.type, c.amount), c.text) << c.type << "," << c.amount;
  EXPECT_EQ(shift_name(2), "ASR");
}

TEST_F(OperandHelpersTest, ExpandedImmediates) {
  // The upper four bits, doubled, give a right rotation of the low byte: 0x4FF rotates 0xFF by 8,
  // and 0xF01 rotates 1 by 30, which leaves 4.
  EXPECT_EQ(arm_expand_imm(0x0FF), 0xFFu);
  EXPECT_EQ(arm_expand_imm(0x4FF), 0xFF000000u);
  EXPECT_EQ(arm_expand_imm(0xF01), 0x4u);

  struct Case {
    std::uint32_t imm12, value;
    bool replicated;
  };
  // Below 0x400 the byte is repeated in a pattern. From there on the upper five bits are a
  // rotation and bit 7 of the value is forced on: 0x4FF rotates 0xFF right by 9, giving
  // 0x7F800000. A repeated zero byte yields 0 with the flag clear.
  const Case cases[] = {
      {0x0FF, 0x000000FF, true},  {0x1AB, 0x00AB00AB, true},  {0x2AB, 0xAB00AB00, true},
      {0x3AB, 0xABABABAB, true},  {0x4FF, 0x7F800000, false}, {0x100, 0, false},
      {0xFFF, 0x000001FE, false},
  };
  for (const Case& c : cases) {
    // The flag lives in the shared state, so it is cleared before each call; otherwise a true left
    // by the row before could pass for this row's result.
    disasm_state().replicated_imm_flag = false;
    EXPECT_EQ(thumb_expand_imm(c.imm12), c.value) << std::hex << c.imm12;
    EXPECT_EQ(disasm_state().replicated_imm_flag, c.replicated) << std::hex << c.imm12;
  }
}

TEST_F(OperandHelpersTest, SignExtendCopiesTheTopBitUpToTheGivenWidth) {
  EXPECT_EQ(sign_extend(0x02000000, 26, 32), 0xFE000000u);
  EXPECT_EQ(sign_extend(0x01FFFFFF, 26, 32), 0x01FFFFFFu);
  EXPECT_EQ(sign_extend(0x80, 8, 16), 0xFF80u);
  // Only the bits from 8 up to the target width of 16 are filled; what lies above them stays as it
  // was, so 0xABCD survives.
  EXPECT_EQ(sign_extend(0xABCD0080, 8, 16), 0xABCDFF80u);
  EXPECT_EQ(sign_extend(0xFFFF0070, 8, 16), 0xFFFF0070u);
}

TEST_F(OperandHelpersTest, RegisterListsCountTheirNamesAndSpotTheBase) {
  DisasmState& state = disasm_state();
  // Has to be set before the call, which compares the listed registers with it. In 0x4010 bits 4
  // and 14 are set, so R4 is both listed and the base.
  state.base_register = 4;
  EXPECT_EQ(register_list_text(0x4010), "{R4,LR}");
  EXPECT_EQ(state.register_count, 2u);
  EXPECT_TRUE(state.base_in_list);

  // An empty list must reset the count and the base flag left by the call above.
  EXPECT_EQ(register_list_text(0), "{}");
  EXPECT_EQ(state.register_count, 0u);
  EXPECT_FALSE(state.base_in_list);

  EXPECT_EQ(register_list_text(0xFFFF), "{R0,R1,R2,R3,R4,R5,R6,R7,R8,R9,R10,R11,R12,SP,LR,PC}");
  EXPECT_EQ(state.register_count, 16u);

  // Bit 8 adds one register beyond R0 to R7: LR in the push form 0xB511 and PC in the pop form
  // 0xBD80. The extra name is counted too.
  EXPECT_EQ(thumb_register_list_text(0xB511), "{R0,R4,LR}");
  EXPECT_EQ(state.register_count, 3u);
  EXPECT_EQ(thumb_register_list_text(0xBD80), "{R7,PC}");
  EXPECT_EQ(thumb_register_list_text(0xB403), "{R0,R1}");
  EXPECT_EQ(arm_register_list_text(0x4010), "R4,LR");
}

TEST_F(OperandHelpersTest, ThumbIndexedOffsetCoversEveryMode) {
  struct Case {
    std::uint32_t imm8, puw;
    const char* text;
  };
  // The three puw bits are pre-index, add and write-back. A zero offset is left out only when
  // pre-indexed without write-back; with write-back it is printed as +$00. Mode 010 shows the raw
  // byte in braces, and offsets are cut to 8 bits.
  const Case cases[] = {
      {0x12, 0b010, "],{$12}"}, {0x12, 0b001, "],#-$12"},  {0x12, 0b011, "],#+$12"},
      {0x12, 0b100, ",#-$12]"}, {0x00, 0b100, "]"},        {0x12, 0b101, ",#-$12]!"},
      {0x12, 0b110, ",#+$12]"}, {0x00, 0b110, "]"},        {0x00, 0b111, ",#+$00]!"},
      {0x12, 0b000, ""},        {0x1FF, 0b110, ",#+$FF]"},
  };
  for (const Case& c : cases) {
    // Old content proves that the helper replaces the text instead of appending, even in mode 000,
    // which must leave it empty.
    DisasmText text("stale");
    thumb_indexed_offset_text(text, c.imm8, c.puw);
    EXPECT_EQ(text, c.text) << c.imm8 << " puw " << c.puw;
  }
}

TEST_F(OperandHelpersTest, TargetSymbolTextAppliesEachKindFromThePc) {
  env.symbols[0x1010] = "forward";
  DisasmState& state = disasm_state();
  // Targets count from this address plus 8, here 0x1008. SE takes a signed 26-bit offset, so
  // 0x3FFFFF8 is -8 and leads back to 0x1000, which has no symbol and prints as digits.
  state.instruction_address = 0x1000;
  DisasmText text;

  target_symbol_text(text, 0x8, TargetKind::SE);
  EXPECT_EQ(text, "forward");
  target_symbol_text(text, 0x3FFFFF8, TargetKind::SE);
  EXPECT_EQ(text, "00001000");
  target_symbol_text(text, 0x10, TargetKind::ADR_MINUS);
  EXPECT_EQ(text, "00000FF8");
  target_symbol_text(text, 0x8, TargetKind::ADR_PLUS);
  EXPECT_EQ(text, "forward");

  // For ADD the direction comes from bit 23 of the instruction word: set adds the offset, clear
  // subtracts it.
  state.instruction_word = 1u << 23;
  target_symbol_text(text, 0x8, TargetKind::ADD);
  EXPECT_EQ(text, "forward");
  state.instruction_word = 0;
  target_symbol_text(text, 0x8, TargetKind::ADD);
  EXPECT_EQ(text, "00001000");

  // Here the address plus 8 wraps to 0, so an offset of 4 lands on address 4.
  state.instruction_address = 0xFFFFFFF8;
  target_symbol_text(text, 0x4, TargetKind::ADR_PLUS);
  EXPECT_EQ(text, "00000004");
}

TEST_F(OperandHelpersTest, ConditionAndFlagTexts) {
  // The position in the table is the condition code itself, so the order matters. Code 14, always,
  // has no suffix.
  const char* suffixes[] = {"EQ", "NE", "CS", "CC", "MI", "PL", "VS", "VC",
                            "HI", "LS", "GE", "LT", "GT", "LE", ""};
  DisasmText text;
  for (std::uint32_t cond = 0; cond < std::size(suffixes); ++cond) {
    condition_suffix(text, cond);
    EXPECT_EQ(text, suffixes[cond]) << cond;
  }
  EXPECT_EQ(s_suffix(true), "S");
  EXPECT_EQ(s_suffix(false), "");

  // The two halfwords differ only in bit 4, the flag-setting bit.
  disasm_state().first_halfword = 0xEA5F;
  EXPECT_TRUE(thumb2_s_bit());
  disasm_state().first_halfword = 0xEA4F;
  EXPECT_FALSE(thumb2_s_bit());
  EXPECT_FALSE(in_it_block());
  EXPECT_FALSE(last_in_it_block());
}

TEST_F(OperandHelpersTest, FetchHalfwordSeparatesTheSecondHalfword) {
  env.put_word(0x300, 0xF870);
  env.put_word(0x302, 0x1234);
  DisasmState& state = disasm_state();
  // Both addresses start out equal, which marks the first halfword: it is added to the head
  // without a blank. Once the first fetch has moved current_address on, the next one puts a blank
  // in front.
  state.current_address = state.instruction_address = 0x300;
  state.line_head = "[";
  EXPECT_EQ(fetch_halfword(), 0xF870);
  EXPECT_EQ(fetch_halfword(), 0x1234);
  EXPECT_EQ(state.line_head, "[F870 1234");
  EXPECT_EQ(state.current_address, 0x304u);
}

TEST(DisasmTextTest, AppendingCutsAtTheCapacity) {
  // Leaves room for five more characters, so "bcdef" is kept and "gh" is dropped. At the limit a
  // further single character is ignored too.
  DisasmText text(std::string(250, 'a'));
  text += "bcdefgh";
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.view().substr(248), "aabcdef");
  text += 'z';
  EXPECT_EQ(text.size(), 255u);
}

}  // namespace
}  // namespace kv::disasm::testing
