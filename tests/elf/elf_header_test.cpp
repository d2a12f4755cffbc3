// The header check: identification, byte order, class, type and program
// header count, in the four layouts, and the load file's name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {
namespace {

// Writes a small ELF file in the layout of a variant, damages chosen bytes and runs the header
// check, then compares the returned code, the error text and the status output, which can differ
// from one another. The accepting test takes the other way in: it sets the load file name in
// dbinfo, calls test_elf_file and reads the error code back from dbinfo. Both ways leave their
// result in the reader that elf_reader() returns, so that test ends with close_elf_file and sees
// the header and the image dropped.
ElfPlan one_segment(const Variant& v) {
  ElfPlan plan;
  plan.wide = v.wide;
  plan.big_endian = v.big_endian;
  plan.entry = 0x1001;
  plan.segments = {{.vaddr = 0x1000, .paddr = 0x1000, .data = pattern(64)}};
  plan.sections = {{.name = ".text", .flags = 6, .addr = 0x1000, .size = 64}};
  return plan;
}

class HeaderCheck : public ElfFixture, public ::testing::WithParamInterface<Variant> {};

// One fault and what it must give. With status_line false the text must be absent from the host's
// output, not merely optional there, because the test compares the two flags for equality.
struct Refusal {
  const char* what;
  std::function<void(WrittenElf&)> patch;
  std::uint8_t code;
  std::string text;
  bool status_line;
};

TEST_P(HeaderCheck, RefusesEachFaultWithItsCodeAndText) {
  const std::string range_1 = "Error Loading Elf/Dware : Object Data Out of Range 1.";
  // The two shortened files fail at different stages: 12 bytes do not hold the 16-byte
  // identification and count as an invalid header, while 30 bytes hold it but end before e_phnum,
  // which gives the range message and kElfMemory.
  const std::vector<Refusal> refusals = {
      {"no magic", [](WrittenElf& e) { e.bytes[1] = 'e'; }, kElfInvalidHeader, "ERROR - Invalid ELF header.",
       false},
      {"shorter than the identification", [](WrittenElf& e) { e.bytes.resize(12); }, kElfInvalidHeader,
       "ERROR - Invalid ELF header.", false},
      {"data encoding 0", [](WrittenElf& e) { e.bytes[5] = 0; }, kElfBadDataEncoding,
       "ERROR - ELF file format is neither Little nor Big Endian.", true},
      {"data encoding 3", [](WrittenElf& e) { e.bytes[5] = 3; }, kElfBadDataEncoding,
       "ERROR - ELF file format is neither Little nor Big Endian.", true},
      {"class 0", [](WrittenElf& e) { e.bytes[4] = 0; }, kElfBadClass,
       "ERROR - ELF file is neither 32 bit nor 64 bit format.", true},
      {"class 3", [](WrittenElf& e) { e.bytes[4] = 3; }, kElfBadClass,
       "ERROR - ELF file is neither 32 bit nor 64 bit format.", true},
      {"the encoding is tested before the class",
       [](WrittenElf& e) {
         // Class and encoding are both bad here, so the code that comes back tells which test ran
         // first.
         e.bytes[4] = 0;
         e.bytes[5] = 0;
       },
       kElfBadDataEncoding, "ERROR - ELF file format is neither Little nor Big Endian.", true},
      {"a shared object", [](WrittenElf& e) { e.patch(e.layout.e_type(), 3, 2); }, kElfNotExecutable,
       "ERROR - File is not an executable ELF file.", true},
      {"a relocatable file", [](WrittenElf& e) { e.patch(e.layout.e_type(), 1, 2); }, kElfNotExecutable,
       "ERROR - File is not an executable ELF file.", true},
      {"no program headers", [](WrittenElf& e) { e.patch(e.layout.e_phnum(), 0, 2); }, kElfNoProgramHeaders,
       "ERROR - ELF file contains no program headers.", true},
      {"the type is tested before the program header count",
       [](WrittenElf& e) {
         e.patch(e.layout.e_type(), 3, 2);
         e.patch(e.layout.e_phnum(), 0, 2);
       },
       kElfNotExecutable, "ERROR - File is not an executable ELF file.", true},
      {"the header ends inside its fields", [](WrittenElf& e) { e.bytes.resize(30); }, kElfMemory, range_1,
       true},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // The file is written anew for each row, so a patch cannot reach the next one.
    WrittenElf elf = write_elf(one_segment(GetParam()));
    r.patch(elf);
    sandbox.host.clear_output();
    EXPECT_EQ(header_check(file_of(elf)), r.code);
    EXPECT_EQ(error_text(), r.text);
    EXPECT_EQ(output_has(r.text), r.status_line) << output_text();
    EXPECT_FALSE(elf_reader().image.loaded()) << "a refused file is not kept";
    EXPECT_FALSE(elf_reader().elf_header_valid);
  }
}

TEST_P(HeaderCheck, ASoundHeaderIsKeptInThe32BitLayoutWithTheImageLoaded) {
  const Variant v = GetParam();
  WrittenElf elf = write_elf(one_segment(v));
  // Only the low half, 20000001, may survive in the 32-bit e_entry; the upper half is dropped
  // without an error.
  if (v.wide) elf.patch(24, 0xABCD000020000001u, 8);  // e_entry beyond 32 bits
  dbinfo::set_load_file_name(file_of(elf));
  test_elf_file();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  const ElfReader& reader = elf_reader();
  EXPECT_TRUE(reader.elf_header_valid);
  EXPECT_TRUE(reader.image.loaded());
  EXPECT_EQ(reader.image.byte_order(), v.big_endian ? ByteOrder::big : ByteOrder::little);
  const elf_header_type& h = reader.elf_header;
  EXPECT_EQ(h.e_ident[4], v.wide ? 2 : 1);
  EXPECT_EQ(h.e_type, 2);
  // 183 is EM_AARCH64 and 40 is EM_ARM.
  EXPECT_EQ(h.e_machine, v.wide ? 183 : 40);
  EXPECT_EQ(h.e_version, 1u);
  EXPECT_EQ(h.e_entry, v.wide ? 0x20000001u : 0x1001u) << "the low 32 bits";
  EXPECT_EQ(h.e_phoff, elf.layout.phoff);
  EXPECT_EQ(h.e_shoff, elf.layout.shoff);
  // The sizes stay those of the file, although the header is kept in 32-bit fields: a 64-bit file
  // still gives 64 here, not 52.
  EXPECT_EQ(h.e_ehsize, v.wide ? 64 : 52);
  EXPECT_EQ(h.e_phentsize, v.wide ? 56 : 32);
  EXPECT_EQ(h.e_phnum, 1);
  EXPECT_EQ(h.e_shentsize, v.wide ? 64 : 40);
  EXPECT_EQ(h.e_shnum, elf.layout.shnum);
  EXPECT_EQ(h.e_shstrndx, elf.layout.shstrndx);
  EXPECT_TRUE(sandbox.host.output().empty()) << output_text();
  close_elf_file();
  EXPECT_FALSE(elf_reader().image.loaded());
  EXPECT_FALSE(elf_reader().elf_header_valid);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HeaderCheck, kEveryVariant, variant_name);

using LoadFileName = ElfFixture;

TEST_F(LoadFileName, AMissingFileIsLookedForWithTheExtensionElf) {
  // Only prog.elf exists, so both names below must be turned into it: .axf is replaced, and a bare
  // name gets the extension added.
  const std::string elf = file_of(write_elf(one_segment({false, false})), "prog.elf");
  EXPECT_EQ(header_check(files.file("prog.axf")), 0);
  // The reader holds the name that was found, not the one asked for.
  EXPECT_EQ(elf_reader().file_name, elf);
  EXPECT_EQ(header_check(files.file("prog")), 0);

  EXPECT_EQ(header_check(files.file("other.axf")), kElfNoFile);
  EXPECT_EQ(error_text(), "ERROR - Load file " + files.file("other.elf") + " does not exist.");
  EXPECT_TRUE(sandbox.host.output().empty()) << "only the error text tells";
}

}  // namespace
}  // namespace kv::elf::testing
