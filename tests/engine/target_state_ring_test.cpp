// The ring of target states that a polling host reads oldest first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/engine/target_state.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using namespace kv::engine;

// One event as a host would see it. The ring hands the two halves over separately: the pop returns
// the code, and the text is then read from current_state_text.
struct Event {
  target_state_type code;
  std::string text;
};

// Drains the ring, so the result is in the order of the pushes that were kept. tgt_Nochange is the
// end mark, so an entry stored under that code would stop the loop early.
std::vector<Event> pop_all() {
  std::vector<Event> events;
  // The text has to be read in the same round, because the next successful pop replaces it.
  for (target_state_type code = pop_target_state(); code != tgt_Nochange; code = pop_target_state())
    events.push_back({code, current_state_text().str()});
  return events;
}

class TargetStateRingTest : public ::testing::Test {
 protected:
  // The ring is reached through free functions and has no object of its own, so its state is
  // shared; gtest builds this member anew for each test.
  kv::testing::SharedSandbox sandbox;
};

TEST_F(TargetStateRingTest, StartsEmptyWithTheTargetNotConnected) {
  EXPECT_EQ(peek_last_state(), tgt_Nochange);
  EXPECT_EQ(peek_last_state_text(), "");
  EXPECT_EQ(pop_target_state(), tgt_Nochange);
  // The last significant state is held apart from the entries, so it has a real value even while
  // the ring is empty.
  EXPECT_EQ(last_significant_state(), tgt_NotConnected);
}

TEST_F(TargetStateRingTest, APushEqualToTheNewestEntryIsDropped) {
  // Of these five pushes only the second is dropped, since both code and text match the newest
  // entry. The third differs in its text, and the fifth matches an older entry but not the newest,
  // so four remain.
  push_target_state(tgt_Halted, "Target has halted.");
  push_target_state(tgt_Halted, "Target has halted.");
  push_target_state(tgt_Halted, "again");
  push_target_state(tgt_Running, "");
  push_target_state(tgt_Halted, "again");
  // An empty ring compares as tgt_Nochange with an empty text.
  const std::vector<Event> events = pop_all();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].text, "Target has halted.");
  EXPECT_EQ(events[1].text, "again");
  EXPECT_EQ(events[2].code, tgt_Running);
  EXPECT_EQ(events[3].code, tgt_Halted);
  push_target_state(tgt_Nochange, "");
  EXPECT_EQ(pop_target_state(), tgt_Nochange) << "equal to the empty ring, so never stored";
}

// 25 unread events fit; each push beyond drops the oldest, never all of them.
TEST_F(TargetStateRingTest, AFullRingKeepsTheNewest25Events) {
  struct Case {
    int pushes;
    int first_kept;
  };
  // 26 pushes lose event 0, so the first kept is 1; 40 pushes lose 40 - 25 = 15 events, numbers 0
  // to 14.
  for (const Case c : {Case{25, 0}, Case{26, 1}, Case{40, 15}}) {
    SCOPED_TRACE(c.pushes);
    sandbox.restart();
    // The number makes each text different; equal texts under one code would be dropped as repeats
    // and the ring would not fill.
    for (int i = 0; i < c.pushes; ++i) push_target_state(tgt_Message, "event " + std::to_string(i));
    const std::vector<Event> events = pop_all();
    ASSERT_EQ(events.size(), kStateRingUnreadLimit);
    for (std::size_t k = 0; k < events.size(); ++k)
      EXPECT_EQ(events[k].text, "event " + std::to_string(c.first_kept + static_cast<int>(k)));
  }
}

TEST_F(TargetStateRingTest, KeepsItsOrderAcrossTheWrapOfItsIndexes) {
  // Three rounds make 60 pushes, well over the limit of 25, yet at most 20 are unread at a time,
  // so nothing may be dropped. Texts run 0 to 19, 100 to 119 and 200 to 219, so an entry left from
  // an earlier round would show.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 20; ++i) push_target_state(tgt_Message, std::to_string(round * 100 + i));
    // Peeking looks at the newest entry, not the next to be popped, and removes nothing: 20 events
    // still follow.
    EXPECT_EQ(peek_last_state_text(), std::to_string(round * 100 + 19));
    const std::vector<Event> events = pop_all();
    ASSERT_EQ(events.size(), 20u);
    EXPECT_EQ(events.front().text, std::to_string(round * 100));
    EXPECT_EQ(events.back().text, std::to_string(round * 100 + 19));
  }
}

