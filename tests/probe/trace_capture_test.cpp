// The trace probe's capture buffer through handle_special_feature, against
// the emulated trace probe behind a network programmer and a USB one.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "feature_target_stub.h"
#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/probe/probe_feature_requests.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kvemu/sap/trace_probe.h"
#include "kvemu/sap/udp_programmer.h"
#include "kvemu/sap/usb_trace_probe.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

namespace feature = kv::probe::feature;
using kv::probe::handle_special_feature;
using kv::probe::TraceReadRecord;

constexpr std::uint16_t kNetworkTraceProbePort = 121;
constexpr std::uint16_t kUsbTraceProbePort = 161;
// The device type the programmer model reports, which open_network_trace_probe puts into its
// configuration.
constexpr std::uint32_t kNetworkTraceProbeType = 2;

Bytes pattern(std::size_t n) {
  Bytes out(n);
  // Gives 3, 10, 17 and so on. Because 7 is odd, any 256 bytes in a row are all different, so data
  // shifted by a few bytes shows up in a comparison.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return out;
}

class TraceCaptureTest : public ProbeTest {
 protected:
  void open_network_trace_probe() {
    kvemu::sap::ProgrammerConfig config;
    config.device_type = kNetworkTraceProbeType;
    model = std::make_unique<kvemu::sap::ProgrammerModel>(config);
    // The trace probe is registered for both packet types, its own and the probe packet type.
    // Without the second, ordinary probe commands would not reach it.
    model->attach(kvemu::sap::TraceProbe::kPacketType, trace);
    model->attach(kvemu::sap::TraceProbe::kProbePacketType, trace);
    server = std::make_unique<kvemu::sap::UdpProgrammer>(*model);
    // The server's port is known only once it exists, and the library has to be told before the
    // refresh below looks for devices.
    kv::ethernet::set_configured_device_port(server->port());
    kv::ethernet::internal::set_discovery_wait(2000, 1);
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(kNetworkTraceProbePort));
  }

  void open_usb_trace_probe() {
    model = std::make_unique<kvemu::sap::ProgrammerModel>();
    // The model is passed by reference here, so it is created first and stays in the fixture for
    // as long as the device is used.
    standin.registry().plug(1, kvemu::sap::make_usb_trace_probe(*model, trace, "Q1"));
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(kUsbTraceProbePort));
  }

  // A value of 1 starts a capture and 0 stops it. The value travels through the data pointer, and
  // the request must be flagged as a write.
  bool start_stop(std::uint32_t start) {
    return handle_special_feature(feature::kTraceStartStop, true, 0, 0, 0, &start, nullptr);
  }
  std::uint32_t end_address() {
    std::uint32_t end = 0;
    // EXPECT is used because a fatal assertion cannot stand in a function that returns a value.
    // After a failure the result is 0.
    EXPECT_TRUE(handle_special_feature(feature::kTraceEndAddress, false, 0, 0, 0, &end, nullptr));
    return end;
  }
  bool read(Bytes& out) {
    // The record only points at the storage of the vector, so the vector's size decides how many
    // bytes are requested and it must not be resized during the call.
    TraceReadRecord record{static_cast<std::uint32_t>(out.size()), out.data()};
    return handle_special_feature(feature::kTraceRead, false, 0, 0, 0, &record, nullptr);
  }
  Bytes read(std::size_t n) {
    // The 0xCC filling makes bytes that the read never wrote stand out from filler and captured
    // data.
    Bytes out(n, 0xCC);
    EXPECT_TRUE(read(out));
    return out;
  }

  TracePortTarget port;
  // The target is registered by reference and therefore declared after port, so it is withdrawn
  // before port is destroyed.
  kv::probe::ScopedSpecialFeatureTarget use_port{port};
  std::shared_ptr<kvemu::sap::TraceProbe> trace = std::make_shared<kvemu::sap::TraceProbe>();
  std::unique_ptr<kvemu::sap::ProgrammerModel> model;
  // Declared after model because the server works on it. Members are destroyed in reverse order,
  // so the server stops first.
  std::unique_ptr<kvemu::sap::UdpProgrammer> server;
};

