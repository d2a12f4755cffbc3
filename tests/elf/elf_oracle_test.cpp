// Real ELF files against llvm-readelf and objcopy: the test firmware built
// with arm-none-eabi-gcc (DWARF 2, 3 and 4, Cortex-M4 and M0+, linked into
// flash and into RAM), a big-endian build of it, and small big-endian and
// 64-bit files from clang with ld.lld and from the AArch64 cross gcc. The
// headers and tables the reader builds must be what llvm-readelf lists, the
// staged blocks must cover each loadable segment in 256-byte steps, and the
// object data loaded through the front end must be objcopy's binary image
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "elf_fixture.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/load/load_front_end.h"
#include "kv/testing/temp_dir.h"
#include "kvelf/fixtures.h"

#ifdef KV_HAVE_FIRMWARE
#include "kvfw/firmware.h"
#endif

namespace kv::elf::testing {
namespace {

using kv::load::testing::file_bytes;
using kv::load::testing::flattened;

// Checks the reader against what other tools make of the same files. The listing tool's text is
// parsed line by line into maps of numbers, and from these the tests take the expected headers
// directly, or rebuild the expected blocks together with the file's raw bytes, without help from
// the reader. Each entry pairs an ELF file with its flat binary, which is compared with the object
// data after a load through the front end.
struct ElfFile {
  std::string name;
  std::string elf;
  std::string bin;
};
// GoogleTest finds this by argument lookup and prints the name in place of the object's raw bytes.
void PrintTo(const ElfFile& f, std::ostream* out) { *out << f.name; }

// The names end up in the test names, so each must be unique and made of letters, digits and
// underscores.
std::vector<ElfFile> every_file() {
  std::vector<ElfFile> files;
#ifdef KV_HAVE_FIRMWARE
  files.push_back({"kvfw_m4", KVFW_M4_ELF, KVFW_M4_BIN});
  files.push_back({"kvfw_m4_dwarf3", KVFW_M4_DWARF3_ELF, KVFW_M4_DWARF3_BIN});
  files.push_back({"kvfw_m4_dwarf2", KVFW_M4_DWARF2_ELF, KVFW_M4_DWARF2_BIN});
  files.push_back({"kvfw_m0p", KVFW_M0P_ELF, KVFW_M0P_BIN});
  files.push_back({"kvfw_m4_ram", KVFW_M4_RAM_ELF, KVFW_M4_RAM_BIN});
#endif
  // The table has no count; an entry with a null name ends it.
  for (const KvElfFixture* f = kKvElfFixtures; f->name != nullptr; ++f)
    files.push_back({f->name, f->elf, f->bin});
  return files;
}

// One block of llvm-readelf's LLVM-style listing: every "Key: value" line
// as a number (the one in parentheses where there is one), and the name.
struct Entry {
  std::map<std::string, std::uint64_t> numbers;
  std::string name;

