// Claiming and releasing probe slots in a real segment of this process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <string>

#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"

namespace {

// Checks how registry slots are claimed, read, written and released in a real segment attached by
// the test process itself. Slots count from 1, and a claim that returns 0 took nothing. The
// fixture attaches a fresh registry for each test; the tests outside it cover the serial parser,
// the detached state and the reuse of sandbox keys. A claim records the calling process as owner,
// a plain write records none, and release and the clean-up of dead owners both depend on that
// difference.
class RegistrySlots : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::registry::init_shared_probe_registry();
    ASSERT_TRUE(kv::registry::shared_memory_attached());
  }

  static std::array<std::string, 4> slots() {
    std::array<std::string, 4> texts;
    for (std::uint32_t n = 1; n <= 4; ++n) texts[n - 1] = kv::registry::read_registry_slot(n).str();
    return texts;
  }
  // Uses plain writes, so slots filled this way have no owner, and an empty text frees a slot
  // whoever held it.
  static void fill(const std::array<std::string, 4>& texts) {
    for (std::uint32_t n = 1; n <= 4; ++n) kv::registry::write_registry_slot(texts[n - 1], n);
  }

  kv::testing::SharedSandbox shared;
  kv::testing::RegistrySandbox registry;
};

TEST_F(RegistrySlots, ClaimTakesTheFirstEmptySlotAndNothingWhenAllFourHoldText) {
  EXPECT_EQ(kv::registry::claim_registry_slot("probe A"), 1u);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe B"), 2u);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe C"), 3u);
  // Opens a gap between two used slots: the next claim must take 2 rather than go on to 4.
  kv::registry::write_registry_slot("", 2);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe D"), 2u);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe E"), 4u);

  const std::array<std::string, 4> full{"probe A", "probe D", "probe C", "probe E"};
  EXPECT_EQ(slots(), full);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe F"), 0u);
  EXPECT_EQ(slots(), full);
}

