// The programming library's probe link on the emulated USB probe: contact
// through the stand-in libusb, the shift frequencies applied on a load while
// the link is open, a probe that stops answering ending the command that
// spoke to it with code 45, the probe commands this library adds and its
// command batches.
#include <gtest/gtest.h>

#include "emulated_m4_probe.h"
#include "kv/arm/arm_core_model.h"
#include "kv/command_exception.h"
#include "kv/flashprog_api.h"
#include "kv/probe/command_batch.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/command_language.h"
#include "kv/prog/link/command_batch_helpers.h"
#include "kv/prog/link/port_driver_extras.h"
#include "kv/prog/link/probe_link_commands.h"
#include "kv/prog/session_state.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "prog_fixture.h"
#include "transport_fixture.h"

// Drives the programming library against an emulated USB probe and checks both ends of the link:
// what the host side reports, and what the probe model saw or holds in memory. The fixture plugs
// the probe and registers recording command handlers, and a test then calls contact() to open port
// 21 and reset the cable before it speaks to the probe. Failure tests unplug the probe after a
// good contact, so the lost handshake surfaces either as CommandException or as code 45. Batch
// tests compare the USB request count before and after a flush, because appended commands must
// stay on the host until then.
extern "C" prog_execute_command_fn prog_execute_command;

namespace kvtest {
namespace {

// Member order matters here: use refers to handlers, so it is declared after it and destroyed
// before it. The interface record is a plain pointer to a member, which is why the destructor
// clears it before record goes away.
class ProbeLinkOnProbe : public TransportTest {
 protected:
  ProbeLinkOnProbe() {
    kv::prog::set_interface_record(&record);
    kv::prog::reset_command_table();
    probe.plug(standin.registry());
  }
  ~ProbeLinkOnProbe() override { kv::prog::set_interface_record(nullptr); }

  // Port 21 is the first port of the USBTETHRA range 21..39. The handshake is checked here so that
  // a later failure in a test comes from that test's own step and not from a link that never came
  // up.
  void contact() {
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
    kv::probe::RESET_CABLE();
    ASSERT_TRUE(kv::probe::hs_error_good());
  }