TEST_F(TraceCaptureTest, StartSendsThePortWidthAndTheBufferSizeCode) {
  open_network_trace_probe();
  struct Case {
    std::uint32_t port_size_register;
    std::uint32_t buffer_size;
    bool size_taken;
    std::uint8_t width;
    std::uint8_t size_code;
  };
  // In these rows the two low bits of the register decide the width: 1 gives 1, 2 gives 2, and 0
  // or 3 gives 4. Each accepted size is four times the one before it, from 0x20000 with code 0 to
  // 0x8000000 with code 5.
  const Case cases[] = {
      {0x1, 0x20000, true, 1, 0},   {0x2, 0x80000, true, 2, 1},    {0x3, 0x200000, true, 4, 2},
      {0x18, 0x800000, true, 4, 3}, {0x21, 0x2000000, true, 1, 4}, {0x0, 0x8000000, true, 4, 5},
      {0x2, 0x100000, false, 2, 0}, {0x1, 0, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer_size);
    port.port_size_register = c.port_size_register;
    // A refused size does not keep the earlier choice. The row with 0x100000 follows the one with
    // code 5 and still starts with code 0, so the order of the rows matters.
    EXPECT_EQ(handle_special_feature(feature::kTraceBufferSize, true, c.buffer_size, 0, 0, nullptr, nullptr),
              c.size_taken);
    ASSERT_TRUE(start_stop(1));
    const auto seen = trace->observed();
    EXPECT_TRUE(seen.capturing);
    EXPECT_EQ(seen.width, c.width);
    EXPECT_EQ(seen.size_code, c.size_code) << "an unknown size falls back to 0x20000";
  }
  EXPECT_EQ(kv::probe::probe_packet_type(), kv::probe::kDefaultProbePacketType) << "packet type restored";
  EXPECT_FALSE(handle_special_feature(feature::kTraceBufferSize, false, 0x20000, 0, 0, nullptr, nullptr))
      << "the size is only set";
}

TEST_F(TraceCaptureTest, StopPositionsTheReadOutAfterTheFiller) {
  open_network_trace_probe();
  struct Case {
    std::uint32_t position;
    std::uint32_t skip;
    std::uint32_t end;
    int rewinds;
  };
  // The low three bits of the position decide the filler. 0x1003 lies 5 before the next multiple
  // of 8 and skips 10 bytes, 0x1007 lies 1 before it and skips 2. The end is the position with
  // those bits cleared plus the skip, for example 0x1000 + 10 = 0x100A.
  const Case cases[] = {
      {0x1003, 10, 0x100A, 1},
      {0x1007, 2, 0x1002, 1},
      {0x1000, 0, 0x1000, 1},
      {0x20000, 0, 0x20000, 0},  // a full buffer is read out where the probe stands
  };
  const Bytes captured = pattern(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // The probe keeps counting over all rows, so the row is judged by the difference.
    const int rewinds_before = trace->observed().rewinds;
    ASSERT_TRUE(start_stop(1));
    // The capture is put in place between start and stop, because the stop is what reads the
    // position and rewinds.
    trace->set_capture(captured, c.position);
    ASSERT_TRUE(start_stop(0));
    EXPECT_FALSE(trace->observed().capturing);
    EXPECT_EQ(end_address(), c.end);
    EXPECT_EQ(trace->observed().rewinds - rewinds_before, c.rewinds);
    // Reads past the filler into the data, so that both the length of the filler and the first
    // captured byte are checked.
    const Bytes got = read(c.skip + 20);
    const Bytes filler(c.skip, 1);
    if (c.rewinds == 0) continue;  // no new first read: the filler stays for the one after start
    EXPECT_EQ(Bytes(got.begin(), got.begin() + c.skip), filler);
    EXPECT_EQ(Bytes(got.begin() + c.skip, got.end()), Bytes(captured.begin(), captured.begin() + 20));
  }
}

