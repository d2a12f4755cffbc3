// The decoder's documented encodings, each with its exact text.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "disasm_fixture.h"
#include "oracle/intended_differences.h"

namespace kv::disasm::testing {
namespace {

// One instruction word and the exact text expected for it, blanks included. The last two fields
// have defaults, so most rows need just a word and a text.
struct A32Example {
  std::uint32_t word;
  const char* text;
  // Matters where the text holds a target address. In A32 state PC reads as the instruction's
  // address plus 8, so rows at address 0 count from 8.
  std::uint32_t address = 0;
  const char* mended_reading = nullptr;  // the intended difference that gives the reason
};

// Joins the decoder fixture with a table row as parameter, so one test body serves all the tables
// below and each row is a test of its own.
class A32ExampleTest : public DisasmFixture, public ::testing::WithParamInterface<A32Example> {};

TEST_P(A32ExampleTest, DecodesToItsText) {
  const A32Example& example = GetParam();
  // The word and address are printed in hex on failure, because the test's own name does not show
  // which encoding it was.
  EXPECT_EQ(a32_text_of(example.word, example.address), example.text)
      << std::hex << "word " << example.word << " at " << example.address;
}

// Immediates are an 8-bit value rotated right by twice a 4-bit field: E3520C01 rotates 1 by 24,
// which gives $0100. A shift count of 0 means 32 for ASR, hence #$0020 in E0821043, and turns ROR
// into RRX in E0821063. The two ADR rows add 8 to and take 8 from a PC of 8, giving 00000010 and
// 00000000. MOVW joins two fields, A and 234, into $A234.
constexpr A32Example data_processing_and_misc[] = {
    {0xE0821223, "ADD R1,R2,R3,LSR #$0004"},
    {0xE0A21413, "ADC R1,R2,R3,LSL R4"},
    {0xE3520C01, "CMP R2,#$0100"},
    {0xE1A01143, "ASR R1,R3,$0002"},
    {0xE1A01003, "MOV R1,R3"},
    {0xE1A01123, "LSR R1,R3,$0002"},
    {0xE1A01063, "RRX R1,R3"},
    {0xE1A01363, "ROR R1,R3,$0006"},
    {0xE1A01413, "LSL R1,R3,R4"},
    {0xE0821003, "ADD R1,R2,R3,LSL #$0000"},
    {0xE0821043, "ADD R1,R2,R3,ASR #$0020"},
    {0xE0821063, "ADD R1,R2,R3,RRX #$0001"},
    {0xE1E01003, "MVN R1,R3,LSL #$0000"},
    {0xE1130002, "TST R3,R2,LSL #$0000"},
    {0xE28F1008, "ADR R1,00000010"},
    {0xE24F1008, "ADR R1,00000000"},
    {0xE30A1234, "MOVW R1,#$A234"},
    {0xE34A1234, "MOVT R1,#$A234"},
    {0xE320F000, "NOP"},
    {0xE320F001, "YIELD"},
    {0xE320F0F5, "DBG #$0005"},
    {0xE320F005, "UNDEFINED"},
    {0xE10F0000, " "},
    {0xE12FFF13, "BX R3"},
    {0xE16F1F13, "CLZ R1,R3"},
    {0xE1021053, "QADD R1,R3,R2"},
    {0xE160006E, "ERET"},
    {0xE1212373, "BKPT $1233"},
    {0xE1400070, "HVC $0000"},
    {0xE1600077, "SMC $0007"},
    {0xE1000281, "SMLABB R0,R1,R2,R0"},
    {0xE12003A1, "SMULWB R0,R1,R3"},
    {0xE1600281, "SMULBB R0,R1,R2"},
    {0xE0503291, "UNDEFINED"},
    {0xE0010392, "MUL R1,R2,R3"},
    {0xE0443291, "UMAAL R3,R4,R1,R2"},
    {0xE0C10392, "SMULL R0,R1,R2,R3"},
};
// ValuesIn takes the whole array, so a new row in the table becomes a test without further
// changes.
INSTANTIATE_TEST_SUITE_P(DataProcessingAndMisc, A32ExampleTest,
                         ::testing::ValuesIn(data_processing_and_misc));

// The sign in front of an offset comes from the add/subtract bit: E5910004 and E5010004 differ in
// the sign and otherwise read alike. Loads relative to PC print the target, 0 + 8 + 4 = 0000000C.
// The halfword and doubleword forms split their offset over two nibbles. In E71101C2 the bits
// above the register hold a count of 3 and the ASR type. Doubled blanks, as after LDRT and in one
// STRD row, belong to the expected text.
constexpr A32Example loads_and_stores[] = {
    {0xE5910004, "LDR R0,[R1,#$+0004]"},
    {0xE4810004, "STR R0,[R1],#$+0004"},
    {0xE7910102, "LDR R0,[R1,+R2,LSL #$0002]"},
    {0xE59F0004, "LDR R0,0000000C"},
    {0xE1D100B4, "LDRH R0,[R1,#$+0004]"},
    {0xE18200D3, "LDRD R0,R1,[R2,+R3]"},
    {0xE1C200D8, "LDRD R0,R1,[R2,#$+0008]"},
    {0xE08100B2, "STRH R0,[R1],+R2"},
    {0xE5010004, "STR R0,[R1,#$-0004]"},
    {0xE5210004, "STR R0,[R1,#$-0004]!"},
    {0xE4B10004, "LDRT  R0,[R1],#$+0004"},
    {0xE4A10004, "STRT R0,[R1],#$+0004"},
    {0xE71101C2, "LDR R0,[R1,-R2,ASR #$0003]"},
    {0xE18200F3, "STRD  R0,R1,[R2,+R3]"},
    {0xE1C200F8, "STRD R0,R1,[R2,#$+0008]"},
    {0xE1DF00B4, "LDRH R0,0000000C"},
    {0xE0F100B4, "LDRHT R0,[R1],#$+0004"},
    {0xE1A40F92, "STREXD R0,R2,R3,[R4]"},
    {0xE1B40F9F, "LDREXD R0,R1,[R4]"},
    {0xE1020091, "SWP R0,R1,[R2]"},
    {0xE1420091, "SWPB R0,R1,[R2]"},
};
INSTANTIATE_TEST_SUITE_P(LoadsAndStores, A32ExampleTest, ::testing::ValuesIn(loads_and_stores));

// Some fields hold one less than the number printed: SSAT stores 7 for #$0008, while USAT stores 8
// for the same text. BFC stores its top bit, so its width is 11 - 4 + 1 = 8; UBFX stores the width
// less one. A register field of 15 drops an operand and changes the name, which separates USAD8
// from USADA8.
constexpr A32Example media[] = {
    {0xE6AF0472, "SXTB R0,R2,ROR #8"},
    {0xE6A70111, "SSAT R0,#$0008,R1,LSL #$0002"},
    {0xE6810452, "PKHTB R0,R1,R2,ASR #$0008"},
    {0xE6810072, "SXTAB16 R0,R1,R2"},
    {0xE780F211, "USAD8 R0,R1,R2"},
    {0xE7803211, "USADA8 R0,R1,R2,R3"},
    {0xE7CB021F, "BFC R0,#$0004,#$0008"},
    {0xE7C10211, "BFI R0,R1,#$0004,#$FFFE"},
    {0xE7E70251, "UBFX R0,R1,#$0004,#$0008"},
    {0xE700F231, "SMUADX R0,R1,R2"},
    {0xE7403211, "SMLALD R3,R0,R1,R2"},
    {0xE6E80011, "USAT R0,#$0008,R1,LSL #$0000"},
    {0xE6A70F31, "SSAT16 R0,#$0008,R1"},
    {0xE6110F12, "SADD16 R0,R1,R2"},
    {0xE6710FF2, "UHSUB8 R0,R1,R2"},
    {0xE710F211, "SDIV R0,R1,R2"},
    {0xE7F000F0, "UNDEFINED"},
};
INSTANTIATE_TEST_SUITE_P(Media, A32ExampleTest, ::testing::ValuesIn(media));

// Branch offsets count words: 0x10 * 4 + 8 gives 00000048. BLX to Thumb code has an extra
// half-word bit, which makes that 0000004A. The row at address 0x100 has offset -2, so -8 + 8
// brings it back to itself. Store and load multiple on SP with write-back print as PUSH and POP;
// other bases keep their mode in the name. Words that begin with F have no condition and decode
// from a separate set.
constexpr A32Example branches_and_unconditional[] = {
    {0xE92D4010, "PUSH {R4,LR}"},
    {0xE8BD8010, "POP {R4,PC}"},
    {0xE92D0000, "PUSH {}"},
    {0xE9200006, "STMDB R0!,{R1,R2}"},
    {0xE8100006, "LDMDA R0,{R1,R2}"},
    {0xE8D08006, "LDM R0,R1,R2,PC"},
    {0xE8C00006, "STMIA R0,R1,R2"},
    {0x1B000010, "BLNE 00000048"},
    {0xEA000010, "B 00000048"},
    {0x0A000010, "BEQ 00000048"},
    {0xEAFFFFFE, "B 00000100", 0x100},
    {0xFB000010, "BLX 0000004A"},
    {0xF1080080, "CPSIE I,#$0000"},
    {0xF1020013, "CPS UNPREDICTABLE,#$0013"},
    {0xF10C01C0, "CPSID AIF,#$0000"},
    {0xF1010200, "SETEND BE"},
    {0xF591F004, "PLDW [R1,#$+0004]"},
    {0xF5D1F004, "PLD [R1,#$+0004]"},
    {0xF4D1F004, "PLI [R1,#$+0004]"},
    {0xF55FF004, "PLD 00000004"},
    {0xF51FF004, "UNPREDICTABLE"},
    {0xF7D1F002, "PLD [R1,+R2,LSL #$0000]"},
    {0xF57FF01F, "CLREX"},
    {0xF57FF04A, "DSB ISHST"},
    {0xF57FF040, "DSB "},
    {0xF57FF06F, "ISB SY"},
    {0xF96D0513, "SRSDB SP!,#$0013"},
    {0xF8B00A00, "RFEIA R0!"},
    {0xF7F000F0, "UNPREDICTABLE"},
};
INSTANTIATE_TEST_SUITE_P(BranchesAndUnconditional, A32ExampleTest,
                         ::testing::ValuesIn(branches_and_unconditional));

// Coprocessor numbers 10 and 11 select the floating-point forms and the others print as generic
// transfers. Transfer sizes count words, so 4 gives S0 to S3 in one row but only D8 and D9 in
// another, and 0x10 gives the eight registers D8 to D15. Load offsets are words as well: 2 prints
// as $+0008. A leading F in place of the condition gives the "2" names, as in MCR and MCR2.
constexpr A32Example coprocessor_and_floating_point[] = {
    {0xEE010F10, "MCR P15,#$0000,R0,C1,C0,#$0000"},
    {0xEC410F02, "MCRR P15,#$0000,R0,R1,C2"},
    {0xED901101, "LDC P1,C1,[R0,#$+0004]"},
    {0xEC901100, "LDC P1,C1,[R0],#$0000"},
    {0xEC900A04, "VLDMIA R0,{S0,S1,S2,S3}"},
    {0xED2D8B10, "VPUSH {D8,D9,D10,D11,D12,D13,D14,D15}"},
    {0xECBD8B04, "VPOP {D8,D9}"},
    {0xED900B02, "VLDR D0,[R0,#$+0008]"},
    {0xEE200B10, "VMOV.32 D0[01],R0"},
    {0xEE500B30, "VMOV.S8 R0,D0[01]"},
    {0xEEF10A10, "VMRS R0,FPSCR"},
    {0xED100A01, "VLDR S0,[R0,#$-0004]"},
    {0xED301101, "LDC P1,C1,[R0,#$-0004]!"},
    {0xEE110F10, "MRC P15,#$0000,R0,C1,C0,#$0000"},
    {0xEC510F02, "MRRC P15,#$0000,R0,R1,C2"},
    {0xEE000100, "CDP P1,#$0000,C0,C0,C0,#$0000"},
    {0xEC510B10, "VMOV R0,R1,D0"},
    {0xEC410A10, "VMOV S0,S1,R0,R1"},
    {0xEE000A10, "VMOV S0,R0"},
    {0xEEA00B10, "VDUP.32 Q0,R0"},
    {0xEF000012, "SVC #$0012"},
    {0xEE300A81, "UNDEFINED"},
    {0xFE010F10, "MCR2 P15,#$0000,R0,C1,C0,#$0000"},
    {0xFD901101, "LDC2 P1,C1,[R0,#$+0004]"},
    {0xFDD01101, "LDC2L P1,C1,[R0,#$+0004]"},
    {0xFC510F02, "MRRC2 P15,#$0000,R0,R1,C2"},
};
INSTANTIATE_TEST_SUITE_P(CoprocessorAndFloatingPoint, A32ExampleTest,
                         ::testing::ValuesIn(coprocessor_and_floating_point));

// Encodings whose literal reading would mislead or read past a table.
constexpr A32Example mended_readings[] = {
    // MSR with an immediate is tested before the hints, not read as YIELD or DBG.
    {0xE328F001, " "},
    {0xE328F0F0, " "},
    // Constants beyond 16 bits keep all their digits.
    {0xE3A004FF, "MOV R0,#$FF000000"},
    {0xEF123456, "SVC #$00123456"},
    // SMLAL<xy> names RdLo first, as the other long multiplies do.
    {0xE1403281, "SMLALBB R3,R0,R1,R2"},
    // A move-group count of 0 is a shift by 32 for LSR and ASR.
    {0xE1A01023, "LSR R1,R3,$0020", 0, "move-shift-by-32"},
    {0xE1A01043, "ASR R1,R3,$0020", 0, "move-shift-by-32"},
    // A register pair or list that runs past the last register.
    {0xE1C0F0D0, "UNPREDICTABLE"},
    {0xE1B4FF9F, "UNPREDICTABLE"},
    {0xECD0FA04, "UNPREDICTABLE"},
    {0xEC410A3F, "UNPREDICTABLE"},
    // The unprivileged signed loads, also with PC as the base.
    {0xE0FF00D4, "LDRSBT R0,[PC],#$+0004", 0, "unprivileged-signed-loads"},
    {0xE0FF00F4, "LDRSHT R0,[PC],#$+0004", 0, "unprivileged-signed-loads"},
    {0xE07100DC, "LDRSBT R0,[R1],#$-000C", 0, "unprivileged-signed-loads"},
    // The exception-return LDM keeps a mode other than IA.
    {0xE9508006, "LDMDB R0,R1,R2,PC", 0, "exception-return-mode"},
    {0xE9F08006, "LDMIB R0!,R1,R2,PC", 0, "exception-return-mode"},
    // VMRS and VMSR name the system register they move.
    {0xEEF80A10, "VMRS R0,FPEXC", 0, "system-register-names"},
    {0xEEE80A10, "VMSR FPEXC,R0", 0, "system-register-names"},
    {0xEEF70A10, "VMRS R0,MVFR0", 0, "system-register-names"},
    {0xEEF30A10, "UNDEFINED"},
    // MVFR0 and MVFR1 cannot be written; a write to FPSID is ignored.
    {0xEEE70A10, "UNPREDICTABLE", 0, "read-only-system-registers"},
    {0xEEE60A10, "UNPREDICTABLE", 0, "read-only-system-registers"},
    {0xEEE00A10, "VMSR FPSID,R0", 0, "read-only-system-registers"},
};
// Some rows above by their numbers: E3A004FF rotates FF right by 8, which needs all eight digits.
// E1C0F0D0 would pair R15 with a sixteenth register, ECD0FA04 starts a list of four at S31, and
// EC410A3F would pair S31 with S32. In E1A01023 the count field is 0 and prints as $0020.
INSTANTIATE_TEST_SUITE_P(MendedReadings, A32ExampleTest, ::testing::ValuesIn(mended_readings));

// Keeps the examples and the table of intended differences in step, in both directions. An
// identifier used above must exist in the table, and a table row that comes from a mended reading
// must have an example above.
TEST(A32MendedReadingTest, EveryMendedReadingIsPinnedAndExplained) {
  std::set<std::string> pinned;
  for (const A32Example& example : mended_readings) {
    // Rows without an identifier are still checked for their text but claim no entry in the table.
    if (!example.mended_reading) continue;
    const oracle::IntendedDifference* row = oracle::find_intended_difference(example.mended_reading);
    ASSERT_NE(row, nullptr) << example.mended_reading << " is not in the table of intended differences";
    // Several examples may share one identifier; the set keeps it once, which is enough for the
    // check below.
    pinned.insert(row->id);
  }
  for (const oracle::IntendedDifference& row : oracle::intended_differences())
    if (row.origin == oracle::IntendedDifference::Origin::mended_reading) {
      // Uses EXPECT so that one run lists all rows without an example. Rows of another origin are
      // passed over, since their texts are not pinned here.
      EXPECT_TRUE(pinned.count(row.id)) << row.id << " has no example that pins its text";
    }
}

}  // namespace
}  // namespace kv::disasm::testing
