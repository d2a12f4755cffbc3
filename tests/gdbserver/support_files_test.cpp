// The support-files folder with its fall-backs, the device list scanned from
// it and the description file of one device.
#include <gtest/gtest.h>

#include <algorithm>

#include "kv/gdbserver/support_files.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver {
namespace {

using kv::testing::TempDir;
using Names = std::vector<std::string>;

// The scan promises no order here, so its names are sorted before they are compared. Duplicates
// stay, which lets a test count them.
Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The folder asked for is the same in every row; what differs is the one that exists. With only
// dbgplug/supportFiles_ARM/ present, the Kelvane level is dropped from the path. When none exists
// the last candidate comes back all the same, so a returned path is no proof that the folder is
// there.
TEST(SupportFiles, AMissingFolderFallsBackTwoLevelsUpThenBelowSupportfiles) {
  const struct {
    const char* existing;  // below the temporary folder; empty: none
    const char* found;
  } cases[] = {
      {"dbgplug/Kelvane/supportFiles_ARM/", "dbgplug/Kelvane/supportFiles_ARM/"},
      {"dbgplug/supportFiles_ARM/", "dbgplug/supportFiles_ARM/"},
      {"dbgplug/supportfiles/supportFiles_ARM/", "dbgplug/supportfiles/supportFiles_ARM/"},
      {"", "dbgplug/supportfiles/supportFiles_ARM/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    // A new folder for each row, so that one made for an earlier row cannot satisfy a later one.
    TempDir dir;
    if (*c.existing) dir.make_dir(c.existing);
    EXPECT_EQ(find_support_folder(dir.file("dbgplug/Kelvane/supportFiles_ARM/")), dir.file(c.found));
  }
}

// The folder passed in does not exist, so the scan goes through the fall-back as well. A name ends
// at the first dot of the file name: DV22A.DDF and DV22A.extra.DDF both give Brovik_Fam2_DV22A,
// and both entries stay. The extension counts in either case, while Loose.DDF lies one level too
// high and Hidden.DDF one too deep.
TEST(SupportFiles, DevicesAreTheDescriptionsTwoFolderLevelsDown) {
  TempDir dir;
  dir.write_file("dbgplug/supportFiles_ARM/Brovik/Fam2/DV22A.DDF", "[runControl]\n");
  dir.write_file("dbgplug/supportFiles_ARM/Brovik/Fam2/DV22A.extra.DDF", "[runControl]\n");
  dir.write_file("dbgplug/supportFiles_ARM/Brovik/Fam2/notes.txt", "");
  dir.write_file("dbgplug/supportFiles_ARM/Brovik/Loose.DDF", "[runControl]\n");
  dir.write_file("dbgplug/supportFiles_ARM/Kvtest/K4/M4_test.ddf", "[runControl]\n");
  dir.write_file("dbgplug/supportFiles_ARM/Kvtest/K4/deeper/Hidden.DDF", "[runControl]\n");
  EXPECT_EQ(sorted(scan_device_list(dir.file("dbgplug/Kelvane/supportFiles_ARM"))),
            (Names{"Brovik_Fam2_DV22A", "Brovik_Fam2_DV22A", "Kvtest_K4_M4_test"}));
  EXPECT_TRUE(scan_device_list(dir.file("nowhere/Kelvane/supportFiles_ARM/")).empty());
}

// A name splits into folder, family and part. A name with sovrek in its first or second part leads
// to the Brovik folder, but the family keeps its own spelling, as in SOVREKfam. Names with fewer
// than three parts give no path, nor do those with dot-dot in a part, which would lead out of the
// support folder.
TEST(SupportFiles, TheDescriptionPathOfADevice) {
  const struct {
    const char* name;
    std::optional<std::string> path;
  } cases[] = {
      {"sovrek_fam2_dv22a", "/s/Brovik/fam2/dv22a.DDF"},
      {"Acme_SOVREKfam_x", "/s/Brovik/SOVREKfam/x.DDF"},
      {"Kvtest_K4_M4_test", "/s/Kvtest/K4/M4_test.DDF"},
      {"Kvtest_K4", std::nullopt},
      {"Kvtest_.._x", std::nullopt},
      {"a_b_../../etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device_description_path(c.name, "/s/"), c.path);
  }
}

TEST(SupportFiles, FindingADescriptionHandsItsPathOverOnlyWhenTheFileExists) {
  TempDir dir;
  const std::string file = dir.write_file("dbgplug/supportFiles_ARM/Brovik/fam2/dv22a.DDF", "[runControl]\n");
  const std::string folder = dir.file("dbgplug/Kelvane/supportFiles_ARM/");
  std::vector<std::string> found;
  // Collects what the finder hands over; the two failing calls must leave it untouched, so exactly
  // one path is expected at the end.
  const auto record = [&](const std::string& path) { found.push_back(path); };
  EXPECT_TRUE(find_device_description("Sovrek_fam2_dv22a", folder, record));
  EXPECT_FALSE(find_device_description("Brovik_fam2_dv23", folder, record));
  EXPECT_FALSE(find_device_description("Brovik_fam2", folder, record));
  EXPECT_EQ(found, std::vector<std::string>{file});
}

}  // namespace
}  // namespace kv::gdbserver