TEST_F(TargetStateRingTest, OnlyRunHaltConnectionAndLowPowerStatesAreSignificant) {
  const target_state_type significant[] = {
      tgt_Running,   tgt_Halted,    tgt_NotConnected,       tgt_DebugInterfaceNotDetected,
      tgt_LowPower1, tgt_LowPower6, tgt_reserved_LowPower10};
  for (target_state_type code : significant) {
    SCOPED_TRACE(code);
    // The start value is itself a code that does not count as significant, so the expected code
    // can only have come from the push.
    set_last_significant_state(tgt_last_item);
    push_target_state(code, "x");
    EXPECT_EQ(last_significant_state(), code);
  }
  for (target_state_type code : {tgt_Stepped, tgt_Breakpoint, tgt_NewConfiguration, tgt_Reset,
                                 tgt_redo_screen, tgt_update_mem_and_var, tgt_last_item}) {
    SCOPED_TRACE(code);
    // Here the start value is a significant state that has to survive the push. Neighbouring codes
    // in both loops differ, so no push is dropped as a repeat.
    set_last_significant_state(tgt_Halted);
    push_target_state(code, "y");
    EXPECT_EQ(last_significant_state(), tgt_Halted);
  }
}

TEST_F(TargetStateRingTest, PoppingAnEmptyRingKeepsTheTextOfThePreviousPop) {
  push_target_state(tgt_Breakpoint, "Target Breakpoint Encountered.");
  EXPECT_EQ(pop_target_state(), tgt_Breakpoint);
  // An empty pop leaves the current text alone, so that text belongs to the last pop that returned
  // an event.
  EXPECT_EQ(pop_target_state(), tgt_Nochange);
  EXPECT_EQ(current_state_text(), "Target Breakpoint Encountered.");
}

TEST_F(TargetStateRingTest, ReplacesTheTextOfTheNewestEntryOnlyWhenItHasTheCode) {
  push_target_state(tgt_Reset, "tgt_Reset");
  // The code guards the replacement: if another event has become the newest, its text stays as it
  // was.
  replace_last_state_text(tgt_Halted, "not this one");
  EXPECT_EQ(peek_last_state_text(), "tgt_Reset");
  replace_last_state_text(tgt_Reset, "A user initiated Reset has occured.");
  EXPECT_EQ(peek_last_state_text(), "A user initiated Reset has occured.");
  pop_target_state();
  // The entry has been popped, so there is nothing to replace, and the text already handed to the
  // reader must not change either.
  replace_last_state_text(tgt_Reset, "on an empty ring");
  EXPECT_EQ(current_state_text(), "A user initiated Reset has occured.");
}

TEST_F(TargetStateRingTest, ClearingEmptiesTheRingButKeepsTheTexts) {
  push_target_state(tgt_Halted, "first");
  pop_target_state();
  push_target_state(tgt_Running, "second");
  clear_state_ring();
  EXPECT_EQ(pop_target_state(), tgt_Nochange);
  EXPECT_EQ(current_state_text(), "first");
  // The significant state is recorded at the push, so tgt_Running counts although its event was
  // cleared before being read.
  EXPECT_EQ(last_significant_state(), tgt_Running);
}

TEST_F(TargetStateRingTest, CutsTextsAt255Characters) {
  push_target_state(tgt_Message, std::string(300, 'x'));
  EXPECT_EQ(peek_last_state_text().size(), 255u);
  // The cut comes before the comparison: 256 characters shrink to the same 255 already stored, so
  // the push is dropped and one pop empties the ring.
  push_target_state(tgt_Message, std::string(256, 'x'));
  pop_target_state();
  EXPECT_EQ(pop_target_state(), tgt_Nochange) << "equal once cut";
}

TEST_F(TargetStateRingTest, StateTextsAreThoseHostsShow) {
  EXPECT_EQ(target_state_text(tgt_Running), "Target is Running.");
  EXPECT_EQ(target_state_text(tgt_Halted), "Target is Halted.");
  EXPECT_EQ(target_state_text(tgt_Stepped), "Target has Stepped");
  EXPECT_EQ(target_state_text(tgt_NotConnected), "Target is not connected.");
  // Some texts differ from the name of their code, as here and for tgt_LowPower6, so a text cannot
  // be derived from the enumerator.
  EXPECT_EQ(target_state_text(tgt_DebugInterfaceNotDetected), "tgt_reserved2");
  EXPECT_EQ(target_state_text(tgt_LowPower5), "tgt_LowPower5");
  EXPECT_EQ(target_state_text(tgt_LowPower6), "tgt_reserved_LowPower6");
  EXPECT_EQ(target_state_text(tgt_last_item), "tgt_last_item");
  // A code without a text gives an empty string.
  EXPECT_EQ(target_state_text(32), "");
}

}  // namespace
