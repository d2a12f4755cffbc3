// Opening ports by number: refusals, the open-port state after each kind of
// open and failure, and the shift code sent once a port is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"
#include "kv/transport/transport_hooks.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/sap/udp_programmer.h"
#include "kvemu/sap/usb_programmer.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

using Interface = kv::transport::KVinterface_type;
using Subtype = kv::transport::halberdtorvex_subtype_type;

// Opens ports by number through LOAD_PORT_DRIVER and compares the shared open-port state, the log
// and the codes sent to the device. The port number decides the path: it selects the interface,
// the transport kind and the subtype, and the subtype later picks which field of the delay codes
// is sent. Devices, typed addresses and detected parallel ports have to be in place before the
// open that uses them. Codes go out when they are set or loaded while a port is open, so tests set
// them again after opening.
const std::string kOutOfRange =
    "LOAD_PORT_DRIVER : ACK - Portnum out of RANGE!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
// Logged for a number inside the range whose port has no base address, for example a probe port
// with no probe plugged in.
const std::string kBaseIsZero =
    "LOAD_PORT_DRIVER : ACK - BASE_ADDRESS is 0!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
const std::string kAlreadyOpen = "LOAD_PORT_DRIVER : Port is already open! Exit!";

class PortDriverTest : public TransportTest {
 protected:
  // The first hook reports a good handshake and the second records each code, so tests can compare
  // exactly what was sent and in which order. Install it before the codes are set, since earlier
  // ones are not seen.
  void install_speed_capture() {
    kv::transport::install_probe_protocol_hooks(
        {[] { return true; }, [this](std::uint16_t code) { sent_codes.push_back(code); }});
  }
  std::vector<std::uint16_t> sent_codes;
};

TEST_F(PortDriverTest, RefusedNumbersChangeNothing) {
  plug_probe("USB-TH-ARM", "P1");
  // A port is opened first so that the refusals have something to disturb; each case is compared
  // with this state.
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
  const kv::transport::OpenPortState before = kv::transport::open_port_state();
  struct Case {
    std::uint16_t port;
    std::string line;
  };
  // The valid range is 1 to 229, so 0 and 230 fail on range. The others are in range but have no
  // base address: 22 would need a second probe, and 1 a detected parallel port.
  const std::vector<Case> cases = {{0, kOutOfRange},  {230, kOutOfRange}, {20, kBaseIsZero},
                                   {10, kBaseIsZero}, {40, kBaseIsZero},  {1, kBaseIsZero},
                                   {11, kBaseIsZero}, {22, kBaseIsZero},  {101, kBaseIsZero}};
  for (const Case& c : cases) {
    // A new sink for each case keeps the line of an earlier refusal from satisfying this one.
    kv::testing::CapturingLogSink log;
    EXPECT_FALSE(kv::transport::LOAD_PORT_DRIVER(c.port)) << c.port;
    EXPECT_TRUE(logged(log.lines(), c.line)) << c.port;
    EXPECT_TRUE(kv::transport::port_is_open()) << "the open port stays open: " << c.port;
    EXPECT_EQ(kv::transport::open_port_state().open_port_number, before.open_port_number) << c.port;
    EXPECT_EQ(kv::transport::open_port_state().port_base_address, before.port_base_address) << c.port;
    EXPECT_EQ(kv::transport::usb_probe_driver(), kv::transport::usbtethra_type_type::Usbtethra_WD) << c.port;
  }
}

