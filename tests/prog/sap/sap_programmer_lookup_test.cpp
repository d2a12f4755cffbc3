// The lookup of a network programmer by name through the discovery, the
// programmer counts, and the IP and MAC address texts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/prog/link/ethernet_helpers.h"
#include "kv/prog/link/sap_command_set.h"
#include "kv/prog/link/sap_programmer_lookup.h"
#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/transport/port_table.h"
#include "kv/unit_state.h"
#include "kvemu/sap/udp_programmer.h"

namespace kvtest {
namespace {

using namespace kv::prog;

// Runs the name lookup against an emulated programmer that answers on loopback UDP. The fixture
// names the emulator Box1 and points the discovery port and address at it. A test then seeds the
// global device list with list() and calls the lookup, which reads that list first and broadcasts
// a discovery only when no entry matches. The list, the open port and the unit settings are shared
// state, so the fixture resets them before and after each test. The address text tests at the end
// need none of this and run without the fixture.
class SapLookupTest : public ::testing::Test {
 protected:
  SapLookupTest() {
    kv::reset_all_units();
    config.device_name = "Box1";
    model.set_config(config);
    kv::ethernet::set_configured_device_port(udp.port());
    kv::ethernet::internal::set_discovery_wait(2000, 1);
    kv::sap::set_discovery_address("127.0.0.1");
  }
  ~SapLookupTest() override {
    kv::sap::close_sap_port();
    kv::reset_all_units();
  }
  // Overwrites the list from index 0 and then sets the count, so older entries past the new count
  // stay in memory but are no longer listed. Each entry is blanked first, because only its address
  // and name are filled in here.
  void list(std::initializer_list<std::pair<const char*, const char*>> entries) {
    std::int32_t n = 0;
    for (const auto& [address, name] : entries) {
      kv::ethernet::TDeviceInfo& entry = kv::ethernet::discovered_devices()[static_cast<std::size_t>(n++)];
      entry = kv::ethernet::TDeviceInfo{};
      entry.ip_address = address;
      entry.device_name = name;
    }
    kv::ethernet::set_discovered_device_count(n);
  }

