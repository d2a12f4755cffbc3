// The session's host menu in-process: the menu a session start sends to a
// host that answers over the Java link, the handler table behind the host's
// handles, the host's choices, and replies that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "interface_fixture.h"
#include "menu_host.h"
#include "session_commands.h"
#include "session_expert_programmer.h"
#include "session_menus.h"

extern "C" {
// MenuHost answers menu requests with handles and keeps every request for the tests to look at.
// Config_Menu_Command sends a request and, when the reply brings a handle and a handler was
// passed, enters both in the handler table with the user value. menu_selected later takes a handle
// from the host and runs the handler behind it. The handlers note their calls in a file-level list
// that the fixture empties. A session's start already sends a menu of its own, so tests that count
// or reuse handles call remove_session_menus first.
std::uint8_t menu_selected(std::uint32_t);
std::int32_t execute_command(const char*);
}

namespace kv::sessionlib {
namespace {

using session::session_core;

struct Call {
  std::uint32_t user_value;
  std::uint32_t handle;
};
std::vector<Call> calls;

void first_handler(std::uint32_t user_value, std::uint32_t handle) { calls.push_back({user_value, handle}); }
void second_handler(std::uint32_t user_value, std::uint32_t handle) {
  // The added 1000 shows which handler ran: a user value of 2 comes back as 1002.
  calls.push_back({user_value + 1000, handle});
}
// Lets a test see that an exception from a handler is caught and reported rather than passed on to
// the host.
void throwing_handler(std::uint32_t, std::uint32_t) { throw std::runtime_error("menu went wrong"); }

class SessionMenus : public testing::InterfaceFixture {
 protected:
  SessionMenus() { calls.clear(); }

  void start_session(const std::string& keys = "DUV=kvm4\n") {
    ASSERT_TRUE(menu.ready());
    describe(testing::kDevice, keys);
    install_library(KV_STANDIN_SPARSE, "eclipse_kvm4.so");
    ASSERT_EQ(start(), 1);
  }
  bool sent(std::uint32_t operation, const std::string& caption) const {
    for (const testing::MenuRequest& r : menu.requests())
      if (r.operation == operation && r.caption == caption) return true;
    return false;
  }

  testing::MenuHost menu{sandbox.host, support_folder()};
};

TEST_F(SessionMenus, TheSessionMenuReachesTheHostWhenTheLibraryLoads) {
  start_session();
  const std::string device = testing::kDevice;
  EXPECT_TRUE(sent(MenuRemoveAll, ""));
  // This caption is sent with a zero byte at its end, so the expected text needs one too.
  EXPECT_TRUE(sent(MenuChangeString, "Device : " + device + std::string(1, '\0')));
  EXPECT_TRUE(sent(MenuSetName, "Menu7 : " + device + " DUV"));
  EXPECT_TRUE(sent(MenuAddEntry, "Mode : " + device + " In-Circuit Debug"));
  EXPECT_TRUE(sent(MenuAddSeparator, ""));
  EXPECT_TRUE(sent(MenuItemChecked, ""));
  EXPECT_FALSE(sent(MenuAddEntry, "Connect...")) << "a library runs";
  EXPECT_TRUE(logged("CALLBACK:Config_Menu_Command(MenuAddSeparator,00000000,'')="));
}

TEST_F(SessionMenus, ConnectIsOfferedOnlyWhenTheDeviceNamesTheCoreModesLibrary) {
  start_session();
  session::DeviceRecord* device = session::device_by_number(1);
  ASSERT_NE(device, nullptr);
  // The start has put the session into a debug mode, in which Connect... is left out, so the mode
  // is taken back by hand.
  session_core().current_debug_mode = session::NONE;
  struct Row {
    std::uint32_t core_mode;
    const char* duv_library;
    bool offered;
  };
  // The description names only a DUV library. The first row has the core mode that uses it, the
  // second a core mode that needs another library, and the third the right core mode with the name
  // removed.
  for (const Row& row : {Row{session::arm_duv, "kvm4", true}, Row{session::arm_fcs, "kvm4", false},
                         Row{session::arm_duv, "", false}}) {
    session_core().core_mode = row.core_mode;
    const std::string duv = row.duv_library;
    // The record holds a length and characters without an end mark. For the empty name only the
    // length changes: the old characters stay behind but no longer count.
    device->in_circuit_debug_library.length = static_cast<std::uint8_t>(duv.size());
    duv.copy(device->in_circuit_debug_library.text, duv.size());
    // Requests add up over the whole test, so only those after this mark belong to the current
    // row.
    const std::size_t before = menu.requests().size();
    add_session_menus();
    const std::vector<testing::MenuRequest> requests = menu.requests();
    const bool offered = std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
                                     [](const testing::MenuRequest& r) { return r.caption == "Connect..."; });
    EXPECT_EQ(offered, row.offered) << row.core_mode << " '" << row.duv_library << "'";
  }
}

TEST_F(SessionMenus, ConnectLoadsTheLibraryInItsMode) {
  start_session();
  session_core().current_debug_mode = session::NONE;
  add_session_menus();
  ASSERT_TRUE(sent(MenuAddEntry, "Connect..."));
  // Drops the output of the start, so the mode line checked below must come from the choice.
  sandbox.host.clear_output();
  EXPECT_EQ(menu_selected(menu.last_handle()), 1);
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug."));
  EXPECT_EQ(session_core().current_debug_mode, session::DUV);
}

TEST_F(SessionMenus, TheLaterHandlerOfAHandleRunsAndRemoveAllForgetsThemAll) {
  start_session();
  remove_session_menus();
  // The host is made to give out 0x500 twice, so two handlers end up behind one handle.
  menu.set_next_handle(0x500);
  EXPECT_EQ(Config_Menu_Command(MenuAddEntry, 0, "first", 1, &first_handler), 0x500u);
  menu.set_next_handle(0x500);
  EXPECT_EQ(Config_Menu_Command(MenuAddSubmenu, 0, "second", 2, &second_handler), 0x500u);
  // An entry without a handler gets its handle from the host but takes no place in the table, so
  // the count stays at 2.
  EXPECT_EQ(Config_Menu_Command(MenuAddEntry, 0, "no handler", 3, nullptr), 0x501u);
  EXPECT_EQ(menu_handler_count(), 2u);

  EXPECT_EQ(menu_selected(0x500), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].user_value, 1002u);
  EXPECT_EQ(calls[0].handle, 0x500u);
  log.clear();
  // A choice with no handler behind it still answers 1 and leaves only a trace line.
  EXPECT_EQ(menu_selected(0x501), 1);
  EXPECT_TRUE(logged("No Menu Handler."));

