// USB probes numbered across FTDI devices, the USB device list and the
// probe-firmware library; the command/reply exchange of each driver.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kv/testing/capture_log.h"
#include "kv/transport/ftdi_d2xx.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"
#include "kv/transport/transport_hooks.h"
#include "kv/transport/usb_probe_io.h"
#include "standin_control.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

using Driver = kv::transport::usbtethra_type_type;
using Subtype = kv::transport::usbtethra_subtype_type;

// Takes the place of the probe-firmware library and records what it is asked to do. load_tried
// turns true with the first load, so a caller that honours it loads only once, which the numbering
// test checks.
class FakeFirmwareDevices final : public kv::transport::ProbeFirmwareDevices {
 public:
  bool load_tried() override { return loads > 0; }
  void load() override { ++loads; }
  std::int32_t enumerate() override { return static_cast<std::int32_t>(serials.size()); }
  // Probes are counted from 1; at() turns a number out of range into an exception instead of a
  // stray read.
  kv::ShortStr255 serial(std::int32_t n) override { return serials.at(static_cast<std::size_t>(n - 1)); }
  kv::ShortStr255 description(std::int32_t n) override { return "Firmware probe " + std::to_string(n); }
  // The serial stays recorded until close clears it, so a test can tell from this one string
  // whether the probe is still open.
  bool open_by_serial(std::string_view s) override {
    opened = std::string(s);
    return true;
  }
  void close() override { opened.clear(); }
  void reset() override { ++resets; }
  bool send_packet(const std::uint8_t* bytes, std::size_t length) override {
    sent.assign(bytes, bytes + length);
    return true;
  }
  // Hands over the whole prepared reply at once, whatever time-out is given, and succeeds even
  // with an empty one.
  bool receive_packet(std::uint8_t* buffer, std::size_t, std::size_t& length, std::uint32_t) override {
    for (std::size_t i = 0; i < reply.size(); ++i) buffer[i] = reply[i];
    length = reply.size();
    return true;
  }
  // A fixed value that tests can recognise: seeing 42 shows that the error was fetched from this
  // library.
  std::int32_t last_error() override { return 42; }

  std::vector<std::string> serials;
  std::string opened;
  std::vector<std::uint8_t> sent, reply;
  int loads = 0, resets = 0;
};

// Echoes each request payload, reversed, as its reply.
class ReversingHandler final : public kvemu::FramePayloadHandler {
 public:
  // The reversal tells a true reply from a command left in a buffer: {1, 2, 3} has to come back as
  // {3, 2, 1}. The payload is copied because the span is borrowed from the caller.
  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override {
    requests.emplace_back(payload.begin(), payload.end());
    return std::vector<std::uint8_t>(payload.rbegin(), payload.rend());
  }
  std::vector<std::vector<std::uint8_t>> requests;
};

class UsbProbeIoTest : public TransportTest {
 protected:
  // Withdraws the pointer while the firmware member still exists. Members are destroyed after this
  // body, and the base destructor then closes the port driver, which must not find a dead object.
  ~UsbProbeIoTest() override { kv::transport::set_probe_firmware_devices(nullptr); }
  // The first four bytes of the transfer buffer are the header, so a command starts at index 4.
  // Transfer lengths count the header: six command bytes are sent as a transfer of 10.
  void put_command(const std::vector<std::uint8_t>& command) {
    for (std::size_t i = 0; i < command.size(); ++i) kv::transport::usb_transfer_buffer()[4 + i] = command[i];
  }
  std::vector<std::uint8_t> received(std::size_t n) {
    return {kv::transport::usb_receive_buffer().begin(),
            kv::transport::usb_receive_buffer().begin() + static_cast<std::ptrdiff_t>(n)};
  }
  FakeFirmwareDevices firmware;
};

