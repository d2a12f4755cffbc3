// The port I/O kit: its service key, and the LPT bases it reports.
#include "kv/parport/kvport2.h"

#include <gtest/gtest.h>

#include "kv/parport/install_consent.h"
#include "parport_fixture.h"

namespace kvtest {
namespace {

namespace pp = kv::parport;
using Key = FakeWindowsApi::Key;

const std::string kKitKey = "\\SYSTEM\\CurrentControlSet\\Services\\VICHW11";

class Kvport2Test : public ParportTest {
 protected:
  // Registering the kit's service needs this permission, so it is given here and the tests that
  // need a refusal take it back.
  Kvport2Test() { pp::set_driver_install_allowed(true); }
  // Fills the entries with a value that no test uses as a port base, so an entry that was cleared
  // or set can be told from one left alone.
  static pp::LptBases junk() {
    pp::LptBases bases;
    bases.fill(0x7777);
    return bases;
  }
};

TEST_F(Kvport2Test, KitKeyIsWrittenOnlyWhenItsGroupIsEmptyOrMissing) {
  // The whole key is compared, so a rewrite must also replace older values: a key that had Start 3
  // ends with Start 2.
  const Key written = {{"ErrorControl", 1},
                       {"Type", 1},
                       {"Start", 2},
                       {"Group", std::string("Extended Base")},
                       {"Parameters", std::string()},
                       {"DeviceDesc", std::string("Parallel port cable I/O driver")},
                       {"DisplayName", std::string("Parallel port cable I/O driver")},
                       {"Service", std::string("vichw11")}};
  // An absent key is given as no value at all. The group alone decides: Start 3 without a group is
  // rewritten, while Start 3 with the group Base is kept.
  struct Case {
    std::optional<Key> before;
    bool rewritten;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},
      {Key{{"Start", 3}}, true},
      {Key{{"Group", std::string()}}, true},
      {Key{{"Group", std::string("Base")}, {"Start", 3}}, false},
  };
  for (const Case& c : cases) {
    api.keys.clear();
    api.calls.clear();
    if (c.before) api.keys[kKitKey] = *c.before;
    pp::kvport2_register_kit_service();
    // The old key is dereferenced just in the case that is not rewritten, and that case has one.
    EXPECT_EQ(api.keys.at(kKitKey), c.rewritten ? written : *c.before);
    // A rewrite sets all eight values, one write each; otherwise the key is read and nothing is
    // written. The key is closed in both cases.
    EXPECT_EQ(api.calls_starting("write_").size(), c.rewritten ? 8u : 0u);
    EXPECT_EQ(api.calls.back(), "close_key");
  }
}

TEST_F(Kvport2Test, KitKeyIsLeftAloneWithoutAYesUnderWow64OrWhenLocked) {
  // Without permission the registry is not even opened; a trace is the one sign of the call.
  pp::set_driver_install_allowed(false);
  pp::kvport2_register_kit_service();
  EXPECT_TRUE(api.calls.empty());
  EXPECT_FALSE(log.traces.empty());
  pp::set_driver_install_allowed(true);
  // A locked key fails to open. One attempt is recorded, with no write and no close, since there
  // is no handle to close.
  api.locked_keys.insert(kKitKey);
  pp::kvport2_register_kit_service();
  EXPECT_EQ(api.calls, std::vector<std::string>{"open_machine_key " + kKitKey});
  EXPECT_TRUE(api.keys.empty());
  api.calls.clear();
  api.wow64 = true;
  kv::reset_all_units();
  // Permission is given again after the reset, which leaves WOW64 as the one reason for doing
  // nothing.
  pp::set_driver_install_allowed(true);
  pp::kvport2_register_kit_service();
  EXPECT_TRUE(api.calls.empty());
}

TEST_F(Kvport2Test, BasesOfEveryLptFoundCountingDown) {
  // Entry i holds the base of LPT i + 1. With two ports the kit selects port 2 and then port 1,
  // which puts 0x278 in entry 1 and 0x378 in entry 0.
  api.kit.lpt_bases = {0x378, 0x278};
  pp::LptBases bases = junk();
  EXPECT_TRUE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(bases[0], 0x378);
  EXPECT_EQ(bases[1], 0x278);
  EXPECT_EQ(bases[2], 0) << "ports 1 to 3 are cleared first";
  EXPECT_EQ(bases[3], 0x7777) << "ports beyond the kit's count stay";
  EXPECT_EQ(api.calls_starting("kit_"), (std::vector<std::string>{"kit_create", "kit_open_driver",
                                                                  "kit_select_lpt 2", "kit_select_lpt 1"}));
  EXPECT_TRUE(api.kit.hard_access);

  bases = junk();
  api.calls.clear();
  // A repeated read reports success but fills in nothing, not even the clearing of the first three
  // entries. A caller has to keep the bases from the first read.
  EXPECT_TRUE(pp::kvport2_read_lpt_bases(bases)) << "read before";
  EXPECT_EQ(bases, junk());
  EXPECT_TRUE(api.calls.empty());

  // Closing shuts the driver before freeing the kit object and also forgets that the bases were
  // read, so the next read does the full work again.
  pp::kvport2_close();
  EXPECT_EQ(api.calls, (std::vector<std::string>{"kit_close_driver", "kit_free"}));
  EXPECT_EQ(api.kit.objects, 0);
  api.calls.clear();
  EXPECT_TRUE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(api.calls_starting("kit_create").size(), 1u) << "a new kit after the close";
}

TEST_F(Kvport2Test, OnNtGiveioIsEnabledFirst) {
  api.kit.lpt_bases = {0x3BC};
  pp::LptBases bases{};
  ASSERT_TRUE(pp::kvport2_read_lpt_bases(bases));
  ASSERT_GE(api.calls.size(), 2u);
  // The attempt to open GiveIO must be the first call of the read, ahead of creating the kit.
  EXPECT_EQ(api.calls[0], "open_device \\\\.\\GIVEIO exclusive");
  EXPECT_EQ(api.calls_starting("kit_create").size(), 1u);
  // Platform 1 has no such device to open. The reset also makes the second read a real one, since
  // a remembered read would make no calls and prove nothing.
  kv::reset_all_units();
  api.calls.clear();
  api.platform = 1;
  ASSERT_TRUE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_TRUE(api.calls_starting("open_device").empty());
}

TEST_F(Kvport2Test, InactiveOrMissingKitGivesNoBases) {
  api.kit.active = false;
  api.kit.lpt_bases = {0x378};
  pp::LptBases bases = junk();
  // The first three entries are cleared before the kit turns out to be inactive, so a failed read
  // still changes the caller's array.
  EXPECT_FALSE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(bases[0], 0);
  EXPECT_EQ(bases[2], 0);
  // Closing does not free an inactive kit, so the read after it uses the same object instead of
  // creating a second one.
  pp::kvport2_close();
  EXPECT_FALSE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(api.calls_starting("kit_create").size(), 1u) << "the inactive kit stays and is asked again";
  EXPECT_TRUE(api.calls_starting("kit_free").empty());

  kv::reset_all_units();
  // A kit that cannot be loaded ends like an inactive one: failure, with the entries already
  // cleared.
  api.kit.loads = false;
  bases = junk();
  EXPECT_FALSE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(bases[1], 0);
}

TEST_F(Kvport2Test, UnderWow64TheBasesAreNotTouched) {
  api.wow64 = true;
  api.kit.lpt_bases = {0x378};
  pp::LptBases bases = junk();
  // WOW64 is checked before the clearing, so unlike the failures above this one leaves the array
  // as it was.
  EXPECT_FALSE(pp::kvport2_read_lpt_bases(bases));
  EXPECT_EQ(bases, junk());
  EXPECT_TRUE(api.calls.empty());
}

}  // namespace
}  // namespace kvtest
