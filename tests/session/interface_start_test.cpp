// init_interface and close_interface in-process, with the stand-in debug
// libraries in the support folder and a C host record: folders, the log
// file, the device by core mode, the description file and its fallbacks,
// the configuration callbacks and the close sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "config_callbacks.h"
#include "device_selection.h"
#include "interface_fixture.h"
#include "kv/session/device_database.h"
#include "kv/trace_log.h"
#include "session_record.h"
#include "session_settings.h"

extern "C" {
void enable_test_interface(std::uint32_t);
std::int32_t execute_command(const char*);
std::int32_t execute_command_quiet(const char*);
std::uint8_t get_register(std::uint32_t, std::uint32_t*);
}

namespace kv::sessionlib {
namespace {

using session::session_core;

using testing::kArmDuv;
using testing::kDevice;

class InterfaceStart : public testing::InterfaceFixture {};

// Checks how a stored device name becomes the name and debug mode for each core mode. Some modes
// keep the case, others turn it to upper case; mode 6 also shortens "zunfocore51ac128" to
// "ZF51AC128", and mode 3 drops a name it does not accept. Mode 99 with nothing stored ends at the
// default QV08GP32 in FULLSIM.
TEST(DeviceSelection, CoreModesTakeTheStoredNameAndGiveTheirMode) {
  struct Row {
    std::uint32_t core_mode;
    const char* stored;
    const char* name;
    session::current_debug_mode_type mode;
  };
  for (const Row& row : {
           Row{10, "Kelvane_Test_kvM4", "Kelvane_Test_kvM4", session::DUV},  // arm_duv keeps the case
           Row{9, "Kelvane_Test_kvM4", "KELVANE_TEST_KVM4", session::FULLSIM},
           Row{11, "nexus_part", "NEXUS_PART", session::DUV},
           Row{12, "Dravin_x", "Dravin_x", session::DUV},
           Row{0, "qv08gp32", "QV08GP32", session::FULLSIM},
           Row{3, "no family part", "", session::ICS},
           Row{6, "zunfocore51ac128", "ZF51AC128", session::DUV},
           Row{8, "pk56f80", "PK56F80", session::DUV},
           Row{99, "", "QV08GP32", session::FULLSIM},
       }) {
    // The third argument says whether a name was stored at all; the rows express "not stored" with
    // an empty string.
    const DeviceSelection selection = select_device(row.core_mode, row.stored, row.stored[0] != '\0');
    EXPECT_EQ(selection.name, row.name) << row.core_mode << " " << row.stored;
    EXPECT_EQ(selection.mode, row.mode) << row.core_mode;
  }
  // The vendor is matched without regard to case and at more than one place, while the text around
  // it is kept.
  EXPECT_EQ(renamed_vendor("sovrek_Family_SOVREKpart"), "Brovik_Family_Brovikpart");
}

TEST_F(InterfaceStart, AMissingDescriptionFailsWithKV34298AndTheStartCanBeRetried) {
  install_library(KV_STANDIN_SPARSE, "eclipse_kvm4.so");
  // The library is installed but has no description beside it, so this start fails before anything
  // is loaded.
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(
      error_lines_holding(std::string("Unable to find device information for ") + kDevice + ". KV34298"), 1);
  EXPECT_TRUE(logged("KVMessageDlg : Unable to find device information. KV34298"));
  EXPECT_TRUE(logged("Init_Interface FAILED!!! tgt_coremode = 10"));
  EXPECT_FALSE(session_core().debug_loaded);

  describe(kDevice, "DUV=kvm4\n");
  // No close_interface() in between: a failed start must leave nothing behind that blocks the next
  // one.
  EXPECT_EQ(start(), 1);
  EXPECT_TRUE(session_core().debug_loaded);
  EXPECT_TRUE(logged("Init_Interface Successful tgt_coremode = 10"));
  // The session works on its own copy of the callback record, whose data pointer leads to the
  // session's own state and not to the host's.
  EXPECT_EQ(session_core().callbacks, &session_record().callbacks);
  EXPECT_EQ(session_record().callbacks.vesk_data_struct_ptr, &session_record().state);
  EXPECT_EQ(session::testing::value_at<std::uint32_t>(&session_record().state, 257), 0xFFFFFFFFu);
  EXPECT_EQ(session_record().record_tag, kRecordTag);
}

TEST_F(InterfaceStart, ANilHostRecordIsRefused) {
  EXPECT_EQ(init_interface(nullptr, kArmDuv), 0);
  EXPECT_TRUE(logged("Init_Interface FAILED!!! tgt_coremode = 10"));
  EXPECT_FALSE(session_core().debug_loaded);
}

TEST_F(InterfaceStart, TheFolderQueryIsPassedFromHostApiLevelTwo) {
  describe_with_library(KV_STANDIN_SPARSE);
  ASSERT_EQ(start(), 1);
  // At the initial API level the host's folder query is withheld, although the host record has
  // one. The two settings callbacks are the session's own functions, so the library's settings
  // pass through the session.
  EXPECT_EQ(session_record().callbacks.get_folder, nullptr);
  EXPECT_EQ(session_record().callbacks.write_setting, &CALLBACK_WRITE_CONFIG_DATA);
  EXPECT_EQ(session_record().callbacks.read_setting, &CALLBACK_READ_CONFIG_DATA);
  // The level is read during start, so a second start is needed for it to take effect.
  session_settings().host_api_level = 2;
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(session_record().callbacks.get_folder,
            session::testing::field_value(records.callbacks()->get_folder));
}

TEST_F(InterfaceStart, TheSupportFolderDropsTheMakerSubfolderWhenTheDevicesFileIsAboveIt) {
  // No description exists here, so both starts fail; the folders are still worked out before that
  // point and can be checked.
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(session_core().support_folder, base_folder() + "Kelvane/");
  // With this file in dbgplug/ itself, the Kelvane/ part is dropped from the support folder and
  // the description folder moves up with it.
  dir.write_file("ide/dbgplug/vesk_devices_arm.ini", "[KVDEBUG]\n");
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(session_core().support_folder, base_folder());
  EXPECT_EQ(session_core().description_folder, base_folder() + "supportFiles_ARM/");
}

TEST_F(InterfaceStart, TheDebugLogFileIsNamedByTheSessionNumber) {
  sandbox.host.set_setting("KVDEBUG", "DO_DEBUG_OUTPUT", "1");
  struct Row {
    std::uint32_t session;
    const char* file;
  };
  // The session number is added to the character '0' and not printed as a decimal: 1 gives '1',
  // while 10 gives ':', the character ten places after '0'.
  for (const Row& row : {Row{1, "VESK-A8-1.OUT"}, Row{2, "VESK-A8-2.OUT"}, Row{10, "VESK-A8-:.OUT"}}) {
    init_session_number(row.session);
    // The answer is ignored: without a description the start fails, but the log file has been
    // opened by then. The close below ends that file before the next number is used.
    start();
    EXPECT_TRUE(std::filesystem::exists(base_folder() + row.file)) << row.file;
    close_interface();
  }
}

TEST_F(InterfaceStart, ADeviceTheDescriptionCannotGiveFallsBackToTheDefaultDescription) {
  // Called for the folders it creates; the next line overwrites the file with text that has no
  // section.
  describe(kDevice, "");
  dir.write_file("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane/Test/KVM4.DDF", "no description here\n");
  install_library(KV_STANDIN_SPARSE, "eclipse_kvm4.so");
  EXPECT_EQ(start(), 0);
  EXPECT_TRUE(logged("KV721143"));

  // The default lies in the support folder, not beside the device's file, and its section name
  // DEFAULT becomes the session's device name.
  dir.write_file("ide/dbgplug/Kelvane/default.ddf", "[DEFAULT]\nDUV=kvm4\n");
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(session::session_device_name().view(), "DEFAULT");
  EXPECT_TRUE(host_said("Device is DEFAULT"));
}

// This failure comes after the library has been loaded, so start has to undo that itself; the test
// makes no close call of its own.
TEST_F(InterfaceStart, ATargetThatIsNotConnectedFailsTheStartAndTheCloseFollows) {
  describe_with_library(KV_STANDIN_NOT_CONNECTED);
  EXPECT_EQ(start(), 0);
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug.")) << "the library was loaded";
  EXPECT_TRUE(logged("init_failed := true"));
  EXPECT_TRUE(logged("INTERNAL_DPR_CLOSE_INTERFACE: result = true")) << "a failed start closes again";
  EXPECT_FALSE(session_core().debug_loaded);
}

TEST_F(InterfaceStart, CloseStoresDeviceAndModeAndAnswersTrueTwice) {
  EXPECT_EQ(close_interface(), 1) << "before any start";
  describe_with_library(KV_STANDIN_SPARSE);
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(close_interface(), 1);
  EXPECT_EQ(close_interface(), 1);
  EXPECT_EQ(sandbox.host.setting("KVDEBUG", "CURRENTDEVICE"), kDevice);
  EXPECT_EQ(sandbox.host.setting("KVDEBUG", "CURRENTMODE"), "4");
  EXPECT_FALSE(session_core().debug_loaded);
  // The closing flag stays set after the close has finished.
  EXPECT_TRUE(session_core().closing);
}

TEST_F(InterfaceStart, AnExceptionInCloseLeavesTheInRoutineFlagUntilTheNextSessionNumber) {
  describe_with_library(KV_STANDIN_SPARSE);
  ASSERT_EQ(start(), 1);
  // Close stores the device and mode in the host settings, so a failing store raises the exception
  // in the middle of close.
  sandbox.host.set_settings_fail(true);
  EXPECT_EQ(close_interface(), 0);
  EXPECT_TRUE(host_said("Warning - Exception Occured. (KV.2)"));
  EXPECT_TRUE(host_said("Exception Message : host settings store failed"));
  std::uint32_t value = 0;
  // With the flag still set, get_register takes this for a nested call and answers 0 without
  // reaching the library.
  EXPECT_EQ(get_register(15, &value), 0);
  EXPECT_TRUE(logged("GET_REGISTER: IGNORED (ALREADY IN ROUTINE)"));
  log.clear();
  // Setting the session number clears the in-routine flag. The log was emptied first, so the
  // earlier IGNORED line cannot be mistaken for a new one.
  init_session_number(0);
  get_register(15, &value);
  EXPECT_FALSE(logged("IGNORED"));
}

TEST_F(InterfaceStart, AHostFaultInsideAnExportGivesItsWarningAndItsFailureAnswer) {
  describe_with_library(KV_STANDIN_SPARSE);
  ASSERT_EQ(start(), 1);
  sandbox.host.set_settings_fail(true);
  struct Row {
    const char* warning;
    std::function<std::int64_t()> call;
    std::int64_t answer;
  };
  // execute_command adds the command text to its warning and the quiet form does not, though both
  // answer -1. A start that meets the same fault answers 0.
  const Row rows[] = {
      {"Warning - Exception Occured. (KV.22)(KVWRITEPROJECTINI a b c)",
       [] { return execute_command("KVWRITEPROJECTINI a b c"); }, -1},
      {"Warning - Exception Occured. (KV.23)",
       [] { return execute_command_quiet("KVWRITEPROJECTINI a b c"); }, -1},
      {"Warning - Exception Occured. (KV.1)", [this] { return start(); }, 0},
  };
  for (const Row& row : rows) {
    // Every row causes the same exception message, so output left by the previous row would
    // satisfy the checks.
    sandbox.host.clear_output();
    EXPECT_EQ(row.call(), row.answer) << row.warning;
    EXPECT_TRUE(host_said(row.warning)) << row.warning;
    EXPECT_TRUE(host_said("Exception Message : host settings store failed")) << row.warning;
    // These exports clear the in-routine flag after an exception, in contrast to close_interface()
    // in the test above.
    EXPECT_FALSE(in_routine()) << row.warning;
  }
}

TEST_F(InterfaceStart, TheTestInterfaceCodeLetsTheHostSeeTheSessionsRecord) {
  describe_with_library(KV_STANDIN_SPARSE);
  // A wrong code changes nothing: after the start the host's data pointer still leads to the
  // host's own state. Only the code held in the session settings redirects it to the session's
  // record, and the redirection is done by the start that follows.
  enable_test_interface(0x12345678);
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(session::testing::field_value(records.callbacks()->vesk_data_struct_ptr), &records.state());
  enable_test_interface(session_settings().test_interface_access_code);
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(session::testing::field_value(records.callbacks()->vesk_data_struct_ptr),
            &session_record().state);
}

class ConfigurationCallbacks : public InterfaceStart {
 protected:
  // Starts the session before each test body runs. EXPECT is used because the ASSERT macros return
  // from the function, which a constructor does not allow.
  ConfigurationCallbacks() {
    describe_with_library(KV_STANDIN_SPARSE);
    EXPECT_EQ(start(), 1);
  }
  std::string read(const char* key, std::int32_t size) {
    // The buffer starts as "default", so getting that text back shows that no value was found or
    // nothing was written. Its 256 bytes must stay larger than the sizes the tests pass, at most
    // 249.
    char value[256] = "default";
    CALLBACK_READ_CONFIG_DATA("STARTUP", key, size, value);
    return value;
  }
};

TEST_F(ConfigurationCallbacks, WithoutAFileTheHostServesTheLibrary) {
  sandbox.host.set_setting("STARTUP", "SPEED", "4000");
  EXPECT_EQ(read("SPEED", 249), "4000");
  CALLBACK_WRITE_CONFIG_DATA("STARTUP", "SPEED", "1000");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "SPEED"), "1000");
  EXPECT_TRUE(logged("CALLBACK_WRITE_CONFIG_DATA(STARTUP,SPEED)=1000"));
}

