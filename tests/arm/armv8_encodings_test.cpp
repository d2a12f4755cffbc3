// The EDITR values of the ARMv8 routines against their instructions: A64
// values as aarch64-linux-gnu-as assembles them, T32 values as
// arm-none-eabi-as -mthumb does, with the first halfword in bits 15:0; the
// packed system-register numbers against the MRS/MSR and MRC/MCR the
// assemblers make of the registers' names; the breakpoint controls from
// their architectural fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kv/arm/armv8_debug_registers.h"
#include "kv/testing/temp_dir.h"

namespace kv::testing {
namespace {

using namespace kv::arm::v8;

// Eight digits and the terminating zero fill the buffer exactly. The zero padding keeps all eight
// digits: 0x1C00 becomes 00001c00.
std::string hex(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// An instruction as the assembler reads it, paired with the constant under test that should encode
// it.
struct Encoding {
  std::string text;
  std::uint32_t editr;
};

// Returns the raw bytes of the .text section. The && keeps objcopy from running after a failed
// assembly. A failed command is reported but doesn't stop here: with no binary the result is
// empty, and the caller's count check then fails.
std::vector<std::uint8_t> assembled(const std::string& assembler, const std::string& objcopy,
                                    const std::string& options, const std::string& source) {
  TempDir dir;
  const std::string input = dir.write_file("ops.s", source);
  const std::string object = dir.file("ops.o");
  const std::string binary = dir.file("ops.bin");
  const std::string command = assembler + " " + options + " -o " + object + " " + input + " && " + objcopy +
                              " -O binary -j .text " + object + " " + binary;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(binary, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// One 32-bit instruction per line; A64 words are little-endian, T32
// instructions two little-endian halfwords, the first in bits 15:0 of the EDITR value.
std::vector<std::uint32_t> editr_values(const std::vector<Encoding>& lines, bool t32) {
  std::string source = t32 ? ".syntax unified\n.thumb\n" : "";
  for (const Encoding& e : lines) source += e.text + "\n";
  const std::vector<std::uint8_t> b =
      t32 ? assembled(KV_ARM_AS, KV_ARM_OBJCOPY, "-march=armv8-a -mthumb", source)
          : assembled(KV_AARCH64_AS, KV_AARCH64_OBJCOPY, "", source);
  std::vector<std::uint32_t> words;
  // One little-endian read serves both sets. T32 "dsb sy" is the halfwords F3BF 8F4F, stored as BF
  // F3 4F 8F, and gives 0x8F4FF3BF with the first halfword low. Fewer than four bytes left at the
  // end are dropped.
  for (std::size_t k = 0; k + 3 < b.size(); k += 4)
    words.push_back(b[k] | b[k + 1] << 8 | b[k + 2] << 16 | std::uint32_t{b[k + 3]} << 24);
  return words;
}

void expect_assembled(const std::vector<Encoding>& list, bool t32) {
  const std::vector<std::uint32_t> words = editr_values(list, t32);
  // Words are matched to lines by position, so every line must assemble to exactly 32 bits. A
  // 16-bit encoding would shift all later words; it also shortens the output, which this check
  // catches before the comparison.
  ASSERT_EQ(words.size(), list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    SCOPED_TRACE(list[k].text);
    EXPECT_EQ(list[k].editr, words[k]) << std::hex << list[k].editr << " against " << words[k];
  }
}

TEST(Armv8EncodingsTest, A64ValuesAreWhatTheAssemblerMakesOfTheirInstructions) {
  // The loads are written post-indexed with #0 because a plain [x0] assembles to the
  // unsigned-offset form, which is a different value. The stores use the unscaled mnemonics for
  // the same reason.
  std::vector<Encoding> list = {
      {"isb #0", a64::kIsb},
      {"dsb sy", a64::kDsbSy},
      {"mov x0, sp", a64::kMovX0Sp},
      {"mov sp, x0", a64::kMovSpX0},
      {"mrs x0, dlr_el0", a64::kMrsX0Dlr},
      {"msr dlr_el0, x0", a64::kMsrDlrX0},
      {"mrs x0, dspsr_el0", a64::kMrsX0Dspsr},
      {"msr dspsr_el0, x0", a64::kMsrDspsrX0},
      {"dcps3", a64::kDcps3},
      {"drps", a64::kDrps},
      {"ldrb w1, [x0], #0", a64::kLdrbW1X0},
      {"ldrh w1, [x0], #0", a64::kLdrhW1X0},
      {"ldr w1, [x0], #0", a64::kLdrW1X0},
      {"ldr x1, [x0], #0", a64::kLdrX1X0},
      {"sturb w1, [x0]", a64::kSturbW1X0},
      {"sturh w1, [x0]", a64::kSturhW1X0},
      {"stur w1, [x0]", a64::kSturW1X0},
      {"stur x1, [x0]", a64::kSturX1X0},
      {"mrs x0, sctlr_el3", a64::read_system_register(kSctlrEl3)},
      {"msr sctlr_el3, x0", a64::write_system_register(kSctlrEl3)},
      {"mrs x0, scr_el3", a64::read_system_register(kScrEl3)},
      {"msr scr_el3, x0", a64::write_system_register(kScrEl3)},
      {"msr spsr_el3, x0", a64::write_system_register(kSpsrEl3)},
  };
  // X0 to X30 in both directions. Number 31 is left out, since in these instructions it means the
  // zero register.
  for (std::uint32_t n = 0; n <= 30; ++n) {
    list.push_back({"msr dbgdtr_el0, x" + std::to_string(n), a64::register_to_dcc(n)});
    list.push_back({"mrs x" + std::to_string(n) + ", dbgdtr_el0", a64::dcc_to_register(n)});
  }
  expect_assembled(list, false);
}

TEST(Armv8EncodingsTest, T32ValuesAreWhatTheAssemblerMakesOfTheirInstructionsFirstHalfwordLow) {
  // The .w suffix forces the 32-bit form; "ldr r1, [r0]" alone would become a 16-bit instruction
  // and break the one-word-per-line rule.
  std::vector<Encoding> list = {
      {"isb", t32::kIsb},
      {"dsb sy", t32::kDsbSy},
      {"mrc p15, 3, r0, c4, c5, 1", t32::kMrcR0Dlr},
      {"mcr p15, 3, r0, c4, c5, 1", t32::kMcrR0Dlr},
      {"mrc p15, 3, r0, c4, c5, 0", t32::kMrcR0Dspsr},
      {"mcr p15, 3, r0, c4, c5, 0", t32::kMcrR0Dspsr},
      {"dcps3", t32::kDcps3},
      {"eret", t32::kEret},
      {"msr spsr_fsxc, r0", t32::kMsrSpsrR0},
      {"ldr.w r1, [r0, #0]", t32::kLdrR1R0},
      {"str.w r1, [r0, #0]", t32::kStrR1R0},
      {"mrc p15, 0, r0, c1, c0, 0", t32::read_system_register(kSctlrA32)},
      {"mcr p15, 0, r0, c1, c0, 0", t32::write_system_register(kSctlrA32)},
      {"mrc p15, 0, r0, c1, c1, 0", t32::read_system_register(kScrA32)},
      {"mcr p15, 0, r0, c1, c1, 0", t32::write_system_register(kScrA32)},
  };
  // Covers R0 to R13 in both directions, 28 lines in all; R14 and R15 aren't checked.
  for (std::uint32_t n = 0; n <= 13; ++n) {
    list.push_back({"mcr p14, 0, r" + std::to_string(n) + ", c0, c5, 0", t32::register_to_dcc(n)});
    list.push_back({"mrc p14, 0, r" + std::to_string(n) + ", c0, c5, 0", t32::dcc_to_register(n)});
  }
  expect_assembled(list, true);
}

// The byte and halfword accesses use the negative-zero offset form, which
// the assembler never picks: the disassembler reads them back.
std::vector<std::string> t32_disassembly(const std::vector<std::uint32_t>& editr) {
  TempDir dir;
  std::string source = ".syntax unified\n.thumb\n";
  // .inst.w wants the first halfword on top, the opposite of the EDITR order, so the halves are
  // swapped: 0x1C00F810 becomes 0xF8101C00, the "ldrb.w r1, [r0]" of the sample line below.
  for (const std::uint32_t v : editr) source += ".inst.w 0x" + hex(v << 16 | v >> 16) + "\n";
  const std::string object = dir.file("ops.o");
  const std::string listing = dir.file("ops.txt");
  // std::system gives back just a status, so the listing goes through a file.
  const std::string command = std::string(KV_ARM_AS) + " -march=armv8-a -mthumb -o " + object + " " +
                              dir.write_file("ops.s", source) + " && " + KV_ARM_OBJDUMP + " -d " + object +
                              " > " + listing;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(listing);
  std::vector<std::string> texts;
  for (std::string line; std::getline(file, line);) {
    // "   0:\tf810 1c00 \tldrb.w\tr1, [r0]"
    const std::size_t text = line.find('\t', line.find('\t') + 1);
    // Headings and labels lack the ":\t" after an address and are skipped. In a line without tabs
    // the first search returns npos, adding 1 wraps it to 0, and the second search finds nothing
    // either. The text kept starts after the second tab.
    if (line.find(":\t") != std::string::npos && text != std::string::npos)
      texts.push_back(line.substr(text + 1));
  }
  return texts;
}

TEST(Armv8EncodingsTest, T32ByteAndHalfwordAccessesAreLoadsAndStoresThroughR0) {
  const std::vector<std::uint32_t> editr = {t32::kLdrbR1R0, t32::kLdrhR1R0, t32::kStrbR1R0, t32::kStrhR1R0};
  // The tab inside each string is the disassembler's own separator between mnemonic and operands.
  // Comparing whole lists also catches a missing or extra instruction.
  const std::vector<std::string> expected = {"ldrb.w\tr1, [r0]", "ldrh.w\tr1, [r0]", "strb.w\tr1, [r0]",
                                             "strh.w\tr1, [r0]"};
  EXPECT_EQ(t32_disassembly(editr), expected);
}

// The fields sit at bits 14, 11, 7, 3 and 0. SCTLR_EL3 (3, 6, c1, c0, 0) gives 0xC000 + 0x3000 +
// 0x80 = 0xF080, and CRm = 1 adds 8 for SCR_EL3. The A32 numbers put coprocessor 15 in the top
// field: 15 << 14 = 0x3C000.
TEST(Armv8EncodingsTest, SystemRegisterNumbersPackTheirFields) {
  EXPECT_EQ(kSctlrEl3, 0xF080u);
  EXPECT_EQ(kScrEl3, 0xF088u);
  EXPECT_EQ(kSctlrA32, 0x3C080u);
  EXPECT_EQ(kScrA32, 0x3C088u);
}

// DBGBCR: E (bit 0), PMC (bits 2:1), BAS (bits 8:5), HMC (bit 13).
constexpr std::uint32_t control(std::uint32_t byte_select) {
  // For byte select 0b1111 this is 1 + 6 + 0x1E0 + 0x2000 = 0x21E7.
  return 1u | 3u << 1 | byte_select << 5 | 1u << 13;
}

// Byte select has one bit per byte of the aligned word. A 16-bit instruction at an address ending
// in 2 occupies bytes 2 and 3, hence 0b1100 and 0x2187; one at the word's start takes 0b0011 and
// 0x2067.
TEST(Armv8EncodingsTest, BreakpointControlsSelectTheBytesOfTheirInstruction) {
  EXPECT_EQ(bcr::kWord, control(0b1111));
  EXPECT_EQ(bcr::kUpperHalfword, control(0b1100));
  EXPECT_EQ(bcr::kLowerHalfword, control(0b0011));
}

}  // namespace
}  // namespace kv::testing