TEST_F(RegistrySlots, ReleaseComparesOnlyTheSerialFieldOfThisProcessesSlots) {
  struct Case {
    const char* release;
    std::array<std::string, 4> claimed;
    std::array<std::string, 4> after;
  };
  // In the first case "12" matches slot 3, whose third field is 12 once trimmed, and slot 4, whose
  // first field is not Kelvane and so is itself the serial. Slot 1 has 12 only as its model and
  // A12 is not an exact match. In the second case the blanks around Acme are trimmed, but ACME
  // differs in case and XAcmeY merely contains the name. The blank serial of the last case frees
  // nothing.
  const Case cases[] = {
      // The model code and the name of another field are not the serial.
      {"12",
       {"Kelvane,12,HB0007,REV C", "Kelvane,USB-TH-ARM,A12,REV C", "Kelvane, TETHRA , 12 ,x", "12,Kelvane"},
       {"Kelvane,12,HB0007,REV C", "Kelvane,USB-TH-ARM,A12,REV C", "", ""}},
      // A device made for another firm names its serial in the first field.
      {" Acme\t",
       {"Acme,USB-TH-ARM,XY1,REV C", "ACME,X,Y", "Kelvane,X,Acme", "XAcmeY"},
       {"", "ACME,X,Y", "", "XAcmeY"}},
      {"  ", {"x", "Kelvane,a,b", "y", "z"}, {"x", "Kelvane,a,b", "y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    fill({"", "", "", ""});
    // The texts are claimed, not written, because release frees only slots that this process owns.
    // All four slots were just emptied, so the claims land in slots 1 to 4 in table order.
    for (const std::string& text : c.claimed) ASSERT_NE(kv::registry::claim_registry_slot(text), 0u);
    kv::registry::release_registry_slot(c.release);
    EXPECT_EQ(slots(), c.after);
  }
}

TEST_F(RegistrySlots, ClaimRecordsItsOwnerAndAPlainWriteNone) {
  ASSERT_EQ(kv::registry::claim_registry_slot("Kelvane,TETHRA,A1"), 1u);
  EXPECT_EQ(kv::registry::read_registry_slot_owner(1), ::getpid());
  // The same text now stands in both slots, so only the owner record can decide which one the
  // release empties.
  kv::registry::write_registry_slot("Kelvane,TETHRA,A1", 2);
  EXPECT_EQ(kv::registry::read_registry_slot_owner(2), 0);
  EXPECT_EQ(kv::registry::release_registry_slot("A1"), 1u)
      << "a slot of no known owner is not this process's";
  EXPECT_EQ(slots(), (std::array<std::string, 4>{"", "Kelvane,TETHRA,A1", "", ""}));
  EXPECT_EQ(kv::registry::read_registry_slot_owner(1), 0) << "an emptied slot keeps no owner";
}

TEST_F(RegistrySlots, SlotOfAKilledProcessIsFreedByTheNextClaim) {
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t child = kv::testing::fork_child([&gate] {
    ::close(gate[0]);
    // The child attaches for itself after the fork and claims under its own process id.
    kv::registry::init_shared_probe_registry();
    if (kv::registry::claim_registry_slot("Kelvane,USB-TH-ARM,CHILD,REV C") == 0) return 1;
    const char claimed = 'c';
    if (::write(gate[1], &claimed, 1) != 1) return 2;
    // Stays alive without releasing, so the slot has a living owner until the parent kills it.
    for (;;) ::pause();
  });
  ::close(gate[1]);
  char c = 0;
  // Blocks until the child has claimed its slot. With the parent's write end closed, a child that
  // exits early makes this return 0 and fail the test instead of hanging it.
  ASSERT_EQ(::read(gate[0], &c, 1), 1);
  ::close(gate[0]);

  EXPECT_EQ(kv::registry::read_registry_slot_owner(1), child);
  EXPECT_EQ(kv::registry::release_registry_slot("CHILD"), 0u) << "another process's slot";
  EXPECT_EQ(kv::registry::claim_registry_slot("Kelvane,USB-TH-ARM,MINE,REV C"), 2u) << "its owner is alive";

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  // Reaps the child, since a killed process keeps its id as a zombie until it is waited for. The
  // result -1 stands for an end by signal.
  EXPECT_EQ(kv::testing::wait_for_child(child), -1);
  // Slot 1 still held the dead child's text, so getting 1 rather than 3 shows that the claim freed
  // it first.
  EXPECT_EQ(kv::registry::claim_registry_slot("Kelvane,USB-TH-ARM,NEXT,REV C"), 1u);
  EXPECT_EQ(slots(), (std::array<std::string, 4>{"Kelvane,USB-TH-ARM,NEXT,REV C",
                                                 "Kelvane,USB-TH-ARM,MINE,REV C", "", ""}));
}

// When the first field is Kelvane the serial is the third field, and empty if there is none. With
// any other first field, that field is the serial, so "ABC" is its own serial. Blanks around
// fields are dropped.
TEST(RegistrySlotSerial, IsTheFieldThatTheDeviceNamesItsSerialIn) {
  EXPECT_EQ(kv::registry::registry_slot_serial("Kelvane,12,HB0007,REV C"), "HB0007");
  EXPECT_EQ(kv::registry::registry_slot_serial(" Kelvane , USB-TH-ARM , A1 "), "A1");
  EXPECT_EQ(kv::registry::registry_slot_serial("Acme,USB-TH-ARM,XY1,REV C"), "Acme");
  EXPECT_EQ(kv::registry::registry_slot_serial("Kelvane,USB-TH-ARM"), "");
  EXPECT_EQ(kv::registry::registry_slot_serial("ABC"), "ABC");
  EXPECT_EQ(kv::registry::registry_slot_serial(""), "");
}

TEST_F(RegistrySlots, SlotTextIsCutToItsFieldWithoutTouchingTheNextSlot) {
  // Slot 3 is filled before the long write to slot 2, so an overrun would damage its text.
  kv::registry::write_registry_slot("next", 3);
  kv::registry::write_registry_slot(std::string(200, 'x'), 2);
  EXPECT_EQ(kv::registry::read_registry_slot(2).str(), std::string(169, 'x'));
  EXPECT_EQ(kv::registry::read_registry_slot(3).str(), "next");

  // Slots 0 and 5 lie just outside the valid range. Slots 1 and 4 are read afterwards to show that
  // the number was not moved to the nearest valid slot.
  kv::registry::write_registry_slot("ignored", 0);
  kv::registry::write_registry_slot("ignored", 5);
  EXPECT_EQ(kv::registry::read_registry_slot(0).str(), "");
  EXPECT_EQ(kv::registry::read_registry_slot(5).str(), "");
  EXPECT_EQ(kv::registry::read_registry_slot(1).str(), "");
  EXPECT_EQ(kv::registry::read_registry_slot(4).str(), "");
}

TEST_F(RegistrySlots, AccessStaysInsideTheSegment) {
  // The segment has 4096 bytes, so offset 4096 is already one past the end.
  EXPECT_EQ(kv::registry::write_shared_memory_string("x", 4096, 10), 0u);
  EXPECT_EQ(kv::registry::read_shared_memory_string(4096, 10), "");
  // Only 4096 - 4090 = 6 bytes remain, so "abcdefgh" is stored as "abcdef". A successful write
  // returns its offset, and the cut does not count as a failure.
  EXPECT_EQ(kv::registry::write_shared_memory_string("abcdefgh", 4090, 100), 4090u);
  EXPECT_EQ(kv::registry::read_shared_memory_string(4090, 100), "abcdef");
}

TEST(RegistryDetached, ReadsAreEmptyAndWritesFail) {
  kv::testing::RegistrySandbox registry;
  // The sandbox alone attaches nothing; that takes the init call further down.
  EXPECT_FALSE(kv::registry::shared_memory_attached());
  EXPECT_EQ(kv::registry::write_shared_memory_string("x", 900, 10), 0u);
  EXPECT_EQ(kv::registry::read_shared_identifier(), "");
  EXPECT_EQ(kv::registry::claim_registry_slot("x"), 0u);
  EXPECT_EQ(kv::registry::release_registry_slot("x"), 0u);

  kv::registry::init_shared_probe_registry();
  kv::registry::claim_registry_slot("x");
  kv::registry::finalize_shared_probe_registry();
  EXPECT_FALSE(kv::registry::shared_memory_attached());
  EXPECT_EQ(kv::registry::read_registry_slot(1).str(), "");
}

}  // namespace

// A test binary runs many sandboxes one after the other in one process; each
// key comes free again when its sandbox ends.
TEST(RegistrySandboxKeys, AreReusedOnceTheirSandboxEnds) {
  kv::testing::SharedSandbox shared;
  // Stays alive through the whole loop, so its key must never be handed to an inner sandbox.
  kv::testing::RegistrySandbox held;
  for (int n = 0; n < 200; ++n) {
    kv::testing::RegistrySandbox registry;
    EXPECT_NE(registry.key(), held.key());
    kv::registry::init_shared_probe_registry();
    ASSERT_TRUE(kv::registry::shared_memory_attached()) << "sandbox " << n;
    // Text left over from an earlier round would belong to this living process and push the claim
    // to slot 2.
    EXPECT_EQ(kv::registry::claim_registry_slot("probe"), 1u) << "sandbox " << n << " starts empty";
  }
}