TEST_F(ConfigurationCallbacks, ANamedFileServesTheLibraryAndTheHostIsNeverAsked) {
  const std::string file = dir.write_file("settings.ini", "[STARTUP]\nSPEED=4000\n");
  session_settings().configuration_file = file;
  // Counted after the fixture's start, which uses the host settings itself; only calls made from
  // here on would change the totals.
  const std::size_t reads_before = sandbox.host.read_calls().size();
  const std::size_t writes_before = sandbox.host.write_calls().size();
  EXPECT_EQ(read("SPEED", 249), "4000");
  // A size of 3 leaves room for two characters and the terminator, so "4000" comes back as "40".
  EXPECT_EQ(read("SPEED", 3), "40") << "cut to size - 1 and NUL-terminated";
  EXPECT_EQ(read("SPEED", 0), "default") << "no room: nothing written";
  EXPECT_EQ(read("ABSENT", 249), "default");
  CALLBACK_WRITE_CONFIG_DATA("STARTUP", "SPEED", "1000");
  // The write went into the named file, and the next read already sees it there.
  EXPECT_EQ(read("SPEED", 249), "1000");
  EXPECT_EQ(sandbox.host.read_calls().size(), reads_before);
  EXPECT_EQ(sandbox.host.write_calls().size(), writes_before);
  EXPECT_TRUE(logged("MISDIRECT CALLBACK_READ_CONFIG_DATA(STARTUP,SPEED)"));
}

}  // namespace
}  // namespace kv::sessionlib
