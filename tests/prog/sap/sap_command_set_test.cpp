// Every row of the programmer's command table, over both lines: the bytes
// the emulated programmer received and what the routine made of its answer.
#include <gtest/gtest.h>

#include <functional>

#include "kv/prog/link/sap_command_set.h"
#include "kv/sap/sapinterface.h"
#include "sap_line_fixture.h"

namespace kvtest {
namespace {

using namespace kv::prog;

std::string text(const kv::ShortStr255& s) { return std::string(s.view()); }
// The result, then the output the call filled (read after the call).
std::string with_code(std::int32_t code, const kv::ShortStr255& s) {
  // The order in which the arguments are evaluated does not matter: s is a reference, so it is
  // read here, after the call in the other argument has filled it. Taken by value, it could be
  // copied before the call.
  return std::to_string(code) + " " + text(s);
}
// The value is a reference for the same reason. A std::uint8_t is promoted by std::to_string and
// appears as a number, not as a character.
template <typename T>
std::string with_value(std::int32_t code, const T& value) {
  return std::to_string(code) + " " + std::to_string(value);
}

// The routines return numbers, texts, outputs or nothing. Each call turns its result into a
// string, so that one loop can compare them all.
struct Row {
  const char* routine;
  std::function<std::string()> call;
  Bytes wire;  // packet type, command byte, parameters
  std::string answer;
};

// The lambdas that need an output variable capture their own copy and are mutable, so they remain
// valid after this function has returned and its locals are gone.
std::vector<Row> command_table() {
  kv::ShortStr255 t;
  std::int32_t v = 0;
  std::uint8_t b = 0;
  // Numbers go out with the high byte first, so 0x11223344 appears as 11 22 33 44. Routines
  // without a result use the comma operator to return "-", which leaves only their wire bytes to
  // be checked. Texts differ in form: q15 sends length 2 for "AB", whereas q29 and c6A send 3
  // because they add a terminating zero and count it.
  return {
      {"q01", [] { return std::to_string(sap_q01_set(0x11223344)); }, {1, 0x01, 0x11, 0x22, 0x33, 0x44}, "0"},
      {"q02", [] { return std::to_string(sap_q02_set(2)); }, {1, 0x02, 0, 0, 0, 2}, "0"},
      {"q03", [] { return std::to_string(sap_q03_set(3)); }, {1, 0x03, 0, 0, 0, 3}, "0"},
      {"q04", [] { return std::to_string(sap_q04_set(0xFF000004)); }, {1, 0x04, 0xFF, 0, 0, 4}, "0"},
      {"q05",
       [] { return sap_q05_set_pair(1, 0x0200), std::string("-"); },
       {1, 0x05, 0, 0, 0, 1, 0, 0, 2, 0},
       "-"},
      {"q06", [] { return text(sap_q06_text()); }, {1, 0x06}, "text 06"},
      {"q08", [t]() mutable { return with_code(sap_q08_text(t), t); }, {1, 0x08}, "0 text 08"},
      {"q09", [t]() mutable { return with_code(sap_q09_text(t), t); }, {1, 0x09}, "0 text 09"},
      {"q10", [v]() mutable { return with_value(sap_q10_value(v), v); }, {1, 0x10}, "0 93784"},
      {"q11", [v]() mutable { return with_value(sap_q11_value(v), v); }, {1, 0x11}, "0 777600"},
      {"q15", [] { return std::to_string(sap_q15_set_text("AB")); }, {1, 0x15, 2, 'A', 'B'}, "0"},
      {"q16", [] { return text(sap_q16_text()); }, {1, 0x16}, "text 16"},
      {"q17 on", [] { return std::to_string(sap_q17_switch_on()); }, {1, 0x17, 1}, "0"},
      {"q17 off", [] { return std::to_string(sap_q17_switch_off()); }, {1, 0x17, 0}, "0"},
      {"q19", [] { return std::to_string(sap_q19_set_text("")); }, {1, 0x19, 0}, "0"},
      {"q1A", [t]() mutable { return with_code(sap_q1a_text(t), t); }, {1, 0x1A}, "0 text 1A"},
      {"q1B", [] { return std::to_string(sap_q1b_set_flag(true)); }, {1, 0x1B, 1}, "0"},
      {"q1C", [b]() mutable { return with_value(sap_q1c_status(b), b); }, {1, 0x1C}, "0 0"},
      {"q21", [] { return text(sap_q21_text()); }, {1, 0x21}, "text 21"},
      {"q22", [t]() mutable { return with_code(sap_q22_text(t), t); }, {1, 0x22}, "0 text 22"},
      {"q23", [t]() mutable { return with_code(sap_q23_text(t), t); }, {1, 0x23}, "0 text 23"},
      {"q25", [] { return std::to_string(sap_q25_trigger()); }, {1, 0x25}, "1"},
      {"q26", [] { return std::to_string(sap_q26_trigger()); }, {1, 0x26}, "1"},
      {"q28",
       [] {
         // The buffer is two bytes longer than the four requested; these two must still be 0x11
         // afterwards.
         Bytes buffer(6, 0x11);
         sap_q28_read(0x10, 4, buffer);
         return ::testing::PrintToString(buffer);
       },
       {1, 0x28, 0, 0, 0, 0x10, 0, 0, 0, 4},
       ::testing::PrintToString(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x11})},
      {"q29", [] { return std::to_string(sap_q29_set_text("AB")); }, {1, 0x29, 3, 'A', 'B', 0}, "0"},
      {"q2A", [] { return std::to_string(sap_q2a_long_status()); }, {1, 0x2A}, "90"},
      {"q2C", [] { return std::to_string(sap_q2c_size_kib()); }, {1, 0x2C}, "3"},
      {"q2D", [] { return std::to_string(sap_q2d_last_kib()); }, {1, 0x2D}, "3"},
      {"q31", [] { return std::to_string(sap_q31_byte(0x0F)); }, {1, 0x31, 0x0F}, "240"},
      {"q35", [] { return std::to_string(sap_q35_set(5)); }, {1, '5', 0, 0, 0, 5}, "1"},
      {"q37", [] { return sap_q37_words_hex(); }, {1, '7'}, std::string(120, '0') + "0000002A"},
      {"q38", [] { return std::to_string(sap_q38_set(8)); }, {1, '8', 0, 0, 0, 8}, "1"},
      {"q39", [] { return std::to_string(sap_q39_set(9)); }, {1, '9', 0, 0, 0, 9}, "1"},
      {"c12", [] { return sap_c12_trigger(), std::string("-"); }, {2, 0x12}, "-"},
      {"c13", [] { return std::to_string(sap_c13_status()); }, {2, 0x13}, "19"},
      {"c14", [] { return text(sap_c14_text(0xAB)); }, {2, 0x14, 0xAB}, "text 14 AB"},
      {"c15", [] { return std::to_string(sap_c15_status()); }, {2, 0x15}, "21"},
      {"c16", [] { return std::to_string(sap_c16_status()); }, {2, 0x16}, "22"},
      {"c17", [] { return std::to_string(sap_c17_status()); }, {2, 0x17}, "23"},
      {"c18", [] { return std::to_string(sap_c18_status()); }, {2, 0x18}, "24"},
      {"c19", [] { return std::to_string(sap_c19_status()); }, {2, 0x19}, "25"},
      {"c1A", [] { return std::to_string(sap_c1a_status()); }, {2, 0x1A}, "26"},
      {"c1C", [] { return std::to_string(sap_c1c_byte(4)); }, {2, 0x1C, 4}, "5"},
      {"c1E", [] { return std::to_string(sap_c1e_post(0x1234)); }, {2, 0x1E, 0x12, 0x34}, "0"},
      {"c23", [] { return std::to_string(sap_c23_switch(true, 3)); }, {2, 0x23, 1, 3}, "131"},
      {"c24", [] { return std::to_string(sap_c24_switch(false, 3)); }, {2, 0x24, 0, 3}, "3"},
      {"c2A", [] { return std::to_string(sap_c2a_word(0x1234)); }, {2, 0x2A, 0, 0, 0x12, 0x34}, "46993"},
      {"c2B valid",
       [] {
         // The outputs start at zero, so the printed values can only come from the answer. Of the
         // 32-byte block, the first and last byte are printed to show that it was filled over its
         // whole length.
         std::uint32_t value = 0;
         std::uint8_t byte = 0;
         std::array<std::uint8_t, 32> block{};
         const std::int32_t result = sap_c2b_lookup(0x42, value, byte, &block);
         char out[64];
         std::snprintf(out, sizeof out, "%d %u %08X %02X %02X", result, byte, value, block[0], block[31]);
         return std::string(out);
       },
       {2, 0x2B, 0, 0, 0, 0x42},
       "1 7 CAFEF00D C0 DF"},
      {"c2B answered FE",
       [] {
         // The outputs start with recognisable values that must come back unchanged: this answer
         // gives result 0 and fills neither the value, nor the byte, nor the block.
         std::uint32_t value = 0x55;
         std::uint8_t byte = 0x66;
         std::array<std::uint8_t, 32> block{};
         block.fill(0x77);
         const std::int32_t result = sap_c2b_lookup(0x41, value, byte, &block);
         char out[64];
         std::snprintf(out, sizeof out, "%d %X %X %X", result, value, byte, block[5]);
         return std::string(out);
       },
       {2, 0x2B, 0, 0, 0, 0x41},
       "0 55 66 77"},
      {"c69", [] { return text(sap_c69_text("AB")); }, {2, 0x69, 'A', 'B'}, "AB ok"},
      {"c6A", [] { return std::to_string(sap_c6a_set_text("AB")); }, {2, 0x6A, 3, 'A', 'B', 0}, "0"},
      {"c6B", [] { return std::to_string(sap_c6b_set(9)); }, {2, 0x6B, 9}, "0"},
  };
}

class SapCommandSetTest : public SapLineTest {};

// Adding a command means adding a row to command_table(); the loop here then checks it on both
// lines.
TEST_P(SapCommandSetTest, EveryRowSendsItsBytesAndDecodesItsAnswer) {
  kvemu::sap::ProgrammerConfig config;
  // Only the last of the sixteen words is set. The q37 row therefore expects 15 * 8 = 120 zero
  // digits and then 0000002A, which shows the order of the words.
  config.words[15] = 0x2A;
  model.set_config(config);
  for (const Row& row : command_table()) {
    SCOPED_TRACE(row.routine);
    // The requests of the row before are dropped, so exactly one packet may be found after the
    // call.
    model.clear_requests();
    EXPECT_EQ(row.call(), row.answer);
    const std::vector<Bytes> wire = received_when(1);
    // An ASSERT, since the next line reads wire[0]. It also ends the loop, so rows after such a
    // failure are not tried.
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0], row.wire);
  }
}

