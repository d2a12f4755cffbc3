// Which image file an update takes: the wildcard pattern, the version in the
// extension, ties, and the files that are no image to flash.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kv/probe/firmware_update.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

// An image file as its owner leaves it, whatever the umask.
std::string write_image(const kv::testing::TempDir& dir, const std::string& name,
                        const std::string& content) {
  const std::string path = dir.write_file(name, content);
  // The mode is set after the write, because the umask can only clear bits and the search turns
  // down a file that others may write. EXPECT_EQ is used because ASSERT_EQ needs a function that
  // returns void.
  EXPECT_EQ(chmod(path.c_str(), 0644), 0);
  return path;
}

TEST(FirmwareSearch, TheGreatestNumberAfterTheFirstPointWins) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string pattern;
    std::uint16_t version;
    std::string found;
  };
  // The extension is read as a decimal number, so .0916 counts as 916 although it is four
  // characters long. In x.v2.916 the text after the first point is "v2.916", which is no number,
  // so the result is version 0 with an empty path.
  const std::vector<Case> cases{
      {"three wildcards match .912 only", {"x.912", "x.0916"}, "x.???", 912, "x.912"},
      {"four wildcards match .0916 only", {"x.912", "x.0916"}, "x.????", 916, "x.0916"},
      {"the greatest of several", {"x.905", "x.916", "x.912"}, "x.???", 916, "x.916"},
      {"an extension that is no number is skipped", {"x.9a1", "x.123"}, "x.???", 123, "x.123"},
      {"only extensions that are no number", {"x.9a1", "x.UUU"}, "x.???", 0, ""},
      {"another base name does not match", {"y.999", "x.101"}, "x.???", 101, "x.101"},
      {"the first point counts", {"x.v2.916"}, "x.*", 0, ""},
      {"nothing there", {}, "x.???", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kv::testing::TempDir dir;
    for (const std::string& f : c.files) write_image(dir, f, "image");
    const kv::probe::FoundImage found = kv::probe::search_firmware_pattern(dir.path() + "/" + c.pattern);
    EXPECT_EQ(found.version, c.version);
    EXPECT_EQ(found.path.str(), c.found.empty() ? "" : dir.path() + "/" + c.found);
  }
}

TEST(FirmwareSearch, OfTwoEqualVersionsTheFirstFoundIsKept) {
  kv::testing::TempDir dir;
  write_image(dir, "x.912", "a");
  write_image(dir, "x.0912", "b");
  const kv::probe::FoundImage found = kv::probe::search_firmware_pattern(dir.path() + "/x.*");
  EXPECT_EQ(found.version, 912);
  EXPECT_TRUE(found.path.str() == dir.path() + "/x.912" || found.path.str() == dir.path() + "/x.0912");
  EXPECT_EQ(kv::probe::search_firmware_pattern(dir.path() + "/x.*").path, found.path)
      << "the same every time";
}

// Each decoy carries a higher number than the good 901, so it would win if its own check were
// dropped. The link at .998 points to the good image, so only its being a link can rule it out.
TEST(FirmwareSearch, FoldersLinksAndFilesOthersMayWriteAreNoImages) {
  kv::testing::TempDir dir;
  const std::string good = write_image(dir, "x.901", "good");
  dir.make_dir("x.999");
  ASSERT_EQ(symlink(good.c_str(), (dir.path() + "/x.998").c_str()), 0);
  const std::string open = write_image(dir, "x.997", "written by anyone");
  ASSERT_EQ(chmod(open.c_str(), 0666), 0);
  const kv::probe::FoundImage found = kv::probe::search_firmware_pattern(dir.path() + "/x.???");
  EXPECT_EQ(found.version, 901);
  EXPECT_EQ(found.path.str(), good);
}

// The last two decimal digits are the minor version and keep their leading zero: 905 becomes 9.05,
// not 9.5.
TEST(FirmwareSearch, UpdateVersionTextHasTwoMinorDigits) {
  EXPECT_EQ(kv::probe::update_version_text(916).str(), "9.16");
  EXPECT_EQ(kv::probe::update_version_text(905).str(), "9.05");
  EXPECT_EQ(kv::probe::update_version_text(1200).str(), "12.00");
}

}  // namespace
