// The UI commands that reach the loaders and the log file through the
// target interpreter, against the emulated M4: HLOADMAP with INFO and
// WHEREIS, LOADALL's map-file load, CAPTURE and CAPTUREOFF.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kv/testing/temp_dir.h"
#include "kvfw/firmware.h"
#include "memory_command_fixture.h"

namespace uicmdtest {
namespace {

using Texts = std::vector<std::string>;

// Matches part of a text, for messages that come among other output.
bool holds(const Texts& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(MemoryCommandTest, HloadmapReadsTheDebugInformationWithoutDownloadingIt) {
  EXPECT_EQ(output_of("INFO"), Texts{"No mapfile currently loaded."});
  const Texts loaded = output_of(std::string("HLOADMAP ") + KVFW_M4_ELF);
  EXPECT_TRUE(holds(loaded, "File loaded properly."));
  EXPECT_FALSE(holds(loaded, "Downloading object data"));
  // WHEREIS pads to eight digits and hex() does not pad, so the six zeros fit a function address
  // of two hex digits.
  EXPECT_EQ(output_of("WHEREIS kvfw_add"), Texts{"000000" + hex(KVFW_M4_ADD) + " = kvfw_add"});
  // The same command reported that no map file was loaded before HLOADMAP, so the changed answer
  // shows that the debug information is now in use.
  EXPECT_EQ(output_of("INFO"), Texts{"No executable code generated for selected line."});
  // Sets up the next check: a second HLOADMAP must warn while this breakpoint exists.
  output_of("BR kvfw_add");
  EXPECT_TRUE(holds(output_of(std::string("HLOADMAP ") + KVFW_M4_ELF),
                    "Warning - Breakpoints set before load. Use NOBR to clear."));
}

TEST_F(MemoryCommandTest, LoadallHandsTheMapFileBesideTheSRecordsToTheMapLoad) {
  kv::testing::TempDir dir;
  const std::string srec = dir.file("kvfw_m4_ram.srec");
  // The records are copied into an empty directory so that the test decides whether a map file
  // lies beside them.
  std::filesystem::copy_file(KVFW_M4_RAM_SREC, srec);
  EXPECT_TRUE(holds(output_of("LOADALL " + srec), "Map file does not exist."));
  // The map file has the name of the record file with another extension. Its content does not
  // matter, since the expected answer depends only on its being there.
  dir.write_file("kvfw_m4_ram.map", "not read in this version");
  const Texts with_map = output_of("LOADALL " + srec);
  EXPECT_TRUE(holds(with_map, "Loadmap is not active in this version."));
  EXPECT_FALSE(holds(with_map, "Map file does not exist."));
}

TEST_F(MemoryCommandTest, CaptureOpensTheLogFileAndCaptureoffClosesOnlyAnOpenOne) {
  kv::testing::TempDir dir;
  const std::string log = dir.file("capture.log");
  // With no log open, CAPTUREOFF must be silent.
  EXPECT_EQ(output_of("CAPTUREOFF"), Texts{});
  EXPECT_EQ(output_of("CAPTURE " + log), Texts{"Opening log file " + log});
  output_of("DUMP.B 20004000 20004003");
  EXPECT_EQ(output_of("CAPTUREOFF"), Texts{"Log file closed."});
  // The file is read only after CAPTUREOFF has closed it, and the row must be followed directly by
  // its line end.
  EXPECT_NE(kv::testing::read_file(log).find("20004000 00 01 02 03\n"), std::string::npos);
}

}  // namespace
}  // namespace uicmdtest