// The second probe, so that an open that fell back to port 21 shows.
TEST_F(PortDriverTest, UsbProbeOpensOnceAndAgainIsAlreadyOpen) {
  plug_probe("USB-TH-ARM", "P1");
  plug_probe("USB-TH-ARM", "P2");
  kv::testing::CapturingLogSink log;
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(22));
  EXPECT_TRUE(logged(log.lines(), "LOAD_PORT_DRIVER(22)"));
  // $0100 is the 256 checked below as base address; the status and control addresses follow it at
  // plus 1 and plus 2.
  EXPECT_TRUE(logged(log.lines(), "port(21)=$0100"));
  EXPECT_TRUE(logged(log.lines(), "port(22)=$0100"));
  EXPECT_TRUE(logged(log.lines(), "port(20)=$0000"));
  const kv::transport::OpenPortState& p = kv::transport::open_port_state();
  EXPECT_EQ(p.open_port_number, 22);
  EXPECT_EQ(p.port_base_address, 256u);
  EXPECT_EQ(p.port_status_address, 257u);
  EXPECT_EQ(p.port_control_address, 258u);
  EXPECT_EQ(p.port_interface_kind, Interface::KVUsbFTDIorWindriver);
  EXPECT_EQ(p.probe_transport_kind, kv::transport::TransportKind::usb_probe);
  EXPECT_EQ(p.last_opened_port, 22);
  EXPECT_EQ(kv::usb::get_current_usb_device_serial().str(), "P2") << "the second probe, not the first";
  // The log is emptied before each further open, so a line found afterwards belongs to that open.
  log.clear();
  EXPECT_TRUE(kv::transport::LOAD_PORT_DRIVER(22));
  EXPECT_TRUE(logged(log.lines(), kAlreadyOpen));
  log.clear();
  // Port 22 is still open and is not closed by the test; asking for another number switches over,
  // as the change of serial to P1 shows.
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
  EXPECT_FALSE(logged(log.lines(), kAlreadyOpen)) << "another port is opened afresh";
  EXPECT_EQ(kv::usb::get_current_usb_device_serial().str(), "P1");

  kv::transport::close_port_driver();
  // After a close, ask port_is_open and not the number, which still reads 21. A failed open
  // differs: it sets the number to 0.
  EXPECT_FALSE(kv::transport::port_is_open());
  EXPECT_EQ(kv::transport::usb_probe_driver(), kv::transport::usbtethra_type_type::Usbtethra_none);
  EXPECT_EQ(kv::transport::open_port_state().open_port_number, 21) << "closing leaves the number";
}

TEST_F(PortDriverTest, FailedOpensLeaveNoPortNamedButKeepTheKinds) {
  rebuild();
  // Typed addresses fill their ports in order, so the fifth is reached as 45 (40 + 5) and as 125
  // (120 + 5). The test starts no programmer on them, so both opens fail.
  for (int i = 1; i <= 5; ++i) kv::transport::add_user_specified_ports("127.0.0." + std::to_string(i));
  kv::transport::fill_port_names();
  struct Case {
    std::uint16_t port;
    Interface interface_kind;
    Subtype subtype;
  };
  // Interface, transport kind and subtype are set before the open is tried and outlast its
  // failure. The subtype goes from standard to quiver and back, so each row shows a fresh value,
  // not one left by the row before.
  const std::vector<Case> cases = {{45, Interface::KVEthernetPortTest, Subtype::subtype_halberd_standard},
                                   {125, Interface::KVEthernetPortTest, Subtype::subtype_quiver},
                                   {191, Interface::KVSerialPortTest, Subtype::subtype_halberd_standard}};
  for (const Case& c : cases) {
    EXPECT_FALSE(kv::transport::LOAD_PORT_DRIVER(c.port)) << c.port;
    const kv::transport::OpenPortState& p = kv::transport::open_port_state();
    EXPECT_FALSE(p.port_is_open) << c.port;
    EXPECT_EQ(p.open_port_number, 0) << c.port;
    EXPECT_EQ(p.port_base_address, 0u) << c.port;
    EXPECT_EQ(p.port_interface_kind, c.interface_kind) << c.port;
    EXPECT_EQ(p.probe_transport_kind, kv::transport::TransportKind::programmer) << c.port;
    EXPECT_EQ(p.programmer_subtype, c.subtype) << c.port;
  }
}

TEST_F(PortDriverTest, DetectedParallelPortOpensWithoutIo) {
  kv::transport::set_detected_parallel_port(1, 0x378);
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(1));
  const kv::transport::OpenPortState& p = kv::transport::open_port_state();
  EXPECT_EQ(p.port_base_address, 0x378u);
  EXPECT_EQ(p.port_status_address, 0x379u);
  EXPECT_EQ(p.port_control_address, 0x37Au);
  EXPECT_EQ(p.port_interface_kind, Interface::KVParallelPort);
  EXPECT_EQ(p.probe_transport_kind, kv::transport::TransportKind::cable);
  // The port was only registered by address, and reading its status address gives 0.
  EXPECT_EQ(kv::transport::parallel_port_read(0x379), 0);
  install_speed_capture();
  kv::transport::set_pci_delays(kv::transport::calc_pci_delays(100));
  EXPECT_TRUE(sent_codes.empty()) << "a parallel cable gets no speed command";
}