  remove_session_menus();
  // Gives out 0x500 once more, now without a handler. Had the old entries stayed, choosing it
  // would run one of them and the count of calls would grow to 2.
  menu.set_next_handle(0x500);
  EXPECT_EQ(Config_Menu_Command(MenuAddEntry, 0, "reused", 4, nullptr), 0x500u);
  EXPECT_EQ(menu_selected(0x500), 1);
  EXPECT_EQ(calls.size(), 1u) << "the handle's earlier handlers are forgotten";
}

TEST_F(SessionMenus, AFullHandlerTableRefusesTheNextEntry) {
  start_session();
  // The table has to be empty here, or it would fill before the loop has entered its full
  // capacity.
  remove_session_menus();
  for (std::size_t i = 0; i < kMenuHandlerCapacity; ++i)
    Config_Menu_Command(MenuAddEntry, 0, "entry", static_cast<std::uint32_t>(i), &first_handler);
  ASSERT_EQ(menu_handler_count(), kMenuHandlerCapacity);
  // The request reaches the host before the table turns the handler away, hence a handle other
  // than 0. The host can still report that entry as chosen, and then nothing runs.
  const std::uint32_t refused = Config_Menu_Command(MenuAddEntry, 0, "one more", 7, &second_handler);
  EXPECT_NE(refused, 0u) << "the host still has the entry";
  EXPECT_EQ(menu_handler_count(), kMenuHandlerCapacity);
  EXPECT_TRUE(logged("Menu handler table full"));
  menu_selected(refused);
  EXPECT_TRUE(calls.empty());
}

TEST_F(SessionMenus, ChoicesAreIgnoredWhileFatalAndGuardedAgainstReentryAndExceptions) {
  start_session();
  const std::uint32_t handle = Config_Menu_Command(MenuAddEntry, 0, "x", 5, &first_handler);
  // While the fatal flag is up, a choice answers 1 as if it had been handled but runs no handler.
  session::set_vesk_fatal_error(true);
  EXPECT_EQ(menu_selected(handle), 1);
  EXPECT_TRUE(calls.empty());
  session::set_vesk_fatal_error(false);

  // Plays the part of a routine still running when the host reports a choice.
  // external_menu_selected turns the choice away instead of nesting it, and the same handle works
  // once the flag is down.
  set_in_routine(true);
  EXPECT_FALSE(external_menu_selected(handle));
  EXPECT_TRUE(logged("EXTERNAL_CALL_MENU_SELECTED: IGNORED (ALREADY IN ROUTINE)"));
  set_in_routine(false);
  EXPECT_TRUE(external_menu_selected(handle));
  EXPECT_EQ(calls.size(), 1u);

  const std::uint32_t bad = Config_Menu_Command(MenuAddEntry, 0, "bad", 0, &throwing_handler);
  EXPECT_FALSE(external_menu_selected(bad));
  EXPECT_TRUE(logged("EXCEPTION OCCURED!!!!!"));
  EXPECT_TRUE(host_said("Exception Message : menu went wrong"));
  // The flag must come down after an exception too, or every later choice would be ignored as a
  // reentry.
  EXPECT_FALSE(in_routine());
}

