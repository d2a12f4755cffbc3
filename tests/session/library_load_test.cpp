// Loading a debug library for a device and mode: which file opens, the
// numbered copy of a second session, the mode fall-backs, the bindings and
// their warnings, and what a failed load leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>

#include "core_fixture.h"
#include "kv/session/forwarding.h"
#include "kv/session/option_fields.h"

namespace kv::session {
namespace {

using kv::testing::FakeHost;
using testing::CoreFixture;

// Both helpers work on the session's support folder: device_with fills it before a load, and
// opened compares the loaded path with it afterwards.
class LibraryLoad : public ::testing::Test, public CoreFixture {
 protected:
  // A device whose libraries for the given modes are the sparse stand-in.
  void device_with(const std::string& keys, const std::string& built = KV_STANDIN_SPARSE) {
    // ASSERT_TRUE leaves this helper and not the calling test, so after a failed use_device no
    // library is installed and the test runs on into its own load.
    ASSERT_TRUE(use_device("KVTEST", keys));
    // substr(8, 3) cuts out the three letters after "eclipse_", so "eclipse_duv.so" gives "duv".
    // The search is case-sensitive and so meets the value in "DUV=duv", not the key.
    for (const char* name : {"eclipse_fcs.so", "eclipse_sim.so", "eclipse_ics.so", "eclipse_duv.so"})
      if (keys.find(std::string(name).substr(8, 3)) != std::string::npos) install_library(built, name);
  }
  bool opened(const std::string& name) const {
    return session_core().debug_library.is_open() &&
           session_core().debug_library.path() == support_folder() + name;
  }
};

TEST(LibraryPath, SessionsFromTwoOnGetTheirNumberBeforeTheExtension) {
  struct Case {
    std::uint32_t session;
    const char* expected;
  };
  for (const Case& c :
       {Case{1, "/s/lib.so"}, Case{2, "/s/lib_2.so"}, Case{3, "/s/lib_3.so"}, Case{12, "/s/lib_12.so"}})
    EXPECT_EQ(numbered_library_path("/s/lib.so", c.session), c.expected) << c.session;
}

TEST_F(LibraryLoad, SessionOneOpensTheNameUnchangedAndBindsTheLibrary) {
  device_with("DUV=duv\n");
  // The name is passed in lower case while the device is KVTEST: the lookup ignores case, and the
  // host's line and setting below still carry KVTEST.
  ASSERT_TRUE(Do_Load_Library("kvtest", DUV));
  EXPECT_TRUE(opened("eclipse_duv.so"));
  EXPECT_TRUE(session_core().debug_loaded);
  EXPECT_EQ(session_core().current_debug_mode, DUV);
  EXPECT_TRUE(host_said("Device is KVTEST"));
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug."));
  EXPECT_EQ(sandbox.host.setting("DEVICE", "CHIPMODE"), "KVTEST");
  EXPECT_FALSE(vesk_fatal_error());
}

TEST_F(LibraryLoad, TheSecondSessionOpensARealCopyMadeBesideTheLibrary) {
  device_with("DUV=duv\n");
  // The number must be set before the load, which takes the file name from it. device_with
  // installs just eclipse_duv.so, so the load itself has to make eclipse_duv_2.so.
  session_core().session_number = 2;
  ASSERT_TRUE(Do_Load_Library("KVTEST", DUV));
  EXPECT_TRUE(opened("eclipse_duv_2.so"));
  struct stat original {
  }, copy{};
  ASSERT_EQ(::stat((support_folder() + "eclipse_duv.so").c_str(), &original), 0);
  // lstat does not follow a symbolic link, so a link in the copy's place fails the S_ISREG check,
  // where stat would report the file it points to. Different inode numbers rule out a hard link,
  // and equal sizes rule out a copy cut short.
  ASSERT_EQ(::lstat((support_folder() + "eclipse_duv_2.so").c_str(), &copy), 0);
  EXPECT_TRUE(S_ISREG(copy.st_mode));
  EXPECT_NE(copy.st_ino, original.st_ino);
  EXPECT_EQ(copy.st_size, original.st_size);
}

TEST_F(LibraryLoad, ACopyThatCannotBeMadeRefusesTheSessionWithTheDialog) {
  device_with("DUV=duv\n");
  session_core().session_number = 2;
  // A folder in the copy's place: the rename over it fails.
  dir.make_dir("ide/dbgplug/Kelvane/eclipse_duv_2.so");
  // With a file inside, the folder cannot be cleared away by a plain remove either.
  dir.write_file("ide/dbgplug/Kelvane/eclipse_duv_2.so/keep", "");
  EXPECT_FALSE(Do_Load_Library("KVTEST", DUV));
  EXPECT_TRUE(
      logged("KVMessageDlg : Can't create debug session. Only two simultaneous in-circuit debug sessions may "
             "be run concurrently. Only one simulation session may be run at a time."));
  EXPECT_EQ(error_lines_holding("Error  while loading DLL : " + support_folder() + "eclipse_duv.so"), 1);
  EXPECT_FALSE(session_core().debug_library.is_open());
}

TEST_F(LibraryLoad, TheLoadCopiesTheHostsProgrammingSettingsIntoTheRecord) {
  device_with("DUV=duv\n");
  // The record holds just a pointer to its ranges, so this array must outlive the load and the
  // checks.
  std::array<vesk_preserve_range_type, 7> ranges{};
  records.state().preserve_ranges = ranges.data();
  FakeHost& host = sandbox.host;
  // The settings number the ranges from 1 and the array from 0, so PRESERVE2 lands in ranges[1];
  // the EEPROM range is ranges[3]. A leading $ marks a hexadecimal number.
  host.set_setting("KVDEBUG", "PRESERVE2_START", "$1000");
  host.set_setting("KVDEBUG", "PRESERVE2_END", "$1FFF");
  host.set_setting("KVDEBUG", "PRESERVE2_ACTIVE", "1");
  host.set_setting("KVTEST", "PRESERVE_EEPROM_START", "$80000000");
  host.set_setting("KVTEST", "PRESERVE_EEPROM", "1");
  host.set_setting("KVDEBUG", "PARTITION_PARAM", "$12345");
  // This setting counts in hundredths: 3276800 is read back below as 32768.0.
  host.set_setting("KVDEBUG", "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", "3276800");
  ASSERT_TRUE(Do_Load_Library("KVTEST", DUV));
  // The braces make a copy, because a field of a packed record may not be aligned for the
  // reference that EXPECT_EQ takes.
  EXPECT_EQ(std::uint32_t{ranges[1].start}, 0x1000u);
  EXPECT_EQ(std::uint32_t{ranges[1].end}, 0x1FFFu);
  EXPECT_EQ(ranges[1].enabled, 1);
  EXPECT_EQ(ranges[0].enabled, 0);
  EXPECT_EQ(std::uint32_t{ranges[3].start}, 0x80000000u);
  EXPECT_EQ(eeprom_range_active(records.state()), 1);
  EXPECT_EQ(std::uint16_t{records.state().partition_param}, 0x2345) << "kept as 16 bits";
  EXPECT_EQ(get_trim(records.state(), TrimField::reference), 32768.0L);
}

TEST_F(LibraryLoad, SimulationModesFallBackToEachOther) {
  struct Case {
    const char* keys;
    current_debug_mode_type requested;
    current_debug_mode_type settled;
    const char* file;
  };
  // The first two devices have just the other simulation mode, so the load settles on that one.
  // The third has both, and the requested mode wins.
  const Case cases[] = {{"GENSIM=sim\n", FULLSIM, GENSIM, "eclipse_sim.so"},
                        {"FULLSIM=fcs\n", GENSIM, FULLSIM, "eclipse_fcs.so"},
                        {"FULLSIM=fcs\nGENSIM=sim\n", FULLSIM, FULLSIM, "eclipse_fcs.so"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    device_with(c.keys);
    ASSERT_TRUE(Do_Load_Library("KVTEST", c.requested));
    EXPECT_EQ(session_core().current_debug_mode, c.settled);
    EXPECT_TRUE(opened(c.file));
    // The rounds share one session, so the library is unloaded before the next device is set up.
    unload_library();
  }
}

TEST_F(LibraryLoad, AMissingLibraryFileFailsTheLoadAndSetsTheFatalFlag) {
  // use_device is called directly, without device_with, so the description names a library that
  // was never installed.
  ASSERT_TRUE(use_device("KVTEST", "DUV=absent\n"));
  EXPECT_FALSE(Do_Load_Library("KVTEST", DUV));
  EXPECT_TRUE(session_core().init_failed);
  EXPECT_TRUE(vesk_fatal_error());
  EXPECT_TRUE(logged("Error Finding DLL for In-Circuit Debug mode, switching to different debug mode."));
  EXPECT_EQ(forward_get_target_state(), 11u);
}

TEST_F(LibraryLoad, UnknownDeviceAndNoModeLoadNothing) {
  device_with("DUV=duv\n");
  // Each refusal is tried with the other argument valid: first an unknown device with a good mode,
  // then a known device with NOMODE.
  EXPECT_FALSE(Do_Load_Library("OTHER", DUV));
  EXPECT_TRUE(host_said("No Device currently loaded."));
  EXPECT_FALSE(Do_Load_Library("KVTEST", NOMODE));
  EXPECT_TRUE(host_said("No Mode currently loaded."));
  EXPECT_FALSE(session_core().debug_library.is_open());
}

TEST_F(LibraryLoad, ModeNoneOpensNothingAndReportsNoInterfaceOnce) {
  device_with("DUV=duv\n");
  // NONE is a mode of its own: the load succeeds without a library, whereas NOMODE is refused.
  ASSERT_TRUE(Do_Load_Library("KVTEST", NONE));
  EXPECT_FALSE(session_core().debug_library.is_open());
  // Asking changes the answer: the first query after the load gives 11 and the next gives 9, so
  // these two calls cannot be swapped or merged.
  EXPECT_EQ(forward_get_target_state(), 11u);
  EXPECT_EQ(forward_get_target_state(), 9u);
}

TEST_F(LibraryLoad, OnlyMissingEntriesThatMatterAreReported) {
  device_with("DUV=duv\n", KV_STANDIN_NO_READ_BYTES);
  ASSERT_TRUE(Do_Load_Library("KVTEST", DUV));
  // One warning in all, and one for read_bytes, means that the two unbound entries checked below
  // were passed over in silence.
  EXPECT_EQ(error_lines_holding("DLL Load Warning : "), 1);
  EXPECT_EQ(error_lines_holding("DLL Load Warning : read_bytes not assigned()."), 1);
  EXPECT_FALSE(session_core().debug.HTITSE_Close.bound());
  EXPECT_FALSE(session_core().debug.put_block.bound());
}

TEST_F(LibraryLoad, TheCommunicationDialogIsBoundOutsideTheSimulationsOnly) {
  struct Case {
    const char* keys;
    current_debug_mode_type mode;
    bool bound;
  };
  for (const Case& c : {Case{"FULLSIM=fcs\n", FULLSIM, false}, Case{"GENSIM=sim\n", GENSIM, false},
                        Case{"ICS=ics\n", ICS, true}, Case{"DUV=duv\n", DUV, true}}) {
    SCOPED_TRACE(c.keys);
    device_with(c.keys);
    ASSERT_TRUE(Do_Load_Library("KVTEST", c.mode));
    EXPECT_EQ(session_core().dialog.show_communication_dialog.bound(), c.bound);
    // An entry left unbound on purpose in a simulation mode must not be reported as missing.
    EXPECT_EQ(error_lines_holding("DLL Load Warning : "), 0);
    unload_library();
  }
}

TEST_F(LibraryLoad, ALibraryWithoutInitInterfaceIsClosedAndLeavesNoEntries) {
  device_with("DUV=duv\n", KV_STANDIN_NO_INIT_INTERFACE);
  EXPECT_FALSE(Do_Load_Library("KVTEST", DUV));
  EXPECT_FALSE(session_core().debug_library.is_open());
  EXPECT_FALSE(session_core().debug_loaded);
  // An entry still bound after the close would point into a library that is no longer open.
  EXPECT_FALSE(session_core().debug.read_bytes.bound());
}

TEST_F(LibraryLoad, ANameThatLeavesTheSupportFolderIsNotOpened) {
  // The first two names carry a path separator. The third has none and would stay inside the
  // folder, yet it is refused in the same way.
  for (const char* name : {"../duv.so", "sub/duv.so", "..duv.so"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(use_device("KVTEST", std::string("DUV=") + name + "\n"));
    sandbox.host.clear_output();
    EXPECT_FALSE(Do_Load_Library("KVTEST", DUV));
    EXPECT_EQ(error_lines_holding("Error  while loading DLL : "), 1);
    EXPECT_FALSE(session_core().debug_library.is_open());
  }
}

}  // namespace
}  // namespace kv::session