// One number sequence runs across three sources, in a fixed order: two FTDI devices, two from the
// USB list and one from the firmware library become probes 1 to 5 and ports 21 to 25.
TEST_F(UsbProbeIoTest, ProbesAreNumberedFtdiThenListThenLibrary) {
  FakeFtd2xx ftdi;
  ftdi.add("FT-A", "USB <-> Probe A");
  ftdi.add("FT-B", "usb <-> probe b");
  ftdi.add("FT-C", "Other device");
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
  // The prefix is compared without regard to case, so FT-B counts; FT-C does not begin with it and
  // is left out.
  kv::transport::enumerate_ftdi_devices("", kv::transport::kFtdiProbeDescriptionPrefix);
  plug_probe("USB-TH-ARM", "L-1");
  plug_probe("USB-TH-ARM MINI", "L-2");
  firmware.serials = {"PIR-1"};
  kv::transport::set_probe_firmware_devices(&firmware);
  kv::testing::CapturingLogSink log;
  rebuild();
  EXPECT_EQ(kv::transport::usb_probe_count(), 5);
  EXPECT_TRUE(logged(log.lines(), "pirrel_number_of_devices=1"));
  EXPECT_TRUE(logged(log.lines(), "wdusb_number_of_devices_usbtethra=2"));
  EXPECT_TRUE(logged(log.lines(), "kvusb2_number_of_devices_enumerated=2"));
  EXPECT_EQ(firmware.loads, 1);
  EXPECT_TRUE(kv::transport::port_present(25));
  EXPECT_FALSE(kv::transport::port_present(26));

  struct Case {
    int probe;
    std::string serial;
    Driver driver;
    bool mini;
  };
  // Probe n sits at port 20 + n. The mini mark comes from the model word, which is why L-2 has it
  // and L-1, with the same driver, does not.
  const std::vector<Case> cases = {{1, "FT-A", Driver::UsbTethra_FTDI, false},
                                   {2, "FT-B", Driver::UsbTethra_FTDI, false},
                                   {3, "L-1", Driver::Usbtethra_WD, false},
                                   {4, "L-2", Driver::Usbtethra_WD, true},
                                   {5, "PIR-1", Driver::Usbtethra_PIRREL, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(kv::transport::get_usb_probe_serial(c.probe).str(), c.serial) << c.probe;
    EXPECT_EQ(kv::transport::port_entry(20 + c.probe).unique_name.view(), c.serial) << c.probe;
    // Each open takes the place of the one before, so the loop ends with the firmware probe open;
    // the checks after it depend on that.
    ASSERT_TRUE(kv::transport::open_usb_probe(c.probe)) << c.probe;
    EXPECT_EQ(kv::transport::usb_probe_driver(), c.driver) << c.probe;
    EXPECT_EQ(kv::transport::usb_probe_is_mini(), c.mini) << c.probe;
  }
  EXPECT_EQ(firmware.opened, "PIR-1");
  EXPECT_EQ(kv::transport::get_usb_probe_description(2).str(), "usb <-> probe b");
  // For a listed device the second argument picks a comma-separated field counted from 1, and 99
  // gives the whole text. A firmware probe has no such text, and field 2 is its description. A
  // probe number past the last gives an empty string.
  EXPECT_EQ(kv::transport::get_usb_probe_info(3, 3).str(), "L-1");
  EXPECT_EQ(kv::transport::get_usb_probe_info(4, 4).str(), "REV C");
  EXPECT_EQ(kv::transport::get_usb_probe_info(4, 99).str(), "Kelvane,USB-TH-ARM MINI,L-2,REV C");
  EXPECT_EQ(kv::transport::get_usb_probe_info(5, 2).str(), "Firmware probe 1");
  EXPECT_EQ(kv::transport::get_usb_probe_info(6, 1).str(), "");
  // The firmware probe is still open from the loop. The refused number must close it as well,
  // which the cleared serial in the fake confirms.
  EXPECT_FALSE(kv::transport::open_usb_probe(0));
  EXPECT_FALSE(kv::transport::open_usb_probe(6));
  EXPECT_EQ(kv::transport::usb_probe_driver(), Driver::Usbtethra_none)
      << "a refused open leaves nothing open";
  EXPECT_EQ(firmware.opened, "");
}

TEST_F(UsbProbeIoTest, SubtypeFollowsTheProbesModelWord) {
  // FX alone does not settle the subtype: "USB-TH-ARM (FS) FX" is universal, but "USB-TH-12 FX" is
  // universal_fx. A model without a further word is standard.
  const std::vector<std::pair<std::string, Subtype>> cases = {
      {"USB-TH-ARM", Subtype::subtype_standard},
      {"USB-TH-ARM (FS) FX", Subtype::subtype_universal},
      {"USB-TH-12 FX", Subtype::subtype_universal_fx},
      {"USB-TH-ARM QRV", Subtype::subtype_qrv}};
  for (std::size_t i = 0; i < cases.size(); ++i) plug_probe(cases[i].first, "S" + std::to_string(i));
  rebuild();
  // Fatal when wrong, because the loop below opens the probes by number and would otherwise
  // compare the wrong models.
  ASSERT_EQ(kv::transport::usb_probe_count(), 4);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(kv::transport::open_usb_probe(static_cast<std::int32_t>(i + 1)));
    EXPECT_EQ(kv::transport::usb_probe_subtype(), cases[i].second) << cases[i].first;
  }
  // With nothing open the queries still answer with fixed values: the standard subtype, error -1
  // and no bytes. The last model opened was a qrv, so its subtype must not linger.
  kv::transport::close_usb_probe();
  EXPECT_EQ(kv::transport::usb_probe_subtype(), Subtype::subtype_standard);
  EXPECT_EQ(kv::transport::usb_probe_last_error(), -1);
  EXPECT_EQ(kv::transport::usb_probe_bytes_available(), 0u);
}

