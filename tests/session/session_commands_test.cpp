// The session's own command lines, its information exports, the host-output
// mute and the download bracket, on a session started with a stand-in debug
// library that answers 0 to every line it gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "interface_fixture.h"
#include "session_commands.h"
#include "session_record.h"

extern "C" {
// These functions are declared by hand. C linkage carries no types, so a signature that differs
// from the library's would still link and then fail when called.
std::int32_t execute_command(const char*);
std::int32_t execute_command_quiet(const char*);
void disable_log_output();
void enable_log_output();
std::uint32_t start_download();
std::uint32_t end_download();
std::uint8_t get_MCU_info(char*, char*, std::uint16_t*, std::uint32_t*, std::uint32_t*, std::uint8_t*);
std::uint8_t FeaturesSupported(std::int32_t);
std::uint16_t get_API_version();
std::uint16_t get_sessionlib_version();
const char* copyright();
}

namespace kv::sessionlib {
namespace {

using session::session_core;

// The fields start with values that the tests do not expect, so an output that get_MCU_info leaves
// unwritten shows up.
struct McuAnswer {
  std::uint8_t answer = 9;
  char architecture[256] = "x";
  char derivative[256] = "x";
  std::uint16_t id = 7;
  std::uint32_t maximum = 7;
  std::uint32_t page_mask = 7;
  std::uint8_t simulator = 7;
};

McuAnswer mcu_info() {
  McuAnswer a;
  a.answer = get_MCU_info(a.architecture, a.derivative, &a.id, &a.maximum, &a.page_mask, &a.simulator);
  return a;
}

class SessionCommands : public testing::InterfaceFixture {
 protected:
  void start_session() {
    describe_with_library(KV_STANDIN_SPARSE);
    // The library must be described before this call, which loads it. The output is cleared
    // afterwards so that host_said sees just what the test itself causes.
    ASSERT_EQ(init_interface(records.callbacks(), testing::kArmDuv), 1);
    sandbox.host.clear_output();
  }
};

TEST(CommandWords, UpperCasedAndSplitAtBlanksColonsSemicolonsAndEquals) {
  // A run of separators counts as one break: the colon and blank after the first word give no
  // empty word between them.
  EXPECT_EQ(command_words("  kvdebugmode: duv "), (std::vector<std::string>{"KVDEBUGMODE", "DUV"}));
  EXPECT_EQ(command_words("a=b;c:d e"), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_TRUE(command_words("   ").empty());
}

TEST_F(SessionCommands, WithoutALibraryEveryLineIsRefused) {
  EXPECT_EQ(execute_command("ver"), -1);
  EXPECT_TRUE(logged("ROUTINE NOT ACTIVE"));
  EXPECT_FALSE(host_said("Kelvane UNIT_VESK"));
}

TEST_F(SessionCommands, SessionCommandsAndLibraryLines) {
  start_session();
  struct Row {
    const char* line;
    std::int32_t result;
    const char* host_line;  // a line the host gets, or empty
  };
  for (const Row& row : {
           Row{"ver", -1, "Kelvane UNIT_VESK     1.27"},
           Row{"VER", -1, "Kelvane API          1.01"},
           Row{"help", -1, ""},
           Row{"erase", 0, ""},
           Row{"KVDEBUGDEVICE", 0, "Current device is : Kelvane_Test_KVM4"},
           Row{"kvdebugdevice nosuch", 1, "No such device configuration exists.(NOSUCH)"},
           Row{"KVDEBUGMODE", 0, "Current debug mode is DUV (In-Circuit Debug)"},
           Row{"KVDEBUGMODE: bogus", 1, "No such debug mode is available.(BOGUS)"},
       }) {
    sandbox.host.clear_output();
    EXPECT_EQ(execute_command(row.line), row.result) << row.line;
    // An empty host_line means that the output is not checked, not that the host got nothing.
    if (row.host_line[0] != '\0') {
      EXPECT_TRUE(host_said(row.host_line)) << row.line;
    }
  }
  EXPECT_EQ(execute_command("KVWRITEPROJECTINI sec key value"), 0);
  // The line is upper-cased before it is split, so the section, key and value are all stored in
  // capitals.
  EXPECT_EQ(sandbox.host.setting("SEC", "KEY"), "VALUE");
  EXPECT_TRUE(logged(" Result = command_unrecognized"));
}

TEST_F(SessionCommands, TestRangeStopsAtItsEndAndAtANumberThatDoesNotParse) {
  start_session();
  using Poke = void(std::uint32_t, std::uint8_t);
  using Calls = unsigned();
  // Both functions are looked up in the library that the session has open, so they reach the same
  // memory and counter that the commands use.
  auto* poke = reinterpret_cast<Poke*>(session_core().debug_library.symbol("standin_poke"));
  auto* calls = reinterpret_cast<Calls*>(session_core().debug_library.symbol("standin_test_write_calls"));
  ASSERT_NE(poke, nullptr);
  ASSERT_NE(calls, nullptr);
  poke(0x21, 0xBA);
  struct Row {
    const char* line;
    unsigned tests;
    const char* host_line;
    bool done;
  };
  // Both ends of a range are tested: 0x20 to 0x23 makes four tests, and the error at 0x21 does not
  // stop them. An end below the start makes none and still finishes. The range ending at $FFFFFFFF
  // would never end if a 32-bit address simply ran on past it. A number must parse as a whole, so
  // 5q is refused, though the command still answers 0.
  for (const Row& row : {
           Row{"KVTESTRANGE 10 5", 0, "", true},
           Row{"KVTESTRANGE $FFFFFFFE $FFFFFFFF", 2, "", true},
           Row{"kvtestrange 0x20=0x23", 4, "Error at address $00000021", true},
           Row{"KVTESTRANGE zz 5", 0, "Error - start of range is bad.", false},
           Row{"KVTESTRANGE 1 5q", 0, "Error - end of range is bad.", false},
       }) {
    sandbox.host.clear_output();
    // The counter is not reset between rows, so the difference is compared.
    const unsigned before = calls();
    EXPECT_EQ(execute_command(row.line), 0) << row.line;
    EXPECT_EQ(calls() - before, row.tests) << row.line;
    if (row.host_line[0] != '\0') {
      EXPECT_TRUE(host_said(row.host_line)) << row.line;
    }
    EXPECT_EQ(host_said("KVTESTRANGE Done."), row.done) << row.line;
  }
  EXPECT_FALSE(host_said("Error at address $00000022"));
}

TEST_F(SessionCommands, TestLoadOfAMissingFileStillEndsTheDownload) {
  start_session();
  // command_words would capitalize this name and split it at the colon, so the command has to take
  // it from the line as given.
  const std::string file = dir.path() + "/Missing:Image.S19";
  EXPECT_EQ(execute_command(("KVTESTLOAD " + file).c_str()), 0);
  EXPECT_TRUE(host_said("Loading TEst File " + file)) << "the name keeps its case and its colon";
  EXPECT_TRUE(host_said("ERROR while loading " + file));
  // A failed load must close the download as well, or the session would go on as if one were still
  // running.
  EXPECT_FALSE(session_core().download_in_progress);
  EXPECT_TRUE(logged("End_Download"));
}

TEST_F(SessionCommands, WhileTheLibraryIsNotActiveEveryCommandIsABadCommand) {
  start_session();
  // The library stays loaded and just the fatal flag is set. That is enough to refuse even ver,
  // which needs nothing from the library.
  session::set_vesk_fatal_error(true);
  for (const char* line :
       {"ver", "KVDEBUGDEVICE", "KVDEBUGMODE duv", "MENUTEST1", "KVTESTRANGE 1 2", "erase"}) {
    sandbox.host.clear_output();
    EXPECT_EQ(execute_command(line), -1) << line;
    EXPECT_TRUE(host_said("Bad Command")) << line;
    EXPECT_FALSE(host_said("KVTESTRANGE Done.")) << line;
  }
}

TEST_F(SessionCommands, TheQuietVariantAndTheLogOutputExportsMuteTheHost) {
  start_session();
  // The quiet call mutes the host for one command and then restores the setting, while
  // disable_log_output lasts until enable_log_output.
  EXPECT_EQ(execute_command_quiet("KVDEBUGDEVICE"), 0);
  EXPECT_FALSE(host_said("Current device is"));
  EXPECT_EQ(session_record().state.suppress_output, 0) << "restored afterwards";
  disable_log_output();
  execute_command("KVDEBUGDEVICE");
  EXPECT_FALSE(host_said("Current device is"));
  enable_log_output();
  execute_command("KVDEBUGDEVICE");
  EXPECT_TRUE(host_said("Current device is"));
}

TEST_F(SessionCommands, McuInformationAndFeaturesFollowTheDeviceAndMode) {
  // Before a session starts the call answers 0 but still fills in its outputs, with the simulator
  // flag at 1.
  McuAnswer none = mcu_info();
  EXPECT_EQ(none.answer, 0);
  EXPECT_STREQ(none.architecture, "Quelv");
  EXPECT_STREQ(none.derivative, "None");
  EXPECT_EQ(none.maximum, 0xFFFFFFFFu);
  EXPECT_EQ(none.simulator, 1);
  EXPECT_EQ(FeaturesSupported(5), 0);

  start_session();
  // The architecture is changed after the start, so the name ARM shows that it is read at the time
  // of the call.
  session_record().state.current_architecture_type = KV_ARCHARM;
  McuAnswer started = mcu_info();
  EXPECT_EQ(started.answer, 1);
  EXPECT_STREQ(started.architecture, "ARM");
  EXPECT_EQ(started.maximum, 0xFFFFFFFFu);
  EXPECT_EQ(started.page_mask, 0u);
  EXPECT_EQ(started.simulator, 0);
  EXPECT_TRUE(logged("Result : IsSimulator=FALSE"));
  struct Row {
    std::int32_t feature;
    std::uint8_t answer;
  };
  // Feature 5 is the one that changes with the session: it was refused above before the start.
  for (const Row& row : {Row{5, 1}, Row{3, 0}, Row{4, 0}, Row{1, 0}, Row{7, 0}, Row{100, 0}})
    EXPECT_EQ(FeaturesSupported(row.feature), row.answer) << row.feature;
}

TEST_F(SessionCommands, VersionsAndNotice) {
  // The numbers are the printed versions without the point: 101 for 1.01 and 127 for 1.27. The log
  // has 127 in hexadecimal, 007F.
  EXPECT_EQ(get_API_version(), 101);
  EXPECT_EQ(get_sessionlib_version(), 127);
  EXPECT_TRUE(logged("GET_UNITVESK_VERSION: result = 007F"));
  const char* notice = copyright();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(logged(std::string("copyright result = ") + notice[0]));
}

TEST_F(SessionCommands, ADownloadNeedsADeviceAndEndsOnce) {
  // start_download answers 0 with or without a device, so download_in_progress has to be checked
  // to see whether a download began.
  EXPECT_EQ(start_download(), 0u);
  EXPECT_FALSE(session_core().download_in_progress) << "no device selected";
  start_session();
  EXPECT_EQ(start_download(), 0u);
  EXPECT_TRUE(session_core().download_in_progress);
  EXPECT_EQ(end_download(), 1u) << "an empty image is a warning";
  EXPECT_FALSE(session_core().download_in_progress);
  // The log is cleared so that the warning below can come from the second end_download alone.
  log.clear();
  EXPECT_EQ(end_download(), 0u);
  EXPECT_TRUE(logged("Warning - Not Downloading"));
}

}  // namespace
}  // namespace kv::sessionlib
