// The port table on Windows: rebuilds take the LPT bases from the kernel
// driver's BIOS table or else from the port I/O kit, and the cards that the
// driver's devices map; opening a card selects its regions.
#include <gtest/gtest.h>

#include "fake_kvdrv_card.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kvtest/fake_windows_api.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

const std::string kKitKey = "\\SYSTEM\\CurrentControlSet\\Services\\VICHW11";

// The transport fixture's sandbox resets the parallel-port units too.
class WindowsPortLayerTest : public TransportTest {
 protected:
  std::int32_t base(std::int32_t port) const { return kv::transport::port_entry(port).base_address; }

  FakeWindowsApi api;
  kv::winapi::ScopedWindowsApi installed{api};
};

TEST_F(WindowsPortLayerTest, BiosBasesAndMappedCardsBecomePorts) {
  // Three devices with different outcomes: the first lists no LPT3, the second is complete, and
  // the third opens but does not map.
  FakeKvdrvCard first, second, unmapped;
  first.low_memory.set_half_word(0x40C, 0);  // no LPT3
  unmapped.map_ok = false;
  first.plug(api, "\\\\.\\KVDRV1");
  second.plug(api, "\\\\.\\KVDRV2");
  unmapped.plug(api, "\\\\.\\KVDRV3");
  rebuild();
  EXPECT_EQ(base(1), 0x378);
  EXPECT_EQ(base(2), 0x278);
  EXPECT_FALSE(kv::transport::port_present(3));
  // Device n becomes port 10 + n, so the first two cards appear as 11 and 12. They get a fixed
  // base that marks them as present, while 13 stays absent because its card did not map.
  EXPECT_EQ(base(11), kv::transport::kPresentBaseAddress);
  EXPECT_EQ(base(12), kv::transport::kPresentBaseAddress);
  for (std::int32_t port : {10, 13, 14, 16}) EXPECT_FALSE(kv::transport::port_present(port)) << port;
  EXPECT_TRUE(api.calls_starting("kit_create").empty()) << "the kernel driver gave bases";

  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(12));
  EXPECT_EQ(kv::transport::open_port_state().port_interface_kind,
            kv::transport::KVinterface_type::KVPCISkerrit);
  // Opening port 12 writes to region 4 at byte 12288 and region 3 at byte 8192 of the second card.
  // The first card's unchanged word shows that the right device was selected before writing.
  EXPECT_EQ(second.registers.word(3 * 4096), 255u);
  EXPECT_EQ(second.registers.word(2 * 4096), 0xF0000000u);
  EXPECT_EQ(first.registers.word(3 * 4096), 0xC0DE0004u) << "the other card is not touched";
  // The failed opening of an absent port must not hinder the next one, which goes back to an
  // ordinary LPT port.
  EXPECT_FALSE(kv::transport::LOAD_PORT_DRIVER(13));
  EXPECT_TRUE(kv::transport::LOAD_PORT_DRIVER(1));
  EXPECT_EQ(kv::transport::open_port_state().port_base_address, 0x378u);
}

TEST_F(WindowsPortLayerTest, RebuildsKeepOneHandlePerDevice) {
  FakeKvdrvCard first, second;
  first.plug(api, "\\\\.\\KVDRV1");
  second.plug(api, "\\\\.\\KVDRV2");
  // Each rebuild opens the devices again. Three rebuilds over two devices must still end with two
  // open handles, not six.
  for (int i = 0; i < 3; ++i) rebuild();
  EXPECT_EQ(api.open_devices.size(), 2u);
  // After the repeated opens the mapping must still lead to the first card's own page.
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(11));
  EXPECT_EQ(first.registers.word(3 * 4096), 255u);
}

// With and without the user's yes to installing port drivers.
class WindowsPortLayerKitTest : public WindowsPortLayerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowsPortLayerKitTest, WithoutBiosBasesThePortIoKitIsAsked) {
  const bool allowed = GetParam();
  // The setting has to be there before the rebuild, because the kit is asked and its service
  // registered during it.
  if (allowed) sandbox.host.set_setting("STARTUP", "ALLOW_PORT_DRIVER_INSTALL", "1");
  api.kit.lpt_bases = {0x3BC, 0x278};
  rebuild();
  // No card is plugged, so there is no BIOS table and the bases come from the kit. They are found
  // with or without the permission, which decides just about the service key.
  EXPECT_EQ(base(1), 0x3BC);
  EXPECT_EQ(base(2), 0x278);
  EXPECT_EQ(api.keys.count(kKitKey), allowed ? 1u : 0u) << "the kit's service key needs the user's yes";
  EXPECT_EQ(api.calls_starting("kit_free").size(), 1u) << "closed after the read";
  EXPECT_FALSE(kv::transport::port_present(11));
}

// Runs the test twice, once with false and once with true.
INSTANTIATE_TEST_SUITE_P(InstallAllowed, WindowsPortLayerKitTest, ::testing::Bool());

TEST_F(WindowsPortLayerTest, UnderWow64NoPortIsFound) {
  // Both sources are ready, a plugged card and a kit with one base, so an empty port table can
  // come just from WOW64. The empty call record shows that neither was tried.
  api.wow64 = true;
  FakeKvdrvCard card;
  card.plug(api, "\\\\.\\KVDRV1");
  api.kit.lpt_bases = {0x378};
  rebuild();
  for (std::int32_t port = 1; port <= 19; ++port) EXPECT_FALSE(kv::transport::port_present(port)) << port;
  EXPECT_TRUE(api.calls.empty());
}

}  // namespace
}  // namespace kvtest
