// The port table rebuilt from USB probes, network programmers and serial
// ports; typed addresses; finding a port by its stored name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kv/ethernet/ethernet.h"
#include "kv/host_settings.h"
#include "kv/internal/discovery_controls.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"
#include "kvemu/sap/udp_programmer.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

using Kind = kv::transport::KVhardware_type;
using Subtype = kv::transport::halberdtorvex_subtype_type;

// Copies the name out into an owned string, so a comparison never rests on a view into an entry
// that a later rebuild may rewrite.
std::string unique(int port) { return std::string(kv::transport::port_entry(port).unique_name.view()); }
std::string generic(int port) { return std::string(kv::transport::port_entry(port).generic_name.view()); }
std::string address(int port) { return std::string(kv::transport::port_entry(port).address_name.view()); }

// Two lookups that differ only at the bases: port_class_of gives no class for a base such as 10,
// while port_class_from_base gives the class that starts there. The numbers just outside the
// table, -1 and 230, must be refused by both.
TEST(PortClasses, NumbersBelongToTheirClassAndBasesToNone) {
  struct Case {
    int port, class_code;
  };
  // Each class is tried at its first and last port and at the base before it: 9 closes class 1, 10
  // belongs to none, 11 opens class 2. The codes do not follow the port order: 41 to 99 is class
  // 6, but 101 to 119 is class 5.
  const std::vector<Case> cases = {
      {0, 0},   {1, 1},   {9, 1},   {10, 0},  {11, 2},  {19, 2},  {20, 0},  {21, 3},  {39, 3},  {40, 0},
      {41, 6},  {99, 6},  {100, 0}, {101, 5}, {119, 5}, {120, 0}, {121, 8}, {159, 8}, {160, 0}, {161, 7},
      {179, 7}, {180, 0}, {181, 9}, {189, 9}, {190, 0}, {191, 4}, {229, 4}, {230, 0}, {-1, 0}};
  for (const Case& c : cases) {
    // No class is a null pointer; the tables write it as 0, so the pointer is tested before its
    // code is read.
    const kv::transport::PortClass* found = kv::transport::port_class_of(c.port);
    EXPECT_EQ(found ? found->class_code : 0, c.class_code) << c.port;
  }
  // Counting from the base, a base belongs to the class it starts.
  const std::vector<Case> from_base = {{0, 1},   {9, 1},   {10, 2},  {20, 3},  {40, 6},  {100, 5},
                                       {120, 8}, {160, 7}, {180, 9}, {229, 4}, {230, 0}, {-1, 0}};
  // Ports that are no base answer as before: 9 stays in class 1 and 229 in class 4, while 10 moves
  // from no class to class 2.
  for (const Case& c : from_base) {
    const kv::transport::PortClass* found = kv::transport::port_class_from_base(c.port);
    EXPECT_EQ(found ? found->class_code : 0, c.class_code) << c.port;
  }
  // A class is numbered from its base, so the first port of class 8 is 121 and the first of class
  // 4 is 191. An unknown code gives null, not a neighbouring class.
  EXPECT_EQ(kv::transport::port_class_by_code(8)->base, 120);
  EXPECT_EQ(kv::transport::port_class_by_code(4)->base, 190);
  EXPECT_EQ(kv::transport::port_class_by_code(10), nullptr);
}

TEST(IpText, FourDecimalBytes) {
  // The value alone does not decide: "0001.2.3.4" is refused although its first field is worth 1.
  // Surrounding blanks are refused here too, so a caller that accepts them, as
  // add_user_specified_ports does below, has to trim first.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0.0.0.0", true},    {"10.0.0.7", true},  {"255.255.255.255", true}, {"256.1.1.1", false},
      {"1.2.3", false},     {"-1.2.3.4", false}, {"a.b.c.d", false},        {"1.2.3.4.5", false},
      {"1..2.3", false},    {"", false},         {"1.2.3.", false},         {" 1.2.3.4", false},
      {"0001.2.3.4", false}};
  for (const auto& [text, valid] : cases) EXPECT_EQ(kv::transport::is_valid_ip_text(text), valid) << text;
}

class PortTableTest : public TransportTest {};

TEST_F(PortTableTest, WithoutProbesOnlySerialPortsArePresent) {
  rebuild();
  EXPECT_TRUE(kv::transport::port_list_valid());
  // Serial ports are the one class that needs no detection. Their range starts at 191, since 190
  // is the base, and ends with the table at 229.
  for (int port = 1; port <= kv::transport::kPortCount; ++port)
    EXPECT_EQ(kv::transport::port_present(port), port >= 191) << port;
  EXPECT_EQ(kv::transport::usb_probe_count(), 0);
  EXPECT_EQ(unique(21), "");
  EXPECT_EQ(generic(21), "");
  // The number in a serial name is the distance from the base 190: 229 - 190 = 39 and 191 - 190 =
  // 1. Both names are filled, the device name as the generic one and the COM form as the unique
  // one.
  EXPECT_EQ(generic(229), "ttyS39");
  EXPECT_EQ(unique(229), "COM39");
  EXPECT_EQ(generic(191), "ttyS1");
  EXPECT_EQ(kv::transport::port_entry(229).hardware_kind, Kind::KVHalberdTorvex);
  EXPECT_EQ(kv::transport::port_entry(230).base_address, 0) << "beyond the table reads as absent";
}

