// The back end against the emulated target through the product's own road:
// probe byte protocol → USB probe I/O → stand-in libusb → emulated USB probe
// → ARM shift engine → SW-DP or JTAG chain → MEM-AP → sparse memory.
#include <gtest/gtest.h>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/internal/arm_reset.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/ethernet/internal/ethernet_reset.h"
#include "kv/host_settings.h"
#include "kv/internal/hostlink_reset.h"
#include "kv/probe/internal/probe_reset.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/internal/sap_reset.h"
#include "kv/serial/serial_library.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/constdat.h"
#include "kv/transport/internal/transport_reset.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/usb/internal/state_reset.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/arm/emulated_target.h"
#include "kvemu/arm/probe_shift_adapter.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/probe/probe_model.h"

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kMemApIdr = 0x24770011;

void reset_stack() {
  kv::internal::reset_arm_units();
  kv::internal::reset_probe_units();
  kv::internal::reset_javalink();
  kv::internal::reset_kvdialogs();
  kv::internal::reset_transport_units();
  kv::usb::internal::reset_usb_units();
  kv::internal::reset_ethernet_unit();
  kv::internal::reset_sapinterface();
  kv::internal::reset_serial_library();
}

class EndToEndTest : public ::testing::Test {
 protected:
  EndToEndTest() {
    reset_stack();
    kv::init_shared_probe_registry();
    sandbox.host.install();
    EXPECT_TRUE(kv::set_support_folder_override(support.path()));
    kv::init_probe_layer();
    kv::init_arm_core_unit();
    kv::install_arm_jtag_chain_hooks();
  }
  ~EndToEndTest() override {
    kv::close_port_driver();
    kv::usb::close_usb_library();
    reset_stack();
    kv::finalize_shared_probe_registry();
  }

  // As a cable reset does: the protocol is chosen before the presets go up.
  void open_probe(std::uint8_t protocol, kvemu::arm::EmulatedTargetConfig config = {}) {
    kv::set_dap_protocol(protocol);
    target = std::make_unique<kvemu::arm::EmulatedTarget>(std::move(config));
    adapter = std::make_shared<kvemu::arm::ProbeShiftAdapter>(*target);
    auto probe = std::make_shared<kvemu::ProbeModel>();
    probe->set_shift_engine(adapter);
    kvemu::FramedDeviceConfig framed;
    framed.vendor_id = 0x4B56;
    framed.product_id = 0x10;
    framed.release = 0x0100;
    framed.identification = "Kelvane,USB-TH-ARM,P123,REV C";
    device = std::make_shared<kvemu::FramedUsbDevice>(framed);
    device->set_payload_handler(probe);
    standin.registry().plug(1, device);
    kv::invalidate_port_list();
    kv::refresh_port_list();
    ASSERT_TRUE(kv::LOAD_PORT_DRIVER(21));
    ASSERT_EQ(kv::probe_transport_kind(), 1);
    kv::send_shift_pattern_table();
  }

  int output_lines_with(const std::string& text) const {
    int n = 0;
    for (const std::string& line : sandbox.host.output()) n += line.find(text) != std::string::npos;
    return n;
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::RegistrySandbox registry;
  kv::testing::TempDir support;
  kvemu::LibusbStandin standin{support.path()};
  std::unique_ptr<kvemu::arm::EmulatedTarget> target;
  std::shared_ptr<kvemu::arm::ProbeShiftAdapter> adapter;
  std::shared_ptr<kvemu::FramedUsbDevice> device;
};

void check_identification_and_words(kvemu::arm::EmulatedTarget& target) {
  EXPECT_EQ(kv::read_dp_register(kv::kDpIdcode), target.debug_port().config().idcode);
  EXPECT_EQ(kv::read_ap_register(0, kv::kApIdr), kMemApIdr);

  target.memory().set_word(kRam + 0x10, 0x0BADC0DE);
  EXPECT_EQ(kv::mem_ap_read_word(kRam + 0x10), 0x0BADC0DEu);
  for (std::uint32_t k = 0; k < 64; ++k) kv::mem_ap_write_word(kRam + 0x100 + 4 * k, 0x01010101u * k);
  EXPECT_GT(kv::queue_count(), 0);  // the writes wait in the queue
  EXPECT_EQ(kv::mem_ap_read_word(kRam + 0x100 + 4 * 63), 0x01010101u * 63);
  for (std::uint32_t k = 0; k < 64; ++k) EXPECT_EQ(target.memory().word(kRam + 0x100 + 4 * k), 0x01010101u * k);
  EXPECT_FALSE(kv::memory_error_flag());
  EXPECT_TRUE(kv::hs_error_good());
  EXPECT_TRUE(target.engine().errors().empty());
}

TEST_F(EndToEndTest, SwdReadsIdentificationAndMemApWords) {
  open_probe(kv::kDapProtocolSwd);
  ASSERT_TRUE(kv::request_debug_power_up());
  EXPECT_EQ(kv::read_dap_idcode(), target->debug_port().config().idcode);
  check_identification_and_words(*target);
  EXPECT_EQ(target->engine().swd_connects(), 1u);
}

TEST_F(EndToEndTest, JtagThroughAThreeTapDaisyChainFromTheSettings) {
  kvemu::arm::EmulatedTargetConfig config;
  config.taps_towards_tdo = {5};
  config.taps_towards_tdi = {4};
  open_probe(kv::kDapProtocolJtag, config);
  sandbox.host.set_setting("STARTUP", "user_specified_daisy_chain", "1");
  sandbox.host.set_setting("STARTUP", "jtag_numbits_pre_ir", "5");
  sandbox.host.set_setting("STARTUP", "jtag_tap_num", "1");
  kv::load_daisy_chain_settings();
  ASSERT_TRUE(kv::is_jtag_daisy_chain());
  ASSERT_TRUE(kv::request_debug_power_up());
  EXPECT_EQ(kv::jtag_ir_length(), 13u);
  EXPECT_EQ(kv::jtag_chain_length(), 3u);
  check_identification_and_words(*target);
  // Every IR scan left the other TAPs in BYPASS.
  for (const auto& tap : target->other_taps()) EXPECT_EQ(tap->instruction(), (1u << tap->ir_length()) - 1);
}

TEST_F(EndToEndTest, TheEntryAfterAFullQueueIsRefusedAndStopsTheProbe) {
  open_probe(kv::kDapProtocolSwd);
  ASSERT_TRUE(kv::request_debug_power_up());
  kv::flush_queue(kv::kDecodeAll);
  for (std::int32_t i = 0; i < kv::kShiftQueueSize; ++i) kv::write_dp_register(kv::kDpSelect, 0);
  EXPECT_TRUE(kv::hs_error_good());
  kv::write_dp_register(kv::kDpSelect, 0);
  EXPECT_EQ(output_lines_with("Queue has been exceeded"), 1);
  EXPECT_FALSE(kv::hs_error_good());
  const std::size_t requests = device->requests().size();
  kv::flush_queue(kv::kDecodeAll);
  EXPECT_EQ(device->requests().size(), requests);
}

}  // namespace