TEST_F(TraceCaptureTest, AReadFetchesWholeKilobytesAndKeepsTheRestOfTheLastOne) {
  open_network_trace_probe();
  const Bytes captured = pattern(4096);
  ASSERT_TRUE(start_stop(1));
  // Position 0x1003 brings the 10 bytes of filler from the previous test, which the first read
  // takes away exactly.
  trace->set_capture(captured, 0x1003);
  ASSERT_TRUE(start_stop(0));
  EXPECT_EQ(read(10), Bytes(10, 1)) << "the filler alone needs no request";
  EXPECT_EQ(trace->observed().kilobyte_reads, 0);

  // 1500 bytes need two requests, 2048 bytes in all. The remaining 2048 - 1500 = 548 bytes stay
  // buffered for the next read.
  const Bytes first = read(1500);
  EXPECT_EQ(first, Bytes(captured.begin(), captured.begin() + 1500));
  EXPECT_EQ(trace->observed().kilobyte_reads, 2) << "1024 bytes, then 476 of the next kilobyte";

  const Bytes kept = read(548);
  EXPECT_EQ(kept, Bytes(captured.begin() + 1500, captured.begin() + 2048));
  EXPECT_EQ(trace->observed().kilobyte_reads, 2) << "548 bytes were kept from the last request";

  // Byte 2048 is the first one beyond the two fetched kilobytes, so even a single byte costs a
  // full request.
  EXPECT_EQ(read(1), Bytes{captured[2048]});
  EXPECT_EQ(trace->observed().kilobyte_reads, 3);
  // A length of zero succeeds even though the data pointer of an empty vector may be null. A null
  // buffer is refused when bytes are asked for.
  Bytes none;
  EXPECT_TRUE(read(none));
}

TEST_F(TraceCaptureTest, OverUsbTheWholeKilobytesComeInOneBulkRead) {
  open_usb_trace_probe();
  const Bytes captured = pattern(4096);
  ASSERT_TRUE(start_stop(1));
  // The position is a multiple of 8, so there is no filler and the sizes below count captured
  // bytes only.
  trace->set_capture(captured, 0x2000);
  ASSERT_TRUE(start_stop(0));
  // 3000 bytes split into 2048 in whole kilobytes, read in bulk, and 952 from one more kilobyte,
  // of which 72 bytes are kept.
  EXPECT_EQ(read(3000), Bytes(captured.begin(), captured.begin() + 3000));
  const auto seen = trace->observed();
  EXPECT_EQ(seen.bulk_sizes, std::vector<std::uint32_t>{2048});
  EXPECT_EQ(seen.kilobyte_reads, 1) << "the last 952 bytes come by a kilobyte request";
  // The 72 kept bytes go out first. The other 1024 are exactly one kilobyte and come in bulk, so
  // no further kilobyte request is made.
  EXPECT_EQ(read(1096), Bytes(captured.begin() + 3000, captured.end()));
  EXPECT_EQ(trace->observed().bulk_sizes, (std::vector<std::uint32_t>{2048, 1024})) << "72 bytes were kept";
}

TEST_F(TraceCaptureTest, AReadAfterALinkFailureFailsWithoutData) {
  open_network_trace_probe();
  ASSERT_TRUE(start_stop(1));
  trace->set_capture(pattern(2048), 0x800);
  ASSERT_TRUE(start_stop(0));
  // One lost acknowledge is enough to fail the fetch. Later requests are answered again.
  trace->drop_acknowledges(1);
  Bytes out(1500, 0xCC);
  EXPECT_FALSE(read(out));
  // The whole buffer is zeroed, not just the missing part, so no 0xCC is left and no partial data
  // is handed over.
  EXPECT_EQ(out, Bytes(1500, 0)) << "nothing passes for trace data";
  // The error state outlives the failed read and is cleared here so that the next read can be
  // judged on its own.
  kv::probe::set_HS_ERROR(kv::probe::kHsGood);
  const int requests_before = trace->observed().kilobyte_reads;
  Bytes again(10, 0xCC);
  EXPECT_TRUE(read(again));
  // Ten bytes would have fitted into a leftover kilobyte. The additional request proves that the
  // buffer was emptied.
  EXPECT_EQ(trace->observed().kilobyte_reads, requests_before + 1) << "nothing of the failed fetch was kept";
}

