/*
 * Checks how a device's description file decides what the server tells gdb about each core, and
 * how the debug file gets its name. The first tests call the single lookups on small files written
 * for one case: file names, core count, core type and the FPU mark. The fixture then runs the
 * whole load, which combines those lookups and fills the shared target settings. The lookups count
 * cores from 1, while the settings and the list of texts are indexed from 0.
 */
#include "kv/gdbserver/target_descriptions.h"

#include <gtest/gtest.h>

#include "capture_console.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver {
namespace {

using kv::testing::TempDir;
using testing::CaptureConsole;

// The two files are looked up separately and start from different folders: the target description
// from the support folder, the memory map from the folder of the description file. A key for core
// 2 leaves core 1 with the device-wide key. A per-core key whose file name is the default one
// counts as not given, so sub/target.xml gives way to dev.xml.
TEST(CoreFiles, PerCoreKeysThenDeviceKeysThenTheDefaultNames) {
  struct Case {
    const char* what;
    const char* device_section;  // the keys of the device's section
    std::int32_t core;
    const char* target_description;  // below the support folder
    const char* memory_map;          // beside the description file
  };
  const Case cases[] = {
      {"no keys", "", 1, "target.xml", "memory.xml"},
      {"device-wide keys", "TARGET_XML=dev.xml\nMEMORY_XML=dev_map.xml", 1, "dev.xml", "dev_map.xml"},
      {"a per-core key for another core", "TARGET_XML=dev.xml\nTARGET_XML_CORE2=core2.xml", 1, "dev.xml",
       "memory.xml"},
      {"the per-core key of the core",
       "TARGET_XML=dev.xml\nTARGET_XML_CORE2=core2.xml\nMEMORY_XML_CORE2=m2.xml", 2, "core2.xml", "m2.xml"},
      {"a per-core key naming the default file", "TARGET_XML_CORE1=sub/target.xml\nTARGET_XML=dev.xml", 1,
       "dev.xml", "memory.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The section is written in another letter case than the device name passed below, so every
    // row with keys also shows that case is ignored in the lookup.
    const std::string ddf =
        dir.write_file("Vend/Fam/Part.DDF",
                       std::string("[runControl]\nNUMCORES=2\n[VEND_fam_PART]\n") + c.device_section + "\n");
    const CoreFiles files = core_files(ddf, "Vend_Fam_Part", "/support/", c.core);
    EXPECT_EQ(files.target_description, std::string("/support/") + c.target_description);
    EXPECT_EQ(files.memory_map, dir.file("Vend/Fam/") + c.memory_map);
  }
}

// A file that cannot be read is treated like no file at all: the answer is a default and not an
// error.
TEST(CoreFiles, WithoutDescriptionFileEveryKeyHasItsDefault) {
  EXPECT_EQ(core_files("", "Vend_Fam_Part", "/support/", 1).target_description, "/support/target.xml");
  EXPECT_EQ(described_core_count(""), 1);
  EXPECT_EQ(described_core_type("", 1), "Unknown");
  EXPECT_EQ(described_core_type("/no/such/file.DDF", 1), "Unknown");
}

// The count is kept within 1 to 15: 0 and text that is no number become 1, and 40 is cut to 15.
// Callers can thus use it for the per-core tables without a check of their own.
TEST(DescribedCoreCount, IsADecimalNumberOfCoresTheServerCanHold) {
  const std::pair<const char*, std::int32_t> cases[] = {{"NUMCORES=2", 2},   {"numcores=3", 3},
                                                        {"NUMCORES=two", 1}, {"NUMCORES=0", 1},
                                                        {"NUMCORES=40", 15}, {"", 1}};
  for (const auto& [line, count] : cases) {
    SCOPED_TRACE(line);
    TempDir dir;
    EXPECT_EQ(described_core_count(dir.write_file("d.DDF", std::string("[runControl]\n") + line + "\n")),
              count);
  }
}

// The search is for the name with its double quotes, not for parsed XML. The closing quote keeps
// fpscr2 out, and single quotes do not count. An unreadable file means no FPU.
TEST(TargetDescriptionHasFpu, OnlyTheQuotedRegisterNameCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"  <reg name=\"fpscr\" bitsize=\"32\"/>", true},
      {"<!-- fpscr comes with the FPU -->", false},
      {"<reg name='fpscr'/>", false},
      {"<reg name=\"fpscr2\"/>", false},
  };
  for (const auto& [line, fpu] : cases) {
    SCOPED_TRACE(line);
    TempDir dir;
    EXPECT_EQ(target_description_has_fpu(
                  dir.write_file("t.xml", std::string("<target>\n") + line + "\n</target>\n")),
              fpu);
  }
  EXPECT_FALSE(target_description_has_fpu("/no/such/target.xml"));
}

