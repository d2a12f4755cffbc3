// The programmer protocol and its commands over UDP, against the emulated
// programmer on loopback.
#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>

#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/sap/sap_commands.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/fake_clock.h"
#include "kvemu/sap/udp_programmer.h"
#include "sap_fixture.h"

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the programmer commands over a real UDP socket on loopback and checks both ends: the values
// that come back and the exact requests that the emulated programmer recorded. The fixture opens
// the line and then clears the recorded requests, so a test sees only its own traffic. Tests that
// need a closed line, a failing open or a special programmer use the plain base fixture and build
// their own model and server. Faults are set on the server, and time-outs are measured with a fake
// clock.
class SapEthernetTest : public SapTest {
 protected:
  void SetUp() override {
    // The base puts every unit back into its load-time state, so it has to run before the line is
    // opened.
    SapTest::SetUp();
    ASSERT_EQ(kv::sap::open_ethernet_sap_at("127.0.0.1", server.port()), kv::sap::kSapDone);
    model.clear_requests();
  }
  std::vector<Bytes> received() const { return requests_as_bytes(model); }

  kvemu::sap::ProgrammerModel model;
  // Built on the model, so it is declared after it and destroyed before it.
  kvemu::sap::UdpProgrammer server{model};
};

TEST_F(SapEthernetTest, OpenLineIsEthernetAndTheQueriesReadTheirReplies) {
  EXPECT_TRUE(kv::sap::sap_port_open());
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_EthernetMode);
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Kelvane Halberd-12 emulated programmer");
  EXPECT_EQ(kv::sap::get_firmware_version_text(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Firmware 7.42 (emulator)");
  EXPECT_EQ(kv::sap::get_fpga_version_text(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Logic 3.1");
  EXPECT_EQ(kv::sap::get_fpga_update_version_text(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Logic 3.2");
  EXPECT_EQ(kv::sap::get_device_duration_text_10(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "01d02h");
  EXPECT_EQ(kv::sap::get_device_duration_text_11(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "01w02d");
  EXPECT_EQ(kv::sap::get_device_architecture_text(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "ARM Cortex-M");
  EXPECT_EQ(kv::sap::get_running_image_name(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "main image");
  EXPECT_EQ(kv::sap::get_device_mac_text(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "02:4B:56:00:1A:F3");
  std::uint8_t status = 0;
  EXPECT_EQ(kv::sap::query_device_status_byte(status), kv::sap::kSapDone);
  EXPECT_EQ(status, 1);
  kv::ethernet::TDeviceInfo info;
  EXPECT_EQ(kv::sap::get_device_info(info), kv::sap::kSapDone);
  EXPECT_EQ(info.device_name, "Halberd-Emu");
  EXPECT_EQ(info.device_type, 12);
  EXPECT_EQ(info.mac_address, "02:4B:56:00:1A:F3");
  // One entry for each query above, in call order: the packet type, then the command byte. The
  // identification query, for example, arrives as type 1 with command 0x0B. An extra or repeated
  // request would also break the match.
  const std::vector<Bytes> expected = {{1, 0x0B}, {1, 0x1D}, {1, 0x1F}, {1, 0x24}, {1, 0x10}, {1, 0x11},
                                       {1, 0x1E}, {1, 0x2F}, {1, 0x0A}, {1, 0x18}, {1, 0x20}};
  EXPECT_EQ(received(), expected);
}

TEST_F(SapEthernetTest, RequestsCarryTheirParametersBigEndian) {
  // 258 is 0x00000102, so the bytes after the word index 3 are 00 00 01 02. Asking for
  // verification adds the second request, 0x37, which reads the words back.
  EXPECT_TRUE(kv::sap::write_device_word(3, 258, true));
  // 0x0123 is 291, or 9 * 32 + 3, and travels as the bytes 3 and 9. The model's value on the next
  // line shows that it puts them together again.
  EXPECT_EQ(kv::sap::set_device_shift_speed(0x0123), 1);
  EXPECT_EQ(model.shift_speed(), 0x0123);
  EXPECT_EQ(kv::sap::unlock_firmware_block(9), 1);
  EXPECT_EQ(kv::sap::erase_firmware_block(2), 1);
  kv::sap::enter_device_mode(5);
  kv::sap::leave_device_mode();
  std::uint32_t first = 0, second = 0;
  kv::sap::get_manufacturing_image_info(first, second);
  EXPECT_EQ(first, 0x00010203u);
  EXPECT_EQ(second, 0xA0B0C0D0u);
  const std::vector<Bytes> expected = {{1, 0x3E, 0x03, 0x00, 0x00, 0x01, 0x02},
                                       {1, 0x37},
                                       {2, 0x1D, 0x03, 0x09},
                                       {1, 0x30, 9},
                                       {2, 0x05, 2},
                                       {1, 0x3C, 5, 1},
                                       {1, 0x3D},
                                       {2, 0x29}};
  EXPECT_EQ(received(), expected);
}

TEST_F(SapEthernetTest, DeviceWordsReadBackAndVerify) {
  kv::sap::DeviceWords words{};
  // Index 15 is the last of the sixteen words. Word 0 is checked as well, to show that the write
  // did not land elsewhere.
  ASSERT_TRUE(kv::sap::write_device_word(15, 0xDEADBEEF, true));
  ASSERT_TRUE(kv::sap::read_device_words(words));
  EXPECT_EQ(words[15], 0xDEADBEEFu);
  EXPECT_EQ(words[0], 0u);
  EXPECT_FALSE(kv::sap::write_device_word(16, 7, true)) << "the programmer has no word 16";
}

TEST_F(SapEthernetTest, TheDeviceConfigurationIsKeptOnlyWhenAllItsWordsCame) {
  kvemu::sap::ProgrammerConfig config;
  // Gives each word its own value, such as 0x03030303 for word 3, so a word in the wrong place
  // shows. The four bytes of a word are equal, so byte order is not tested here.
  for (std::size_t i = 0; i < config.words.size(); ++i)
    config.words[i] = 0x01010101u * static_cast<std::uint32_t>(i);
  struct Case {
    std::size_t reply_bytes;
    bool complete;
  };
  // Sixteen words of four bytes make 64. A reply of 63 bytes lacks only the last byte and one of 4
  // holds a single whole word, yet both count as failures. The full reply at the end shows that a
  // failed read does not spoil the next.
  for (const Case& c : {Case{64, true}, Case{63, false}, Case{4, false}, Case{64, true}}) {
    SCOPED_TRACE(c.reply_bytes);
    config.words_reply_bytes = c.reply_bytes;
    model.set_config(config);
    model.clear_requests();
    EXPECT_EQ(kv::sap::read_device_configuration(), c.complete);
    EXPECT_EQ(received(), (std::vector<Bytes>{{1, '7'}}));
    // After a short reply the configuration is all zeros: neither the words that did arrive nor
    // those of the earlier good read are kept.
    EXPECT_EQ(kv::sap::device_configuration(), c.complete ? config.words : kv::sap::DeviceWords{});
  }
  kv::sap::close_sap_port();
  EXPECT_EQ(kv::sap::device_configuration(), kv::sap::DeviceWords{}) << "not kept past the line";
  EXPECT_FALSE(kv::sap::read_device_configuration()) << "no line, no configuration";
}

TEST_F(SapEthernetTest, FirmwareBlockGoesInChunksOf228AndTheRegionCrcMatches) {
  Bytes data(500);
  // The bytes count up from 7 and wrap after 255. This pattern repeats every 256 bytes, not every
  // 228, so a chunk taken from the wrong offset would not match.
  std::iota(data.begin(), data.end(), std::uint8_t{7});
  const std::uint32_t address = 0x1000;
  ASSERT_TRUE(kv::sap::program_firmware_block(address, data));
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 3u);
  // 500 bytes split into 228 + 228 + 44, and each offset is the sum of the counts before it.
  const std::uint32_t offsets[] = {0, 228, 456};
  const std::size_t counts[] = {228, 228, 44};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].packet_type, 2);
    const Bytes& command = requests[i].command;
    // Seven bytes come before the data: the command 0x07, four address bytes and two count bytes,
    // high byte first. The second chunk starts at 0x1000 + 228 = 0x10E4, so its header is 07 00 00
    // 10 E4 00 E4. The high count byte is always 0 because a chunk never exceeds 228 bytes.
    ASSERT_EQ(command.size(), 7 + counts[i]);
    const std::uint32_t at = address + offsets[i];
    EXPECT_EQ(Bytes(command.begin(), command.begin() + 7),
              (Bytes{0x07, static_cast<std::uint8_t>(at >> 24), static_cast<std::uint8_t>(at >> 16),
                     static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), 0,
                     static_cast<std::uint8_t>(counts[i])}));
  }
  EXPECT_EQ(model.flash(address, data.size()), data);
  // zlib computes the reference independently, so the region check is held to the standard CRC-32
  // and not just to the emulator's own idea of it.
  const std::uint32_t reference =
      static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(kv::sap::get_region_crc(address, static_cast<std::uint32_t>(data.size())), reference);
}

TEST_F(SapEthernetTest, FirmwareBlockStopsAtTheFirstRefusedChunk) {
  Bytes data(500, 0x11);
  // Leaves 300 bytes of flash. The first chunk of 228 fits and leaves 72, which is too little for
  // the second. The third chunk must then not be sent, hence two requests rather than three.
  const std::uint32_t near_end = kvemu::sap::ProgrammerModel::kFlashSize - 300;
  EXPECT_FALSE(kv::sap::program_firmware_block(near_end, data));
  EXPECT_EQ(model.requests().size(), 2u) << "the second chunk runs past the flash and is refused";
}

TEST_F(SapEthernetTest, LongReplyIsCutTo255WhenReadAsText) {
  std::vector<std::uint8_t> buffer(300);
  ASSERT_TRUE(kv::sap::read_device_data(0x100, 300, buffer));
  EXPECT_EQ(kv::sap::reply_length(), 300);
  // Reading the reply as text also shortens the stored reply: its length drops from 300 to 255.
  // Code that needs the full length has to ask for it before this call.
  const kv::ShortStr255 text = kv::sap::get_reply_string();
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(kv::sap::reply_length(), 255);
}

TEST_F(SapEthernetTest, ReadCopiesNoMoreThanTheCallersBuffer) {
  std::vector<std::uint8_t> buffer(16, 0xEE);
  // Asks for 64 bytes but offers room for 8. The 0xEE fill differs from the 0xFF that the
  // programmer returns, so the byte just past the span shows any overrun.
  ASSERT_TRUE(kv::sap::read_device_memory(0x20, 64, std::span(buffer).first(8)));
  EXPECT_EQ(buffer[7], 0xFF);
  EXPECT_EQ(buffer[8], 0xEE);
}

TEST_F(SapEthernetTest, RefusedRequestWithDataIsRepeatedOnceAsARepeat) {
  // Refuses a single request, so the repeat gets through and the caller notices nothing but the
  // correct text.
  server.set_faults({.refuse_next = 1});
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_firmware_version_text(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Firmware 7.42 (emulator)");
  const auto datagrams = server.datagrams();
  ASSERT_GE(datagrams.size(), 2u);
  const Bytes& repeat = datagrams.back();
  const Bytes& refused = datagrams[datagrams.size() - 2];
  // The second byte is 3 in the refused datagram and 7 in the repeat, so the two differ only by
  // the bit of value 4. The two bytes after it hold the exchange number.
  EXPECT_EQ(refused[1], 3);
  EXPECT_EQ(repeat[1], 7);
  EXPECT_NE(Bytes(refused.begin() + 2, refused.begin() + 4), Bytes(repeat.begin() + 2, repeat.begin() + 4))
      << "the repeat is a new exchange with the next number";
}

TEST_F(SapEthernetTest, UnansweredCommandFailsWithAThreeByteZeroReply) {
  server.set_faults({.drop_acks = 4, .drop_data = 4});
  kv::testing::FakeClock clock(1'000'000);
  kv::ScopedClock use(clock);
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapNoReply);
  EXPECT_EQ(text, "");
  // A failed exchange still leaves a reply of three bytes that starts with 0, so a non-zero length
  // does not mean that the programmer answered. Callers have to go by the result code.
  EXPECT_EQ(kv::sap::reply_length(), 3);
  EXPECT_EQ(kv::sap::reply_first_byte(), 0);
}

TEST_F(SapEthernetTest, ResetWaitsForTheProgrammerToIdentifyAgain) {
  kvemu::sap::ProgrammerConfig config;
  // The programmer ignores the first request after its reset, so the reset succeeds only if the
  // client asks for the identification again.
  config.silent_requests_after_reset = 1;
  model.set_config(config);
  EXPECT_EQ(kv::sap::RESETDEVICE(0), kv::sap::kSapDone);
  EXPECT_EQ(model.resets(), 1);
  const auto requests = model.requests();
  ASSERT_GE(requests.size(), 2u);
  // The first request is the reset itself, type 2 with command 0x03. The last is the
  // identification query 0x0B that finally got its answer.
  EXPECT_EQ(requests[0].packet_type, 2);
  EXPECT_EQ(requests[0].command, Bytes{0x03});
  EXPECT_EQ(requests.back().command, Bytes{0x0B});
}

TEST_F(SapEthernetTest, DiscoveryFindsTheProgrammerAndLeavesTheOpenLineAlone) {
  kv::ethernet::set_configured_device_port(server.port());
  kv::ethernet::internal::set_discovery_wait(2000, 1);
  kv::sap::set_discovery_address("127.0.0.1");
  kv::sap::broadcast_device_discovery();
  EXPECT_EQ(kv::ethernet::get_ethernet_ip_number(), "127.0.0.1");
  // Replies are gathered in a separate step after the broadcast, and the result is the number of
  // devices found.
  EXPECT_EQ(kv::sap::collect_discovery_responses(), 1);
  const kv::ethernet::TDeviceInfo& found = kv::ethernet::discovered_devices()[0];
  EXPECT_EQ(found.ip_address, "127.0.0.1");
  EXPECT_EQ(found.device_name, "Halberd-Emu");
  EXPECT_EQ(found.architecture, "ARM Cortex-M");
  EXPECT_EQ(found.first_duration, "01d02h");
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, (Bytes{0x20, 0x07, 'S', 'e', 'r', 'v', 'e', 'r'}));

  // Points discovery at another address. The open line must keep its own address and port, which
  // the identification query at the end confirms with a real exchange.
  kv::sap::set_discovery_address("127.0.0.9");
  kv::sap::broadcast_device_discovery();
  EXPECT_EQ(kv::ethernet::get_ethernet_ip_number(), "127.0.0.1");
  EXPECT_EQ(kv::ethernet::get_ethernet_port(), server.port());
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapDone)
      << "the open line still reaches its programmer";
}

TEST_F(SapTest, ResetOnAClosedLineSendsNothing) {
  kvemu::sap::ProgrammerModel model;
  kvemu::sap::UdpProgrammer server(model);
  // Address and port point at a live server, so a datagram sent by mistake would arrive and be
  // recorded there.
  kv::ethernet::set_ethernet_ip_number("127.0.0.1");
  kv::ethernet::set_ethernet_port(server.port());
  EXPECT_EQ(kv::sap::RESETDEVICE(0), kv::sap::kSapDone);
  EXPECT_TRUE(server.datagrams().empty());
}

TEST_F(SapTest, EthernetOpenNeedsAnAddressAndAnIdentifiedProgrammer) {
  EXPECT_EQ(kv::sap::open_ethernet_sap_at("  ", 8738), kv::sap::kSapEthernetOpenFailed);
  kvemu::sap::ProgrammerConfig config;
  // This programmer answers properly but with a foreign identification, so the open fails on the
  // content of the reply and not on silence.
  config.identification = "Other maker's box";
  kvemu::sap::ProgrammerModel model(config);
  kvemu::sap::UdpProgrammer server(model);
  EXPECT_EQ(kv::sap::open_ethernet_sap_at(" 127.0.0.1 ", server.port()), kv::sap::kSapEthernetOpenFailed);
  EXPECT_FALSE(kv::sap::sap_port_open());
  // A failed open must leave no half-open line behind: the port is closed and the mode is back to
  // none.
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_nomode);
  EXPECT_EQ(kv::sap::get_sap_timeout(), kv::sap::kDefaultSapTimeoutMs)
      << "the identification time-out is restored";
}

TEST_F(SapTest, SilentNetworkProgrammerFailsOpenAndResetUnderTheirTimeouts) {
  kvemu::sap::ProgrammerConfig config;
  // With -1 the programmer works normally until its reset and then never answers again. That is
  // why the first open succeeds and both the reset and the second open fail.
  config.silent_requests_after_reset = -1;
  kvemu::sap::ProgrammerModel model(config);
  kvemu::sap::UdpProgrammer server(model);
  ASSERT_EQ(kv::sap::open_ethernet_sap_at("127.0.0.1", server.port()), kv::sap::kSapDone);
  // The fake clock counts in microseconds, so 250'000 below is 250 ms.
  kv::testing::FakeClock clock(5'000'000);
  kv::ScopedClock use(clock);
  // Each of the reset's ten identifications waits four times for an
  // acknowledgement, a quarter of the reply time-out each (at most 250 ms),
  // in real time on the socket: a short time-out keeps that small.
  kv::sap::set_sap_timeout(40);
  const std::int64_t reset_start = clock.now();
  EXPECT_EQ(kv::sap::RESETDEVICE(0), kv::sap::kSapNotBackAfterReset);
  // Ten identifications of four acknowledgement waits, 50 ms apart; the
  // reset's own acknowledgement comes from the server's thread, in real time.
  const std::int64_t reset_took = clock.now() - reset_start;
  // A quarter of 40 ms is 10'000, so the lower bound is 10 * (40'000 + 50'000) = 900'000. The
  // upper bound adds 500'000 for the reset's own acknowledgement, which gives 1'400'000.
  EXPECT_GE(reset_took, 10 * (4 * 10'000 + 50'000));
  EXPECT_LE(reset_took, 10 * (4 * 10'000 + 50'000) + 2 * 250'000);
  kv::sap::close_sap_port();
  const std::int64_t before = clock.now();
  EXPECT_EQ(kv::sap::open_ethernet_sap_at("127.0.0.1", server.port()), kv::sap::kSapEthernetOpenFailed);
  // Four waits of 250'000 make 1'000'000, or 1000 ms. The open does not use the 10'000 waits that
  // the short time-out gave the reset.
  EXPECT_EQ(clock.now() - before, 2 * 2 * 250'000) << "no acknowledgement: no data wait, within 1250 ms";
}

TEST_F(SapTest, CommandsWithoutALineFail) {
  // Starts with text in it, so the empty result shows that a failed query clears the caller's
  // string instead of leaving it alone.
  kv::ShortStr255 text = "left";
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapNoReply);
  EXPECT_EQ(text, "");
  EXPECT_EQ(kv::sap::get_device_duration_text_11(text), kv::sap::kSapNoReply);
  // Some queries fill in a placeholder when they fail. The two duration queries use different
  // ones, with a colon here and without it in the next.
  EXPECT_EQ(text, "--h:--m");
  EXPECT_EQ(kv::sap::get_device_duration_text_10(text), kv::sap::kSapNoReply);
  EXPECT_EQ(text, "--h--m");
  EXPECT_EQ(kv::sap::get_device_architecture_text(text), kv::sap::kSapNoReply);
  EXPECT_EQ(text, "none");
  EXPECT_EQ(kv::sap::check_device_identity(), kv::sap::kSapNotIdentified);
  // The same command and packet type as a reset, but sent directly: with no line open it reports
  // failure, whereas RESETDEVICE on a closed line reports success.
  EXPECT_FALSE(kv::sap::transmit_sap_command(kv::sap::CommandStream(0x03), 2));
}

}  // namespace
}  // namespace kvtest
