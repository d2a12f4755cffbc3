// The probe-firmware library binding against our stand-in library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/libusb_binding.h"
#include "kvfake/pirrel_control.h"
#include "pirrel_standin_fixture.h"

namespace probetest {
namespace {

class PirrelBindingTest : public PirrelStandinTest {
 protected:
  // The library has to be loaded before control() is used, because control() only looks up a copy
  // that is already in the process. Every slot gets eNorvid as its target, which the architecture
  // rule tested below lets through.
  void load_with_devices(int count) {
    kv::probe::external_load_pirrel_library();
    ASSERT_TRUE(kv::probe::pirrel_library_loaded());
    auto& c = control();
    c.device_count = count;
    for (int i = 0; i < kvfake::kFakePirrelMaxDevices; ++i) c.versions[i][3] = kv::probe::eNorvid;
  }
};

TEST_F(PirrelBindingTest, LoadsFromTheSupportFolderOnceAndNeedsAllTwentyEntries) {
  kv::testing::CapturingLogSink log;
  kv::probe::external_load_pirrel_library();
  EXPECT_TRUE(kv::probe::pirrel_library_loaded());
  EXPECT_TRUE(kv::probe::pirrel_load_attempted());
  int linked = 0;
  // Adds 1 for each log line that contains the text, since a bool converts to 0 or 1.
  for (const auto& line : log.lines()) linked += line.find(" linked properly.") != std::string::npos;
  EXPECT_EQ(linked, 20);

  kv::probe::unload_pirrel_library();
  log.clear();
  // This library lacks pirrel_write_fill. One missing entry is enough to refuse the whole library,
  // and the calls that follow must behave as if none were loaded.
  EXPECT_FALSE(kv::probe::load_pirrel_library(KV_PIRREL_PARTIAL_STANDIN));
  EXPECT_TRUE(logged(log.lines(), "link_function_to_dll : DLL Load ERROR : pirrel_write_fill not assigned"));
  EXPECT_FALSE(kv::probe::pirrel_open_device(""));
  EXPECT_TRUE(logged(log.lines(), "pirrel_open_device - ERROR - the library is not loaded. 35789."));
  // Command 10 is answered by the binding itself once a device is open, yet it too must fail while
  // no library is loaded.
  const std::uint8_t packet[2] = {7, 10};
  EXPECT_FALSE(kv::probe::pirrel_sendpacket(packet, 2)) << "nothing is called while not loaded";
}

TEST_F(PirrelBindingTest, SecondVersionIsTakenOnlyWithLibusb1AndTheOwnLibusbBuild) {
  const std::string v2 = support.path() + "/kvpirrel64v2.so";
  std::filesystem::copy_file(KV_PIRREL_STANDIN, v2);
  // Both files must be in the support folder before the load, since that is when the choice
  // between the library versions is made.
  std::filesystem::copy_file(standin.path(), support.path() + "/libkv64-0.1.so.4");
  kv::probe::external_load_pirrel_library();
  ASSERT_TRUE(kv::probe::pirrel_library_loaded());
  // RTLD_NOLOAD loads nothing and returns a handle only if the library is already in the process,
  // so a non-null result means the product took the second version.
  void* second = dlopen(v2.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  EXPECT_EQ(second != nullptr, kv::usb::libusb1_available());
  // A successful dlopen adds a reference even with RTLD_NOLOAD; this gives it back.
  if (second != nullptr) dlclose(second);
}

TEST_F(PirrelBindingTest, EnumerationNamesDevicesAndRefusesImplausibleCounts) {
  load_with_devices(2);
  // Device numbers start at 1 while the control record's arrays start at 0, so versions[1] belongs
  // to device 2.
  control().versions[1][3] = kv::probe::ePikra;
  kv::probe::pirrel_enumerate_usb_devices();
  ASSERT_EQ(kv::probe::pirrel_number_of_devices(), 2);
  EXPECT_EQ(kv::probe::pirrel_device(1).name, "Embedded Norvid Pirrel/Kessum Device");
  EXPECT_EQ(kv::probe::pirrel_device(2).name, "Embedded Pikra Pirrel/Kessum Device");
  EXPECT_EQ(kv::probe::pirrel_device(2).serial, kv::probe::pirrel_device(2).name);
  EXPECT_EQ(kv::probe::pirrel_device(2).description, "SER02");
  // Fields of the packed record are compared as copies: a reference to one may be misaligned.
  EXPECT_EQ(std::int32_t{control().opened_index}, -1) << "every device is closed again";

  // 19 is the largest count that is accepted. 20 and 255 give no devices at all instead of being
  // cut down to 19.
  for (const int count : {19, 20, 255}) {
    control().device_count = count;
    kv::probe::pirrel_enumerate_usb_devices();
    EXPECT_EQ(kv::probe::pirrel_number_of_devices(), count <= 19 ? count : 0) << count;
  }
  // The entry filled when the count was 19 can still be read after the later refusals set the
  // number to 0. Its suffix is hexadecimal: 0x13 is 19.
  EXPECT_EQ(kv::probe::pirrel_device(19).description, "SER13");
}

TEST_F(PirrelBindingTest, OpenByNameAndTheArchitectureRule) {
  load_with_devices(2);
  kv::probe::pirrel_enumerate_usb_devices();
  EXPECT_FALSE(kv::probe::pirrel_open_device("")) << "an empty name is ambiguous with two devices";
  EXPECT_TRUE(kv::probe::pirrel_open_device("SER02"));
  EXPECT_EQ(std::int32_t{control().opened_index}, 1);
  EXPECT_TRUE(kv::probe::pirrel_device_open());

  struct Case {
    std::uint8_t target, build, build_rev;
    bool opens;
  };
  // eNorvid opens with build 40.9, while ePPC opens with 28.5 and is refused once either the build
  // or its revision is one higher. ePikra is refused even with 1.1.
  const Case cases[] = {{kv::probe::eNorvid, 40, 9, true},
                        {kv::probe::ePPC, 28, 5, true},
                        {kv::probe::ePPC, 29, 5, false},
                        {kv::probe::ePPC, 28, 6, false},
                        {kv::probe::ePikra, 1, 1, false}};
  for (const Case& c : cases) {
    // Bytes 3, 2 and 5 of a version record hold target, build and build revision. They change
    // without a new enumeration, so opening must read them afresh.
    control().versions[0][3] = c.target;
    control().versions[0][2] = c.build;
    control().versions[0][5] = c.build_rev;
    EXPECT_EQ(kv::probe::pirrel_open_device("SER01"), c.opens)
        << int(c.target) << "/" << int(c.build) << "/" << int(c.build_rev);
    EXPECT_EQ(kv::probe::pirrel_device_open(), c.opens) << "a refused device is closed again";
  }
}

TEST_F(PirrelBindingTest, PacketLimitsAndCommandClasses) {
  load_with_devices(1);
  kv::probe::pirrel_enumerate_usb_devices();
  // With a single device the empty name is enough to open it.
  ASSERT_TRUE(kv::probe::pirrel_open_device(""));
  kv::testing::CapturingLogSink log;
  auto& c = control();
  c.reply_length = 3;
  c.reply[0] = 0x11, c.reply[1] = 0x22, c.reply[2] = 0x33;

  // Larger than any length sent below, so even the refused 57-byte packet stays within the buffer.
  Bytes packet(64, 0);
  packet[0] = 7;
  packet[1] = 51;
  EXPECT_TRUE(kv::probe::pirrel_sendpacket(packet.data(), 2));
  EXPECT_EQ(c.last_command, 51);
  // The escape and command bytes are not passed on as data, so a 2-byte packet arrives with length
  // 0.
  EXPECT_EQ(std::int32_t{c.last_length_in}, 0);
  std::uint8_t reply[64]{};
  std::int32_t length = 0;
  ASSERT_TRUE(kv::probe::pirrel_receivepacket(reply, length, 100));
  // The binding puts 0xEE in front of the library's reply, so three reply bytes are received as
  // four.
  EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0xEE, 0x11, 0x22, 0x33}));

