// The FTDI probe's acknowledge wait: the only driver whose transfer does not
// read the reply back, so the byte protocol polls for it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "kv/probe/probe_protocol.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/ftdi_d2xx.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

// Runs the real driver code against a fake FTDI library. The fixture opens the same file itself to
// reach the kvfake_ functions, and both share one loaded copy and its state.
class FtdiWaitTest : public ProbeTest {
 protected:
  void SetUp() override {
    handle = dlopen(KV_FTD2XX_STANDIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    // The order counts: the device must exist before the enumeration, and the port list must be
    // refreshed after it, or port 21 could not be loaded as the FTDI probe.
    entry<void()>("kvfake_ftd2xx_reset")();
    entry<void(const char*, const char*)>("kvfake_ftd2xx_add_device")("FT-A", "USB <-> Probe A");
    ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
    kv::transport::enumerate_ftdi_devices("", "");
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
    ASSERT_EQ(kv::transport::usb_probe_driver(), kv::transport::usbtethra_type_type::UsbTethra_FTDI);
  }
  void TearDown() override {
    // The port is closed while the library is still loaded. The handle is tested because TearDown
    // also runs after a failed SetUp.
    kv::transport::close_port_driver();
    if (handle != nullptr) dlclose(handle);
  }
  template <typename Signature>
  Signature* entry(const char* name) {
    return reinterpret_cast<Signature*>(dlsym(handle, name));
  }
  Bytes written() {
    std::uint8_t bytes[512];
    const std::uint32_t n =
        entry<std::uint32_t(std::uint8_t*, std::uint32_t)>("kvfake_ftd2xx_written")(bytes, sizeof bytes);
    return Bytes(bytes, bytes + n);
  }
  void* handle = nullptr;
};

TEST_F(FtdiWaitTest, NoAcknowledgeWaitsOneSecondThenFailsLateOrByTheMissingByte) {
  struct Case {
    std::uint32_t timeout_ms;
    bool logs_missing_acknowledge;  // not yet late after the second: the byte read decides
  };
  // With 100 ms the limit has long passed when the one-second poll ends, so the call fails as late
  // and logs no missing byte. With 5000 ms it has not, so the byte that was read decides.
  for (const Case& c : {Case{100, false}, Case{5000, true}}) {
    // The first case leaves the error set, which would hide the result of the second.
    kv::probe::set_HS_ERROR(kv::probe::kHsGood);
    kv::testing::CapturingLogSink log;
    const std::int64_t before = sandbox.clock.now();
    kv::probe::send_probe_byte(7);
    kv::probe::send_last_probe_byte_timeout(10, c.timeout_ms);
    // The clock counts microseconds: at least one second, and less than 1.1.
    EXPECT_GE(sandbox.clock.now() - before, 1'000'000) << c.timeout_ms;
    EXPECT_LT(sandbox.clock.now() - before, 1'100'000) << "polls, never sleeps long" << c.timeout_ms;
    EXPECT_FALSE(kv::probe::hs_error_good()) << c.timeout_ms;
    EXPECT_EQ(logged(log.lines(), "ERROR RECEIVING 0xEE FROM HARDWARE"), c.logs_missing_acknowledge)
        << c.timeout_ms;
  }
  const Bytes frame = written();
  ASSERT_GE(frame.size(), 6u);
  // The last six bytes belong to the second case: four header bytes, then 7 and 10 as sent.
  EXPECT_EQ(Bytes(frame.end() - 6, frame.end()), (Bytes{0xAA, 0x55, 0x00, 0x02, 0x07, 0x0A}))
      << "FTDI gets the header too";
}

}  // namespace
}  // namespace probetest
