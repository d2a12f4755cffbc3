// Claiming and releasing probe slots in a real segment of this process.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"

namespace {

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
  kv::registry::write_registry_slot("", 2);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe D"), 2u);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe E"), 4u);

  const std::array<std::string, 4> full{"probe A", "probe D", "probe C", "probe E"};
  EXPECT_EQ(slots(), full);
  EXPECT_EQ(kv::registry::claim_registry_slot("probe F"), 0u);
  EXPECT_EQ(slots(), full);
}

TEST_F(RegistrySlots, ReleaseEmptiesOnlySlotsThatNameTheWholeSerial) {
  struct Case {
    const char* release;
    std::array<std::string, 4> before;
    std::array<std::string, 4> after;
  };
  const Case cases[] = {
      {"12",
       {"Kelvane,TETHRA,A123,1", "12", "Kelvane, TETHRA , 12 ,x", "Kelvane,TETHRA,120"},
       {"Kelvane,TETHRA,A123,1", "", "", "Kelvane,TETHRA,120"}},
      {" ABC\t", {"XABCY", "ABD", "abc", "ABC"}, {"XABCY", "ABD", "abc", ""}},
      {"ABC", {"Kelvane,X,ABC", "ABC,Kelvane", "", "AB,C"}, {"", "", "", "AB,C"}},
      {"  ", {"x", " ", "", "y"}, {"x", " ", "", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    fill(c.before);
    kv::registry::release_registry_slot(c.release);
    EXPECT_EQ(slots(), c.after);
  }
}

TEST_F(RegistrySlots, SlotTextIsCutToItsFieldWithoutTouchingTheNextSlot) {
  kv::registry::write_registry_slot("next", 3);
  kv::registry::write_registry_slot(std::string(200, 'x'), 2);
  EXPECT_EQ(kv::registry::read_registry_slot(2).str(), std::string(169, 'x'));
  EXPECT_EQ(kv::registry::read_registry_slot(3).str(), "next");

  kv::registry::write_registry_slot("ignored", 0);
  kv::registry::write_registry_slot("ignored", 5);
  EXPECT_EQ(kv::registry::read_registry_slot(0).str(), "");
  EXPECT_EQ(kv::registry::read_registry_slot(5).str(), "");
  EXPECT_EQ(kv::registry::read_registry_slot(1).str(), "");
  EXPECT_EQ(kv::registry::read_registry_slot(4).str(), "");
}

TEST_F(RegistrySlots, AccessStaysInsideTheSegment) {
  EXPECT_EQ(kv::registry::write_shared_memory_string("x", 4096, 10), 0u);
  EXPECT_EQ(kv::registry::read_shared_memory_string(4096, 10), "");
  EXPECT_EQ(kv::registry::write_shared_memory_string("abcdefgh", 4090, 100), 4090u);
  EXPECT_EQ(kv::registry::read_shared_memory_string(4090, 100), "abcdef");
}

TEST(RegistryDetached, ReadsAreEmptyAndWritesFail) {
  kv::testing::RegistrySandbox registry;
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