  const int calls = c.exchange_calls;
  packet[1] = 10;
  EXPECT_TRUE(kv::probe::pirrel_sendpacket(packet.data(), 3)) << "the shift speed is answered here";
  // An unchanged call count shows that command 10 did not reach the library.
  EXPECT_EQ(std::int32_t{c.exchange_calls}, calls);
  packet[1] = 3;
  EXPECT_FALSE(kv::probe::pirrel_sendpacket(packet.data(), 3));
  EXPECT_TRUE(logged(log.lines(), "ERROR - Command is Pirrel_ILLEGAL."));
  packet[0] = 4;
  EXPECT_FALSE(kv::probe::pirrel_sendpacket(packet.data(), 3)) << "only escape 7 passes";

  packet[0] = 7;
  packet[1] = 16;
  EXPECT_TRUE(kv::probe::pirrel_sendpacket(packet.data(), 56));
  // 56 bytes is the largest packet accepted: 54 bytes of data after the escape and the command.
  EXPECT_EQ(std::int32_t{c.last_length_in}, 54);
  EXPECT_FALSE(kv::probe::pirrel_sendpacket(packet.data(), 57));
  EXPECT_TRUE(logged(log.lines(), "Pirrel_sendpacket: Error... Pirrel packet too large 57 bytes"));

  // The leading 0xEE counts towards the limit of 57 on a received packet, so 56 bytes of reply fit
  // and 57 do not. The send succeeds both times; the refusal comes when the reply is fetched.
  for (const std::int32_t data : {56, 57}) {
    c.reply_length = data;
    ASSERT_TRUE(kv::probe::pirrel_sendpacket(packet.data(), 2));
    EXPECT_EQ(kv::probe::pirrel_receivepacket(reply, length, 100), data + 1 <= 57) << data;
  }
}

TEST_F(PirrelBindingTest, LibraryProbeIsAUsbProbeWithSmallPackets) {
  load_with_devices(1);
  kv::transport::enumerate_usb_probe_library();
  // The port list is rebuilt after the enumeration, so that the library's probe is in it when port
  // 21 is opened.
  kv::transport::invalidate_port_list();
  kv::transport::refresh_port_list();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
  ASSERT_EQ(kv::transport::usb_probe_driver(), kv::transport::usbtethra_type_type::Usbtethra_PIRREL);
  EXPECT_EQ(kv::probe::max_probe_packet_size(), 56u);
  kv::probe::set_tethra_hw_shift_speed(4);
  EXPECT_TRUE(kv::probe::hs_error_good()) << "answered by the binding with 0xEE";
  // The command fails, but the link state checked next must stay good.
  EXPECT_FALSE(kv::probe::set_swd_mode(255)) << "the library refuses SWD select";
  EXPECT_TRUE(kv::probe::hs_error_good()) << "a refusal by the library is no link failure";
  control().exchange_result = kv::probe::pirrel_error_usb_transport;
  kv::probe::probe_write_port_register(kv::transport::open_port_state().port_base_address, 1);
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_FALSE(kv::probe::set_swd_mode(255));
  EXPECT_FALSE(kv::probe::hs_error_good()) << "a real transport failure stays reported";
}

}  // namespace
}  // namespace probetest