TEST_F(TraceCaptureTest, TraceCodesNeedTheTraceProbeAndTheirFlags) {
  open_probe();  // a USB probe, not the trace probe
  std::uint32_t word = 1;
  Bytes buffer(4);
  // A complete and valid record, so the refusals below come from the device or the flag and not
  // from the arguments.
  TraceReadRecord record{4, buffer.data()};
  EXPECT_FALSE(handle_special_feature(feature::kTraceStartStop, true, 0, 0, 0, &word, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceEndAddress, false, 0, 0, 0, &word, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceAccepted, true, 0, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceRead, false, 0, 0, 0, &record, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceBufferSize, true, 0x20000, 0, 0, nullptr, nullptr));
  EXPECT_TRUE(new_requests().empty()) << "nothing reached the probe";

  // The plain USB probe has to be gone before the network one is opened in the same test.
  restart_library();
  open_network_trace_probe();
  // From here on the right probe is connected, so each refusal is due to a wrong direction flag or
  // a null pointer.
  EXPECT_TRUE(handle_special_feature(feature::kTraceAccepted, true, 0, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceAccepted, false, 0, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceStartStop, false, 0, 0, 0, &word, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceStartStop, true, 0, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceEndAddress, true, 0, 0, 0, &word, nullptr));
  EXPECT_FALSE(handle_special_feature(feature::kTraceRead, true, 0, 0, 0, &record, nullptr));
  record.buffer = nullptr;
  EXPECT_FALSE(handle_special_feature(feature::kTraceRead, false, 0, 0, 0, &record, nullptr));
  // The refused start requests must not have reached the probe, not merely have returned false.
  EXPECT_EQ(trace->observed().starts, 0);
}

TEST_F(TraceCaptureTest, TheLoopbackOnTheProgrammerDropsOneByteBeforeAndOneAfterEachBlock) {
  open_network_trace_probe();
  std::uint32_t bytes_per_second = 0;
  ASSERT_TRUE(handle_special_feature(feature::kLoopbackTest, false, 0, 0, 0, &bytes_per_second, nullptr));
  // The rate depends on the machine, so only a positive value can be required. The block count
  // below is the firm check.
  EXPECT_GT(bytes_per_second, 0u);
  EXPECT_EQ(trace->observed().loopback_blocks, 1000);
}

TEST_F(TraceCaptureTest, ARawTypedLastByteTravelsUnderItsPacketTypeAndOffset) {
  open_network_trace_probe();
  // Opening the probe already caused requests. Clearing them leaves only the packet this test
  // sends.
  model->clear_requests();
  ASSERT_TRUE(handle_special_feature(feature::kRawSendByte, true, 7, 0, 0, nullptr, nullptr));
  ASSERT_TRUE(handle_special_feature(feature::kRawSendByte, true, 3, 0, 0, nullptr, nullptr));
  // Only the low byte of the value is sent, so 0x142 arrives as 0x42. The 7 sent first is dropped
  // as the escape byte, and with offset 0 the 3 stays 3 instead of becoming 103.
  ASSERT_TRUE(handle_special_feature(feature::kRawSendLastByteTyped, true, 0x142, 26, 0, nullptr, nullptr));
  const auto requests = model->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].packet_type, 26);
  EXPECT_EQ(requests[0].command, (Bytes{3, 0x42})) << "offset 0: the command byte as sent";
  // The type and offset hold for this one packet. If they stayed in force, later commands would go
  // out under type 26.
  EXPECT_EQ(kv::probe::probe_packet_type(), kv::probe::kDefaultProbePacketType);
  EXPECT_EQ(kv::probe::probe_command_offset(), kv::probe::kDefaultProbeCommandOffset);
}

}  // namespace
}  // namespace probetest
