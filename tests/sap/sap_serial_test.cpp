// The programmer protocol on a serial line: frames on the wire, the reply
// forms, opening and the reset, through our kelvane_serialcm2.so and the
// emulated programmer on a pseudo-terminal.
#include <gtest/gtest.h>

#include "kv/sap/sap_commands.h"
#include "kv/serial/serial_library.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/fake_clock.h"
#include "serial_fixture.h"

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-8, polynomial 0x07, start 0, bit by bit: the reference for the frames.
std::uint8_t reference_crc8(const Bytes& bytes) {
  std::uint8_t crc = 0;
  for (std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 7) ^ (byte >> bit)) & 1;
      crc = static_cast<std::uint8_t>(crc << 1);
      if (top) crc ^= 0x07;
    }
  }
  return crc;
}

TEST(Crc8Reference, MatchesTheStandardCheckValue) {
  EXPECT_EQ(reference_crc8({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xF4);
  EXPECT_EQ(reference_crc8({}), 0x00);
}

class SerialOpenTest : public SerialLineTest {
 protected:
  void SetUp() override {
    SerialLineTest::SetUp();
    ASSERT_EQ(kv::sap::open_serial_sap(kEmulatorPort), kv::sap::kSapDone);
  }
};

TEST_F(SerialOpenTest, FramesCarryTheirLengthPacketTypeCommandAndCrc) {
  struct Case {
    const char* name;
    std::uint8_t packet_type;
    Bytes command;
    Bytes length_bytes;
  };
  Bytes long_command(241, 0x41);
  long_command[0] = 0x55;
  Bytes longest_short(240, 0x42);
  longest_short[0] = 0x55;
  const Case cases[] = {
      {"region CRC, two 32-bit parameters",
       2,
       {0x28, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00},
       {0x0B}},
      {"one command byte", 1, {0x18}, {0x03}},
      {"240 command bytes, still short", 1, longest_short, {0xF2}},
      {"241 command bytes, long form", 1, long_command, {0x00, 0x00, 0xF5}},
      {"1000 command bytes", 2, Bytes(1000, 0x55), {0x00, 0x03, 0xEC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = programmer.bytes_received().size();
    kv::sap::CommandStream request(c.command[0]);
    request.add(std::span(c.command).subspan(1));
    EXPECT_TRUE(kv::sap::send_sap_command(request, c.packet_type));
    Bytes checked(c.command.size() + 1, c.packet_type);
    std::copy(c.command.begin(), c.command.end(), checked.begin() + 1);
    Bytes expected = c.length_bytes;
    expected.insert(expected.end(), checked.begin(), checked.end());
    expected.push_back(reference_crc8(checked));
    EXPECT_EQ(received_since(before), expected);
  }
  EXPECT_TRUE(programmer.log().empty()) << "every frame passed the programmer's CRC check";
}

TEST_F(SerialOpenTest, RepliesReadInBothLengthForms) {
  for (auto form : {kvemu::sap::SerialReplyForm::normal, kvemu::sap::SerialReplyForm::long_form}) {
    programmer.set_reply_form(form);
    kv::ShortStr255 text;
    EXPECT_EQ(kv::sap::get_firmware_version_text(text), kv::sap::kSapDone);
    EXPECT_EQ(text, "Firmware 7.42 (emulator)");
    std::vector<std::uint8_t> buffer(600);
    ASSERT_TRUE(kv::sap::read_device_data(0x40, 600, buffer));
    EXPECT_EQ(kv::sap::reply_length(), 600);
  }
}

TEST_F(SerialOpenTest, ReplyLongerThanTheBufferIsRefusedAndTheLineRecovers) {
  programmer.set_reply_form(kvemu::sap::SerialReplyForm::oversized);
  kv::testing::CapturingLogSink log;
  kv::sap::set_sap_timeout(110);
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapNoReply);
  EXPECT_EQ(kv::sap::reply_length(), 0);
  EXPECT_TRUE(any_line_contains(log.lines(), "Serial reply of 9000 bytes refused"));
  programmer.set_reply_form(kvemu::sap::SerialReplyForm::normal);
  // The rest of the refused reply may still be arriving; a later request gets through.
  bool recovered = false;
  for (int attempt = 0; attempt < 5 && !recovered; ++attempt)
    recovered = kv::sap::get_device_identification(text) == kv::sap::kSapDone &&
                text == "Kelvane Halberd-12 emulated programmer";
  EXPECT_TRUE(recovered);
}

TEST_F(SerialOpenTest, SilentProgrammerTimesOut) {
  programmer.set_reply_form(kvemu::sap::SerialReplyForm::silent);
  kv::sap::set_sap_timeout(55);
  kv::testing::CapturingLogSink log;
  EXPECT_FALSE(kv::sap::send_sap_command(kv::sap::CommandStream(0x0B), 1));
  EXPECT_TRUE(any_line_contains(log.lines(), "Serial timed out"));
}

TEST_F(SerialOpenTest, ResetChecksThatTheProgrammerCameBack) {
  kv::testing::FakeClock clock(1'000'000);
  kv::ScopedClock use(clock);
  kv::sap::set_sap_timeout(110);
  kvemu::sap::ProgrammerConfig config;
  config.silent_requests_after_reset = 1;
  model.set_config(config);
  EXPECT_EQ(kv::sap::RESETDEVICE(2000), kv::sap::kSapDone);
  EXPECT_GE(clock.slept(), 2'000'000);

  config.silent_requests_after_reset = -1;
  model.set_config(config);
  kv::sap::set_sap_timeout(54);
  EXPECT_EQ(kv::sap::RESETDEVICE(0), kv::sap::kSapNotBackAfterReset);
  EXPECT_EQ(model.resets(), 2);
}

TEST_F(SerialLineTest, OpenWaitsOutTheStartUpOfAProgrammerThatIsLateToAnswer) {
  kv::testing::FakeClock clock(1'000'000);
  kv::ScopedClock use(clock);
  kvemu::sap::ProgrammerConfig config;
  config.silent_requests_at_start = 1;
  model.set_config(config);
  EXPECT_EQ(kv::sap::open_serial_sap(kEmulatorPort), kv::sap::kSapDone);
  EXPECT_EQ(clock.slept(), 5'500'000);
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_SerialMode);
  EXPECT_EQ(kv::sap::get_sap_timeout(), kv::sap::kDefaultSapTimeoutMs);
}

TEST_F(SerialLineTest, OpenFailsWhenTheProgrammerNeverAnswers) {
  kv::testing::FakeClock clock(1'000'000);
  kv::ScopedClock use(clock);
  programmer.set_reply_form(kvemu::sap::SerialReplyForm::silent);
  EXPECT_EQ(kv::sap::open_serial_sap(kEmulatorPort), kv::sap::kSapNotIdentified);
  EXPECT_FALSE(kv::sap::sap_port_open());
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_nomode);
  EXPECT_FALSE(kv::serial::serial_port_open()) << "the port is closed again";
}

TEST_F(SerialLineTest, OpenFailsWhenThePortIsNotThere) {
  ::setenv("KV_SERIAL_DEVICE_9", "/nonexistent/kv-serial-device", 1);
  EXPECT_EQ(kv::sap::open_serial_sap(9), kv::sap::kSapNotIdentified);
  ::unsetenv("KV_SERIAL_DEVICE_9");
  EXPECT_FALSE(kv::sap::sap_port_open());
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapNoReply);
}

TEST_F(SerialLineTest, PendingRtsIsAppliedRightAfterThePortOpens) {
  kv::testing::CapturingLogSink log;
  kv::serial::serial_set_rts(true);
  EXPECT_FALSE(kv::serial::serial_library_loaded()) << "a line setting alone does not load the library";
  kv::serial::serial_init_port_no_dtr_rts(kEmulatorPort, 115200, 'n', 8, 1, 4096, 4096);
  ASSERT_TRUE(kv::serial::serial_port_open());
  std::size_t loaded = log.lines().size(), rts = log.lines().size();
  for (std::size_t i = 0; i < log.lines().size(); ++i) {
    if (log.lines()[i].find("Serial library loaded") != std::string::npos) loaded = i;
    if (log.lines()[i].find("SERIAL SETRTS = TRUE") != std::string::npos) rts = i;
  }
  EXPECT_LT(loaded, rts);
  EXPECT_LT(rts, log.lines().size());
  kv::serial::serial_done_port(kEmulatorPort);
}

}  // namespace
}  // namespace kvtest
