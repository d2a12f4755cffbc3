// Open: section headers and names, the tables it builds, and every corrupt
// header, offset, count or index refused before a single block is staged.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "elf_fixture.h"
#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/load/load_front_end.h"
#include "kv/testing/temp_dir.h"

namespace kv::elf::testing {
namespace {

using kv::load::load_file_data;
using kv::load::load_type;

// Writes two-segment ELF files in each layout, patches single header fields in place and opens the
// result, through the load front end or through stage_all, which hands back the staged blocks and
// the error code. Where a patch must be tolerated, the blocks of the unpatched file serve as the
// expected value. Tests that look into the reader's tables afterwards pass true as the third
// argument of stage_all and then call close_elf_file, which empties those tables.
constexpr std::uint32_t kShtNobits = 8;

// The second segment has 24 bytes in the file and 64 in memory. The .bss section takes up the
// difference: it starts at 0x2000 + 24 = 0x2018 and its 40 bytes end just below 0x2040.
ElfPlan two_segments(const Variant& v) {
  ElfPlan plan;
  plan.wide = v.wide;
  plan.big_endian = v.big_endian;
  plan.segments = {{.vaddr = 0x1000, .paddr = 0x1000, .data = pattern(40)},
                   {.vaddr = 0x2000, .paddr = 0x2000, .data = pattern(24, 9), .memsz = 64, .flags = 6}};
  plan.sections = {{.name = ".text", .flags = 6, .addr = 0x1000, .size = 40},
                   {.name = ".data", .flags = 3, .addr = 0x2000, .size = 24},
                   {.name = ".bss", .type = kShtNobits, .flags = 3, .addr = 0x2018, .size = 40}};
  return plan;
}

class Open : public ElfFixture, public ::testing::WithParamInterface<Variant> {};

// One patch and the message it must give. Rows marked wide_only write a value beyond 32 bits into
// an 8-byte field, which the 32-bit layout does not have; there the patch would run into the next
// field.
struct Corruption {
  const char* what;
  std::function<void(WrittenElf&)> patch;
  std::string message;
  bool wide_only = false;
};

// In the rows that move an offset, number 4 goes with data that starts at or past the end of the
// file, and number 1 with data that starts inside it and runs out.
std::string out_of_range(int test) {
  return "Error Loading Elf/Dware : Object Data Out of Range " + std::to_string(test) + ".";
}

TEST_P(Open, ACorruptFileIsRefusedWithItsRangeMessageAndLoadsNothing) {
  const std::string names_refused = "Error Loading Elf/Dware : Section Name Table Index Out of Range.";
  // Measures the file handed to the patch, so one row fits both layouts. The rows capture it by
  // reference, which holds because they run before this function returns.
  const auto end_of = [](const WrittenElf& e) { return e.bytes.size(); };
  const std::vector<Corruption> corruptions = {
      {"the name table's sh_offset past the end",
       [&](WrittenElf& e) {
         const ElfLayout& l = e.layout;
         e.patch(l.section_header(l.shstrndx) + l.sh_offset(), end_of(e) + 100, l.word());
       },
       out_of_range(4)},
      {"a section name past the end",
       [&](WrittenElf& e) { e.patch(e.layout.section_header(1) + e.layout.sh_name(), end_of(e), 4); },
       out_of_range(4)},
      {"a section name that runs to the end of the file",
       [&](WrittenElf& e) {
         const ElfLayout& l = e.layout;
         // The name table is moved onto the last byte of the file, and that byte is made non-zero,
         // so a name read from there meets no terminating zero before the file ends.
         e.bytes.back() = 'A';
         e.patch(l.section_header(l.shstrndx) + l.sh_offset(), end_of(e) - 1, l.word());
       },
       out_of_range(1)},
      {"e_shstrndx past the section headers",
       [](WrittenElf& e) { e.patch(e.layout.e_shstrndx(), e.layout.shnum, 2); }, names_refused},
      {"e_shstrndx in the reserved range", [](WrittenElf& e) { e.patch(e.layout.e_shstrndx(), 0xFF00, 2); },
       names_refused},
      {"SHN_XINDEX with section 0's sh_link past the section headers",
       [](WrittenElf& e) {
         // 0xFFFF is SHN_XINDEX, which sends the reader to section 0's sh_link for the real index.
         // That index needs the same range check as one taken from e_shstrndx.
         e.patch(e.layout.e_shstrndx(), 0xFFFF, 2);
         e.patch(e.layout.section_header(0) + e.layout.sh_link(), 0x12345, 4);
       },
       names_refused},
      {"e_phoff past the end",
       [&](WrittenElf& e) { e.patch(e.layout.e_phoff(), end_of(e), e.layout.word()); }, out_of_range(4)},
      {"program headers that run past the end",
       [&](WrittenElf& e) { e.patch(e.layout.e_phoff(), end_of(e) - 20, e.layout.word()); }, out_of_range(1)},
      {"e_shoff past the end",
       [&](WrittenElf& e) { e.patch(e.layout.e_shoff(), end_of(e) + 1, e.layout.word()); }, out_of_range(4)},
      {"e_shnum beyond the section headers there are",
       [](WrittenElf& e) { e.patch(e.layout.e_shnum(), e.layout.shnum + 40, 2); }, out_of_range(4)},
      {"an e_shentsize that strides out of the file",
       [](WrittenElf& e) { e.patch(e.layout.e_shentsize(), 0xFFFF, 2); }, out_of_range(4)},
      {"p_offset past the end",
       [&](WrittenElf& e) {
         e.patch(e.layout.program_header(1) + e.layout.p_offset(), end_of(e) + 8, e.layout.word());
       },
       out_of_range(4)},
      {"p_filesz past the end",
       [&](WrittenElf& e) {
         // The size of the whole file is too much for a segment that starts behind the ELF header.
         e.patch(e.layout.program_header(1) + e.layout.p_filesz(), end_of(e), e.layout.word());
       },
       out_of_range(1)},
      {"p_offset + p_filesz beyond 32 bits",
       [](WrittenElf& e) {
         // A sum held in 32 bits would wrap and look harmless: an offset of 0x100 plus FFFFFFF0 is
         // 1000000F0, which cuts to F0. The check has to work without that wrap.
         e.patch(e.layout.program_header(0) + e.layout.p_filesz(), 0xFFFFFFF0u, e.layout.word());
       },
       out_of_range(1)},
      {"a segment that runs past address FFFFFFFF",
       [](WrittenElf& e) {
         const std::size_t ph = e.layout.program_header(1);
         // p_paddr follows p_vaddr in both layouts, so the second patch, one word on, gives the
         // segment the same load address. Only 16 bytes fit from FFFFFFF0 on, and the segment has
         // 24 in the file.
         e.patch(ph + e.layout.p_vaddr(), 0xFFFFFFF0u, e.layout.word());
         e.patch(ph + e.layout.p_vaddr() + e.layout.word(), 0xFFFFFFF0u, e.layout.word());
       },
       "Error Loading Elf/Dware : Segment at FFFFFFF0 Runs Past Address FFFFFFFF."},
      {"a 64-bit p_offset beyond 32 bits",
       [](WrittenElf& e) {
         // The low 32 bits are the segment's true offset, so a reader that cut the value would
         // load the file as if nothing were wrong. The e_shoff row below works the same way.
         e.patch(e.layout.program_header(0) + e.layout.p_offset(),
                 (std::uint64_t{1} << 32) + e.layout.segment_offsets[0], 8);
       },
       out_of_range(4), true},
      {"a 64-bit e_shoff beyond 32 bits",
       [](WrittenElf& e) { e.patch(e.layout.e_shoff(), (std::uint64_t{1} << 32) + e.layout.shoff, 8); },
       out_of_range(4), true},
      {"a 64-bit sh_offset beyond 32 bits",
       [](WrittenElf& e) {
         // Cut to 32 bits, it would name offset 0x40 inside the file.
         const ElfLayout& l = e.layout;
         e.patch(l.section_header(l.shstrndx) + l.sh_offset(), (std::uint64_t{1} << 32) + 0x40, 8);
       },
       out_of_range(4), true},
  };
  for (const Corruption& c : corruptions) {
    if (c.wide_only && !GetParam().wide) continue;
    SCOPED_TRACE(c.what);
    WrittenElf elf = write_elf(two_segments(GetParam()));
    c.patch(elf);
    const std::string path = file_of(elf);
    sandbox.host.clear_output();
    // The file goes through both ways in: the front end shows what the user sees, and stage_all
    // further down gives the error code.
    EXPECT_FALSE(load_file_data(path, load_type::Load_All));
    EXPECT_TRUE(object_blocks().empty()) << "nothing is staged from a refused file";
    EXPECT_TRUE(output_has(c.message)) << output_text();
    EXPECT_TRUE(output_has(path + " detected as file type 'ELF/DWARF'.")) << "its header is sound";

    std::uint8_t error = 0;
    EXPECT_TRUE(stage_all(path, error).empty());
    // The rows share this one code, so the message alone tells the faults apart.
    EXPECT_EQ(error, kElfMemory);
    EXPECT_EQ(error_text(), c.message);
    EXPECT_FALSE(elf_reader().image.loaded());
  }
}

TEST_P(Open, FilesWithoutLoadableSegmentsAreRefusedWithError10) {
  const std::string text = "ERROR - ELF program headers specify no loadable segments.";
  // Type 6 is PT_PHDR, which is not loadable even with data. Type 1 is PT_LOAD, here stripped of
  // its file bytes; the second segment keeps its 64 bytes of memory, and that does not make it
  // loadable.
  for (const std::uint32_t type : {6u, 1u}) {
    SCOPED_TRACE(type);
    ElfPlan plan = two_segments(GetParam());
    for (SegmentPlan& s : plan.segments) {
      s.type = type;
      if (type == 1) s.data.clear();  // PT_LOAD with p_filesz 0
    }
    sandbox.host.clear_output();
    std::uint8_t error = 0;
    EXPECT_TRUE(stage_all(file_of(write_elf(plan)), error).empty());
    EXPECT_EQ(error, kElfNoLoadableSegments);
    EXPECT_EQ(error_text(), text);
    EXPECT_TRUE(output_has(text)) << "the user is told why the load failed";
  }
}

TEST_P(Open, ReadsSectionHeadersAndNamesAndListsTheAllocatedSectionsByAddress) {
  // Section 0 is the null section, so a section's index is its place in the plan plus one: .text
  // is 1, and the first .debug_line, fourth in the plan, is 4.
  ElfPlan plan = two_segments(GetParam());
  plan.sections.push_back({.name = ".debug_line", .flags = 0, .data = pattern(8)});
  plan.sections.push_back({.name = ".rodata", .flags = 2, .addr = 0x1020, .size = 8});
  plan.sections.push_back({.name = ".debug_frame", .flags = 0, .data = pattern(8)});
  plan.sections.push_back({.name = ".debug_line", .flags = 0, .data = pattern(4)});
  plan.sections.push_back({.name = ".debug_frame", .flags = 0});  // empty: not noted
  plan.sections.push_back({.name = ".empty", .flags = 2, .addr = 0x0800});
  plan.sections.push_back({.name = ".note", .type = 7, .flags = 2, .addr = 0x0900, .data = pattern(4)});
  plan.sections.push_back({.name = ".rela", .type = 4, .flags = 2, .addr = 0x0700, .data = pattern(4)});
  const WrittenElf elf = write_elf(plan);
  std::uint8_t error = 0;
  stage_all(file_of(elf), error, true);
  ASSERT_EQ(error, 0) << output_text();
  const ElfReader& r = elf_reader();
  EXPECT_TRUE(r.section_headers_present);
  const std::vector<std::string> names = {
      "",        ".text",        ".data",       ".bss",         ".debug_line",
      ".rodata", ".debug_frame", ".debug_line", ".debug_frame", ".empty",
      ".note",   ".rela",        ".shstrtab"};
  EXPECT_EQ(r.section_names, names);
  ASSERT_EQ(r.section_headers.size(), names.size());
  EXPECT_EQ(r.section_headers[2].sh_addr, 0x2000u);
  EXPECT_EQ(r.section_headers[2].sh_flags, 3u);
  EXPECT_EQ(r.section_headers[3].sh_type, kShtNobits);
  EXPECT_EQ(r.section_headers[3].sh_size, 40u);
  // Type 3 is SHT_STRTAB: the name table, which comes after the planned sections.
  EXPECT_EQ(r.section_headers.back().sh_type, 3u);
  // A later section of the same name replaces an earlier one, 7 over 4. The second .debug_frame,
  // section 8, is empty and so leaves 6 in place.
  EXPECT_EQ(r.debug_line_section, 7u) << "the last non-empty one";
  EXPECT_EQ(r.debug_frame_section, 6u);
  // In address order these are .note at 0x0900, .text at 0x1000, .rodata at 0x1020, .data at
  // 0x2000 and .bss at 0x2018. Type 7 contains bit 1, type 4 of .rela does not; .bss, type 8, does
  // not either and is listed all the same.
  EXPECT_EQ(r.allocated_sections, (std::vector<std::uint32_t>{10, 1, 5, 2, 3}))
      << "by address; a note shares SHT_PROGBITS' type bit, the empty and the relocation section are not "
         "listed";
  EXPECT_EQ(r.lowest_load_address, 0x1000u);
  // 0x2000 + 64 - 1. Counting the file bytes alone would give 0x2017.
  EXPECT_EQ(r.highest_load_address, 0x203Fu) << "to the end of the last segment's memory";
  close_elf_file();
  EXPECT_TRUE(elf_reader().section_headers.empty());
  EXPECT_TRUE(elf_reader().sorted_segments.empty());
}

TEST_P(Open, NameTableIndexesThatNameNoTableOrTheExtendedOne) {
  WrittenElf elf = write_elf(two_segments(GetParam()));
  const ElfLayout& l = elf.layout;
  std::uint8_t error = 0;
  const std::vector<StagedBlock> expected = stage_all(file_of(elf), error, true);
  const std::vector<std::string> names = elf_reader().section_names;
  close_elf_file();
  // Pins the names down first; otherwise the comparison below could succeed on two empty lists.
  ASSERT_EQ(names, (std::vector<std::string>{"", ".text", ".data", ".bss", ".shstrtab"}));

  elf.patch(l.e_shstrndx(), 0xFFFF, 2);
  elf.patch(l.section_header(0) + l.sh_link(), l.shstrndx, 4);
  EXPECT_EQ(stage_all(file_of(elf), error, true), expected);
  EXPECT_EQ(elf_reader().section_names, names) << "SHN_XINDEX: the index is section 0's sh_link";
  close_elf_file();

  // Section 0's sh_link still holds the index patched in above. With e_shstrndx at 0 it must not
  // be used.
  elf.patch(l.e_shstrndx(), 0, 2);
  EXPECT_EQ(stage_all(file_of(elf), error, true), expected);
  // The list keeps one empty name for each of the five section headers, so it can still be indexed
  // alongside them. Without section headers the list itself is empty.
  EXPECT_EQ(elf_reader().section_names, std::vector<std::string>(5)) << "SHN_UNDEF: no names";
  close_elf_file();
}

TEST_P(Open, AFileWithoutSectionHeadersLoadsItsSegmentsWithAWarning) {
  WrittenElf elf = write_elf(two_segments(GetParam()));
  const std::vector<StagedBlock> expected = stage_all(file_of(elf));
  elf.patch(elf.layout.e_shnum(), 0, 2);
  elf.patch(elf.layout.e_shoff(), 0, elf.layout.word());
  sandbox.host.clear_output();
  std::uint8_t error = 0;
  // The blocks come from the program headers alone, so losing the section table costs no object
  // data and leaves the error code at 0.
  EXPECT_EQ(stage_all(file_of(elf), error, true), expected);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(elf_reader().section_headers_present);
  EXPECT_TRUE(elf_reader().section_names.empty());
  EXPECT_EQ(output(), (std::vector<std::string>{"WARNING - ELF/DWARF file contains no section header table.",
                                                "No debug information will be loaded."}));
  close_elf_file();
}

TEST_P(Open, ProgramHeadersSitAtFixedStridesWhateverEPhentsizeSays) {
  WrittenElf elf = write_elf(two_segments(GetParam()));
  const std::vector<StagedBlock> expected = stage_all(file_of(elf));
  // None of these sizes matches a real program header, 32 or 56 bytes, yet the blocks stay the
  // same. e_shentsize is treated differently: 0xFFFF there makes the file fail to open.
  for (const std::uint64_t size : {0u, 40u, 0xFFFFu}) {
    elf.patch(elf.layout.e_phentsize(), size, 2);
    EXPECT_EQ(stage_all(file_of(elf)), expected) << size;
  }
}

TEST_P(Open, ASectionNameIsCutAt255Characters) {
  ElfPlan plan = two_segments(GetParam());
  plan.sections[0].name = std::string(300, 'n');
  std::uint8_t error = 0;
  stage_all(file_of(write_elf(plan)), error, true);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(elf_reader().section_names[1], std::string(255, 'n'));
  // The cut applies to the stored copy only; the next section's name is still found at its own
  // place in the table.
  EXPECT_EQ(elf_reader().section_names[2], ".data");
  close_elf_file();
}

TEST_P(Open, TheTraceListsEachProgramHeader) {
  kv::testing::TempDir trace_dir;
  const std::string trace = trace_dir.file("trace.txt");
  // The trace has to be open before the file is staged, and flushed before it is read back, or the
  // lines looked for may not be in it yet.
  ASSERT_TRUE(dbinfo::debugtext_open(trace));
  stage_all(file_of(write_elf(two_segments(GetParam()))));
  dbinfo::debugtext_flush();
  const std::string text = kv::testing::read_file(trace);
  EXPECT_NE(text.find("ELF_PROGRAM_HEADER :  p_type=$00000001 p_offset=$"), std::string::npos) << text;
  // This is the second segment: 24 bytes in the file is 18 in hex, 64 in memory is 40. The trace
  // puts p_paddr before p_vaddr, the reverse of their order in the file.
  EXPECT_NE(text.find(" p_paddr=$00002000 p_vaddr=$00002000 p_filesz=$00000018 p_memsz=$00000040 "
                      "p_flags=$00000006 p_align=$00000004"),
            std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(Layouts, Open, kEveryVariant, variant_name);

}  // namespace
}  // namespace kv::elf::testing
