// The USB probe on an FTDI driver, the one driver whose transfer does not
// wait for the reply: the frame header goes on the wire, and the link waits
// for the acknowledge as long as the command's time-out and 50 ms, never
// reading from an empty queue.
#include <gtest/gtest.h>

#include "../transport/standin_control.h"
#include "cable_fixture.h"
#include "kv/transport/ftdi_d2xx.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

class FtdiLinkTest : public CableTest {
 protected:
  void SetUp() override {
    ftdi.add("FT-B", "USB <-> BDM probe");
    ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
    kv::transport::enumerate_ftdi_devices("", "");
    kv::transport::invalidate_port_list();
    ASSERT_TRUE(open_cable_port(21));
    ASSERT_EQ(kv::transport::usb_probe_driver(), kv::transport::usbtethra_type_type::UsbTethra_FTDI);
  }
  void TearDown() override { kv::transport::close_port_driver(); }
  void queue_reply(const Bytes& bytes) {
    ftdi.queue_read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  Bytes written() {
    const std::string bytes = ftdi.written();
    return Bytes(bytes.begin(), bytes.end());
  }
  kvtest::FakeFtd2xx ftdi;
};

TEST_F(FtdiLinkTest, TheWholeFrameGoesOnTheWire) {
  queue_reply({0xEE, 0xA8, 0x00});
  send_probe_byte(7);
  send_last_probe_byte_short(2);
  RECV16();
  EXPECT_EQ(written(), (Bytes{0xAA, 0x55, 0x00, 0x02, 0x07, 0x02}));
  EXPECT_EQ(last_received_value(), 0xA800u);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

TEST_F(FtdiLinkTest, ASilentProbeIsWaitedForTheWholeTimeOutAndNeverReadFrom) {
  for (const std::uint32_t timeout_ms : {1250u, 5000u}) {
    ASSERT_TRUE(open_cable_port(21));
    queue_reply({0xEE});
    send_probe_byte(7);
    send_last_probe_byte_timeout(9, timeout_ms);
    ASSERT_EQ(HS_ERROR(), kHandshakeFull) << "an acknowledge left in the receive buffer";

    const std::int64_t before = sandbox.clock.now();
    send_probe_byte(7);
    send_last_probe_byte_timeout(9, timeout_ms);
    const std::int64_t waited = sandbox.clock.now() - before;
    EXPECT_GE(waited, (std::int64_t{timeout_ms} + 50) * 1000) << timeout_ms;
    EXPECT_LT(waited, (std::int64_t{timeout_ms} + 60) * 1000) << timeout_ms;
    EXPECT_EQ(HS_ERROR(), 0) << timeout_ms << ": the old acknowledge does not count";
  }
}

}  // namespace
}  // namespace unitwintest
