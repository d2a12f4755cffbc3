// The session's host link through our stand-in kelvane_core3.so in the
// support folder: connected on demand with the host's identifier setting,
// blocked after a failure until a disconnect, and the host's events, raised
// on the stand-in's own thread, run at the next get_target_state.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "menu_host.h"
#include "session_host_link.h"
#include "session_menus.h"

extern "C" {
// The tests start an interface against MenuHost and then look at its journal, the trace log and
// the host's output. Events raised at the host come in on another thread and are only queued;
// get_target_state runs them on the caller's thread, so a test raises events, joins that thread
// and then makes this call. The choice handlers are free functions that leave what they saw in
// file-level variables, which the fixture resets before each test.
std::uint32_t get_target_state();
}

namespace kv::sessionlib {
namespace {

std::vector<std::uint32_t> chosen;
// Microseconds on the fake clock. The value -1 means that the exchanging choice has not run, which
// keeps it apart from a measured pause of 0.
std::int64_t slept_during_choice = -1;
// A handler receives only a user value and a handle, so it reaches the test's clock through this
// pointer.
kv::testing::FakeClock* clock_of_choice = nullptr;

void note_choice(std::uint32_t, std::uint32_t handle) { chosen.push_back(handle); }

// A choice that talks to the host itself.
void exchanging_choice(std::uint32_t, std::uint32_t handle) {
  // The clock adds up all time slept, so the difference across one menu request is the pause made
  // for that request.
  const std::int64_t before = clock_of_choice->slept();
  Config_Menu_Command(MenuItemChecked, handle, "", 0, nullptr);
  slept_during_choice = clock_of_choice->slept() - before;
}

class SessionHostLink : public testing::InterfaceFixture {
 protected:
  SessionHostLink() {
    chosen.clear();
    slept_during_choice = -1;
    clock_of_choice = &sandbox.clock;
  }

  // The host and the device's description must be in place first, because the start itself already
  // sends a menu over the link.
  void start_session() {
    ASSERT_TRUE(host.ready());
    describe_with_library(KV_STANDIN_SPARSE);
    ASSERT_EQ(start(), 1);
  }
  // Takes effect only when written before start_session, whose menu already makes the first
  // attempt to load the library.
  void set_library_folder_setting(const std::string& folder) {
    dir.write_file("ide/dbgplug/Kelvane/vesk_devices_arm.ini", "[GENERAL]\nPATHTOCORBADLL=" + folder + "\n");
  }
  bool loaded_from(const std::string& path) const {
    return logged("Load Java Library Successful!!!! (" + path + ").");
  }