TEST_F(UsbProbeIoTest, DeviceListExchangeHandsOutTheReplyOnce) {
  auto probe = plug_probe("USB-TH-ARM", "X1");
  auto handler = std::make_shared<ReversingHandler>();
  probe->set_payload_handler(handler);
  rebuild();
  ASSERT_TRUE(kv::transport::open_usb_probe(1));
  // Marks the header, so it would be noticed at the front of the request if it were sent along.
  kv::transport::usb_transfer_buffer()[0] = 0xEE;
  put_command({1, 2, 3, 4, 5, 6});
  // 10 is the four header bytes plus six of command. This driver answers 1 for success, not a byte
  // count.
  EXPECT_EQ(kv::transport::usb_probe_transfer(10, 1000), 1);
  ASSERT_EQ(handler->requests.size(), 1u);
  EXPECT_EQ(handler->requests[0], (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}))
      << "the header stays off the wire";
  EXPECT_EQ(kv::transport::usb_probe_bytes_available(), 6u);
  // Fills the buffer with a value absent from the reply, to show which bytes a read really writes.
  kv::transport::usb_receive_buffer().fill(0xAB);
  kv::transport::usb_probe_read(2);
  EXPECT_EQ(received(2), (std::vector<std::uint8_t>{6, 5}));
  // The reply is 6 5 4 3 2 1 and two bytes are gone. Ten are asked for, four are left, so the
  // fifth place keeps its 0xAB and nothing remains to be read.
  kv::transport::usb_probe_read(10);
  EXPECT_EQ(received(5), (std::vector<std::uint8_t>{4, 3, 2, 1, 0xAB}))
      << "a longer read stops at the reply's end";
  EXPECT_EQ(kv::transport::usb_probe_bytes_available(), 0u);

  // The device stays silent, yet the transfer succeeds, because no reply is waited for.
  probe->ignore_requests(1);
  kv::transport::set_usb_reply_expected(false);
  put_command({9});
  EXPECT_EQ(kv::transport::usb_probe_transfer(5, 1000), 1);
  EXPECT_EQ(kv::transport::usb_probe_bytes_available(), 0u);
  // The flag outlasts the transfer; without restoring it the silent device in the next step would
  // count as a success.
  kv::transport::set_usb_reply_expected(true);

  probe->ignore_requests(1);
  put_command({7, 7});
  EXPECT_EQ(kv::transport::usb_probe_transfer(6, 100), 0) << "no reply within the time-out";
  EXPECT_NE(kv::transport::usb_probe_last_error(), 0);
  // The error from the missed reply stays until the purge clears it.
  kv::transport::purge_usb_probe();
  EXPECT_EQ(kv::transport::usb_probe_last_error(), 0);
}

