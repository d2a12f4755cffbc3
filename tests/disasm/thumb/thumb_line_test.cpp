// Thumb lines as the entry assembles them: the opcode column, the length,
// targets through the symbol database, and state that must not carry over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "thumb_fixture.h"

namespace kv::disasm::thumb_testing {
namespace {

// Checks complete lines, with address, opcode column and text, together with the address that
// decoding hands back. The tests place halfwords in the fake memory and then decode through
// disassemble_instruction or through disassemble_at with a DisasmText of their own. Both take the
// address by reference and move it past the instruction, which lets a test chain instructions or
// check a length.
class ThumbLineTest : public ThumbFixture {
 protected:
  // Decodes on a copy, so the caller's address stays put and the following one is reported through
  // next when that is given.
  std::string line_at(std::uint32_t address, std::uint32_t* next = nullptr) {
    std::uint32_t after = address;
    disassemble_instruction(after);
    if (next) *next = after;
    return std::string(disassembly_line());
  }
};

TEST_F(ThumbLineTest, NarrowAndWideLinesAreEquallyWideUpToTheText) {
  env.put_word(0x1000, 0xBF00);
  env.put_word(0x1002, 0xF000);
  env.put_word(0x1004, 0xB800);
  std::uint32_t next = 0;
  const std::string narrow = line_at(0x1000, &next);
  EXPECT_EQ(narrow, "00001000  [BF00     ]  NOP");
  EXPECT_EQ(next, 0x1002u);
  const std::string wide = line_at(0x1002, &next);
  EXPECT_EQ(wide, "00001002  [F000 B800]  B 00001006");
  EXPECT_EQ(next, 0x1006u);
  EXPECT_EQ(narrow.find(']'), wide.find(']'));
}

// The top five bits of 0xE800 are 11101, which is enough to make the instruction four bytes long,
// whatever the second halfword holds.
TEST_F(ThumbLineTest, WidePrefixFetchesTheSecondHalfwordEvenWhenUndefined) {
  env.put_word(0x2000, 0xE800);
  env.put_word(0x2002, 0x1234);
  std::uint32_t next = 0;
  EXPECT_EQ(line_at(0x2000, &next), "00002000  [E800 1234]  UNDEFINED");
  EXPECT_EQ(next, 0x2004u);
}

TEST_F(ThumbLineTest, TargetsShowTheSymbolDatabasesName) {
  env.symbols[0x3000] = "reset_handler";
  env.symbols[0x3004] = "main";
  env.put_word(0x3000, 0xE7FE);  // B to itself
  env.put_word(0x3002, 0xB100);  // CBZ R0 to 0x3006
  // The BL offset is -6, counted from 0x3006 + 4, which gives 0x3004.
  env.put_word(0x3006, 0xF7FF);
  env.put_word(0x3008, 0xFFFD);  // BL to 0x3004
  EXPECT_EQ(line_at(0x3000), "00003000  [E7FE     ]  B reset_handler");
  EXPECT_EQ(line_at(0x3002), "00003002  [B100     ]  CBZ R0 00003006");
  EXPECT_EQ(line_at(0x3006), "00003006  [F7FF FFFD]  BL main");
}

TEST_F(ThumbLineTest, AddressesAndTargetsWrapAtTheTopOfMemory) {
  // The base is 0xFFFFFFFE + 4, which wraps to 2 in 32 bits.
  env.put_word(0xFFFFFFFE, 0xE000);  // B +0 from the last halfword
  std::uint32_t next = 0;
  EXPECT_EQ(line_at(0xFFFFFFFE, &next), "FFFFFFFE  [E000     ]  B 00000002");
  EXPECT_EQ(next, 0u);

  env.put_word(0xFFFFFFFE, 0xF000);
  env.put_word(0x00000000, 0xB800);
  EXPECT_EQ(line_at(0xFFFFFFFE, &next), "FFFFFFFE  [F000 B800]  B 00000002");
  EXPECT_EQ(next, 2u);

  env.put_word(0x10, 0xE7F6);  // B -20 from 0x10
  EXPECT_EQ(line_at(0x10), "00000010  [E7F6     ]  B 00000000");
  // Wraps the other way: 0x2 + 4 - 8 is -2, shown as FFFFFFFE.
  env.put_word(0x02, 0xE7FC);  // B -8 from 0x2
  EXPECT_EQ(line_at(0x02), "00000002  [E7FC     ]  B FFFFFFFE");
}

TEST_F(ThumbLineTest, BigEndianTargetsShowTheSameHalfwords) {
  env.big_endian = true;
  env.put_word(0x4000, 0xF8D1);
  env.put_word(0x4002, 0x0004);
  EXPECT_EQ(line_at(0x4000), "00004000  [F8D1 0004]  LDR R0,[R1,#$004]");
}

TEST_F(ThumbLineTest, NothingCarriesOverFromTheInstructionBefore) {
  // A marked wide load with its base in the list, then plain instructions.
  const std::vector<std::uint16_t> code = {0xE8B0, 0x0003, 0xBF00, 0xC101, 0xF04F, 0x0001};
  for (std::size_t i = 0; i < code.size(); ++i)
    env.put_word(static_cast<std::uint32_t>(0x5000 + 2 * i), code[i]);
  std::uint32_t address = 0x5000;
  // One text object serves the whole loop, so anything left from the marked load would show up in
  // a later line.
  DisasmText text;
  std::vector<std::string> lines;
  while (address < 0x5000 + 2 * code.size()) {
    disassemble_at(text, address);
    lines.push_back(text.str());
  }
  const std::vector<std::string> expected = {
      "00005000  [E8B0 0003]  LDM R0!,{R0,R1} / UNPRED",
      "00005004  [BF00     ]  NOP",
      "00005006  [C101     ]  STM R1,{R0}",
      "00005008  [F04F 0001]  MOV R0,#$001",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(ThumbLineTest, OddAddressesListFromTheHalfwordBelow) {
  env.put_word(0x6000, 0x4708);
  DisasmText text;
  // The address handed back is 0x6002, two past the halfword listed and not two past the odd
  // start.
  std::uint32_t address = 0x6001;
  disassemble_at(text, address);
  EXPECT_EQ(text, "00006000  [4708     ]  BX R1");
  EXPECT_EQ(address, 0x6002u);
}

}  // namespace
}  // namespace kv::disasm::thumb_testing
