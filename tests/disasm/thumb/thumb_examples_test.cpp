// Encodings with their exact texts, the documented ones and those whose
// text was mended (wide constants and offsets, the subtracting ADR, the SP
// forms of LDM and STMDB, the coprocessor register names).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <span>
#include <string>

#include "intended_differences.h"
#include "thumb_fixture.h"

namespace kv::disasm::thumb_testing {
namespace {

// Decodes fixed halfword pairs and compares the text after the opcode column with a literal,
// character for character. Four constexpr tables feed one parameterised test, which has the
// fixture write both halfwords to the fake memory at 0x1000, decode there and cut the line's
// prefix off. A row can also name the intended difference that explains its text. The last test
// joins those names with the table of intended differences in both directions, so a name without
// an entry fails, and so does an entry of the mended_reading phase without an example.
struct ThumbExample {
  std::uint16_t hw1;
  std::uint16_t hw2;
  const char* text;
  // Stays null in rows with three initialisers. A value has to be an id that
  // find_intended_difference knows, or the last test stops at its ASSERT.
  const char* mended_reading = nullptr;  // the intended difference that gives the reason
};

// WithParamInterface adds GetParam without a second GoogleTest base class, since ThumbFixture
// already brings one. The leading colons are needed because plain testing inside these namespaces
// finds the one that holds DisasmFixture.
class ThumbExampleTest : public ThumbFixture, public ::testing::WithParamInterface<ThumbExample> {};

TEST_P(ThumbExampleTest, DecodesToItsText) {
  const ThumbExample& example = GetParam();
  // The std::string on the left makes this a comparison of characters, not of pointers. A narrow
  // example has its hw2 written to memory too, as the zero its row gives.
  EXPECT_EQ(thumb_text_of(example.hw1, example.hw2), example.text)
      << std::hex << "halfwords " << example.hw1 << " " << example.hw2;
}

// GoogleTest accepts letters, digits and underscores here and wants each name once per
// instantiation, so one table cannot list the same halfword pair twice. The pair 0xF04F, 0x0001
// becomes F04F_0001.
std::string example_name(const ::testing::TestParamInfo<ThumbExample>& info) {
  char name[16];
  // Two groups of four digits, the underscore and the terminator take 10 of the 16 bytes. A 16-bit
  // value never needs more than the four digits asked for.
  std::snprintf(name, sizeof name, "%04X_%04X", info.param.hw1, info.param.hw2);
  return name;
}

// Targets are shown as the symbol database's text; the fake database
// answers with the address in eight digits. The instruction is at 0x1000.
constexpr ThumbExample sixteen_bit[] = {
    {0x2001, 0, "MOV R0,#$01"},
    {0x0000, 0, "MOV R0,R0"},
    {0x0848, 0, "LSR R0,R1,#$01"},
    {0x0808, 0, "LSR R0,R1,#$20"},
    {0x1048, 0, "ASR R0,R1,#$01"},
    {0x1C48, 0, "ADD R0,R1,#$1"},
    {0x1A50, 0, "SUB R0,R2,R1"},
    {0x4240, 0, "RSB R0,R0"},
    {0x4348, 0, "MUL R0,R1"},
    {0x6808, 0, "LDR R0,[R1,#$00*4]"},
    {0x9801, 0, "LDR R0,[SP,#$01*4]"},
    {0x8841, 0, "LDRH R1,[R0,#$01*2]"},
    {0x7FFF, 0, "LDRB R7,[R7,#$1F]"},
    {0x5C8A, 0, "LDRB R2,[R1,R2]"},
    {0x4800, 0, "LDR R0,[PC,#+$00*4]"},
    {0x48FF, 0, "LDR R0,[PC,#+$FF*4]"},
    {0xA001, 0, "ADR R0,[PC+#$01*4]", "narrow-adr-scale"},
    {0xA7FF, 0, "ADR R7,[PC+#$FF*4]", "narrow-adr-scale"},
    {0xA9FF, 0, "ADD R1,SP,#$FF*4"},
    {0xB07F, 0, "ADD SP,SP,#$7F*4"},
    {0xB081, 0, "SUB SP,SP,#$01*4"},
    {0x4708, 0, "BX R1"},
    {0x4709, 0, "UNDEFINED"},
    {0x47F8, 0, "BLX PC / UNPRED"},
    {0x4500, 0, "UNPREDICTABLE / UNPRED"},
    {0x4540, 0, "CMP R0,R8"},
    {0x4580, 0, "CMP R8,R0"},
    {0x45F8, 0, "CMP R8,PC / UNPRED"},
    {0x4400, 0, "ADD R0,R0"},
    {0x44FF, 0, "ADD PC,PC / UNPRED"},
    {0x46C0, 0, "MOV R8,R8"},
    {0xB500, 0, "PUSH {LR}"},
    {0xB400, 0, "PUSH {} / UNPRED"},
    {0xBD01, 0, "POP {R0,PC}"},
    {0xC101, 0, "STM R1,{R0}"},
    {0xC9FF, 0, "LDM R1,{R0,R1,R2,R3,R4,R5,R6,R7}"},
    {0xC800, 0, "LDM R0,{} / UNPRED"},
    {0xB211, 0, "SXTH R1,R2"},
    {0xB2D1, 0, "UXTB R1,R2"},
    {0xBA11, 0, "REV R1,R2"},
    {0xBAD1, 0, "REVSH R1,R2"},
    {0xBA91, 0, "UNDEFINED"},
    {0xB658, 0, "SETEND BE"},
    {0xBE12, 0, "BKPT $12"},
    {0xBF00, 0, "NOP"},
    {0xBF10, 0, "YIELD"},
    {0xBF40, 0, "SEV"},
    {0xBF50, 0, "UNDEFINED"},
    {0xBF80, 0, "NOP"},
    {0xBF08, 0, "IT EQ"},
    {0xBF04, 0, "ITT EQ"},
    {0xBF0C, 0, "ITE EQ"},
    {0xBF1C, 0, "ITT NE"},
    {0xBF0F, 0, "ITEEE EQ"},
    {0xBF19, 0, "ITTEE NE"},
    {0xBF1B, 0, "ITTET NE"},
    {0xBFE8, 0, "IT AL"},
    {0xBFEC, 0, "UNDEFINED / UNPRED"},
    {0xBFF8, 0, "UNDEFINED / UNPRED"},
    {0xB662, 0, "CPSIE I"},
    {0xB673, 0, "CPSID IF"},
    {0xB660, 0, "CPSIE "},
    {0xDE00, 0, "UNDEFINED"},
    {0xDF05, 0, "SVC $05"},
    {0xD0FE, 0, "BEQ 00001000"},
    {0xD17F, 0, "BNE 00001102"},
    {0xD880, 0, "BHI 00000F04"},
    {0xE7FE, 0, "B 00001000"},
    {0xE400, 0, "B 00000804"},
    {0xB100, 0, "CBZ R0 00001004"},
    {0xBBFF, 0, "CBNZ R7 00001082"},
};
// Branch rows count from the instruction's address plus 4: 0xD17F adds 0x7F * 2 to 0x1004 and
// gives 00001102, while 0xD880 reads 0x80 as -128 and gives 00000F04. In the IT rows the lowest
// set mask bit ends the block, and a bit above it means T when it equals the condition's low bit.
// So mask 1100 reads ITE after EQ (0) in 0xBF0C, but ITT after NE (1) in 0xBF1C.
INSTANTIATE_TEST_SUITE_P(SixteenBit, ThumbExampleTest, ::testing::ValuesIn(sixteen_bit), example_name);

// Modified constants are expanded before they are printed. In 0xF411, 0x707F the rotation bits
// give 30 and the byte becomes 0xFF, and 0xFF rotated right by 30 is 0x3FC. The rows that add to
// SP expect eight digits even for the constant 4. SSAT shows its field plus one (3 gives $04),
// USAT shows it as it is. BFI shows a width worked out from two bit numbers: lsb 5 and msb 9 give
// 9 - 5 + 1 = 5.
constexpr ThumbExample data_processing_and_multiplies[] = {
    {0xF04F, 0x0001, "MOV R0,#$001"},
    {0xF05F, 0x0001, "MOVS R0,#$001"},
    // Constants that do not fit three digits show all eight.
    {0xF04F, 0x10FF, "MOV R0,#$00FF00FF"},
    {0xF04F, 0x407F, "MOV R0,#$FF000000"},
    {0xF021, 0x407F, "BIC R0,R1,#$FF000000"},
    {0xF001, 0x10FF, "AND R0,R1,#$00FF00FF"},
    {0xF411, 0x707F, "ANDS R0,R1,#$3FC"},
    {0xF001, 0x0000, "AND R0,R1,#$000"},
    {0xF110, 0x0F01, "CMN R0,#$001"},
    {0xF1B0, 0x0F00, "CMP R0,#$000"},
    {0xF06F, 0x0000, "MVN R0,#$000"},
    {0xF10D, 0x0D04, "ADD SP,SP,#$00000004"},
    {0xF100, 0x0D04, "ADD SP,R0,#$00000004 / UNPRED"},
    {0xF240, 0x0000, "MOVW R0,#$0000"},
    {0xF2C1, 0x2034, "MOVT R0,#$1234"},
    {0xF20F, 0x0010, "ADRW R0,[PC+#$010]"},
    {0xF2AF, 0x0010, "ADR R0,[PC-#$010]"},
    {0xF201, 0x0010, "ADDW R0,R1,#$010"},
    {0xF6A1, 0x70FF, "SUBW R0,R1,#$FFF"},
    {0xF301, 0x0003, "SSAT R0,#$04,R1,LSL #$00"},
    {0xF321, 0x1043, "SSAT R0,#$04,R1,ASR #$05"},
    {0xF321, 0x0003, "SSAT16 R0,#$04,R1"},
    {0xF381, 0x0000, "USAT R0,#$00,R1,LSL #$00"},
    {0xF3A1, 0x000F, "USAT16 R0,#$0F,R1"},
    {0xF341, 0x1044, "SBFX R0,R1,#$05,#$05"},
    {0xF3C1, 0x0007, "UBFX R0,R1,#$00,#$08"},
    {0xF361, 0x1049, "BFI R0,R1,#$05,#$05"},
    {0xF36F, 0x1049, "BFC R0,#$05,#$05"},
    {0xF36F, 0x10C4, "BFC R0,#$07,#$FE"},
    {0xEA4F, 0x0001, "MOV R0,R1"},
    {0xEA4F, 0x0011, "LSR R0,R1,#$20"},
    {0xEA4F, 0x0031, "RRX R0,R1"},
    {0xEA4F, 0x1081, "LSL R0,R1,#$06"},
    {0xEA5F, 0x7071, "RORS R0,R1,#$1D"},
    {0xEA10, 0x0F01, "TST R0,R1,LSL #$0000"},
    {0xEA00, 0x0F01, "UNDEFINED / UNPRED"},
    {0xEB01, 0x0062, "ADD R0,R1,R2,ASR #$0001"},
    {0xEBB1, 0x00A2, "SUBS R0,R1,R2,ASR #$0002"},
    {0xEA6F, 0x0001, "MVN R0,R1,LSL #$0000"},
    {0xEAC1, 0x4002, "PKHBT R0,R1,R2,LSL #$0010"},
    {0xEAC1, 0x0022, "PKHTB R0,R1,R2,ASR #$0020"},
    {0xFA00, 0xF001, "LSL R0,R0,R1"},
    {0xFA10, 0xF001, "LSL R0,R0,R1"},
    {0xFA0F, 0xF091, "SXTH R0,R1,1"},
    {0xFA01, 0xF082, "SXTAH R0,R1,R2"},
    {0xFA5F, 0xF0B1, "UXTB R0,R1,3"},
    {0xFA91, 0xF002, "SADD16 R0,R1,R2"},
    {0xFAE1, 0xF062, "UHSAX R0,R1,R2"},
    {0xFA91, 0x0002, "UNDEFINED"},
    {0xFA91, 0xF081, "REV R0,R1"},
    {0xFAB1, 0xF081, "CLZ R0,R1"},
    {0xFAA1, 0xF082, "SEL R0,R1,R2"},
    // The saturating operations read Rd,Rm,Rn: QSUB R0,R2,R1 is R2 - R1.
    {0xFA81, 0xF082, "QADD R0,R2,R1", "saturating-operand-order"},
    {0xFA81, 0xF092, "QDADD R0,R2,R1", "saturating-operand-order"},
    {0xFA81, 0xF0A2, "QSUB R0,R2,R1", "saturating-operand-order"},
    {0xFA81, 0xF0B2, "QDSUB R0,R2,R1", "saturating-operand-order"},
    {0xFB01, 0xF002, "MUL R0,R1,R2"},
    {0xFB01, 0x3002, "MLA R0,R1,R2,R3"},
    {0xFB01, 0xD002, "MLA R0,R1,R2,SP / UNPRED"},
    {0xFB01, 0xF012, "MLS R0,R1,R2,PC / UNPRED"},
    {0xFB11, 0xF032, "SMULTT R0,R1,R2"},
    {0xFB61, 0xF012, "SMMLSR R0,R1,R2,PC"},
    {0xFB71, 0xF002, "USAD8 R0,R1,R2"},
    {0xFB01, 0xF022, "UNDEFINED"},
    {0xFB91, 0xF0F2, "SDIV R0,R1,R2"},
    {0xFB91, 0x00F2, "UNDEFINED"},
    {0xFB81, 0x0102, "SMULL R0,R1,R1,R2"},
    {0xFB81, 0x0002, "SMULL R0,R0,R1,R2 / UNPRED"},
    {0xFBE1, 0x0162, "UMAAL R0,R1,R1,R2"},
    {0xFBC1, 0x01B2, "SMLALTT R0,R1,R1,R2"},
};
// An immediate shift of zero changes meaning with the shift type, which several rows above pin:
// LSR and ASR print it as #$20, and ROR turns into RRX. The LSL of zero in 0xEA4F, 0x0001 is a
// plain MOV.
INSTANTIATE_TEST_SUITE_P(DataProcessing, ThumbExampleTest,
                         ::testing::ValuesIn(data_processing_and_multiplies), example_name);

// Offsets print in two ways. LDREX and LDRD with a register base show bytes, so a field of 0x80
// reads $200, while LDRD from PC shows the field with its scale, as in #+$02*4. A zero offset
// drops out of the brackets. The shift style differs by mnemonic and has to match exactly: LSL #$2
// for LDR, LSL #2 for LDRH. A single-register POP or PUSH here is an LDR or STR that moves SP by
// 4.
constexpr ThumbExample loads_stores_and_table_branches[] = {
    {0xE8BD, 0x8010, "POP {R4,PC}"},
    {0xE92D, 0x4010, "PUSH {R4,LR}"},
    {0xE92D, 0x0010, "PUSH {R4} / UNPRED"},
    {0xE890, 0x0006, "LDM R0,{R1,R2}"},
    {0xE8B0, 0x0003, "LDM R0!,{R0,R1} / UNPRED"},
    {0xE8A0, 0x0006, "STM R0!,{R1,R2}"},
    {0xE880, 0x2001, "UNDEFINED"},
    {0xE890, 0x2001, "UNDEFINED"},
    {0xE8BD, 0xC001, "POP {R0,LR,PC} / UNPRED"},
    // Without writeback the SP forms are plain LDM and STMDB.
    {0xE89D, 0x0003, "LDM {R0,R1}"},
    {0xE90D, 0x0006, "STMDB {R1,R2}"},
    {0xE900, 0x0006, "STMDB R0,{R1,R2}"},
    {0xE91D, 0x0003, "LDMDB {R0,R1}"},
    {0xE810, 0x0003, "UNDEFINED"},
    {0xE8D0, 0xF001, "TBB [R0,R1]"},
    {0xE8D0, 0xF011, "TBH [R0,R1,LSL #1]"},
    {0xE8DD, 0xF001, "TBB [SP,R1] / UNPRED"},
    {0xE850, 0x1F01, "LDREX R1,[R0,#$04]"},
    {0xE850, 0x1F00, "LDREX R1,[R0]"},
    {0xE850, 0x1FFF, "LDREX R1,[R0,#$3FC]"},
    {0xE850, 0x1E00, "UNDEFINED"},
    {0xE840, 0x1240, "STREX R2,R1,[R0,#$100]"},
    {0xE840, 0x1100, "STREX R1,R1,[R0] / UNPRED"},
    {0xE8C0, 0x1F42, "STREXB R2,R1,[R0]"},
    {0xE8D0, 0x1F5F, "LDREXH R1,[R0]"},
    {0xE9D2, 0x0102, "LDRD R0,R1,[R2,#+$08]"},
    {0xE9D2, 0x0180, "LDRD R0,R1,[R2,#+$200]"},
    {0xE9F2, 0x0102, "LDRD R0,R1,[R2,#+$08]!"},
    {0xE872, 0x0102, "LDRD R0,R1,[R2],#-$08"},
    {0xE9DF, 0x0102, "LDRD R0,R1,[PC,#+$02*4]"},
    {0xE95F, 0x0102, "LDRD R0,R1,[PC,#-$02*4]"},
    {0xE9C2, 0x0100, "STRD R0,R1,[R2]"},
    {0xE9D2, 0x0002, "LDRD R0,R0,[R2,#+$08] / UNPRED"},
    {0xF8D1, 0x0004, "LDR R0,[R1,#$004]"},
    {0xF8D1, 0x0000, "LDR R0,[R1]"},
    {0xF85F, 0x0004, "LDR R0,[PC,#-$004]"},
    {0xF8DF, 0x0FFF, "LDR R0,[PC,#+$FFF]"},
    {0xF851, 0x0022, "LDR R0,[R1,R2,LSL #$2]"},
    {0xF851, 0x0002, "LDR R0,[R1,R2]"},
    {0xF831, 0x0022, "LDRH R0,[R1,R2,LSL #2]"},
    {0xF85D, 0x0B04, "POP {R0}"},
    {0xF84D, 0x0D04, "PUSH {R0}"},
    {0xF851, 0x0F04, "LDR R0,[R1,#+$04]!"},
    {0xF851, 0x0B04, "LDR R0,[R1],#+$04"},
    {0xF851, 0x0C04, "LDR R0,[R1,#-$04]"},
    {0xF851, 0x0C00, "LDR R0,[R1]"},
    {0xF851, 0x1904, "LDR R1,[R1],#-$04 / UNPRED"},
    {0xF851, 0x0E10, "LDRT R0,[R1,#$10]"},
    {0xF851, 0x0A04, "UNDEFINED"},
    {0xF841, 0x0804, "UNDEFINED"},
    {0xF841, 0x0E00, "STRT R0,[R1]"},
    {0xF821, 0x0E10, "STRHT R0,[R1,#+$10]"},
    {0xF8C1, 0x0123, "STR R0,[R1,#$123]"},
    {0xF801, 0x0002, "STRB R0,[R1,R2]"},
    {0xF80F, 0x0002, "UNDEFINED"},
    {0xF860, 0x0002, "UNDEFINED"},
    {0xF8C1, 0xF000, "STR PC,[R1] / UNPRED"},
    {0xF931, 0x0E05, "LDRSHT R0,[R1,#$05]"},
    {0xF99F, 0x0010, "LDRSB R0,[PC,#+$010]"},
    {0xF911, 0x0D01, "LDRSB R0,[R1,#-$01]!"},
    {0xF891, 0xF004, "PLD [R1,#$004]"},
    {0xF811, 0xFC04, "PLD [R1,#-$04]"},
    {0xF81F, 0xF004, "PLD PC,[PC,#-$004]"},
    {0xF911, 0xF032, "PLI [R1,R2,LSL #3]"},
    {0xF891, 0xF000, "PLD [R1]"},
    {0xF811, 0xF904, "UNDEFINED"},
    {0xF831, 0xF004, "UNDEFINED"},
    {0xF871, 0x0004, "UNDEFINED"},
};
INSTANTIATE_TEST_SUITE_P(LoadsAndStores, ThumbExampleTest,
                         ::testing::ValuesIn(loads_stores_and_table_branches), example_name);

// In the widest branches two offset bits are stored combined with the sign. For 0xF3FF, 0xD7FF the
// sign is 0 and both stored bits are 0, so both offset bits are 1, the offset is 0xFFFFFE and the
// target is 0x1004 + 0xFFFFFE = 01001002. With the sign set in 0xF400, 0x9000 the same stored bits
// give -0x1000000, which wraps to FF001004.
constexpr ThumbExample branches_system_and_coprocessor[] = {
    {0xF000, 0xB800, "B 00001004"},
    {0xF000, 0xF800, "BL 00001004"},
    {0xF7FF, 0xFFFE, "BL 00001000"},
    {0xF3FF, 0xD7FF, "BL 01001002"},
    {0xF400, 0x9000, "B FF001004"},
    {0xF000, 0xE800, "UNDEFINED"},
    {0xF000, 0x8000, "BEQ 00001004"},
    {0xF43F, 0xAFFE, "BEQ 00001000"},
    {0xF6BF, 0xAFFE, "BGE 00001000"},
    {0xF320, 0x8000, "BGT 00021004"},
    {0xF380, 0x8800, "MSR APSR,R0"},
    {0xF380, 0x8814, "MSR CONTROL,R0"},
    {0xF380, 0x8804, "MSR RSVD,R0 / UNPRED"},
    {0xF380, 0x8820, "MSR RSVD,R0 / UNPRED"},
    {0xF38D, 0x8810, "MSR PRIMASK,SP / UNPRED"},
    {0xF3EF, 0x8008, "MRS R0,MSP"},
    {0xF3EF, 0x8D09, "MRS SP,PSP / UNPRED"},
    {0xF3EF, 0x8003, "MRS R0,XPSR"},
    {0xF3AF, 0x8000, "NOP"},
    {0xF3AF, 0x8003, "WFI"},
    {0xF3AF, 0x80F5, "DBG #$5"},
    {0xF3AF, 0x8005, "UNDEFINED"},
    {0xF3AF, 0x8100, "UNDEFINED"},
    {0xF3BF, 0x8F4F, "DSB"},
    {0xF3BF, 0x8F5F, "DMB"},
    {0xF3BF, 0x8F6F, "ISB"},
    {0xF3BF, 0x8F2F, "CLREX"},
    {0xF3BF, 0x8F3F, "UNDEFINED"},
    {0xF3C0, 0x8000, "UNDEFINED"},
    {0xF7F0, 0xA000, "UNDEFINED"},
    {0xEE01, 0x0F10, "MCR $F,$0,R0,CR1,CR0"},
    {0xEE11, 0x0F10, "MRC $F,$0,R0,CR1,CR0"},
    {0xFE01, 0x0F10, "MCR2 $F,$0,R0,CR1,CR0"},
    {0xEE01, 0x0F30, "MCR $F,$0,R0,CR1,CR0,$1"},
    {0xEE1D, 0xDF1F, "MRC $F,$0,SP,CR13,CR15 / UNPRED"},
    {0xEE01, 0x0F00, "CDP $F,$0,CR0,CR1,CR0"},
    {0xEEFE, 0xEFEE, "CDP $F,$F,CR14,CR14,CR14,$7"},
    {0xEC41, 0x0F00, "MCRR $F,$0,R0,R1,CR0"},
    {0xEC50, 0x0F00, "MRRC $F,$0,R0,R0,CR0 / UNPRED"},
    {0xEC00, 0x0F00, "UNDEFINED"},
    {0xEF00, 0x0F00, "UNDEFINED"},
    {0xED80, 0x1F01, "STC $F,CR1,[R0,#+$01]"},
    {0xED8F, 0x1F01, "STC $F,CR1,[PC,#+$01] / UNPRED"},
    {0xEC8F, 0x1F01, "STC $F,CR1,[PC],{$01} / UNPRED"},
    {0xFD73, 0x2104, "LDC2L $1,CR2,[R3,#-$04]!"},
    {0xEC90, 0x1F12, "LDC $F,CR1,[R0],{$12}"},
    {0xED9F, 0x1F02, "LDC $F,CR1,[PC,#+$02*4]"},
    {0xED1F, 0x1F00, "LDC $F,CR1,[PC]"},
    {0xEDBF, 0x1F02, "LDC $F,CR1,[PC,#+$02*4] / UNPRED"},
};
// Coprocessor offsets are pinned as the raw eight-bit field, and the scale *4 shows just in the
// LDC rows with base PC. Braces, as in {$12}, hold the option of the form that has neither an
// index nor writeback.
INSTANTIATE_TEST_SUITE_P(BranchesAndSystem, ThumbExampleTest,
                         ::testing::ValuesIn(branches_system_and_coprocessor), example_name);

// Goes from examples to table first and from table to examples second, so neither can gain or lose
// a mended reading without the other.
TEST(ThumbMendedReadingTest, EveryMendedReadingIsPinnedAndExplained) {
  // Holds each id once however many examples use it: the four saturating rows share one id, and so
  // do the two narrow ADR rows.
  std::set<std::string> pinned;
  // The arrays differ in length and therefore in type, so spans give the list one element type.
  // They view static arrays and own nothing. A table whose rows gain a mended_reading has to be
  // added to this list, or its names are not looked up.
  for (const auto& examples : {std::span<const ThumbExample>(sixteen_bit),
                               std::span<const ThumbExample>(data_processing_and_multiplies)}) {
    for (const ThumbExample& example : examples) {
      // Has to come before the lookup, because most rows carry a null pointer here.
      if (!example.mended_reading) continue;
      const IntendedDifference* row = find_intended_difference(example.mended_reading);
      // ASSERT leaves the test at once, which keeps the dereference of row below from running on
      // null.
      ASSERT_NE(row, nullptr) << example.mended_reading << " is not in the table of intended differences";
      pinned.insert(row->id);
    }
  }
  // Entries of other phases need no example here, so they are passed over.
  for (const IntendedDifference& row : intended_differences())
    if (row.phase == IntendedDifference::Phase::mended_reading) {
      // EXPECT lets the loop go on, so one run names each entry that lacks an example.
      EXPECT_TRUE(pinned.count(row.id)) << row.id << " has no example that pins its text";
    }
}

}  // namespace
}  // namespace kv::disasm::thumb_testing