  // The base class is complete before this member is built, so the sandbox and the support folder
  // can already be used here.
  testing::MenuHost host{sandbox.host, support_folder()};
};

TEST_F(SessionHostLink, WithoutAnIdentifierNothingIsLoadedAndEveryQueryAnswersFalse) {
  sandbox.host.set_setting("GENERAL", "CORBA_IDENTIFIER0", "");
  start_session();
  EXPECT_EQ(connect_to_javalink_service(), 0);
  EXPECT_TRUE(logged("Javalink : Kelvane_Core Warning - No Shared Identifier! = "));
  // The first byte is 7 beforehand, so an untouched reply can be told from one filled with zeros.
  std::uint8_t reply[8192] = {7};
  std::uint8_t request[8192] = {};
  session_javalink_transmit(reply, request);
  EXPECT_EQ(reply[0], 7) << "the reply is left as it was";
  EXPECT_TRUE(logged("KV_Javalink_Transmit IGNORED - Not Connected."));
  // The attempt ends at the missing identifier, before the library is looked for, so the journal
  // counts no connect call either.
  EXPECT_FALSE(logged("Loading Javalink DLL"));
  EXPECT_EQ(host.journal().connect_calls, 0);
  EXPECT_EQ(Config_Menu_Command(MenuAddEntry, 0, "x", 0, nullptr), 0u);
}

TEST_F(SessionHostLink, ConnectsWithBothIdentifierHalvesAndNumbersEveryRequest) {
  sandbox.host.set_setting("GENERAL", "CORBA_IDENTIFIER1", "ABCD");
  start_session();
  EXPECT_EQ(connect_to_javalink_service(), 1);
  // The second half follows the first directly, with no separator between them.
  EXPECT_EQ(std::string(host.journal().last_identifier), std::string(testing::kHostIdentifier) + "ABCD");
  EXPECT_TRUE(host.journal().callback_given);
  const std::uint8_t* block = host.journal().last_block;
  // The number stands in bytes 11 to 14 of the request with the highest byte first, so 7 arrives
  // as 0, 0, 0, 7.
  EXPECT_EQ(block[11] << 24 | block[12] << 16 | block[13] << 8 | block[14], 7) << "the connection number";
}

TEST_F(SessionHostLink, AFailedLoadBlocksUntilTheNextDisconnect) {
  const std::string library = support_folder() + "kelvane_core3.so";
  const std::string aside = dir.path() + "/kelvane_core3.so";
  std::filesystem::rename(library, aside);
  start_session();
  EXPECT_TRUE(logged("Javalink : DLL Load has failed (all attempts)")) << "the menu's first request";
  EXPECT_TRUE(logged("Javalink : location = " + support_folder() + "Kelvane/"));
  // The library is back in place before the next attempt, so only the block left by the first
  // failure can stop that attempt.
  std::filesystem::rename(aside, library);
  log.clear();
  EXPECT_EQ(connect_to_javalink_service(), 0);
  EXPECT_TRUE(logged("Failed javalink_dll_load"));
  EXPECT_FALSE(logged("Loading Javalink DLL"));
  // A disconnect lifts the block even though no connection was open.
  disconnect_from_javalink_service();
  EXPECT_EQ(connect_to_javalink_service(), 1);
  EXPECT_TRUE(loaded_from(library));
}

TEST_F(SessionHostLink, AServiceThatGivesConnectionNumberZeroHasNotConnected) {
  // The library loads, but connection number 0 counts as a failure, so it is unloaded and the link
  // blocked just as after a failed load. Offering number 3 later changes nothing until a
  // disconnect.
  host.set_connect(0, 0);
  start_session();
  EXPECT_EQ(connect_to_javalink_service(), 0);
  EXPECT_TRUE(logged("Javalink : CORE DLL returned invalid session number = 0"));
  EXPECT_EQ(host.journal().shutdown_calls, 1) << "unloaded again";
  host.set_connect(0, 3);
  EXPECT_EQ(connect_to_javalink_service(), 0) << "blocked";
  disconnect_from_javalink_service();
  EXPECT_EQ(connect_to_javalink_service(), 1);
}

TEST_F(SessionHostLink, TheLibraryFolderSettingStaysBelowTheSupportFolder) {
  dir.make_dir("ide/dbgplug/Kelvane/sub");
  std::filesystem::copy_file(KV_CORE3_DIR "/kelvane_core3.so", support_folder() + "sub/kelvane_core3.so");
  struct Row {
    const char* setting;
    bool refused;
    std::string loaded;
  };
  // The setting is trimmed, so " sub " names the folder sub. An absolute path is refused, and so
  // is one that climbs with "..", even where it leads back below the support folder as
  // ../Kelvane/sub does. A refused setting falls back to the library in the support folder itself.
  for (const Row& row : {Row{" sub ", false, support_folder() + "sub/kelvane_core3.so"},
                         Row{"../Kelvane/sub", true, support_folder() + "kelvane_core3.so"},
                         Row{"/tmp", true, support_folder() + "kelvane_core3.so"}}) {
    set_library_folder_setting(row.setting);
    log.clear();
    start_session();
    EXPECT_EQ(connect_to_javalink_service(), 1) << row.setting;
    EXPECT_EQ(logged("library folder refused"), row.refused) << row.setting;
    EXPECT_TRUE(loaded_from(row.loaded)) << row.setting;
    // Closing in each round makes the next start load the library afresh under the new setting.
    close_interface();
  }
}

TEST_F(SessionHostLink, EventsFromTheLinksThreadRunOldestFirstAtTheNextTargetState) {
  start_session();
  // Forgets the handlers of the menu sent at the start, so handle 0x10 belongs to this test alone.
  remove_session_menus();
  host.set_next_handle(0x10);
  const std::uint32_t first = Config_Menu_Command(MenuAddEntry, 0, "first", 0, &note_choice);
  const std::uint32_t second = Config_Menu_Command(MenuAddEntry, 0, "second", 0, &note_choice);
  ASSERT_EQ(first, 0x10u);
  // The entry made second is raised first, so the order of the calls can only be that of the
  // events. The other event carries extra high bits that the handler does not see: 0x7FF00010
  // reaches it as handle 0x10.
  host.raise_events({static_cast<std::int32_t>(second), static_cast<std::int32_t>(0x7FF00000u | first)});
  // After the join every event has been raised, so the empty list shows that they are waiting and
  // not merely late.
  host.join_events();
  EXPECT_TRUE(chosen.empty()) << "nothing runs on the link's thread";
  get_target_state();
  EXPECT_EQ(chosen, (std::vector<std::uint32_t>{second, first}));
  get_target_state();
  EXPECT_EQ(chosen.size(), 2u) << "each event runs once";
}

TEST_F(SessionHostLink, ExchangesOfAQueuedChoiceArePausedOnTheTimeBase) {
  start_session();
  const std::uint32_t handle = Config_Menu_Command(MenuAddEntry, 0, "talks", 0, &exchanging_choice);
  // Called directly first, which gives the measurement without a queued event to compare with.
  exchanging_choice(0, handle);
  EXPECT_EQ(slept_during_choice, 0) << "no pause outside a queued event";
  host.raise_events({static_cast<std::int32_t>(handle)});
  host.join_events();
  get_target_state();
  EXPECT_EQ(slept_during_choice, 20'000) << "10 ms before and after the exchange";
}

TEST_F(SessionHostLink, TheSessionMenuArrivesAndAQueuedChoiceConnectsTheDevice) {
  start_session();
  const std::vector<testing::MenuRequest> menu = host.requests();
  const std::string device = testing::kDevice;
  auto has = [&](std::uint32_t operation, const std::string& caption) {
    for (const testing::MenuRequest& r : menu)
      if (r.operation == operation && r.caption == caption) return true;
    return false;
  };
  EXPECT_TRUE(has(MenuAddEntry, "Mode : " + device + " In-Circuit Debug"));
  EXPECT_TRUE(has(MenuAddSeparator, ""));
  EXPECT_TRUE(has(MenuItemChecked, ""));

  // Connect... is offered only while no debug mode is active. It is the last entry added, so the
  // host's last handle belongs to it.
  session::session_core().current_debug_mode = session::NONE;
  add_session_menus();
  const std::uint32_t connect = host.last_handle();
  ASSERT_EQ(host.requests().back().caption, "Connect...");
  sandbox.host.clear_output();
  host.raise_events({static_cast<std::int32_t>(connect)});
  host.join_events();
  get_target_state();
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug."));
  EXPECT_EQ(session::session_core().current_debug_mode, session::DUV);
}

}  // namespace
}  // namespace kv::sessionlib