TEST_F(SessionMenus, EachKindOfFailedReplyAnswersZeroWithItsLine) {
  start_session();
  struct Row {
    testing::MenuHost::Reply how;
    const char* line;
  };
  // The number in the line tells the failures apart: 1 for no reply, 2 for a refusal, 3 for a
  // reply without a handle. Each answers 0 and enters nothing in the table, as there is no handle
  // to enter a handler under.
  for (const Row& row : {Row{testing::MenuHost::Reply::none, "ERROR CALLING ADD MENU 1!!!!! :"},
                         Row{testing::MenuHost::Reply::refused, "ERROR CALLING ADD MENU 2!!!!! :"},
                         Row{testing::MenuHost::Reply::without_handle, "ERROR CALLING ADD MENU 3!!!!! :"}}) {
    const std::size_t before = menu_handler_count();
    menu.fail_next(row.how);
    EXPECT_EQ(Config_Menu_Command(MenuAddEntry, 0x12, "Item", 1, &first_handler), 0u) << row.line;
    EXPECT_TRUE(logged(std::string(row.line) + "Config_Menu_Command(MenuAddEntry,00000012,'Item')="))
        << row.line;
    EXPECT_EQ(menu_handler_count(), before) << row.line;
  }
}

TEST_F(SessionMenus, MenuTestsAndModeCommandsGoThroughTheMenuPaths) {
  start_session();
  using Calls = unsigned();
  auto* starts =
      reinterpret_cast<Calls*>(session_core().debug_library.symbol("standin_init_interface_calls"));
  ASSERT_NE(starts, nullptr);
  EXPECT_EQ(execute_command("menutest2"), 0);
  EXPECT_TRUE(sent(MenuTest2, ""));
  EXPECT_TRUE(host_said("Sending MENUCMD MenuTest2 to Java Layer..."));
  EXPECT_TRUE(host_said("Done."));

  sandbox.host.clear_output();
  // The mode is understood in lower case and after a colon and a blank, while the device command
  // below has a blank alone.
  EXPECT_EQ(execute_command("KVDEBUGMODE: duv"), 0);
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug.")) << "the library was loaded again";
  // Looked up again because the address found earlier belongs to the copy loaded before the mode
  // command and must not be called now.
  auto* reloaded =
      reinterpret_cast<Calls*>(session_core().debug_library.symbol("standin_init_interface_calls"));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded(), 1u) << "a fresh copy of the library started once";

  EXPECT_EQ(execute_command(("KVDEBUGDEVICE " + std::string(testing::kDevice)).c_str()), 0);
  EXPECT_TRUE(logged("No Menu Handler.")) << "no device entry of this host has a handler";
}

TEST_F(SessionMenus, TheProgrammingOptionsEntryShowsTheOptionsFormAtTheHost) {
  start_session();
  const std::uint32_t entry = Config_Menu_Command(MenuAddEntry, 0, "Programming Options...",
                                                  kProgrammingOptionsEntry, &expert_mode_programmer);
  // Taken just before the choice, since the start and the new entry have already exchanged blocks
  // with the host.
  const std::int32_t exchanges = menu.journal().exchange_calls;
  EXPECT_EQ(menu_selected(entry), 1);
  EXPECT_GT(menu.journal().exchange_calls, exchanges);
  // Past the link's header, the form request's two words.
  constexpr int kHeader = 23;
  // The two words stand with the high byte first, so the bytes 0, 5, 0, 3 are the words 5 and 3.
  const std::uint8_t* body = menu.journal().last_block + kHeader;
  EXPECT_EQ((std::vector<std::uint8_t>(body, body + 4)), (std::vector<std::uint8_t>{0, 5, 0, 3}));
}

TEST_F(SessionMenus, WithoutAHostLinkEveryOperationAnswersZero) {
  // No session is started in this test. The request then fails like one that gets no reply, with
  // the line numbered 1, and the handler is not kept.
  EXPECT_EQ(Config_Menu_Command(MenuAddEntry, 0, "x", 1, &first_handler), 0u);
  EXPECT_EQ(menu_handler_count(), 0u);
  EXPECT_TRUE(
      logged("ERROR CALLING ADD MENU 1!!!!! :Config_Menu_Command(MenuAddEntry,00000000,'x')=00000000"));
}

}  // namespace
}  // namespace kv::sessionlib
