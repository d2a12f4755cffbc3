// The probe close command when a Cortex-M core's interface closes: only an
// on-board interface, or a trace probe whose serial names one, is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "kv/arm/cortex_m.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kvemu/sap/usb_programmer.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

// Probe packets are kept and acknowledged; everything else goes to the programmer model.
class ProbePacketsKept final : public kvemu::FramePayloadHandler {
 public:
  explicit ProbePacketsKept(kvemu::sap::ProgrammerModel& model) : model_(model) {}
  // The first payload byte picks the path: 16 is stored whole, command byte included, while
  // another value goes to the model with the remaining bytes as its arguments. An empty payload
  // has no first byte to read, so it leaves before that lookup.
  std::optional<Bytes> handle_request(std::span<const std::uint8_t> payload) override {
    if (payload.empty()) return std::nullopt;
    if (payload[0] != 16) return model_.handle(payload[0], payload.subspan(1)).reply;
    probe_packets.emplace_back(payload.begin(), payload.end());
    return Bytes{0xEE};
  }
  std::vector<Bytes> probe_packets;

 private:
  kvemu::sap::ProgrammerModel& model_;
};

// Takes the shift packets of the debug switch-off, so that only the close
// command travels to the programmer.
class AnsweringSink final : public kv::arm::ShiftPacketSink {
 public:
  kv::transport::TransportKind transport_kind() override { return kv::transport::TransportKind::programmer; }
  kv::transport::usbtethra_type_type usb_driver() override {
    return kv::transport::usbtethra_type_type::Usbtethra_none;
  }
  std::uint32_t max_packet_size() override { return 1200; }
  bool exchange(std::span<const std::uint8_t>, kv::arm::ProbeTimeout,
                std::span<std::uint8_t> reply) override {
    // Zeros give the caller defined reply bytes, and the true below reports the exchange as done,
    // so the switch-off can run through without a device.
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    return true;
  }
  void set_handshake_bad() override {}
};

TEST_F(ProbeTest, OnlyAnOnBoardInterfaceOrATraceProbeNamedAsOneGetsTheCloseCommand) {
  struct Case {
    const char* what;
    const char* model_code;
    const char* serial;
    std::uint16_t port;
    bool told;
  };
  // The two trace probe rows differ in the serial alone, so the third field of the identification
  // decides between told and not told.
  const Case cases[] = {
      {"on-board interface", "3", "OB1", 181, true},
      {"trace probe with an on-board interface's serial", "2", "Lumet-7", 161, true},
      {"trace probe", "2", "Q7", 161, false},
      {"stand-alone programmer", "12", "P1", 101, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvemu::sap::ProgrammerModel model;
    auto packets = std::make_shared<ProbePacketsKept>(model);
    kvemu::FramedDeviceConfig config;
    config.vendor_id = 0x4B56;
    config.product_id = kvemu::sap::kUsbProgrammerProductId;
    config.release = 0x0100;
    // The first row gives "Kelvane,3,OB1,Rev C".
    config.identification = std::string("Kelvane,") + c.model_code + "," + c.serial + ",Rev C";
    auto programmer = std::make_shared<kvemu::FramedUsbDevice>(config);
    programmer->set_payload_handler(packets);
    // Each case starts from an empty bus and a rebuilt port list; the driver is closed and the
    // list invalidated before the refresh, so that nothing of the previous row is found.
    standin.registry().unplug_all();
    standin.registry().plug(1, programmer);
    kv::transport::close_port_driver();
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(c.port));
    ASSERT_TRUE(kv::probe::hs_error_good());
    AnsweringSink sink;
    // The guard is declared after the sink, so it is destroyed first and the sink outlives its
    // use.
    kv::arm::ScopedShiftPacketSink use(sink);

    kv::arm::CM_close_core();
    const Bytes close{16, static_cast<std::uint8_t>(0x33 + kv::probe::probe_command_offset())};
    // Whole packets are compared and counted, so a close command sent twice fails the told rows as
    // well.
    EXPECT_EQ(std::count(packets->probe_packets.begin(), packets->probe_packets.end(), close),
              c.told ? 1 : 0);
  }
}

}  // namespace
}  // namespace probetest
