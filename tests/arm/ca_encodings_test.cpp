// The instructions and breakpoint controls of the Cortex-A routines against
// their definitions: every opcode as arm-none-eabi-as assembles its
// instruction, every DBGBCR value from its architectural fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kv/arm/cortex_a_debug_registers.h"
#include "kv/testing/temp_dir.h"

namespace kv::testing {
namespace {

using namespace kv::arm::ca;

struct Encoding {
  std::string text;
  std::uint32_t opcode;
};

// The order counts: the assembler's words are compared with this list by position. Fourteen fixed
// instructions and two DCC moves for each of r0 to r14 make 44 entries.
std::vector<Encoding> encodings() {
  std::vector<Encoding> list = {
      {"mov r0, pc", op::kMovR0Pc},
      {"mov pc, r0", op::kMovPcR0},
      {"mrs r0, cpsr", op::kMrsR0Cpsr},
      {"msr cpsr_fsxc, r0", op::kMsrCpsrR0},
      {"mcr p15, 0, r0, c7, c5, 4", op::kIsb},
      {"mcr p15, 0, r0, c7, c10, 4", op::kDsb},
      {"ldrb r1, [r0]", op::kLdrbR1R0},
      {"ldrh r1, [r0]", op::kLdrhR1R0},
      {"ldc p14, c5, [r0]", op::kLdcDccR0},
      {"strb r1, [r0]", op::kStrbR1R0},
      {"strh r1, [r0]", op::kStrhR1R0},
      {"stc p14, c5, [r0]", op::kStcDccR0},
      {"ldc p14, c5, [r0], #4", op::kLdcDccR0PostIncrement},
      {"stc p14, c5, [r0], #4", op::kStcDccR0PostIncrement},
  };
  // Stops at r14 because register number 15 in an MRC names the condition flags, not a general
  // register.
  for (std::uint32_t n = 0; n <= 14; ++n) {
    list.push_back({"mcr p14, 0, r" + std::to_string(n) + ", c0, c5, 0", op::register_to_dcc(n)});
    list.push_back({"mrc p14, 0, r" + std::to_string(n) + ", c0, c5, 0", op::dcc_to_register(n)});
  }
  return list;
}

// The words the assembler makes of `lines`, in order.
std::vector<std::uint32_t> assemble(const std::vector<Encoding>& lines) {
  TempDir dir;
  std::string source = ".syntax unified\n.arm\n";
  for (const Encoding& e : lines) source += e.text + "\n";
  const std::string input = dir.write_file("ops.s", source);
  const std::string object = dir.file("ops.o");
  const std::string binary = dir.file("ops.bin");
  // objcopy runs only if assembling succeeded, and it leaves the bare contents of .text, so the
  // file holds four bytes per instruction and no header.
  const std::string command = std::string(KV_ARM_AS) + " -march=armv7-a -o " + object + " " + input + " && " +
                              KV_ARM_OBJCOPY + " -O binary -j .text " + object + " " + binary;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(binary, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::uint32_t> words;
  // Little-endian words; a tail of fewer than four bytes is dropped.
  for (std::size_t k = 0; k + 3 < bytes.size(); k += 4)
    words.push_back(bytes[k] | bytes[k + 1] << 8 | bytes[k + 2] << 16 | std::uint32_t{bytes[k + 3]} << 24);
  return words;
}

TEST(CaEncodingsTest, EveryOpcodeIsWhatTheAssemblerMakesOfItsInstruction) {
  const std::vector<Encoding> list = encodings();
  const std::vector<std::uint32_t> words = assemble(list);
  // Fatal, because the loop indexes both lists by position. A failed assembler run also ends here,
  // with no words read.
  ASSERT_EQ(words.size(), list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    SCOPED_TRACE(list[k].text);
    EXPECT_EQ(list[k].opcode, words[k]) << std::hex << list[k].opcode << " against " << words[k];
  }
}

// DBGBCR: E (bit 0), privileged mode control (bits 2..1, 0b11 any mode),
// byte-address select (bits 8..5), breakpoint type (bits 22..20).
constexpr std::uint32_t control(std::uint32_t byte_select, std::uint32_t type) {
  // Byte select 0b1111 with type 0 gives 1 + 6 + 0x1E0 = 0x1E7; the mismatch type, 0b100, adds
  // 0x400000.
  return 1u | 3u << 1 | byte_select << 5 | type << 20;
}

TEST(CaEncodingsTest, BreakpointControlsSelectTheBytesOfTheInstruction) {
  EXPECT_EQ(bcr::kA32, control(0b1111, 0));
  EXPECT_EQ(bcr::kT32UpperHalf, control(0b1100, 0));
  EXPECT_EQ(bcr::kT32LowerHalf, control(0b0011, 0));
  EXPECT_EQ(bcr::kMismatch | bcr::kA32, control(0b1111, 0b100));
  // Given as plain numbers: 0x187 selects bytes 2 and 3, 0x067 bytes 0 and 1, each with the
  // mismatch bit 22 on top.
  EXPECT_EQ(bcr::kMismatch | bcr::kT32UpperHalf, 0x400187u);
  EXPECT_EQ(bcr::kMismatch | bcr::kT32LowerHalf, 0x400067u);

  struct Case {
    std::uint32_t address;
    bool arm_state;
    std::uint32_t control;
  };
  // In ARM state the whole word is selected even at 0x8002. In Thumb state address bit 1 picks the
  // half, 0x8002 the upper and 0x8000 the lower, and bit 0 is ignored, so 0x8001 gives the same
  // control as 0x8000.
  for (const Case c : {Case{0x8000, true, 0x1E7}, Case{0x8002, true, 0x1E7}, Case{0x8002, false, 0x187},
                       Case{0x8000, false, 0x067}, Case{0x8001, false, 0x067}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(bcr::for_instruction(c.address, c.arm_state), c.control);
  }
}

}  // namespace
}  // namespace kv::testing
