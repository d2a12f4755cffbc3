// The entry: line layouts per instruction set, address handling and the
// breakpoint queries.
#include <gtest/gtest.h>

#include <string>

#include "disasm_fixture.h"

namespace kv::disasm::testing {
namespace {

// Thumb encodings that stay undefined in every Thumb decoder: BX with
// nonzero low bits, and a 32-bit load encoding the architecture leaves open.
constexpr std::uint16_t undefined_thumb16 = 0x4701;
// The top five bits are 11111, which marks a 32-bit Thumb instruction, so a second halfword has to
// be fetched even though the pair is undefined.
constexpr std::uint16_t undefined_thumb32_first = 0xF870;
constexpr std::uint16_t undefined_thumb32_second = 0x1234;

class LineFormatTest : public DisasmFixture {};

TEST_F(LineFormatTest, A32LineHasAddressWordAndText) {
  env.put_long(0x8000, 0xE12FFF1E);
  std::uint32_t address = 0x8000;
  disassemble_instruction(address);
  EXPECT_EQ(disassembly_line(), "00008000  [E12FFF1E] BX LR");
  EXPECT_EQ(address, 0x8004u);
}

TEST_F(LineFormatTest, UnknownA32WordShowsUndefinedAfterOneBlank) {
  env.put_long(0x100, 0xE7F000F0);
  std::uint32_t address = 0x100;
  disassemble_instruction(address);
  EXPECT_EQ(disassembly_line(), "00000100  [E7F000F0] UNDEFINED");
}

// Nothing is stored, so the fake environment returns 0 for the word. The line shows that zero as
// an ordinary instruction, with no special text for missing memory.
TEST_F(LineFormatTest, UnreadableMemoryShowsZeroOpcodeDecodedAsUsual) {
  std::uint32_t address = 0x4000;
  disassemble_instruction(address);
  EXPECT_EQ(disassembly_line(), "00004000  [00000000] AND R0,R0,R0,LSL #$0000");
}

TEST_F(LineFormatTest, WordIsShownInTargetByteOrder) {
  // Has to come before put_long, which lays the bytes out as E1 2F FF 1E. The expected word is the
  // same as in the little-endian case, since only its storage differs.
  env.big_endian = true;
  env.put_long(0x200, 0xE12FFF1E);
  std::uint32_t address = 0x200;
  disassemble_instruction(address);
  EXPECT_EQ(disassembly_line(), "00000200  [E12FFF1E] BX LR");
}

// The word is the A64 NOP, yet the line still carries the placeholder: in this state the opcode is
// shown but not decoded.
TEST_F(LineFormatTest, A64CoreShowsPlaceholderAndAdvancesByFour) {
  env.arch = arm_arch_type::ARMv8;
  env.aarch64 = true;
  env.put_long(0x1000, 0xD503201F);
  std::uint32_t address = 0x1000;
  disassemble_instruction(address);
  EXPECT_EQ(disassembly_line(), "00001000  [D503201F] A64 Instruction");
  EXPECT_EQ(address, 0x1004u);
}

// The architecture alone must not select the A64 placeholder; the current execution state decides.
TEST_F(LineFormatTest, ArmV8CoreInAArch32DecodesA32) {
  env.arch = arm_arch_type::ARMv8;
  env.aarch64 = false;
  env.put_long(0x1000, 0xE12FFF1E);
  std::uint32_t address = 0x1000;
  disassemble_instruction(address);
  EXPECT_EQ(disassembly_line(), "00001000  [E12FFF1E] BX LR");
}

// The opcode field is nine columns wide in both forms: four digits and five blanks, or two groups
// of four with a blank between. The bracket therefore closes at column 20 either way.
TEST_F(LineFormatTest, ThumbLinesOfBothLengthsAlignAtTheBracket) {
  env.arm_state = false;
  env.put_word(0x2000, undefined_thumb16);
  env.put_word(0x2002, undefined_thumb32_first);
  env.put_word(0x2004, undefined_thumb32_second);

  std::uint32_t address = 0x2000;
  disassemble_instruction(address);
  const std::string narrow(disassembly_line());
  EXPECT_EQ(address, 0x2002u);
  disassemble_instruction(address);
  const std::string wide(disassembly_line());
  EXPECT_EQ(address, 0x2006u);

  EXPECT_EQ(narrow, "00002000  [4701     ]  UNDEFINED");
  EXPECT_EQ(wide, "00002002  [F870 1234]  UNDEFINED");
  EXPECT_EQ(narrow.find(']'), wide.find(']'));
}

TEST_F(LineFormatTest, StateIsAskedOnEveryCall) {
  env.put_long(0x10, 0xE12FFF1E);
  // Overwrites only the lower half of the word at the same address. Memory now reads as one ARM
  // word or as a 16-bit Thumb instruction, so the size of the step shows which state was used.
  env.put_word(0x10, undefined_thumb16);
  std::uint32_t address = 0x10;
  disassemble_instruction(address);
  EXPECT_EQ(address, 0x14u);

  env.arm_state = false;
  address = 0x10;
  disassemble_instruction(address);
  EXPECT_EQ(address, 0x12u);
  EXPECT_EQ(env.state_queries, 2);
}

TEST_F(LineFormatTest, DisassembleAtClearsBitZeroAndCopiesTheLine) {
  env.put_long(0x8000, 0xE12FFF1E);
  DisasmText text;
  // Bit 0 is dropped from the caller's variable as well: the next address is 0x8004, not 0x8005.
  std::uint32_t address = 0x8001;
  disassemble_at(text, address);
  EXPECT_EQ(text, "00008000  [E12FFF1E] BX LR");
  EXPECT_EQ(address, 0x8004u);

  // The copy outlives the next call.
  env.put_long(0x8004, 0xE7F000F0);
  // Decodes a different instruction, replacing the shared line; text must not change with it.
  disassemble_instruction(address);
  EXPECT_EQ(text, "00008000  [E12FFF1E] BX LR");
}

TEST_F(LineFormatTest, AddressesWrapAtTheTopOfTheAddressSpace) {
  // The offset field is -2 words, that is -8 bytes, which cancels the 8 by which the ARM program
  // counter reads ahead. The branch therefore targets itself, and the sum wraps past zero and
  // back.
  env.put_long(0xFFFFFFFC, 0xEAFFFFFE);
  std::uint32_t address = 0xFFFFFFFC;
  disassemble_instruction(address);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(disassembly_line(), "FFFFFFFC  [EAFFFFFE] B FFFFFFFC");

  env.arm_state = false;
  // The instruction straddles the top of memory: its second halfword is fetched from address 0,
  // and the next address is 2.
  env.put_word(0xFFFFFFFE, undefined_thumb32_first);
  env.put_word(0x00000000, undefined_thumb32_second);
  address = 0xFFFFFFFE;
  disassemble_instruction(address);
  EXPECT_EQ(address, 2u);
  EXPECT_EQ(disassembly_line(), "FFFFFFFE  [F870 1234]  UNDEFINED");
}

TEST_F(LineFormatTest, LongSymbolNamesAreCutAt255Characters) {
  env.symbols[0x48] = std::string(300, 'x');
  // The target is 0 + 8 + 0x10 * 4 = 0x48, where the long name sits. The line up to the name takes
  // 23 characters, so 232 of the 300 fit.
  env.put_long(0, 0xEA000010);
  std::uint32_t address = 0;
  disassemble_instruction(address);
  const std::string line(disassembly_line());
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.substr(0, 23), "00000000  [EA000010] B ");
}

TEST_F(LineFormatTest, BranchTargetsShowSymbolNames) {
  env.symbols[0x48] = "main";
  // Decoded at address 0, so the target is again 0x48; the helper has already cut off the 21
  // characters of address and opcode.
  EXPECT_EQ(a32_text_of(0xEB000010), "BL main");
}

TEST_F(LineFormatTest, BreakpointQueriesAnswerForTheCurrentCore) {
  EXPECT_FALSE(has_breakpoints());
  // Core 1 is still current, so a count on core 2 must not show until the switch below.
  env.counts[2] = 3;
  EXPECT_FALSE(has_breakpoints());
  env.current_core = 2;
  EXPECT_TRUE(has_breakpoints());

  // Each address is in one set only, so a query that looked in the other set would fail here.
  env.breakpoints = {0x100};
  env.counters = {0x200};
  EXPECT_TRUE(is_breakpoint_at_address(0x100));
  EXPECT_FALSE(is_breakpoint_at_address(0x200));
  EXPECT_TRUE(is_counter_at_address(0x200));
  EXPECT_FALSE(is_counter_at_address(0x100));
}

}  // namespace
}  // namespace kv::disasm::testing
