// DF, PF and PT over the memory target: the feature dump, a feature
// programmed and read back, and the trim kinds with their locations.
#include <gtest/gtest.h>

#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/arm/trim_state.h"
#include "kv/prog/program/feature_commands.h"
#include "kv/prog/program/feature_table.h"
#include "program_fixture.h"

namespace prog_program_test {
namespace {

using program::FeatureBytes;

// Each test stores a feature or sets the trim state directly, runs a command line, then checks
// three things: the return code, the text shown and the bytes left in the target.
class FeatureAndTrim : public ProgramFixture {
 protected:
  // The erase has to come before any PF or PT: a target byte never written reads as its address's
  // low byte plus one, so 0x100 would read 01 and not count as blank.
  void SetUp() override {
    ProgramFixture::SetUp();
    for (std::uint16_t command : {kDF, kPF, kPT}) set_command_active(command, true);
    erase(0, loaded_algorithm().module.module_size);
  }
  // Features and trim settings are reached through free functions and outlive the fixture, so they
  // are reset here to keep them out of the next test.
  void TearDown() override {
    program::clear_features();
    trim_settings() = TrimSettings{};
  }
  // Takes module addresses. It stores directly, bypassing the erase routine, so nothing is added
  // to the target's lists of erased or programmed ranges.
  void erase(std::uint32_t module_address, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) target.store(module_address + i, 0xFF);
  }
  // Switches trim on with its value set. The second location, 0x10 above the first, takes the
  // lowest bit of a nine-bit trim.
  void trim(std::uint8_t kind, std::uint16_t value, std::uint32_t address = 0x10100) {
    trim_settings() = TrimSettings{true, true, kind, address, address + 0x10, 0x01, value};
  }
  // Takes a user address, as the commands do, and converts it before reading the target.
  std::uint8_t at(std::uint32_t user) const { return target.byte(module_address(user)); }
};

// Twenty bytes make one full line and one of four. The twelve missing bytes take three columns
// each, hence 36 spaces before the ASCII part; the unprintable 07 shows as a dot.
TEST_F(FeatureAndTrim, DfShowsSixteenBytesALineWithTheLastFilledOut) {
  FeatureBytes value;
  for (int i = 0; i < 20; ++i) value.push_back(static_cast<std::uint8_t>('A' + i));
  value[1] = 0x07;
  program::store_feature("CAL", value);
  EXPECT_EQ(run("DF CAL"), 0);
  EXPECT_TRUE(shown("Feature Data Display : CAL"));
  EXPECT_TRUE(shown("     OFFSET    DATA                                              ASCII"));
  EXPECT_TRUE(shown("     00000000  41 07 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50   A.CDEFGHIJKLMNOP"));
  EXPECT_TRUE(shown("     00000010  51 52 53 54 " + std::string(36, ' ') + "  QRST"));

  EXPECT_EQ(run("DF"), program::kNoFeatureName);
  EXPECT_TRUE(shown("Error - Feature Name not specified or invalid."));
  EXPECT_EQ(run("DF NONE"), program::kFeatureNotFound);
  EXPECT_TRUE(shown("Error - Feature Not Found."));
}

TEST_F(FeatureAndTrim, PfProgramsTheFeatureInsideTheModuleAndReadsItBack) {
  program::store_feature("CAL", {1, 2, 3, 4, 5});
  EXPECT_EQ(run("PF CAL 10203"), 0);
  EXPECT_TRUE(shown("Programming Feature CAL at $00010203"));
  EXPECT_TRUE(shown(" ... Verified."));
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(at(0x10203 + i), i + 1);
  EXPECT_EQ(at(0x10208), 0xFF);

  // The test never stores DATESTR itself. Its characters fill 10300 to 10309, so the zero byte
  // falls on 1030A.
  EXPECT_EQ(run("PF DATESTR 10300"), 0);
  EXPECT_EQ(at(0x10304), '-');
  EXPECT_EQ(at(0x1030A), 0) << "the date's ten characters and a zero byte";
  EXPECT_EQ(at(0x1030B), 0xFF);

  // Five bytes from 13FFC end at 14000, one past the module's last address 13FFF. From FFFFFFFE
  // the end wraps round to 2 in 32 bits, which must not pass for an address below the module's
  // end.
  EXPECT_EQ(run("PF CAL 13FFC"), program::kFeatureOutsideModule) << "the last byte lies past the end";
  EXPECT_TRUE(shown("Start address does not point into module."));
  EXPECT_EQ(run("PF CAL FFFFFFFE"), program::kFeatureOutsideModule);
  EXPECT_EQ(run("PF CAL"), kBadParameter);
  EXPECT_EQ(run("PF NONE 10400"), program::kFeatureNotFound);
}

TEST_F(FeatureAndTrim, PtProgramsEachKindAtItsLocations) {
  struct Location {
    std::uint32_t address;
    std::uint8_t value;
  };
  struct Case {
    std::uint8_t kind;
    std::uint16_t value;
    std::vector<Location> locations;
    const char* text;
  };
  // The byte kind uses only the low byte, and the word kind puts the high byte first. The nine-bit
  // kinds split the value: 0x0F3 shifted right by one is 79, and the bit shifted out, 1, goes to
  // the second location. 0x0F2 gives the same 79 with a 0.
  const Case cases[] = {
      {kTrimByte, 0x1234, {{0x10100, 0x34}}, "Programming Trim value $34 to location $0100"},
      {kTrimWord, 0x12AB, {{0x10100, 0x12}, {0x10101, 0xAB}}, "Programming Trim Low value $AB to location $0101"},
      {kNineBitTrim, 0x0F3, {{0x10100, 0x79}, {0x10110, 0x01}}, "Programming FTrim value $01 to location $0110"},
      {kNineBitTrim, 0x0F2, {{0x10100, 0x79}, {0x10110, 0x00}}, "Programming Trim value $79 to location $0100"},
      {kNineBitTrimWithAdc, 0x0F3, {{0x10100, 0x79}, {0x10110, 0x01}, {0x1010F, 0x00}}, "ADC26L"},
  };
  // The cases share locations, so each needs blank flash again, and old output must go or an
  // earlier " Success." would satisfy the check.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    erase(0, 0x400);
    sandbox.host.clear_output();
    trim(c.kind, c.value);
    EXPECT_EQ(run("PT"), 0);
    EXPECT_TRUE(shown(c.text));
    EXPECT_TRUE(shown(" Success."));
    for (const Location& l : c.locations) EXPECT_EQ(at(l.address), l.value) << std::hex << l.address;
  }
}

