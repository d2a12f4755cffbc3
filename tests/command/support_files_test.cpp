// Device names to description files, the folder fall-backs and the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/command/support_files.h"

namespace commandtest {
namespace {

using kv::command::list_device_description_files;
using kv::command::load_support_file;
using kv::command::resolve_support_folder;
using kv::command::support_file_path;

// Checks how a device name of the form vendor_family_part becomes the path of a description file,
// and how files become names again. support_file_path works on the text alone,
// resolve_support_folder picks the folder, and list_device_description_files builds names from a
// folder tree. load_support_file adds a check that the file exists before it calls the loader, and
// a refused name ends before that.
TEST(SupportFilePath, VendorFamilyAndTheRestNameTheFile) {
  // The first two underscores split the name and later ones stay in the part, so Kv_Fam_Part_x
  // gives Part_x. Empty pieces, dot-dot pieces and slashes of either kind give no path.
  struct Case {
    const char* name;
    std::optional<std::string> path;
  } cases[] = {
      {"Kv_Fam_Part", "/s/Kv/Fam/Part.DDF"},
      {"Kv_Fam_Part_x", "/s/Kv/Fam/Part_x.DDF"},
      {"Any_Sovrek_P1", "/s/Brovik/Sovrek/P1.DDF"},
      {"Kv_Fam_Sovrek2", "/s/Brovik/Fam/Sovrek2.DDF"},
      {"Kv_Fam_../../etc/x", std::nullopt},
      {"Kv_Fam_/etc/passwd", std::nullopt},
      {"Kv_.._Part", std::nullopt},
      {"../x_Fam_Part", std::nullopt},
      {"Kv_Fam_a/b", std::nullopt},
      {"Kv_Fam_a\\b", std::nullopt},
      {"Kv_Fam_..", std::nullopt},
      {"Kv_Fam_", std::nullopt},
      {"Kv__Part", std::nullopt},
      {"_Fam_Part", std::nullopt},
      {"Kv_Fam", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(support_file_path(c.name, "/s/"), c.path) << c.name;
}

class SupportFolderTest : public CommandTest {};

TEST_F(SupportFolderTest, AMissingFolderIsLookedForTwoLevelsUpThenBelowSupportfiles) {
  const std::string existing = dir.make_dir("a/b/c/supportFiles_ARM") + "/";
  EXPECT_EQ(resolve_support_folder(existing), existing);
  const std::string two_up = dir.make_dir("p/q/supportFiles_ARM") + "/";
  EXPECT_EQ(resolve_support_folder(dir.file("p/q/r/supportFiles_ARM/")), two_up);
  EXPECT_EQ(resolve_support_folder(dir.file("x/y/z/supportFiles_ARM/")),
            dir.file("x/y/supportfiles/supportFiles_ARM/"));
}

TEST_F(SupportFolderTest, TheListingNamesEveryDescriptionTwoLevelsDown) {
  dir.write_file("s/Kv/Fam/P1.DDF", "");
  dir.write_file("s/Kv/Fam/P2_big.ddf", "");
  dir.write_file("s/Kv/Fam/notes.txt", "");
  dir.write_file("s/Kv/Other/Q.v2.DDF", "");
  dir.write_file("s/Kv/Top.DDF", "");
  dir.write_file("s/Loose.DDF", "");
  // A folder with the right ending must not be taken for a description.
  dir.make_dir("s/Kv/Fam/P3.DDF");
  std::vector<std::string> names = list_device_description_files(dir.file("s"));
  std::sort(names.begin(), names.end());
  // The ending counts in either case, and a name stops at its first dot: Q.v2.DDF gives Q. Files
  // at another depth are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"Kv_Fam_P1", "Kv_Fam_P2_big", "Kv_Other_Q"}));
}

TEST_F(SupportFolderTest, TheLoaderGetsOnlyAnExistingFileOfAPlainName) {
  const std::string folder = dir.make_dir("s") + "/";
  const std::string file = dir.write_file("s/Kv/Fam/Part.DDF", "");
  // The refused name below leads exactly here, so the refusal is not just a file that does not
  // exist.
  dir.write_file("outside.DDF", "");
  std::vector<std::string> loaded;
  const auto loader = [&](const std::string& path) { loaded.push_back(path); };
  EXPECT_TRUE(load_support_file("Kv_Fam_Part", folder, loader));
  EXPECT_FALSE(load_support_file("Kv_Fam_Missing", folder, loader));
  // A file that is not there is reported by the return value alone; a refused name also writes a
  // line.
  EXPECT_TRUE(texts().empty());
  EXPECT_FALSE(load_support_file("Kv_Fam_../../../outside", folder, loader));
  EXPECT_EQ(loaded, std::vector<std::string>{file});
  EXPECT_EQ(texts(),
            std::vector<std::string>{"Error - device name refused (not vendor_family_part with plain names): "
                                     "Kv_Fam_../../../outside"});
}

}  // namespace
}  // namespace commandtest