  // Searches everything the host has been shown since the fixture was built, and matches parts of
  // a line. A test that expects a line after some step therefore first checks that it is absent.
  bool shown(const std::string& text) const {
    for (const std::string& line : sandbox.host.output())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // A probe-memory word write, batched instead of sent.
  static void batch_word_write(std::uint16_t address, std::uint16_t value) {
    // Four bytes are queued and the fifth, the low value byte, goes through batch_append_command,
    // which closes the command. Address and value both go high byte first: 0xA55A at 0x1000
    // becomes 2, 10, 00, A5, 5A in hex. With its four-byte frame header each write takes 9 bytes
    // of the batch.
    kv::probe::send_probe_byte(2);
    kv::probe::send_probe_byte(static_cast<std::uint8_t>(address >> 8));
    kv::probe::send_probe_byte(static_cast<std::uint8_t>(address));
    kv::probe::send_probe_byte(static_cast<std::uint8_t>(value >> 8));
    kv::prog::batch_append_command(static_cast<std::uint8_t>(value));
  }
  // Reads the model's memory directly, high byte first, so checking a result adds no USB request
  // and cannot disturb the request counts the batch tests compare.
  std::uint16_t probe_word(std::uint16_t address) {
    auto& memory = probe.probe().memory();
    return static_cast<std::uint16_t>(memory.read(address) << 8 |
                                      memory.read(static_cast<std::uint16_t>(address + 1)));
  }

  kv::testing::EmulatedM4Probe probe;
  vesk_data_struct record{};
  prog_test::RecordingHandlers handlers;
  kv::prog::ScopedCommandHandlers use{handlers};
};

// The same command runs twice with one difference, the unplugged probe. Code 45 must then show in
// three places: the return value, the session's error code and the result the handlers recorded.
TEST_F(ProbeLinkOnProbe, AProbeThatStopsAnsweringEndsTheCommandWith45) {
  contact();
  for (const std::string& line : sandbox.host.output())
    EXPECT_EQ(line.find("detected - Flash Version"), std::string::npos)
        << "this library names no probe at contact";
  // The run handler reads a cable word, which makes the outcome of the command depend on the probe
  // answering.
  handlers.on_run = [](std::uint16_t) { kv::probe::READ_CABLE_WORD(0x4058); };
  EXPECT_EQ(prog_execute_command("CM x.arp"), 0) << "the probe answers";
  probe.unplug();
  EXPECT_EQ(prog_execute_command("CM x.arp"), 45);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
  EXPECT_EQ(handlers.results.back(), 45);
}

// The contact's own reads check the handshake: a probe gone silent ends the
// step there, before the contact could report anything.
TEST_F(ProbeLinkOnProbe, AContactWithAProbeGoneSilentEndsTheStepWith45) {
  // The first contact has to succeed, so that the port is open and the failing second reset is due
  // to the silence alone.
  contact();
  probe.unplug();
  EXPECT_THROW(kv::probe::RESET_CABLE(), kv::CommandException);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
}

// Loading fills the settings table in both halves of the test; what differs is the table in use
// afterwards. With the device flag off, the saved table stays current although FREQ_NORMAL was
// read as 5. With it on, the loaded settings become current.
TEST_F(ProbeLinkOnProbe, ALoadOnAnOpenLinkAppliesTheDevicesChoiceOfFrequencies) {
  contact();
  sandbox.host.set_setting("STARTUP", "FREQ_NORMAL", "5");
  kv::transport::load_connection_settings();
  EXPECT_EQ(kv::transport::settings_pci_delays().NORMAL, 5);
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::saved_pci_delays())
      << "without doNotLowerShiftFrequencyOnReset the reset table is current";
  kv::arm::arm_device_settings().do_not_lower_shift_frequency_on_reset = true;
  kv::transport::load_connection_settings();
  // The flag lives in shared device settings, so it goes back to false before the check and does
  // not reach later tests.
  kv::arm::arm_device_settings().do_not_lower_shift_frequency_on_reset = false;
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::settings_pci_delays());
}

// The contact's status line shows when the contact runs to its end with the
// handshake lost, as it does while the connection assistant reads the
// handshake itself.
TEST_F(ProbeLinkOnProbe, AContactWithASilentProbeShowsTheContactFailureLine) {
  // With recovery disabled a bad handshake no longer throws, so RESET_CABLE runs through to its
  // status line. The handshake stays bad and the error code stays 0.
  constexpr const char* kContactFailed =
      "Could not contact Kelvane Hardware Interface. Check Power and Connections.";
  contact();
  EXPECT_FALSE(shown(kContactFailed));
  probe.unplug();
  kv::probe::set_probe_recovery_enabled(false);
  EXPECT_NO_THROW(kv::probe::RESET_CABLE());
  // Recovery is switched back on before the remaining checks. The step before it uses EXPECT,
  // which does not leave the test on failure, so this line is reached either way.
  kv::probe::set_probe_recovery_enabled(true);
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_TRUE(shown(kContactFailed));
  EXPECT_EQ(kv::prog::programming_error_code(), 0) << "the contact itself ends no step";
}

// The third case shows the cut to 16 bits: 0x12345678 lands at 0x5678. Each word is checked as two
// bytes in the model, high byte at the lower address, and then read back over the link. The
// unknown-command count must not move, which shows the probe recognised each command sent.
TEST_F(ProbeLinkOnProbe, WordWritesReachProbeMemoryThroughSixteenAddressBits) {
  contact();
  const int unknown = probe.probe().observed().unknown_commands;
  struct Case {
    std::uint32_t address;
    std::uint16_t value;
    std::uint16_t lands_at;
  };
  for (const Case& c :
       std::vector<Case>{{0x1000, 0xA55A, 0x1000}, {0x7FFE, 0x0102, 0x7FFE}, {0x12345678, 0xBEEF, 0x5678}}) {
    kv::prog::WRITE_CABLE_WORD(c.address, c.value);
    EXPECT_EQ(probe.probe().memory().read(c.lands_at), c.value >> 8) << std::hex << c.address;
    EXPECT_EQ(probe.probe().memory().read(static_cast<std::uint16_t>(c.lands_at + 1)), c.value & 0xFF);
    EXPECT_EQ(kv::probe::READ_CABLE_WORD(c.lands_at), c.value);
  }
  EXPECT_EQ(probe.probe().observed().unknown_commands, unknown);
}

// The write itself must notice the silence and throw; no separate handshake test follows it.
TEST_F(ProbeLinkOnProbe, AWordWriteToAProbeGoneSilentEndsTheStepWith45) {
  contact();
  probe.unplug();
  EXPECT_THROW(kv::prog::WRITE_CABLE_WORD(0x1000, 1), kv::CommandException);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
}

// The expected values are 0x5A for the single byte, 1^2^4^8 = 0x0F, and FF^FF^0F = 0x0F. The
// checksum starts at 0xAA, which equals none of them, so a call that left it untouched would fail.
TEST_F(ProbeLinkOnProbe, ACheckedBlockIsAnsweredWithItsXor) {
  contact();
  const std::vector<std::vector<std::uint8_t>> blocks = {{0x5A}, {1, 2, 4, 8}, {0xFF, 0xFF, 0x0F}};
  for (const auto& block : blocks) {
    std::uint8_t expected = 0;
    for (std::uint8_t b : block) expected ^= b;
    std::uint8_t checksum = 0xAA;
    EXPECT_TRUE(kv::prog::send_checked_block(block, checksum));
    EXPECT_EQ(checksum, expected);
    EXPECT_EQ(probe.probe().observed().checked_blocks.back(), block) << "every byte once, in order";
  }
  EXPECT_EQ(probe.probe().observed().checked_blocks.size(), blocks.size());
  std::uint8_t checksum = 0xAA;
  EXPECT_FALSE(kv::prog::send_checked_block({}, checksum)) << "an empty block sends nothing";
  EXPECT_EQ(probe.probe().observed().checked_blocks.size(), blocks.size());
}

// Four bytes are asked for from 0x2000, so the reply holds 12 34 56 78. The first RECV16 takes 12
// 34, the peek must then see 56 78, and the second RECV16 must still find them. Once they are
// taken, the peek is empty again.
TEST_F(ProbeLinkOnProbe, ThePeekShowsTheUnreadReplyWithoutTakingIt) {
  EXPECT_TRUE(kv::prog::peek_usb_reply().empty()) << "no probe open";
  contact();
  probe.probe().memory().write_word(0x2000, 0x1234);
  probe.probe().memory().write_word(0x2002, 0x5678);
  kv::probe::send_probe_byte(kv::probe::kProbeEscapeMemory);
  kv::probe::send_probe_byte(0x20);
  kv::probe::send_probe_byte(0x00);
  kv::probe::send_last_probe_byte_short(4);
  EXPECT_EQ(kv::probe::RECV16(), 0x1234);
  const auto unread = kv::prog::peek_usb_reply();
  EXPECT_EQ(std::vector<std::uint8_t>(unread.begin(), unread.end()), (std::vector<std::uint8_t>{0x56, 0x78}));
  EXPECT_EQ(kv::probe::RECV16(), 0x5678) << "the peek took nothing";
  EXPECT_TRUE(kv::prog::peek_usb_reply().empty());
}

// The code is set through the probe layer and read back through the programming library, and the
// probe model must have received the same value.
TEST_F(ProbeLinkOnProbe, TheShiftSpeedCodeIsTheOneLastSet) {
  contact();
  kv::probe::set_tethra_hw_shift_speed(7);
  EXPECT_EQ(kv::prog::get_hw_shift_speed(), 7u);
  EXPECT_EQ(probe.probe().observed().speed, 7);
}

// The port stays open and the probe receives no command. The count is compared before the closing
// read, because that read sends a command of its own.
TEST_F(ProbeLinkOnProbe, UnloadingThePortDriverOnlyLogs) {
  contact();
  kv::testing::CapturingLogSink log;
  const int commands = probe.probe().observed().commands;
  kv::prog::UNLOAD_PORT_DRIVER();
  EXPECT_TRUE(logged(log.lines(), "UNLOAD_PORT_DRIVER"));
  EXPECT_TRUE(kv::transport::port_is_open());
  EXPECT_EQ(probe.probe().observed().commands, commands);
  kv::probe::READ_CABLE_WORD(0x4058);
  EXPECT_TRUE(kv::probe::hs_error_good()) << "the probe still answers";
}

// Just one parallel port is registered, number 2 at 0x278. 0x379 plays no part; the near miss is
// 0x279, the status address of that very port, which is refused because it is not a base. On
// success status and control follow at base plus 1 and plus 2.
TEST_F(ProbeLinkOnProbe, OnlyAParallelPortTheTableFoundOpensByAddress) {
  kv::transport::set_detected_parallel_port(2, 0x278);
  rebuild();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
  for (const std::uint32_t refused : {0x378u, 0x0u, 0x279u}) {
    EXPECT_FALSE(kv::prog::open_parallel_port_at(refused)) << std::hex << refused;
    EXPECT_EQ(kv::transport::open_port_state().open_port_number, 21) << "the open port stays";
  }
  ASSERT_TRUE(kv::prog::open_parallel_port_at(0x278));
  const auto& port = kv::transport::open_port_state();
  EXPECT_EQ(port.open_port_number, 2);
  EXPECT_EQ(port.port_base_address, 0x278u);
  EXPECT_EQ(port.port_status_address, 0x279u);
  EXPECT_EQ(port.port_control_address, 0x27Au);
}

// One command is left pending on purpose, so that the new contact has something to drop: the count
// goes from 1 to 0 and the batch is no longer active.
TEST_F(ProbeLinkOnProbe, TheCableResetBeginsAnEmptyBatchThatTheContactDrops) {
  contact();
  EXPECT_TRUE(kv::probe::probe_command_batch_active());
  EXPECT_EQ(kv::probe::batched_command_count(), 0);
  batch_word_write(0x1000, 0x1234);
  EXPECT_EQ(kv::probe::batched_command_count(), 1);
  kv::probe::contact_probe();
  EXPECT_FALSE(kv::probe::probe_command_batch_active());
  EXPECT_EQ(kv::probe::batched_command_count(), 0) << "a new contact sends nothing of the old link";
}

// Follows one batch through its life: append, flush, flush while empty, append again, end. A flush
// sends and starts a new batch, while end_command_batch sends and leaves none active. The model
// therefore sees batches of 2 and 1, and nothing for the empty flush.
TEST_F(ProbeLinkOnProbe, BatchedCommandsGoOutAsOneCommandOnTheFlush) {
  contact();
  const std::size_t requests = probe.device().requests().size();
  batch_word_write(0x1000, 0xA55A);
  batch_word_write(0x1002, 0x0102);
  EXPECT_EQ(kv::probe::probe_command_batch_length(), 2 * 9);
  EXPECT_EQ(probe.device().requests().size(), requests) << "appending sends nothing";
  EXPECT_EQ(probe_word(0x1000), 0xFFFF);
  kv::prog::flush_command_batch_usb();
  EXPECT_TRUE(kv::probe::hs_error_good());
  ASSERT_EQ(probe.device().requests().size(), requests + 1);
  // Four leading bytes are followed by one frame per write: AA 55, the length 5 in two bytes, then
  // the five command bytes. That makes 4 + 2 * 9 = 22 bytes.
  const std::vector<std::uint8_t> wire = {7,    20,   0,    2,    0xAA, 0x55, 0, 5,    2,    0x10, 0x00,
                                          0xA5, 0x5A, 0xAA, 0x55, 0x00, 0x05, 2, 0x10, 0x02, 0x01, 0x02};
  EXPECT_EQ(probe.device().requests().back(), wire);
  EXPECT_EQ(probe_word(0x1000), 0xA55A);
  EXPECT_EQ(probe_word(0x1002), 0x0102);
  EXPECT_TRUE(kv::probe::probe_command_batch_active()) << "the flush begins a new batch";
  EXPECT_EQ(kv::probe::batched_command_count(), 0);
  kv::prog::flush_command_batch_usb();
  EXPECT_EQ(probe.device().requests().size(), requests + 1) << "an empty batch is not sent";
  batch_word_write(0x1004, 0x0304);
  kv::prog::end_command_batch();
  EXPECT_EQ(probe_word(0x1004), 0x0304);
  EXPECT_FALSE(kv::probe::probe_command_batch_active());
  EXPECT_EQ(probe.probe().observed().batches, (std::vector<std::size_t>{2, 1}));
}

// 300 writes of 9 bytes make 2700 bytes. Where the splits fall is left open; what must hold is
// that each part fits with its 4 leading bytes, that the counts add up to 300, and that each word
// arrives, so no command is lost or cut at a split.
TEST_F(ProbeLinkOnProbe, ABatchTooLongForOnePacketIsSentInParts) {
  contact();
  const std::uint16_t writes = 300;  // 9 bytes each: more than one packet holds
  for (std::uint16_t i = 0; i < writes; ++i) batch_word_write(static_cast<std::uint16_t>(0x2000 + 2 * i), i);
  kv::prog::end_command_batch();
  ASSERT_TRUE(kv::probe::hs_error_good());
  const auto& batches = probe.probe().observed().batches;
  ASSERT_GT(batches.size(), 1u);
  std::size_t total = 0;
  for (std::size_t n : batches) {
    EXPECT_LE(4 + 9 * n, kv::probe::max_probe_packet_size());
    total += n;
  }
  EXPECT_EQ(total, writes);
  for (std::uint16_t i = 0; i < writes; ++i)
    EXPECT_EQ(probe_word(static_cast<std::uint16_t>(0x2000 + 2 * i)), i);
}

// Size decides the refusal: the queued bytes are the packet size minus 8, the closing byte adds 1,
// and two 4-byte headers bring the total to one byte over the limit. The pending bytes are
// cleared, so they cannot become the start of the next command.
TEST_F(ProbeLinkOnProbe, ACommandTooLongForAnyBatchIsRefusedWhole) {
  contact();
  batch_word_write(0x1000, 0x1111);
  const std::size_t requests = probe.device().requests().size();
  // With its frame header and the batch's own it would not fit one packet.
  const std::vector<std::uint8_t> long_command(kv::probe::max_probe_packet_size() - 8, 0);
  kv::probe::send_probe_bytes(long_command);
  kv::prog::batch_append_command(0);
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_EQ(kv::probe::usb_command_count(), 0);
  EXPECT_EQ(kv::probe::batched_command_count(), 1) << "the batch before it stays";
  EXPECT_EQ(probe.device().requests().size(), requests) << "nothing was sent";
}

// Three commands share one batch and the middle one is refused. The first has taken effect and is
// not undone, while the third never runs, so its word still reads as untouched 0xFFFF. The flush
// only marks the handshake bad; the later HS_GOOD turns that into the exception and code 45.
TEST_F(ProbeLinkOnProbe, ABatchedCommandTheProbeRefusesTurnsTheHandshakeBad) {
  contact();
  batch_word_write(0x1000, 0x1111);
  kv::probe::send_probe_byte(kv::probe::kProbeEscapeControl);
  kv::prog::batch_append_command(0xFE);  // a sub-command no firmware knows
  batch_word_write(0x1002, 0x2222);
  kv::prog::flush_command_batch_usb();
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_EQ(probe_word(0x1000), 0x1111);
  EXPECT_EQ(probe_word(0x1002), 0xFFFF) << "the probe stops at the command it does not know";
  EXPECT_THROW(kv::probe::HS_GOOD(), kv::CommandException);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
}

}  // namespace
}  // namespace kvtest