TEST_F(FeatureAndTrim, PtRefusesValuesAndLocationsItCannotProgram) {
  struct Case {
    std::uint8_t kind;
    std::uint16_t value;
    std::int32_t code;
    const char* text;
  };
  // For the byte kind the high byte 12 does not rescue a low byte of FF or 00.
  const Case cases[] = {
      {kTrimByte, 0x12FF, 18, " Error : Trim value is not valid."},
      {kTrimByte, 0x1200, 18, " Error : Trim value is not valid."},
      {kTrimWord, 0xFFFF, 18, " Error : Trim value is not valid."},
      {kNineBitTrim, 0x3FF, 18, " Error : Trim value is not valid."},
      {kNineBitTrim, 0, 18, " Error : Trim value is not valid."},
      {kTrim32Bit, 0x1234, 18, "Error - 32 bit trim not supported."},
  };
  // The list of programmed ranges is not cleared between cases, so its being empty shows that no
  // PT so far has reached the program routine.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    trim(c.kind, c.value);
    EXPECT_EQ(run("PT"), c.code);
    EXPECT_TRUE(shown(c.text));
    EXPECT_TRUE(target.programmed.empty());
  }
  // A missing value is an error only while trim is on; default settings make PT succeed without
  // doing anything.
  trim_settings().value_set = false;
  EXPECT_EQ(run("PT"), 18);
  EXPECT_TRUE(shown(" Error : Trim value not set."));
  trim_settings() = TrimSettings{};
  EXPECT_EQ(run("PT"), 0) << "without trim PT does nothing";
  EXPECT_TRUE(target.programmed.empty());

  // The high location already holds the wanted 12 and is merely reported. The low one holds 55
  // instead of AB, and that alone fails the command.
  trim(kTrimWord, 0x12AB);
  target.store(module_address(0x10100), 0x12);
  target.store(module_address(0x10101), 0x55);
  EXPECT_EQ(run("PT"), 18);
  EXPECT_TRUE(shown("Trim High Location ($0100) has been programmed ($12)."));
  EXPECT_TRUE(shown("Unable to program Trim Low Location $0101 as it is not blank($55)."));
  EXPECT_TRUE(target.programmed.empty());

  // The range is in module addresses and covers just the low location. With the flash unchanged,
  // the same conflict is now skipped and the result turns from 18 to 0.
  loaded_algorithm().options.preserve_ranges.push_back({0x101, 0x101, {}, false});
  EXPECT_EQ(run("PT"), 0);
  EXPECT_TRUE(shown("Skipping Preserved Trim Low Location $0101 as it is not blank($55)."));
}

// User address 10000040 lies 40 above the base, so it maps to module address 8040, while messages
// show the offset 0040. The second PT finds its value already there and still returns 0.
TEST_F(FeatureAndTrim, ABaseAddressOtherThanTheModuleStartProgramsAndChecksOnePlace) {
  Layout layout;
  layout.base = 0x10000000;
  layout.module_start = 0x8000;
  configure(layout);
  erase(0x8000, 0x400);
  trim(kTrimByte, 0x5A, 0x10000040);
  CommandHandlers& handlers = program::program_command_handlers();
  EXPECT_TRUE(handlers.trim_value_to_program()) << "the trim byte reads erased: a VC line is followed by PT";
  EXPECT_EQ(run("PT"), 0);
  EXPECT_FALSE(handlers.trim_value_to_program());
  EXPECT_TRUE(shown(" Success."));
  EXPECT_EQ(target.byte(0x8040), 0x5A);
  EXPECT_EQ(run("PT"), 0);
  EXPECT_TRUE(shown("Trim Location ($0040) has been programmed ($5A)."));
}

}  // namespace
}  // namespace prog_program_test