TEST_P(SapCommandSetTest, TheLongCommandRestoresTheCallersTimeOut) {
  // An unusual value, so that finding it again after the command shows a restore and not a
  // default.
  kv::sap::set_sap_timeout(1234);
  EXPECT_EQ(sap_q2a_long_status(), 0x5A);
  EXPECT_EQ(kv::sap::get_sap_timeout(), 1234u);
}

TEST_P(SapCommandSetTest, ATextTooLongForItsLengthByteSendsNothing) {
  const std::string longest(255, 'x');
  // The length byte holds at most 255. This text just fits, as q15 sends no terminator, and it is
  // the one request counted at the end.
  EXPECT_EQ(sap_q15_set_text(longest), 0);
  // With its terminating zero the text would need a length of 256, so it is refused before
  // sending. The same holds for c6A below, while q19 is given 256 characters outright.
  EXPECT_EQ(sap_q29_set_text(longest), kSapTextTooLong) << "the terminator does not fit";
  EXPECT_EQ(sap_q19_set_text(longest + "y"), kSapTextTooLong);
  EXPECT_EQ(sap_c6a_set_text(longest), kSapTextTooLong);
  EXPECT_EQ(model.requests().size(), 1u);
}

// The check asks for the status with q1C: 0 gives 0, and the 3 set here is reported as
// kSapProgrammerBusy, not passed on as a number.
TEST_P(SapCommandSetTest, TheDeviceCheckReportsTheProgrammersStatus) {
  EXPECT_EQ(sap_device_check(), 0);
  kvemu::sap::CommandSetConfig busy;
  busy.check_status = 3;
  model.command_set().set_config(busy);
  EXPECT_EQ(sap_device_check(), kSapProgrammerBusy);
  EXPECT_EQ(received(), (std::vector<Bytes>{{1, 0x1C}, {1, 0x1C}}));
  // Without an open port the check answers kSapNoLink by itself and no request reaches the model.
  kv::sap::close_sap_port();
  model.clear_requests();
  EXPECT_EQ(sap_device_check(), kSapNoLink);
  EXPECT_TRUE(model.requests().empty());
}

