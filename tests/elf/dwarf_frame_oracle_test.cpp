// The call-frame tables of real firmware against readelf's interpreted
// frames: for every address that an FDE covers, the CFA rule of the row
// that holds it. The files are the DWARF 2 and 4 builds of the firmware, an
// -O2 build of it and an -O2 function whose epilogue in the middle
// remembers and restores the frame state.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dwarf_dump.h"
#include "elf_fixture.h"
#include "kv/current_core.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kvelf/fixtures.h"
#include "kvfw/firmware.h"

namespace kv::elf::testing {
namespace {

// One FDE as readelf reports it, covering first up to but not including end. Each key in rows
// starts a row that holds until the next key.
struct OracleFde {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::map<std::uint32_t, std::string> rows;  // location to CFA rule
  std::string cie_rule;                       // for an FDE without rows of its own
  bool remembers = false;
};

// readelf prints the rows of an entry under its header line; an FDE without
// instructions prints none, so its CIE's rule holds throughout.
std::vector<OracleFde> oracle_fdes(const std::string& path) {
  static const std::regex cie(R"(^([0-9a-f]{8}) [0-9a-f]+ ffffffff CIE)");
  static const std::regex fde(R"(FDE cie=([0-9a-f]{8}) pc=([0-9a-f]+)\.\.([0-9a-f]+))");
  // This pattern also fits the header lines of CIEs and FDEs, which begin with eight hex digits
  // and a word too, so the loop must try it last.
  static const std::regex row(R"(^([0-9a-f]{8}) (\S+))");
  std::map<std::string, std::string> cie_rules;
  std::vector<OracleFde> fdes;
  std::string current_cie;
  bool in_fde = false;
  std::istringstream text(command_output("readelf --debug-dump=frames-interp " + path));
  for (std::string line; std::getline(text, line);) {
    std::smatch m;
    if (std::regex_search(line, m, cie)) {
      current_cie = m[1];
      in_fde = false;
    } else if (std::regex_search(line, m, fde)) {
      // The CIE's rule is copied at this moment, so the CIE must have been printed before its FDE;
      // otherwise the rule is empty.
      fdes.push_back({static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)),
                      static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16)),
                      {},
                      cie_rules[m[1]]});
      in_fde = true;
    } else if (std::regex_search(line, m, row)) {
      if (in_fde)
        fdes.back().rows[static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16))] = m[2];
      else
        cie_rules[current_cie] = m[2];
    }
  }
  // The interpreted listing shows finished rows, not instructions, so a second listing is searched
  // for DW_CFA_remember_state. Counting FDE headers ties the two together: the nth header belongs
  // to fdes[n - 1].
  std::istringstream raw(command_output("readelf --debug-dump=frames " + path));
  std::size_t index = 0;
  for (std::string line; std::getline(raw, line);) {
    if (line.find(" FDE ") != std::string::npos) ++index;
    if (index > 0 && index <= fdes.size() && line.find("DW_CFA_remember_state") != std::string::npos)
      fdes[index - 1].remembers = true;
  }
  return fdes;
}

// With rows at 0x100 and 0x104, address 0x102 finds 0x104 as the first later row and steps back to
// 0x100. If no row starts at or before the address, the CIE's rule applies.
std::string expected_rule(const OracleFde& fde, std::uint32_t address) {
  auto at = fde.rows.upper_bound(address);
  if (at == fde.rows.begin()) return fde.cie_rule;
  return std::prev(at)->second;
}

std::string rule_text(const std::optional<frame_register_result_array_type>& row) {
  if (!row) return "none";
  if (row->cfa_rule == CFA_RULE_EXPRESSION) return "exp";
  std::ostringstream text;
  // A negative offset brings its own sign, so the texts read r13+8 or r7-4, as readelf spells
  // them.
  text << 'r' << row->cfa_register << (row->cfa_offset < 0 ? "" : "+") << row->cfa_offset;
  return text.str();
}

struct FirmwareFile {
  const char* name;
  std::string path;
};
void PrintTo(const FirmwareFile& f, std::ostream* out) { *out << f.name; }

class DwarfFrameOracle : public ElfFixture, public ::testing::WithParamInterface<FirmwareFile> {};

TEST_P(DwarfFrameOracle, EveryCoveredAddressHasTheOraclesCfaRule) {
  dbinfo::set_load_file_name(GetParam().path);
  open_elf_file();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  read_elf_debug_information();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  // The table is questioned only after the file is closed, so its answers must not need the open
  // file.
  close_elf_file();

  CallFrameTable* table = frame_table_of_core(get_debug_info_core());
  ASSERT_NE(table, nullptr);
  const std::vector<OracleFde> fdes = oracle_fdes(GetParam().path);
  ASSERT_FALSE(fdes.empty());
  // Has to stop the test when it fails, since the loop indexes both lists with the same i.
  ASSERT_EQ(table->fde_count(), fdes.size());
  std::size_t remembering = 0;
  for (std::size_t i = 0; i < fdes.size(); ++i) {
    const OracleFde& fde = fdes[i];
    EXPECT_EQ(table->fde_table()[i].initial_location, fde.first) << i;
    EXPECT_EQ(table->fde_table()[i].address_range, fde.end - fde.first) << i;
    remembering += fde.remembers;
    // Asks for every address, not only those where rows start, and stops at the first mismatch so
    // that one wrong row does not flood the output.
    for (std::uint32_t a = fde.first; a < fde.end; ++a)
      ASSERT_EQ(rule_text(table->frame_row(a)), expected_rule(fde, a)) << std::hex << "at " << a;
  }
  const auto [lowest, highest] = std::minmax_element(
      fdes.begin(), fdes.end(), [](const OracleFde& a, const OracleFde& b) { return a.first < b.first; });
  // Keeps first - 1 from wrapping round to the top of the address range.
  ASSERT_GT(lowest->first, 0u);
  EXPECT_EQ(table->frame_row(lowest->first - 1), std::nullopt) << "before the first FDE";
  EXPECT_EQ(table->frame_row(highest->end), std::nullopt) << "after the last FDE";
  // Guards the test itself: without a remembered state in this file, restoring one would go
  // untested.
  if (std::string(GetParam().name) == "frame_epilogues") {
    EXPECT_GT(remembering, 0u) << "no epilogue to test";
  }
}

std::vector<FirmwareFile> frame_files() {
  std::vector<FirmwareFile> files = {{"dwarf4", KVFW_M4_ELF}, {"dwarf2", KVFW_M4_DWARF2_ELF}};
  for (const KvElfFixture* f = kKvElfFixtures; f->name != nullptr; ++f) {
    const std::string name = f->name;
    if (name == "kvfw_m4_o2" || name == "frame_epilogues") files.push_back({f->name, f->elf});
  }
  return files;
}

// The name becomes the suffix of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Firmware, DwarfFrameOracle, ::testing::ValuesIn(frame_files()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::elf::testing