TEST_F(PortDriverTest, UsbProbeGetsTheCodeOfItsSubtype) {
  plug_probe("USB-TH-ARM", "A-PLAIN");
  plug_probe("USB-TH-12 FX", "B-FX");
  install_speed_capture();
  // Seven different values let the sent code name its field: 22 is the second field, for the plain
  // probe, and 21 the first, for the FX probe.
  const kv::transport::pci_delay_structure codes{21, 22, 23, 24, 25, 26, 27};
  kv::transport::set_pci_delays(codes);
  EXPECT_TRUE(sent_codes.empty()) << "nothing open yet";
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
  EXPECT_TRUE(sent_codes.empty()) << "opening does not apply the codes by itself";
  // The same codes have to be set again now that a port is open; the earlier call only made them
  // current.
  kv::transport::set_pci_delays(codes);
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(22));
  EXPECT_EQ(kv::transport::usb_probe_subtype(), kv::transport::usbtethra_subtype_type::subtype_universal_fx);
  kv::transport::set_pci_delays(codes);
  EXPECT_EQ(sent_codes, (std::vector<std::uint16_t>{22, 21}));
  // The hook takes 16 bits, so 0x12345 loses its top digit and arrives as 0x2345.
  kv::transport::set_pci_delays({0x12345, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(sent_codes.back(), 0x2345) << "the low 16 bits";
}

TEST_F(PortDriverTest, LoadedCodesReachAnOpenProbeOnlyAfterAGoodHandshake) {
  plug_probe("USB-TH-ARM", "P1");
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
  sandbox.host.set_setting("STARTUP", "FREQ_NORMAL", "6");
  bool handshake_good = false;
  // The flag is captured by reference, so changing it later changes the hook's answer without
  // installing the hooks again.
  kv::transport::install_probe_protocol_hooks(
      {[&] { return handshake_good; }, [this](std::uint16_t code) { sent_codes.push_back(code); }});
  kv::transport::load_connection_settings();
  EXPECT_TRUE(sent_codes.empty());
  // Without a good handshake the loaded code still becomes current; it is only not sent.
  EXPECT_EQ(kv::transport::get_pci_delays().NORMAL, 6);
  handshake_good = true;
  // A new value tells the two loads apart: the list holds just 8, so the 6 was not sent late.
  sandbox.host.set_setting("STARTUP", "FREQ_NORMAL", "8");
  kv::transport::load_connection_settings();
  EXPECT_EQ(sent_codes, (std::vector<std::uint16_t>{8}));
}

TEST_F(PortDriverTest, NetworkProgrammerAndTraceProbeOpenThroughDiscovery) {
  kvemu::sap::ProgrammerConfig config;
  config.device_name = "Net-Halberd";
  kvemu::sap::ProgrammerModel model(config);
  kvemu::sap::UdpProgrammer server(model);
  // The server's port must be configured before the open, which looks for the programmer there.
  kv::ethernet::set_configured_device_port(server.port());
  kv::ethernet::internal::set_discovery_wait(2000, 1);
  install_speed_capture();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(41));
  EXPECT_EQ(kv::transport::open_port_state().port_interface_kind, Interface::KVEthernetPortTest);
  EXPECT_EQ(kv::transport::open_port_state().programmer_subtype, Subtype::subtype_halberd_standard);
  kv::transport::set_pci_delays({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(sent_codes, (std::vector<std::uint16_t>{4}));

  kv::transport::add_user_specified_ports("127.0.0.1");
  kv::transport::fill_port_names();
  // The same server now answers under a trace probe number, and the number alone makes it a
  // quiver: the fifth code is sent, where port 41 got the fourth.
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(121)) << "the typed address as a trace probe";
  EXPECT_EQ(kv::transport::open_port_state().programmer_subtype, Subtype::subtype_quiver);
  kv::transport::set_pci_delays({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(sent_codes.back(), 5);
}

TEST_F(PortDriverTest, UsbProgrammerOpensAtItsPort) {
  kvemu::sap::ProgrammerModel model;
  standin.registry().plug(1, kvemu::sap::make_usb_programmer(model, "USB-H1"));
  install_speed_capture();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(101));
  EXPECT_EQ(kv::transport::open_port_state().port_interface_kind, Interface::KVUsbWinDriver);
  EXPECT_EQ(kv::transport::open_port_state().probe_transport_kind, kv::transport::TransportKind::programmer);
  EXPECT_EQ(kv::transport::open_port_state().open_port_number, 101);
  kv::transport::set_pci_delays({1, 2, 3, 4, 5, 6, 7});
  // A programmer on USB gets the fourth code, the same as the standard one on the network.
  EXPECT_EQ(sent_codes, (std::vector<std::uint16_t>{4}));
}

}  // namespace
}  // namespace kvtest