// Each TEST_P of the suite runs once per line, so the expected bytes must be the same over
// Ethernet and serial.
INSTANTIATE_TEST_SUITE_P(Lines, SapCommandSetTest, ::testing::Values(Line::ethernet, Line::serial),
                         line_name);

TEST(SapLinesTest, TheLineChoiceAloneOpensNothing) {
  // These tests have no fixture that would open a line or restore the settings, so they reset the
  // shared state themselves at both ends.
  kv::reset_all_units();
  // Selecting a line succeeds without a programmer, as it only records the type. The device check
  // that follows still finds no link.
  EXPECT_EQ(sap_select_usb(), 0);
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_USBMode);
  EXPECT_EQ(sap_device_check(), kSapNoLink);
  EXPECT_EQ(sap_select_ethernet(), 0);
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_EthernetMode);
  // No particular local address has been chosen at this point, so the socket would bind to any
  // interface.
  EXPECT_EQ(local_bind_address(), "0.0.0.0");
  kv::reset_all_units();
}

TEST(SapLinesTest, AProgrammerThatDoesNotIdentifyIsNotOpened) {
  kv::reset_all_units();
  kvemu::sap::ProgrammerConfig config;
  // The programmer is present and reachable but gives another identification, so the failure comes
  // from the identity check and not from a missing answer.
  config.identification = "Someone else";
  kvemu::sap::ProgrammerModel model(config);
  kvemu::sap::UdpProgrammer udp(model);
  // Set before the attempt, so that the last check can tell whether a failed open puts the
  // caller's time-out back.
  kv::sap::set_sap_timeout(777);
  EXPECT_EQ(open_ethernet_programmer("127.0.0.1", udp.port()), kv::sap::kSapEthernetOpenFailed);
  // A failed open must leave nothing half done: the port is closed, no line type stays selected
  // and the time-out is still 777.
  EXPECT_FALSE(kv::sap::sap_port_open());
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_nomode);
  EXPECT_EQ(kv::sap::get_sap_timeout(), 777u);
  kv::reset_all_units();
}

}  // namespace
}  // namespace kvtest