// Every port number 0..255 reported as a parallel port or card: only the
// ports of the two parallel classes take it (their bases 0 and 10 do not),
// and a rebuild marks those present beside the serial ports.
TEST_F(PortTableTest, DetectedParallelPortsAndCardsAreThePortsOfTheirClasses) {
  // Reported before the rebuild, which turns the reports into present ports. Numbers of other
  // classes are passed on purpose, to show that a report for 21 or 41 does not make that port
  // present.
  for (int port = 0; port <= 255; ++port) kv::transport::set_detected_parallel_port(port, 0x378);
  rebuild();
  for (int port = 0; port <= 255; ++port) {
    const bool parallel = (port >= 1 && port <= 9) || (port >= 11 && port <= 19);
    const bool serial = port >= 191 && port <= 229;
    EXPECT_EQ(kv::transport::port_present(port), parallel || serial) << port;
  }
  // The address given with the report survives the rebuild.
  EXPECT_EQ(kv::transport::port_entry(11).base_address, 0x378);
}

// The product id picks the class: 0x10 lands at 21, 0x01 at 101, 0x20 at 161 and 0x30 at 181. The
// third comma-separated field of the identification becomes the unique name, and each class counts
// its own devices from its base.
TEST_F(PortTableTest, UsbDevicesOfEachKindGetTheirPorts) {
  plug_probe("USB-TH-ARM", "P1");
  plug_probe("USB-TH-ARM", "P2");
  plug(0x01, "Kelvane,12,H1,REV C");
  plug(0x20, "Kelvane,2,Q1,REV C");
  plug(0x30, "Kelvane,3,L1,REV C");
  // Installed before the rebuild, because the device counts checked at the end are logged while
  // the table is being filled.
  kv::testing::CapturingLogSink log;
  rebuild();
  EXPECT_EQ(kv::transport::usb_probe_count(), 2);
  EXPECT_TRUE(kv::transport::port_present(21) && kv::transport::port_present(22));
  EXPECT_FALSE(kv::transport::port_present(23));
  // The second probe plugged is the second port of its class, 20 + 2 = 22, and the generic name
  // carries the same 2.
  EXPECT_EQ(unique(22), "P2");
  EXPECT_EQ(generic(22), "USB2");
  EXPECT_EQ(kv::transport::port_entry(22).hardware_kind, Kind::KVUSBTethra);
  EXPECT_EQ(kv::transport::halberd_usb_count(), 1);
  EXPECT_EQ(unique(101), "H1");
  EXPECT_EQ(unique(161), "Q1");
  EXPECT_EQ(kv::transport::port_entry(161).subtype, Subtype::subtype_quiver);
  EXPECT_EQ(unique(181), "L1");
  EXPECT_EQ(kv::transport::port_entry(181).subtype, Subtype::subtype_lumet);
  EXPECT_FALSE(kv::transport::port_present(102));
  EXPECT_TRUE(logged(log.lines(), "wdusb_number_of_devices_usbtethra=2"));
  EXPECT_TRUE(logged(log.lines(), "kvusb2_number_of_devices_enumerated=0"));
  EXPECT_TRUE(logged(log.lines(), "pirrel_number_of_devices=0"));
}

