// The DWARF steps of open and the read-debug-information routine on
// hand-assembled files: missing and empty debug sections lose only the debug
// information, the producer table, and a ".debug_loc" outside the file that
// fails the read with error 20 and no entry-point report.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dwarf_type_builder.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {
namespace {

using Producer = dbinfo::debug_producer_enum;

// Holds what the tests in this file share: the set-PC-on-load option is switched off before each
// test, and the ELF file is closed after it.
class DwarfLoadDriver : public ElfFixture {
 protected:
  DwarfLoadDriver() { dbinfo::set_set_pc_on_load(false); }
  // Closing here rather than in the test bodies covers the early return of a failed ASSERT, so an
  // open file is not carried into the next test.
  ~DwarfLoadDriver() override { close_elf_file(); }
};

// One file layout with debug sections absent or empty. The sections are added to the plan, and
// each text in said must appear in the output after the read.
struct MissingSections {
  const char* what;
  std::vector<SectionPlan> sections;
  std::vector<std::string> said;
};
// gtest calls this to name the parameter in a failure message, in place of a dump of the object's
// bytes.
void PrintTo(const MissingSections& c, std::ostream* out) { *out << c.what; }

class DwarfLoadWithout : public DwarfLoadDriver, public ::testing::WithParamInterface<MissingSections> {};

TEST_P(DwarfLoadWithout, LoadsTheObjectDataAndOnlyReportsTheEntryPoint) {
  ElfPlan plan = elf_with(GetParam().sections);
  // An odd entry address: the report below is expected to print it unchanged as $00001001, with
  // the low bit still set.
  plan.entry = 0x1001;
  std::uint8_t error = 0;
  const std::string path = file_of(write_elf(plan));
  // The object data must come out non-empty with error 0, which shows that the missing debug
  // sections do not fail the load itself.
  EXPECT_FALSE(stage_all(path, error, true).empty());
  EXPECT_EQ(error, 0);
  read_elf_debug_information();
  EXPECT_EQ(dbinfo::get_load_error_code(), 0);
  for (const std::string& line : GetParam().said)
    EXPECT_TRUE(output_has(line)) << line << "\n" << output_text();
  EXPECT_TRUE(output_has("Debug information will not be loaded")) << output_text();
  EXPECT_TRUE(output_has("Entry point of application is address $00001001.")) << output_text();
  // Both list heads must still be null, so the abandoned debug read leaves no symbol or type
  // behind.
  EXPECT_EQ(dbinfo::get_symbol_list_head(), nullptr);
  EXPECT_EQ(dbinfo::get_type_list_head(), nullptr);
}

// The smallest abbreviation table with content: code 1, a compile unit, no children, the 0, 0 pair
// that ends its attributes and the 0 that ends the table. With it the two info cases get past the
// abbreviation check and reach the one for ".debug_info".
DwarfBytes one_unit_abbrev() {
  return DwarfBytes().uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(0).uleb(0).uleb(0);
}

// The cases follow the order of the checks. The first two stop at ".debug_abbrev", and the last
// two supply a usable one so that ".debug_info" is what is absent or empty.
INSTANTIATE_TEST_SUITE_P(
    Sections, DwarfLoadWithout,
    ::testing::Values(MissingSections{"NoAbbrev",
                                      {},
                                      {"WARNING - ELF file does not contain DWARF 2.0 debug_abbrev section"}},
                      MissingSections{"EmptyAbbrev",
                                      {debug_section(".debug_abbrev", DwarfBytes())},
                                      {"WARNING - ELF file contains empty DWARF 2.0 debug_abbrev section"}},
                      MissingSections{"NoInfo",
                                      {debug_section(".debug_abbrev", one_unit_abbrev())},
                                      {"WARNING - ELF file does not contain DWARF 2.0 debug_info section."}},
                      MissingSections{"EmptyInfo",
                                      {debug_section(".debug_abbrev", one_unit_abbrev()),
                                       debug_section(".debug_info", DwarfBytes())},
                                      {"WARNING - ELF file contains empty DWARF 2.0 debug_info section"}}),
    [](const auto& info) { return std::string(info.param.what); });

// A producer text and the setting expected after open.
struct ProducerCase {
  const char* text;
  std::optional<Producer> producer;  // none: the setting stays
};
void PrintTo(const ProducerCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class DwarfProducer : public DwarfLoadDriver, public ::testing::WithParamInterface<ProducerCase> {};

// The unit carries a single attribute, the producer as an inline string, so no string section is
// needed. Recognition happens in open_elf_file, and the debug information is not read here.
TEST_P(DwarfProducer, IsRecognisedFromTheFirstUnitsText) {
  constexpr std::uint16_t kProducer = 0x25;
  const std::string text = GetParam().text;
  const TypeUnit unit({{kProducer, DW_FORM_string}}, [&](DwarfBytes& b) { b.str(text); });
  // A known starting value makes "not recognised" visible: the texts without a producer must leave
  // exactly this setting.
  dbinfo::set_debug_producer(Producer::SOVREK_GENERIC);
  dbinfo::set_load_file_name(file_of(write_elf(unit.elf())));
  open_elf_file();
  // Checked first because a failed open could also leave the starting setting, and the cases that
  // expect no change would then pass for the wrong reason.
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  EXPECT_EQ(dbinfo::get_debug_producer(), GetParam().producer.value_or(Producer::SOVREK_GENERIC));
}

// Letter case does not matter, as "iccgavril" and "AGAVRIL" show. Extra text matters for some
// names: "ICCGAVRIL 4.1" is not recognised, while "IAR ANSI C/C++ Compiler V5" is accepted with
// its version.
INSTANTIATE_TEST_SUITE_P(
    Texts, DwarfProducer,
    ::testing::Values(ProducerCase{"iccgavril", Producer::IAR}, ProducerCase{"AGAVRIL", Producer::IAR},
                      ProducerCase{"ICCGAVRIL 4.1", std::nullopt},
                      ProducerCase{"ac eabi ppc c-compiler", Producer::ASHCOMBE_PPC_EABI},
                      ProducerCase{"Fenwright Mirtok/L-ISA C/C++ Compiler",
                                   Producer::ASHCOMBE_DRAVIN_LISA_COMPILER},
                      ProducerCase{"IAR ANSI C/C++ Compiler V5", Producer::IAR_ARM},
                      ProducerCase{"iar assembler for arm", Producer::IAR_ARM},
                      ProducerCase{"GNU C17 12.2.1 -mthumb -g", std::nullopt}));

TEST_F(DwarfLoadDriver, ALocationSectionOutsideTheFileFailsTheReadWithoutAnEntryPoint) {
  const TypeUnit unit;
  // Eight zero bytes are a complete, empty location list, so the section is well formed until its
  // size is patched.
  ElfPlan plan = unit.elf({debug_section(".debug_loc", DwarfBytes().u32(0).u32(0))});
  // Written first and patched afterwards, because the place of the section header is known from
  // the finished layout.
  WrittenElf elf = write_elf(plan);
  // The third section after the null one; its sh_size at byte 20 of the header.
  elf.patch(elf.layout.section_header(3) + 20, 0x100000, 4);
  dbinfo::set_load_file_name(file_of(elf));
  open_elf_file();
  // The open still succeeds with the oversized section. The failure belongs to the read that
  // follows.
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  read_elf_debug_information();
  EXPECT_EQ(dbinfo::get_load_error_code(), kElfMemory);
  // The failed read also withdraws the header's valid flag, so later code cannot go on with this
  // file's header.
  EXPECT_FALSE(elf_reader().elf_header_valid);
  EXPECT_TRUE(output_has("Error Loading Elf/Dware : Object Data Out of Range 1.")) << output_text();
  EXPECT_FALSE(output_has("Entry point")) << output_text();
}

}  // namespace
}  // namespace kv::elf::testing
