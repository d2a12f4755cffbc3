// The port exports as hosts call them: profile selection, the count query
// with its command channel, descriptions, opening and the failures of an
// enumeration.
#include <gtest/gtest.h>

#include <algorithm>

#include "cable_fixture.h"
#include "kv/ethernet/ethernet.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/port_enumeration.h"
#include "kv/unitwin/probe_profile.h"
#include "kvemu/sap/usb_programmer.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// Counts enumerations by a log line that each one is expected to write once. The sink has to exist
// before the calls being counted.
std::size_t enumerations(const kv::testing::CapturingLogSink& log) {
  return static_cast<std::size_t>(std::count_if(
      log.lines().begin(), log.lines().end(),
      [](const std::string& line) { return line.find("INTERNAL_WDUSB_NUMDEVICES") != std::string::npos; }));
}

TEST_F(CableTest, AProfileChangeEnumeratesAndTheSameProfileDoesNot) {
  kv::testing::CapturingLogSink log;
  set_detect_interface_to_arm();
  set_detect_interface_to_arm();
  // A profile code passed to the count query selects that profile and answers 0. ARM is already
  // current, so the total stays at one enumeration.
  EXPECT_EQ(get_enumerated_number_of_ports(kArmProfile), 0);
  EXPECT_EQ(enumerations(log), 1u);
  EXPECT_EQ(architecture_code(), kArmProfile);
  EXPECT_EQ(xkp_marker(), "XKP");
  set_detect_interface_to_zunfo();
  EXPECT_EQ(enumerations(log), 2u);
  EXPECT_EQ(xkp_marker(), "XKP") << "Zunfo names no marker of its own";
  EXPECT_EQ(probe_profile().usb_probe_name, "USB-TQ-12");
  // Selecting through the count query has the same effect as an export: the profile changes and a
  // third enumeration runs.
  EXPECT_EQ(get_enumerated_number_of_ports(kPikraProfile), 0);
  EXPECT_EQ(probe_profile().network_revision_b_marker, "Rev. B");
  EXPECT_EQ(enumerations(log), 3u);
}

TEST_F(CableTest, EachArchitectureExportSelectsItsProfile) {
  const std::pair<void (*)(), std::uint32_t> exports[] = {
      {set_detect_interface_to_zunfo, kZunfoProfile},   {set_detect_interface_to_tvx, kTvxProfile},
      {set_detect_interface_to_arm, kArmProfile},       {set_detect_interface_to_ppcnexus, kPpcNexusProfile},
      {set_detect_interface_to_mirtok, kMirtokProfile}, {set_detect_interface_to_dravin, kDravinProfile},
      {set_detect_interface_to_dsc, kDscProfile},       {set_detect_interface_to_tvxv1, kTvxV1Profile},
  };
  // No architecture is selected at load, so the first export in the loop already has to make a
  // change.
  EXPECT_EQ(architecture_code(), kNoArchitectureCode);
  for (const auto& [select, code] : exports) {
    select();
    EXPECT_EQ(architecture_code(), code);
    EXPECT_EQ(probe_profile().target_type, profile_of_code(code)->target_type) << code;
  }
}

TEST_F(CableTest, CodesOutsideTheClassesAndProfilesEnumerateAndCountNothing) {
  kv::testing::CapturingLogSink log;
  EXPECT_EQ(get_enumerated_number_of_ports(0), 0);
  EXPECT_EQ(get_enumerated_number_of_ports(10), 0);
  EXPECT_EQ(get_enumerated_number_of_ports(209), 0);
  // The first query builds the list and the next two reuse it, although none of the three codes
  // names a class or a profile.
  EXPECT_EQ(enumerations(log), 1u) << "the list stays valid";
  EXPECT_EQ(get_enumerated_number_of_ports(4), 4);
  EXPECT_EQ(std::string(get_port_descriptor(4, 1)), "ttyS0 : Serial Port 1");
  EXPECT_EQ(architecture_code(), kNoArchitectureCode);
}

TEST_F(CableTest, ALocalAddressHandedOverByCharactersIsBoundWhenItIsANewOne) {
  // The command channel: 0x20000000 starts a new address, 0x20000100 plus a character code adds
  // one character, and 0x20000200 ends it. For '1', code 0x31, the call is 0x20000131. The cast
  // keeps a negative char from being sign-extended and changing the upper bits.
  const auto hand_over = [](std::string_view address) {
    get_enumerated_number_of_ports(0x20000000);
    for (char c : address) get_enumerated_number_of_ports(0x20000100 + static_cast<std::uint8_t>(c));
    return get_enumerated_number_of_ports(0x20000200);
  };
  kv::testing::CapturingLogSink log;
  EXPECT_EQ(hand_over("127.0.0.1"), 0);
  EXPECT_TRUE(logged(log.lines(), "Attempting network bind to :127.0.0.1"));
  EXPECT_EQ(kv::ethernet::bound_network_address(), "127.0.0.1");
  // Binding a new address makes the port list invalid, so the next query has to enumerate again.
  EXPECT_FALSE(kv::transport::port_list_valid());
  log.clear();
  // Makes the list valid again. Without this the last check could not tell that repeating the
  // address leaves it valid.
  enumerate_all_port_types();
  EXPECT_EQ(hand_over(" 127.0.0.1 "), 0);
  EXPECT_FALSE(logged(log.lines(), "Attempting network bind")) << "the same address, trimmed";
  EXPECT_TRUE(kv::transport::port_list_valid());
}