TEST_F(PortTableTest, DiscoveredProgrammersAndTraceProbesFillTheNetworkLists) {
  kvemu::sap::ProgrammerConfig halberd;
  halberd.device_name = "Bench-Halberd";
  halberd.device_type = 14;
  kvemu::sap::ProgrammerModel halberd_model(halberd);
  kvemu::sap::UdpProgrammer halberd_server(halberd_model);
  // Replaces the silent port chosen by the fixture, so that discovery reaches this server. It has
  // to happen before the rebuild, which is where the programmers are looked for.
  kv::ethernet::set_configured_device_port(halberd_server.port());
  kv::ethernet::internal::set_discovery_wait(2000, 1);
  rebuild();
  EXPECT_EQ(kv::transport::halberd_network_count(), 1);
  EXPECT_EQ(unique(41), "Bench-Halberd");
  EXPECT_EQ(address(41), "127.0.0.1");
  EXPECT_EQ(generic(41), "ETHERNET1");
  // A programmer that answered discovery is not virtual, in contrast to the ports made from a
  // typed address.
  EXPECT_FALSE(kv::transport::portiskvvirtual(41));
  EXPECT_FALSE(kv::transport::port_present(121));

  // The device type in the answer selects the list: 2 goes to the second network class at 121,
  // while 10 and 99 are discovered but listed nowhere.
  for (const auto& [type, lands_in_quiver] :
       std::vector<std::pair<int, bool>>{{2, true}, {10, false}, {99, false}}) {
    kvemu::sap::ProgrammerConfig other;
    other.device_name = "Other";
    other.device_type = type;
    kvemu::sap::ProgrammerModel model(other);
    kvemu::sap::UdpProgrammer server(model);
    kv::ethernet::set_configured_device_port(server.port());
    kv::ethernet::internal::set_discovery_wait(2000, 1);
    rebuild();
    EXPECT_EQ(kv::transport::quiver_network_count(), lands_in_quiver ? 1 : 0) << type;
    // The first server is still running, but discovery now aims at another port. A count of 0
    // shows that a rebuild replaces the lists instead of adding to them.
    EXPECT_EQ(kv::transport::halberd_network_count(), 0) << type;
    if (lands_in_quiver) {
      EXPECT_EQ(kv::transport::port_entry(121).subtype, Subtype::subtype_quiver);
    }
  }
}

// The rebuild leaves the discovery to the first reader of the network part:
// finding the USB probe again sends no query, and whatever reads a network
// port or list next finds the discovered programmer in its place, ahead of a
// typed address.
TEST_F(PortTableTest, TheDiscoveryRunsForTheFirstReaderOfTheNetworkPart) {
  plug_probe("USB-TH-ARM", "SER-A");
  kvemu::sap::ProgrammerConfig halberd;
  halberd.device_name = "Bench-Halberd";
  halberd.device_type = 14;
  kvemu::sap::ProgrammerModel model(halberd);
  kvemu::sap::UdpProgrammer server(model);
  kv::ethernet::set_configured_device_port(server.port());
  struct Case {
    std::string reader;
    std::function<void()> read;
  };
  const std::vector<Case> cases = {
      {"port_present", [] { kv::transport::port_present(41); }},
      {"port_entry", [] { kv::transport::port_entry(121); }},
      {"portiskvvirtual", [] { kv::transport::portiskvvirtual(41); }},
      {"network count", [] { kv::transport::quiver_network_count(); }},
      {"network device", [] { kv::transport::halberd_network_device(1); }},
      {"address", [] { kv::transport::get_user_specified_address(41); }},
      {"typed address", [] { kv::transport::add_user_specified_ports("10.0.0.7"); }},
      {"stored network port",
       [] {
         std::uint16_t port = 44;
         kv::transport::resolve_port_number(true, true, "Bench-Halberd", port);
       }},
      {"USB probe gone",
       [] {
         std::uint16_t port = 21;
         kv::transport::resolve_port_number(true, true, "SER-GONE", port);
       }},
  };
  std::size_t queries = 0;
  for (const Case& c : cases) {
    kv::ethernet::internal::set_discovery_wait(2000, 1);
    rebuild();
    std::uint16_t port = 23;
    EXPECT_TRUE(kv::transport::resolve_port_number(true, true, "SER-A", port)) << c.reader;
    EXPECT_EQ(port, 21) << c.reader;
    EXPECT_EQ(server.datagrams().size(), queries) << c.reader << ": no query before the network is read";
    c.read();
    EXPECT_EQ(server.datagrams().size(), ++queries) << c.reader;
    EXPECT_EQ(unique(41), "Bench-Halberd") << c.reader;
    EXPECT_EQ(address(41), "127.0.0.1") << c.reader;
    EXPECT_EQ(kv::transport::halberd_network_device(1).device_type, 14) << c.reader;
    kv::transport::port_present(99);
    EXPECT_EQ(server.datagrams().size(), queries) << c.reader << ": one discovery a rebuild";
  }
}

