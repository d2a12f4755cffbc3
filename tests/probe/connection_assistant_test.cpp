// The connection assistant: the request the host gets and how its answers
// change the connection.
#include <gtest/gtest.h>

#include <string>

#include "assistant_host.h"
#include "kv/probe/connection_assistant.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/constdat.h"
#include "probe_fixture.h"

using namespace kv::probe;

namespace probetest {
namespace {

class ConnectionAssistantTest : public ProbeTest {
 protected:
  // Built on the sandbox of the base class, which is constructed before this member.
  AssistantHost host{sandbox.host};
};

TEST(AssistantSelection, PortNumbersPreselectTheirGroupAndIndex) {
  struct Case {
    std::int32_t port;
    std::uint8_t group, index;
  };
  // The index is the distance from the first port of the group: 45 - 41 = 4, 39 - 21 = 18, 229 -
  // 191 = 38. Ports 20, 100 and 120 lie one below the first port of their group and still select
  // index 0. Ports that belong to no group fall back to group 0, index 0.
  const Case cases[] = {{45, 3, 4},
                        {21, 0, 0},
                        {20, 0, 0},
                        {39, 0, 18},
                        {100, 2, 0},
                        {119, 2, 18},
                        {191, 1, 0},
                        {229, 1, 38},
                        {161, 4, 0},
                        {120, 5, 0},
                        {181, 6, 0},
                        {189, 6, 8},
                        // parallel ports and their cards are not offered: no trace-probe group
                        {3, 0, 0},
                        {15, 0, 0},
                        {0, 0, 0},
                        {230, 0, 0}};
  for (const Case& c : cases) {
    const kv::probe::AssistantSelection s = kv::probe::assistant_selection_of_port(c.port);
    EXPECT_EQ(s.group, c.group) << c.port;
    EXPECT_EQ(s.index, c.index) << c.port;
  }
}

TEST(AssistantSelection, HostPairsOutsideTheirGroupNameNoPort) {
  struct Case {
    std::uint8_t group, index;
    std::int32_t port, kind;
  };
  // The way back adds the index to the first port, as in 161 + 18 = 179, and index 255 stands for
  // the first port itself. An index past the end gives port 0: group 0 ends at 18, group 6 at 8.
  // The kind is the group plus one except for groups 2 and 3, whose kinds are 4 and 3, so it
  // cannot be computed by a plain offset.
  const Case cases[] = {{0, 0, 21, 1},  {1, 38, 229, 2},  {2, 0, 101, 4}, {3, 4, 45, 3}, {4, 18, 179, 5},
                        {5, 0, 121, 6}, {6, 255, 181, 7}, {0, 19, 0, 1},  {6, 9, 0, 7},  {7, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(kv::probe::assistant_port_of_selection(c.group, c.index), c.port)
        << int(c.group) << "/" << int(c.index);
    // The kind depends on the group alone, so (0, 19) still has kind 1 although it names no port.
    EXPECT_EQ(kv::probe::assistant_interface_kind_of_group(c.group), c.kind) << int(c.group);
  }
}

TEST(AssistantSpeeds, DelayCountsAndListEntries) {
  // Delays below 32 are their own index. From 32 on, these samples advance one index per doubling:
  // 32 to 63 give 32, 64 gives 33, 255 gives 34, 4095 gives 38. 4096 is past the last step and
  // falls back to 0.
  const std::pair<std::uint32_t, std::uint8_t> delays[] = {{0, 0},   {31, 31},  {32, 32},   {63, 32},
                                                           {64, 33}, {255, 34}, {4095, 38}, {4096, 0}};
  for (const auto& [delay, index] : delays) EXPECT_EQ(kv::probe::delay_to_speed_index(delay), index) << delay;
  // From index 32 on, the number in brackets is the upper end of the range: entry 32 covers delays
  // 32 to 63 and shows 64.
  EXPECT_EQ(kv::probe::shift_speed_entry(32), " (64)  :  Shift Frequency =  0.382Mhz");
  EXPECT_EQ(kv::probe::shift_speed_entry(0), " (0)  :  Shift Frequency =  10.000Mhz");
  EXPECT_EQ(kv::probe::shift_speed_entry(38), " (4096)  :  Shift Frequency =  0.006Mhz");
  // The first two frequencies are divided by the index plus one, so entry 4 shows 1.00 / 5 = 0.20
  // and 25.00 / 5 = 5.00, while the third stays at 0.25.
  EXPECT_EQ(kv::probe::usb_speed_entry(0),
            " (0)  :  Tethra = 1.00Mhz  ,  Tethra FX = 25.00Mhz  ,  KESSUM = 0.25Mhz");
  EXPECT_EQ(kv::probe::usb_speed_entry(4),
            " (4)  :  Tethra = 0.20Mhz  ,  Tethra FX =  5.00Mhz  ,  KESSUM = 0.25Mhz");
}

TEST_F(ConnectionAssistantTest, RequestListsGroupsPortsAndSpeeds) {
  open_probe();
  kv::transport::connection_settings().port_number = 45;
  kv::transport::connection_settings().reset_delay = 300;
  kv::probe::set_assistant_target("LPC-TEST", "ARCHARM");
  host.answer(AssistantHost::reply(3, 0, 0));
  kv::probe::show_connection_assistant(1);
  ASSERT_EQ(host.request_bodies().size(), 1u);
  // The reader moves on with each call, so the calls below must follow the exact field order and
  // types of the request. One field too many or too few shifts everything after it.
  BodyReader r(host.request_bodies()[0]);
  EXPECT_EQ(r.word(), 17);
  EXPECT_EQ(r.word(), 2);
  EXPECT_EQ(r.string(), "Kelvane Connection Assistant");
  // rfind with position 0 tests the start of the string only; the rest of the message is left
  // open.
  EXPECT_EQ(r.string().rfind("An error occured while connecting", 0), 0u);
  EXPECT_EQ(r.byte(), 1);
  EXPECT_EQ(r.string(), "LPC-TEST");
  EXPECT_EQ(r.byte(), 7);
  EXPECT_EQ(r.byte(), 3) << "port 45: group 3";
  EXPECT_EQ(r.byte(), 4) << "port 45: index 4";
  const char* names[] = {"USB Tethra - USB Port",   "Halberd - Serial Port", "Halberd - USB Port",
                         "Halberd - Ethernet Port", "Quiver - USB Port",     "Quiver - Ethernet Port",
                         "Lumet - USB Port"};
  for (const char* name : names) EXPECT_EQ(r.string(), name);
  // Port counts in the order of the group names. Group 3 has none, yet port 45 is still
  // preselected in it: the preselection follows the settings, not the listed ports.
  const int expected_counts[] = {1, 4, 0, 0, 0, 0, 0};
  for (const int count : expected_counts) {
    // An assertion, because the count decides how many strings are read next; going on with a
    // wrong count would misread all later fields.
    ASSERT_EQ(r.byte(), count);
    for (int i = 0; i < count; ++i) EXPECT_FALSE(r.string().empty());
  }
  // Read without a check, only to reach the reset delay fields.
  r.byte();
  EXPECT_EQ(r.byte(), 0xFF) << "reset delay is on";
  EXPECT_EQ(r.string(), "300");
  ASSERT_EQ(r.byte(), 32);
  for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(r.string(), kv::probe::usb_speed_entry(i));
  // 39 entries match the indexes 0 to 38 that delay_to_speed_index can return.
  ASSERT_EQ(r.byte(), 39);
  for (std::uint32_t i = 0; i < 39; ++i) EXPECT_EQ(r.string(), kv::probe::shift_speed_entry(i));
  EXPECT_TRUE(r.at_end());
}

TEST_F(ConnectionAssistantTest, ArchitecturesWithoutSpeedsGetNoSpeedPartAndAnswerWithoutOne) {
  kv::probe::set_assistant_target("S08", "ARCHPIKRA");
  // A marker value: a reply without a speed part must leave it alone, whereas a speed part with
  // the delay switched off sets it to 0.
  kv::transport::connection_settings().reset_delay = 77;
  host.answer(AssistantHost::reply(3, 3, 4));
  kv::probe::show_connection_assistant(1);
  BodyReader r(host.request_bodies()[0]);
  // Skips two words, the title, the message, a byte and the target name. The comma operator keeps
  // these reads in order from left to right.
  r.word(), r.word(), r.string(), r.string(), r.byte(), r.string();
  EXPECT_EQ(r.byte(), 7);
  r.byte(), r.byte();
  for (int g = 0; g < 7; ++g) r.string();
  for (int g = 0; g < 7; ++g)
    for (int n = r.byte(); n > 0; --n) r.string();
  EXPECT_TRUE(r.at_end()) << "no speed part";
  EXPECT_EQ(kv::probe::read_connection_assistant_reply(), 3);
  EXPECT_EQ(kv::transport::connection_settings().port_number, 45);
  EXPECT_EQ(kv::transport::connection_settings().reset_delay, 77) << "no delay in the reply";
}

TEST_F(ConnectionAssistantTest, ReplyChoosesPortKindDelayOrLeavesTheConnectionAlone) {
  auto& settings = kv::transport::connection_settings();
  struct Case {
    Bytes reply;
    std::int32_t result;
    std::uint16_t port;
    std::int32_t kind;
    std::uint16_t delay;
  };
  // The rows build on each other and cannot be reordered. "2x5" keeps the 0 that the row before it
  // set, and the last two rows keep port 45, kind 3 and delay 12 from the fourth. In the second
  // row the delay is switched off, so its text "999" is ignored and the delay becomes 0.
  const Case cases[] = {
      {AssistantHost::reply_with_speed(3, 6, 255, 4, true, "250"), 3, 181, 7, 250},
      {AssistantHost::reply_with_speed(5, 3, 4, 4, false, "999"), 5, 45, 3, 0},
      // a delay text that is no number keeps the delay
      {AssistantHost::reply_with_speed(3, 2, 0, 4, true, "2x5"), 3, 101, 4, 0},
      {AssistantHost::reply_with_speed(3, 3, 4, 4, true, "12"), 3, 45, 3, 12},
      // no such group, and an index past its group: nothing changes
      {AssistantHost::reply_with_speed(3, 7, 0, 4, true, "12"), 3, 45, 3, 12},
      {AssistantHost::reply_with_speed(3, 0, 19, 4, true, "12"), 3, 45, 3, 12},
  };
  for (const Case& c : cases) {
    host.answer(c.reply);
    kv::probe::show_connection_assistant(1);
    EXPECT_EQ(kv::probe::read_connection_assistant_reply(), c.result);
    EXPECT_EQ(settings.port_number, c.port);
    EXPECT_EQ(settings.interface_selection, c.kind);
    EXPECT_EQ(settings.reset_delay, c.delay);
  }
}

TEST_F(ConnectionAssistantTest, RefreshRepeatsTheDialogAndOnlyGoOnGoesOn) {
  kv::probe::set_assistant_target("X", "ARCHPIKRA");
  kv::probe::set_connection_assistant_enabled(true);
  // Answers are used up in the order given, one per dialog. The first two ask for a refresh and
  // the third goes on, which makes three requests.
  host.answer(AssistantHost::reply(1, 0, 0));
  host.answer(AssistantHost::reply(1, 0, 0));
  host.answer(AssistantHost::reply(3, 0, 0));
  EXPECT_EQ(kv::probe::connect_with_dialog(false), kv::probe::kAssistantGoOn);
  EXPECT_EQ(host.request_bodies().size(), 3u);

  host.answer(AssistantHost::reply(2, 0, 0));
  EXPECT_EQ(kv::probe::connect_with_dialog(false), kv::probe::kAssistantGiveUp);
  EXPECT_EQ(host.request_bodies().size(), 4u);

  kv::probe::set_connection_assistant_enabled(false);
  // No answer is prepared for this call, since a disabled assistant goes on without asking the
  // host.
  EXPECT_EQ(kv::probe::connect_with_dialog(false), kv::probe::kAssistantGoOn);
  EXPECT_EQ(host.request_bodies().size(), 4u) << "not shown while disabled";
  EXPECT_TRUE(kv::probe::probe_recovery_enabled());
}

}  // namespace
}  // namespace probetest