// Describes a device with two cores, where core 2 names a file of its own. The constructor writes
// only fpu.xml; core2.xml is left out, so that a test decides whether the load can succeed.
class LoadTargetDescriptions : public ::testing::Test {
 protected:
  LoadTargetDescriptions() {
    target_settings().device_name = "Vend_Fam_Part";
    device_description_path() = dir.write_file(
        "support/Vend/Fam/Part.DDF",
        "[runControl]\nNUMCORES=2\ncore1type=Cortex_M4\ncore2Type=CorVu2\n"
        "[Vend_Fam_Part]\nTARGET_XML=fpu.xml\nTARGET_XML_CORE2=core2.xml\nMEMORY_XML=map.xml\n");
    dir.write_file("support/fpu.xml", "<reg name=\"fpscr\"/>\n");
  }

  kv::testing::SharedSandbox sandbox;
  TempDir dir;
  CaptureConsole console;
};

// Core 1 takes the device-wide description and core 2 its own, while both share the one memory map
// key. Core types are stored in lower case whatever the file says. Entry 2 lies beyond the two
// cores of the device and reads unknown.
TEST_F(LoadTargetDescriptions, FillsEveryCoreOfTheDevice) {
  dir.write_file("support/core2.xml", "<reg name=\"r0\"/>\n");
  ASSERT_TRUE(load_target_descriptions(dir.file("support/")));
  const TargetSettings& t = target_settings();
  EXPECT_EQ(target_description_texts(),
            (std::vector<std::string>{"<reg name=\"fpscr\"/>\n", "<reg name=\"r0\"/>\n"}));
  EXPECT_TRUE(t.core_has_fpu[0]);
  EXPECT_FALSE(t.core_has_fpu[1]);
  EXPECT_EQ(t.memory_map_files[0], dir.file("support/Vend/Fam/map.xml"));
  EXPECT_EQ(t.memory_map_files[1], dir.file("support/Vend/Fam/map.xml"));
  EXPECT_EQ(t.core_types[0], "cortex_m4");
  EXPECT_EQ(t.core_types[1], "corvu2");
  EXPECT_EQ(t.core_types[2], "unknown");
  EXPECT_TRUE(console.lines.empty());
}

// The file of core 1 is there, but one core without its file fails the whole load. The second line
// gives the full path that was tried.
TEST_F(LoadTargetDescriptions, AMissingDescriptionIsReportedAndFails) {
  EXPECT_FALSE(load_target_descriptions(dir.file("support/")));
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{"KV-ERROR: Target XML File for Vend_Fam_Part not found",
                                      "KV-ERROR: Target XML File is " + dir.file("support/core2.xml")}));
}

// Each such character becomes one dash and runs are not merged, so the stamp keeps its length. In
// the second row the slashes, the spaces and the colons are all replaced.
TEST(TimedDebugFileName, CharactersThatNoFileNameTakesBecomeDashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-12-27 14:30:05", "gdbserverdebug-2026-12-27-14-30-05.out"},
      {"27/12/2026 2:30:05 PM", "gdbserverdebug-27-12-2026-2-30-05-PM.out"},
      {"a*b&c\\d|e<f>g\"h", "gdbserverdebug-a-b-c-d-e-f-g-h.out"},
  };
  for (const auto& [stamp, name] : cases) EXPECT_EQ(timed_debug_file_name(stamp), name);
}

}  // namespace
}  // namespace kv::gdbserver