TEST_F(UsbProbeIoTest, FtdiAndLibraryDriversMoveTheirBytes) {
  FakeFtd2xx ftdi;
  ftdi.add("FT-A", "USB <-> Probe A");
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
  // Empty filters accept the device whatever its serial and description. It becomes probe 1, which
  // makes the firmware probe number 2.
  kv::transport::enumerate_ftdi_devices("", "");
  firmware.serials = {"PIR-1"};
  firmware.reply = {0x11, 0x22, 0x33};
  kv::transport::set_probe_firmware_devices(&firmware);
  rebuild();

  ASSERT_TRUE(kv::transport::open_usb_probe(1));
  // Four header bytes and three of command. The FTDI driver sends all seven and returns the count
  // 7, where the other two drivers drop the header and return 1.
  std::copy_n("HEADcmd", 7, kv::transport::usb_transfer_buffer().begin());
  EXPECT_EQ(kv::transport::usb_probe_transfer(7, 1000), 7);
  EXPECT_EQ(ftdi.written(), "HEADcmd") << "FTDI takes the header too";
  const std::uint8_t reply[] = {1, 2, 3};
  ftdi.queue_read(reply, 3);
  EXPECT_EQ(kv::transport::usb_probe_bytes_available(), 3u);
  kv::transport::usb_probe_read(3);
  EXPECT_EQ(received(3), (std::vector<std::uint8_t>{1, 2, 3}));
  // The clock counts microseconds, so the purge has to let at least 0.2 seconds pass; the fake
  // clock makes that free of real waiting.
  const std::int64_t before = sandbox.clock.now();
  kv::transport::purge_usb_probe();
  EXPECT_GE(sandbox.clock.now() - before, 200'000);
  // The order matters: the device is reset first, then the receive and transmit queues are emptied
  // one after the other, and the read comes last.
  EXPECT_NE(ftdi.log().find("FT_ResetDevice;FT_Purge(1);FT_Purge(2);FT_EE_UARead(1);"), std::string::npos)
      << ftdi.log();

  // Switching probes changes the driver, and with it the rules: only the bytes after the header
  // reach the firmware library.
  ASSERT_TRUE(kv::transport::open_usb_probe(2));
  put_command({0xA0, 0xA1});
  EXPECT_EQ(kv::transport::usb_probe_transfer(6, 1000), 1);
  EXPECT_EQ(firmware.sent, (std::vector<std::uint8_t>{0xA0, 0xA1}));
  // The reply was fetched during the transfer itself, so its three bytes are ready without a
  // further call to the library.
  EXPECT_EQ(kv::transport::usb_probe_bytes_available(), 3u);
  EXPECT_EQ(kv::transport::usb_probe_last_error(), 42);
  // Resets the device and also drops the three bytes not yet read.
  kv::transport::purge_usb_probe();
  EXPECT_EQ(firmware.resets, 1);
  EXPECT_EQ(kv::transport::usb_probe_bytes_available(), 0u);

  int sent = 0;
  kv::transport::install_probe_protocol_hooks({[] { return true; }, [&](std::uint16_t) { ++sent; }});
  // Port 22 is probe 2, the firmware one. The counting hook shows that setting the delays sends
  // nothing to it.
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(22));
  kv::transport::set_pci_delays({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(sent, 0) << "the firmware library's probes get no speed command";
}

}  // namespace
}  // namespace kvtest