TEST_F(CableTest, TheHostsLocalAddressIsBoundUnderTheLock) {
  kv::testing::CapturingLogSink log;
  set_local_machine_ip_number("127.0.0.1");
  EXPECT_EQ(kv::ethernet::bound_network_address(), "127.0.0.1");
  // A null address is ignored and the earlier binding stays.
  set_local_machine_ip_number(nullptr);
  EXPECT_EQ(kv::ethernet::bound_network_address(), "127.0.0.1");
}

class OpenPortsTest : public CableTest {
 protected:
  // The probe and the programmer are plugged first, since choosing the ARM profile enumerates and
  // finds them as class 3 index 1 and class 5 index 1.
  void SetUp() override {
    probe_device = plug_usb_device(1, "Kelvane,USB-TQ-12 (FS),A1,REV C");
    standin.registry().plug(2, kvemu::sap::make_usb_programmer(programmer, "P1"));
    set_detect_interface_to_arm();
  }
  std::shared_ptr<kvemu::FramedUsbDevice> probe_device;
  kvemu::sap::ProgrammerModel programmer;
};

TEST_F(OpenPortsTest, APortOpensByClassAndIndexAndAnIndexBeyondItsClassIsRefused) {
  EXPECT_EQ(open_port(3, 1), 1);
  // Class 3 counts from 20, so index 1 is port 21.
  EXPECT_EQ(kv::transport::open_port_state().open_port_number, 21);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  // Indexes past the end, index 0, unknown classes and the largest 32-bit value are turned away
  // before the open port is touched: port 21 stays open and the handshake stays full.
  for (const auto& [port_class, index] : {std::pair{3u, 25u}, std::pair{3u, 0u}, std::pair{0u, 1u},
                                          std::pair{10u, 1u}, std::pair{1u, 0xFFFFFFFFu}}) {
    EXPECT_EQ(open_port(port_class, index), 0) << port_class << "," << index;
    EXPECT_EQ(kv::transport::open_port_state().open_port_number, 21) << "the open port stays";
    EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  }
  // This export takes the index within the USB class, as init_port_usb(1) opening port 21 shows
  // below. Index 20 would be port 40, which belongs to no class.
  EXPECT_EQ(init_port_usb(20), 0);
  EXPECT_EQ(kv::transport::open_port_state().open_port_number, 21);

  EXPECT_EQ(open_port(5, 1), 1) << "the USB programmer";
  EXPECT_EQ(kv::transport::open_port_state().open_port_number, 101);
  // Index 2 is within the class but has no probe behind it. Unlike the refused indexes above, this
  // attempt fails the link, and check_cable_error then answers 1.
  EXPECT_EQ(open_port(3, 2), 0) << "no second probe";
  EXPECT_EQ(check_cable_error(), 1);
  EXPECT_EQ(init_port_usb(1), 1);
  EXPECT_EQ(kv::transport::open_port_state().open_port_number, 21);
  close_port();
  EXPECT_FALSE(kv::transport::port_is_open());
}

TEST_F(OpenPortsTest, TheSerialOfAUsbProbeSharesTheDescriptorsBuffer) {
  const char* description = get_port_descriptor(3, 1);
  // Copied into a string of its own, so it stays unchanged when the descriptor buffer is
  // overwritten.
  const std::string serial = kv::transport::get_usb_probe_serial(1).str();
  EXPECT_EQ(std::string(description), "USB1 : Tethra Universal (" + serial + ")");
  const char* same = get_usb_port_device_serial_number(1);
  // Compares the pointers, not the texts. The second call has overwritten the first result, so a
  // host must copy a descriptor before asking for a serial.
  EXPECT_EQ(same, description);
  EXPECT_EQ(std::string(description), serial);
  EXPECT_EQ(std::string(get_usb_port_device_serial_number(2)), "");
  EXPECT_EQ(std::string(get_usb_port_device_serial_number(0)), "");
  EXPECT_EQ(std::string(get_port_descriptor_short(3, 1)), serial);
}

TEST_F(OpenPortsTest, TheQueriesRefreshAtOnceAndReenumerationCountsTheSerialClassAgain) {
  EXPECT_EQ(query_number_of_usb_devices(), 1);
  EXPECT_EQ(query_number_of_parallel_ports(), 0);
  // Plugging a second probe does not invalidate the list. The count stays at 1 until the
  // re-enumeration, which then finds 2.
  plug_usb_device(1, "Kelvane,USB-TQ-12 (FS),B2,REV C");
  EXPECT_EQ(get_enumerated_number_of_ports(3), 1) << "the list is still valid";
  EXPECT_EQ(reenumerate_all_port_types(), 1);
  EXPECT_EQ(get_enumerated_number_of_ports(3), 2);
  EXPECT_EQ(get_enumerated_number_of_ports(5), 1);
}

TEST_F(OpenPortsTest, AFailedRefreshOfTheQueriesAnswersZeroAndFailsTheLink) {
  ASSERT_EQ(open_port(3, 1), 1);
  // Makes the host's settings fail, and with them the refresh. The probe is still plugged in, so
  // the 0 reports the failure and not a missing device.
  sandbox.host.set_settings_fail(true);
  EXPECT_EQ(query_number_of_usb_devices(), 0);
  EXPECT_EQ(check_cable_error(), 1);
  EXPECT_EQ(query_number_of_parallel_ports(), 0);
  sandbox.host.set_settings_fail(false);
  // Once the settings work again the next query finds the probe, with no reopening or profile
  // change in between.
  EXPECT_EQ(query_number_of_usb_devices(), 1);
}

}  // namespace
}  // namespace unitwintest