// Nothing answers: the discovery's wait is spent only when the network is read.
TEST_F(PortTableTest, FindingAUsbProbeSparesTheDiscoveryWait) {
  plug_probe("USB-TH-ARM", "SER-A");
  const std::int64_t start = sandbox.clock.now();
  rebuild();
  std::uint16_t port = 21;
  EXPECT_TRUE(kv::transport::resolve_port_number(true, true, "SER-A", port));
  EXPECT_LT(sandbox.clock.now() - start, 50'000);
  EXPECT_FALSE(kv::transport::port_present(41));
  EXPECT_GE(sandbox.clock.now() - start, 50'000) << "the reader waited for answers";
  EXPECT_EQ(kv::transport::halberd_network_count(), 0);
}

TEST_F(PortTableTest, ATypedAddressBecomesAProgrammerAndATraceProbePort) {
  rebuild();
  // The surrounding blanks are dropped, as the stored address shows. A typed address says nothing
  // about the kind of device behind it, so one call fills a port in both network classes, at 41
  // and at 121.
  kv::transport::add_user_specified_ports(" 10.0.0.7 ");
  kv::transport::fill_port_names();
  for (int port : {41, 121}) {
    EXPECT_TRUE(kv::transport::port_present(port)) << port;
    EXPECT_TRUE(kv::transport::portiskvvirtual(port)) << port;
    EXPECT_EQ(address(port), "10.0.0.7") << port;
    EXPECT_EQ(unique(port), "") << "the name \"User Specified\" is not a unique name";
    EXPECT_EQ(kv::transport::get_port_name_string(port).str(), "10.0.0.7") << port;
    EXPECT_EQ(kv::transport::get_user_specified_address(port).str(), "10.0.0.7");
  }
  EXPECT_EQ(kv::transport::get_port_description(41).str(), "Halberd on IP 10.0.0.7 (User Specified)");
  EXPECT_EQ(kv::transport::get_port_description(121).str(), "Quiver on IP 10.0.0.7 (User Specified)");
  // The same address again, this time without blanks, is recognised as a duplicate and leaves both
  // counts at 1.
  kv::transport::add_user_specified_ports("10.0.0.7");
  EXPECT_EQ(kv::transport::halberd_network_count(), 1);
  EXPECT_EQ(kv::transport::quiver_network_count(), 1);

  // Adds 44 further addresses to the one present, 45 in all. The class at 121 to 159 holds 39 and
  // stops there, whereas 41 to 99 has room for all 45, so one full list does not keep the other
  // from growing.
  for (int i = 2; i <= 45; ++i) kv::transport::add_user_specified_ports("10.0.1." + std::to_string(i));
  EXPECT_EQ(kv::transport::quiver_network_count(), 39) << "the trace-probe list is full";
  EXPECT_EQ(kv::transport::halberd_network_count(), 45);
  // 160 is the base of the next class; the overflow must not spill into it.
  EXPECT_FALSE(kv::transport::port_present(160));
}

TEST_F(PortTableTest, FindingAPortByName) {
  plug_probe("USB-TH-ARM", "SER-A");
  plug_probe("USB-TH-ARM", "SER-B");
  rebuild();
  struct Case {
    std::uint16_t stored;
    std::string name;
    bool found;
    std::uint16_t port;
  };
  // The stored number steers the search. From 25 the serial "ser-b" is found at 22, ignoring case,
  // and from 7 it is found too, yet the generic "USB2" is found from 21 and not from 7. From 44 or
  // 125, both network numbers, neither a probe nor a COM port matches. A failed search leaves the
  // stored number as it was.
  const std::vector<Case> cases = {
      {25, "ser-b", true, 22},  {44, "SER-B", false, 44},  {7, " ser-b ", true, 22},
      {0, "SER-A", true, 21},   {21, "usb2", true, 22},    {7, "USB2", false, 7},
      {195, "COM7", true, 197}, {125, "COM7", false, 125}, {195, "ttys3", true, 193},
      {21, "", false, 21},      {230, "COM39", true, 229}};
  for (const Case& c : cases) {
    // A copy, since the call writes the port it found back through this argument.
    std::uint16_t port = c.stored;
    EXPECT_EQ(kv::transport::resolve_port_number(true, true, c.name, port), c.found)
        << c.stored << " " << c.name;
    EXPECT_EQ(port, c.port) << c.stored << " " << c.name;
  }
  // 45 is a network number without an entry. The address is unknown at first, so it is added as
  // the first port of that class, and the result is 41 rather than 45.
  std::uint16_t port = 45;
  EXPECT_TRUE(kv::transport::resolve_port_number(true, true, "10.0.0.7", port));
  EXPECT_EQ(port, 41) << "a typed address is added and then found";
  // 21 is a USB number, so an unknown address is simply not found; the count below stays at the
  // one address added before.
  port = 21;
  EXPECT_FALSE(kv::transport::resolve_port_number(true, true, "10.0.0.8", port))
      << "only network kinds add addresses";
  EXPECT_EQ(kv::transport::halberd_network_count(), 1);
}

TEST_F(PortTableTest, NetworkCardSettingRebindsTheTransport) {
  // Both settings are needed, the switch and the address, and both are written before the rebuild
  // that reads them. The blanks around the address are trimmed before it is bound.
  sandbox.host.set_setting("STARTUP", "SPECIFY_NETWORKCARD_ENABLED", "1");
  sandbox.host.set_setting("STARTUP", "SPECIFY_NETWORKCARD", " 127.0.0.1 ");
  rebuild();
  EXPECT_EQ(kv::ethernet::bound_network_address().str(), "127.0.0.1");
}

}  // namespace
}  // namespace kvtest