  // The emulator holds on to the model, so the model must be declared before it and outlive it.
  kvemu::sap::ProgrammerConfig config;
  kvemu::sap::ProgrammerModel model;
  kvemu::sap::UdpProgrammer udp{model};
};

TEST_F(SapLookupTest, TheCurrentListMatchesTrimmedNamesInAnyCase) {
  // The blank name is passed over. " box1" and "BOX1 " match once trimmed and compared without
  // case, and the address found is returned trimmed too, while discovered_device_address(1) gives
  // it back with its blanks.
  list({{"10.0.0.7", "  "}, {" 10.0.0.8 ", "BOX1 "}});
  kv::ShortStr255 address = "unchanged";
  EXPECT_TRUE(find_programmer_address(" box1", address));
  EXPECT_EQ(address, "10.0.0.8");
  EXPECT_TRUE(model.requests().empty()) << "no discovery for a name already listed";
  EXPECT_EQ(network_list_count(), 2);
  EXPECT_EQ(discovered_device_address(1), " 10.0.0.8 ");
  // Valid indexes run from 0 to the count less one. With two entries, index 2 is already outside
  // and gives an empty text, as a negative one does.
  EXPECT_EQ(discovered_device_address(2), "");
  EXPECT_EQ(discovered_device_address(-1), "");
}

TEST_F(SapLookupTest, ANewDiscoveryFindsTheEmulatorByItsExactName) {
  list({{"10.0.0.9", "Other"}});
  kv::ShortStr255 address = "unchanged";
  // "Other" does not match, so a discovery runs and the emulator answers as Box1. That answer
  // fills the list but is no match for BOX1, and a failed lookup leaves the caller's address
  // alone.
  EXPECT_FALSE(find_programmer_address("BOX1", address)) << "after a discovery, case counts";
  EXPECT_EQ(address, "unchanged");
  ASSERT_EQ(network_list_count(), 1) << "the new list replaced the old one";
  EXPECT_EQ(discovered_device_address(0), "127.0.0.1");

  // The last discovery left Box1 in the list. Emptying it makes this lookup discover again instead
  // of answering from the list.
  list({});
  EXPECT_TRUE(find_programmer_address("Box1 ", address));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(open_ethernet_programmer("127.0.0.1", udp.port()), 0) << "the programmer found opens";
}

// A rebuilt port list leaves its discovery due; the list is read only after it ran.
TEST_F(SapLookupTest, TheDiscoveryThePortListLeftDueRunsBeforeTheListIsRead) {
  list({{"10.0.0.9", "Other"}});
  kv::transport::invalidate_port_list();
  kv::transport::refresh_port_list();
  EXPECT_TRUE(model.requests().empty()) << "the rebuild sent no query";
  ASSERT_EQ(network_list_count(), 1);
  EXPECT_EQ(discovered_device_address(0), "127.0.0.1");
  kv::ShortStr255 address;
  EXPECT_TRUE(find_programmer_address("Box1", address));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(model.requests().size(), 1u) << "found in the list of that one discovery";
}

TEST_F(SapLookupTest, AnEntryWithoutAnAddressOrNameIsNoAnswer) {
  list({{"", "Box1"}, {"10.0.0.1", ""}});
  kv::ShortStr255 address = "unchanged";
  // Renames the emulator, so that the discovery after the failed list search cannot supply a Box1
  // of its own. The listed Box1 has no address and must not count.
  config.device_name = "Box2";
  model.set_config(config);
  EXPECT_FALSE(find_programmer_address("Box1", address));
  EXPECT_FALSE(find_programmer_address("", address));
  EXPECT_EQ(address, "unchanged");
}

TEST_F(SapLookupTest, TheNetworkPathIsUnavailableAfterAFailedBroadcast) {
  EXPECT_FALSE(ethernet_unavailable());
  kv::ethernet::bind_network("203.0.113.77");  // not an address of this machine
  kv::sap::broadcast_device_discovery();
  EXPECT_TRUE(ethernet_unavailable());
  EXPECT_EQ(sap_serial_device_count(), 0);
  EXPECT_EQ(sap_usb_device_count(), 0);
}

TEST(SapAddressTextsTest, IpTextsAreCheckedAndConverted) {
  const std::pair<const char*, bool> texts[] = {{"10.0.0.1", true},
                                                {"10.0.0", false},
                                                {"1.2.3.4.5", false},
                                                {"10.0.0.a", false},
                                                {"255.255.255.255", true}};
  // A valid text has exactly four numeric parts; 255 is accepted in each of them.
  for (const auto& [text, valid] : texts) EXPECT_EQ(ip_text_valid(text), valid) << text;
  // The first part is the highest byte: 192, 168, 1, 2 become C0, A8, 01, 02.
  EXPECT_EQ(ip_text_to_long("192.168.1.2"), 0xC0A80102u);
  EXPECT_THROW(ip_text_to_long("192.168.x.2"), std::invalid_argument);
  // The length is given because the second byte is zero; a view made from the bare literal would
  // end after one byte. An input of three bytes gives an empty text.
  EXPECT_EQ(ip_bytes_to_text(std::string_view("\x0A\x00\x00\x01", 4)), "10.0.0.1");
  EXPECT_EQ(ip_bytes_to_text(std::string_view("\xC0\xA8\x01", 3)), "");
  std::uint32_t value = 0;
  ASSERT_TRUE(kv::prog::ip_text_to_value(value, ip_bytes_to_text("\xC0\xA8\x01\x02").view()));
  EXPECT_EQ(value, 0xC0A80102u) << "round trip";
}

TEST(SapAddressTextsTest, MacTextsRoundTrip) {
  std::uint32_t high = 0, low = 0;
  // The first four bytes fill the high word and the last two the upper half of the low word, so
  // 50:60 becomes 0x50600000. The return value repeats the low word.
  EXPECT_EQ(mac_text_to_values("10:20:30:40:50:60", high, low), 0x50600000u);
  EXPECT_EQ(high, 0x10203040u);
  EXPECT_EQ(low, 0x50600000u);
  EXPECT_EQ(mac_values_to_text(high, low, '-'), "10-20-30-40-50-60");
  EXPECT_EQ(mac_text_to_values(mac_values_to_text(0x024B5600, 0x1AF30000, ':').view(), high, low),
            0x1AF30000u);
  EXPECT_EQ(high, 0x024B5600u);
  // Five parts, a digit that is not hexadecimal, dashes and a last part of three digits are all
  // refused. Dashes can be written by mac_values_to_text but not read back. The 1 and 2 set
  // beforehand show that a refusal leaves both outputs untouched.
  for (const char* bad : {"10:20:30:40:50", "10:20:30:40:50:6G", "10-20-30-40-50-60", "10:20:30:40:50:600"}) {
    std::uint32_t h = 1, l = 2;
    EXPECT_EQ(mac_text_to_values(bad, h, l), std::nullopt) << bad;
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(l, 2u);
  }
}

}  // namespace
}  // namespace kvtest