  // A missing key records a failure and gives 0, so the test goes on and reports its other
  // mismatches too.
  std::uint64_t operator[](const std::string& key) const {
    const auto it = numbers.find(key);
    EXPECT_NE(it, numbers.end()) << "llvm-readelf gave no " << key;
    return it == numbers.end() ? 0 : it->second;
  }
};

struct Listing {
  Entry header;
  std::vector<Entry> sections;
  std::vector<Entry> program_headers;
};

// Base 0 takes decimal as well as 0x numbers. The whole text must be a number: "12ab" returns
// false, though value is then already 12, so callers may use value only on true. Empty text and
// numbers too large for 64 bits make stoull throw, which also ends as false.
bool parse_number(const std::string& text, std::uint64_t& value) {
  try {
    std::size_t used = 0;
    value = std::stoull(text, &used, 0);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

// Needs a line with one of the two separators, which the caller checks. "Type: PT_LOAD (0x1)"
// stores 1 under Type. "Flags [ (0x6)" has no colon; its value starts at the parenthesis, three
// characters after the match, and stores 6 under Flags. A separator that is not found is npos, the
// largest value, so the smaller of the two positions ends the key.
void take_line(const std::string& line, Entry& entry) {
  const std::size_t colon = line.find(": ");
  const std::size_t bracket = line.find(" [ (");
  const std::string key = line.substr(0, std::min(colon, bracket));
  const std::string value = colon != std::string::npos ? line.substr(colon + 2) : line.substr(bracket + 3);
  std::uint64_t number = 0;
  // The last parenthesis is taken, so a name that contains one itself stays whole.
  const std::size_t open = value.rfind('(');
  const std::size_t close = value.rfind(')');
  if (open != std::string::npos && close > open &&
      parse_number(value.substr(open + 1, close - open - 1), number)) {
    entry.numbers[key] = number;
    // For ".text (27)" open is 6, and the 5 characters before the space are the name. With open at
    // 0, open - 1 would wrap round and take the whole value as the name.
    if (key == "Name") entry.name = value.substr(0, open == 0 ? 0 : open - 1);
  } else if (parse_number(value.substr(0, value.find(' ')), number)) {
    // Reached for a plain number, or when the parentheses hold none: "52 (bytes)" gives 52. A line
    // without any number is dropped, and shows up only if a test asks for its key.
    entry.numbers[key] = number;
  }
}

Listing llvm_readelf(const std::string& path) {
  Listing listing;
  const std::string command = std::string(KV_LLVM_READELF) + " --elf-output-style=LLVM -h -l -S " + path;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return listing;
  std::string text;
  char buffer[4096];
  // The output is read to its end before pclose, which waits for the command and returns its exit
  // status.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  // The block being filled. It is set again after each emplace_back, so a vector that moves its
  // entries leaves no stale pointer in use. A closing brace does not reset it, so the fields of a
  // block nested in the ELF header, such as Class, land in the header's own entry.
  Entry* entry = nullptr;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line.erase(0, line.find_first_not_of(' '));
    if (line == "ElfHeader {") {
      entry = &listing.header;
    } else if (line == "Section {") {
      entry = &listing.sections.emplace_back();
    } else if (line == "ProgramHeader {") {
      entry = &listing.program_headers.emplace_back();
    } else if (entry != nullptr &&
               (line.find(": ") != std::string::npos || line.find(" [ (") != std::string::npos)) {
      take_line(line, *entry);
    }
  }
  return listing;
}

// Cuts a listed value to the 32-bit field in which the reader keeps it.
std::uint32_t low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

// The blocks the segments give, in load-address order: each segment from
// its load address on, in steps of 256 bytes.
std::vector<StagedBlock> blocks_of(const Listing& l, const Bytes& file) {
  struct Segment {
    std::uint32_t vaddr, paddr, offset, size, flags;
  };
  std::vector<Segment> segments;
  for (const Entry& p : l.program_headers)
    if (p["Type"] == 1 && p["FileSize"] != 0)
      segments.push_back({low(p["VirtualAddress"]), low(p["PhysicalAddress"]), low(p["Offset"]),
                          low(p["FileSize"]), low(p["Flags"])});
  // Segments without file bytes are already left out here, so their addresses have no say in the
  // choice of load address.
  const bool all_equal =
      std::all_of(segments.begin(), segments.end(), [](auto& s) { return s.paddr == s.vaddr; });
  const bool all_zero = std::all_of(segments.begin(), segments.end(), [](auto& s) { return s.paddr == 0; });
  // The physical address counts unless it is zero in all segments. A segment with virtual address
  // 20000000 and physical address 08000400 loads at 08000400; if just one of several segments has
  // physical address 0, it loads at 0.
  const auto load_address = [&](const Segment& s) { return all_equal || all_zero ? s.vaddr : s.paddr; };
  // A stable sort keeps segments with equal load addresses in program header order.
  std::stable_sort(segments.begin(), segments.end(),
                   [&](const Segment& a, const Segment& b) { return load_address(a) < load_address(b); });
  std::vector<StagedBlock> blocks;
  for (const Segment& s : segments) {
    // Steps count from the start of the segment, not from multiples of 256 in the address: 600
    // bytes give blocks of 256, 256 and 88 at offsets 0, 256 and 512.
    for (std::uint32_t at = 0; at < s.size; at += 256) {
      const std::uint32_t n = std::min<std::uint32_t>(256, s.size - at);
      const auto first = file.begin() + s.offset + at;
      blocks.push_back(
          {load_address(s) + at, static_cast<std::uint16_t>(n), s.flags, Bytes(first, first + n)});
    }
  }
  return blocks;
}

class RealFile : public ElfFixture, public ::testing::WithParamInterface<ElfFile> {};

TEST_P(RealFile, HeadersAndTablesAreWhatLlvmReadelfLists) {
  const ElfFile& f = GetParam();
  const Listing oracle = llvm_readelf(f.elf);
  // An empty listing means that the tool gave nothing usable, so there would be nothing to compare
  // with.
  ASSERT_FALSE(oracle.program_headers.empty());
  std::uint8_t error = 0;
  stage_all(f.elf, error, true);
  ASSERT_EQ(error, 0) << output_text();
  const ElfReader& r = elf_reader();

  const elf_header_type& h = r.elf_header;
  const Entry& oh = oracle.header;
  EXPECT_EQ(h.e_ident[4], oh["Class"]);
  EXPECT_EQ(h.e_ident[5], oh["DataEncoding"]);
  EXPECT_EQ(h.e_type, oh["Type"]);
  EXPECT_EQ(h.e_machine, oh["Machine"]);
  EXPECT_EQ(h.e_version, oh["Version"]);
  // The entry point is the one header field cut before the comparison; the two offsets below must
  // match in full.
  EXPECT_EQ(h.e_entry, low(oh["Entry"]));
  EXPECT_EQ(h.e_phoff, oh["ProgramHeaderOffset"]);
  EXPECT_EQ(h.e_shoff, oh["SectionHeaderOffset"]);
  EXPECT_EQ(h.e_flags, oh["Flags"]);
  EXPECT_EQ(h.e_ehsize, oh["HeaderSize"]);
  EXPECT_EQ(h.e_phentsize, oh["ProgramHeaderEntrySize"]);
  EXPECT_EQ(h.e_phnum, oh["ProgramHeaderCount"]);
  EXPECT_EQ(h.e_shentsize, oh["SectionHeaderEntrySize"]);
  EXPECT_EQ(h.e_shnum, oh["SectionHeaderCount"]);
  EXPECT_EQ(h.e_shstrndx, oh["StringTableSectionIndex"]);

  ASSERT_EQ(r.program_headers.size(), oracle.program_headers.size());
  for (std::size_t i = 0; i < r.program_headers.size(); ++i) {
    SCOPED_TRACE("program header " + std::to_string(i));
    const elf32_program_header_type& p = r.program_headers[i];
    const Entry& o = oracle.program_headers[i];
    // The order is that of the 32-bit program header, with the flags next to last. A 64-bit file
    // stores them second, so this also checks that the reader rearranges the fields.
    EXPECT_EQ(p, (elf32_program_header_type{low(o["Type"]), low(o["Offset"]), low(o["VirtualAddress"]),
                                            low(o["PhysicalAddress"]), low(o["FileSize"]), low(o["MemSize"]),
                                            low(o["Flags"]), low(o["Alignment"])}));
  }
  ASSERT_EQ(r.section_headers.size(), oracle.sections.size());
  for (std::size_t i = 0; i < r.section_headers.size(); ++i) {
    SCOPED_TRACE("section " + std::to_string(i));
    const Entry& o = oracle.sections[i];
    EXPECT_EQ(r.section_names[i], o.name);
    EXPECT_EQ(r.section_headers[i],
              (elf32_section_header_type{low(o["Name"]), low(o["Type"]), low(o["Flags"]), low(o["Address"]),
                                         low(o["Offset"]), low(o["Size"]), low(o["Link"]), low(o["Info"]),
                                         low(o["AddressAlignment"]), low(o["EntrySize"])}));
  }
  close_elf_file();
}

TEST_P(RealFile, TheStagedBlocksCoverEveryLoadableSegmentIn256ByteSteps) {
  const ElfFile& f = GetParam();
  const std::vector<StagedBlock> expected = blocks_of(llvm_readelf(f.elf), file_bytes(f.elf));
  // Without this, a file that staged nothing would match an empty expectation.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(stage_all(f.elf), expected);
}

TEST_P(RealFile, TheObjectDataIsObjcopysBinaryImage) {
  const ElfFile& f = GetParam();
  ASSERT_TRUE(kv::load::load_file_data(f.elf, kv::load::load_type::Load_All)) << output_text();
  EXPECT_TRUE(output_has(f.elf + " detected as file type 'ELF/DWARF'.")) << output_text();
  // A flat binary carries no addresses, so this settles the bytes and their distances from one
  // another; the load addresses are settled by the test of the staged blocks.
  EXPECT_EQ(flattened(object_image()), file_bytes(f.bin));
}

INSTANTIATE_TEST_SUITE_P(Peers, RealFile, ::testing::ValuesIn(every_file()),
                         [](const ::testing::TestParamInfo<ElfFile>& info) { return info.param.name; });

}  // namespace
}  // namespace kv::elf::testing
