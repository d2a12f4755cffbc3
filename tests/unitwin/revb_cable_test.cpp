// The rev. B cable's handshakes against the cable model at the port
// registers: command bytes, replies as nibbles, the wait counter and the
// time-outs of a cable that stops answering.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "cable_fixture.h"
#include "kv/command_exception.h"
#include "kv/testing/capture_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"
#include "revb_wait.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;
using kvemu::bdm::RevBCable;

// A command to the target: data bytes, then the last with the command time-out.
void send_command(const Bytes& command, std::uint32_t timeout_ms = kLongTimeoutMs) {
  // With i + 1 < size() a command of one byte, such as {0x6B}, skips the loop and goes straight to
  // the last-byte call. The command must hold at least one byte, because back() needs an element.
  for (std::size_t i = 0; i + 1 < command.size(); ++i) send_probe_byte(command[i]);
  send_last_probe_byte_timeout(command.back(), timeout_ms);
}

TEST_F(RevBCableTest, BdcCommandsGoThroughTheHandshakesAndTheirRepliesComeBackAsWords) {
  struct Case {
    Bytes command;
    std::optional<std::uint32_t> reply;
  };
  target.write(0x1234, 0x5A);
  // The order of the cases matters, since later reads check earlier writes: 0xA5 from WRITE_BYTE
  // is the data in the next two replies, and 0xBEEF from WRITE_PC comes back from READ_PC. An
  // empty reply marks a command that is sent without a read after it.
  const Case cases[] = {
      {{0xE0, 0x12, 0x34}, 0x5A00},    // READ_BYTE: the byte in the high half
      {{0xC0, 0x12, 0x34, 0xA5}, {}},  // WRITE_BYTE ends in the other strobe phase
      {{0xE0, 0x12, 0x34}, 0xA500},    //
      {{0xE1, 0x12, 0x34}, 0xC0A5},    // READ_BYTE_WS: status, then the byte
      {{0x4B, 0xBE, 0xEF}, {}},        // WRITE_PC
      {{0x6B}, 0xBEEF},                // READ_PC: a command of one byte
      {{0xC2, 0x01}, {}},              // WRITE_BKPT with an operand missing: the target ignores it
      {{0xE2}, 0x0000},                // READ_BKPT
  };
  for (const Case& c : cases) {
    // This value is no case's expected reply, so a RECV16 that stores nothing cannot pass on the
    // word left by the case before.
    set_last_received_value(0xDEAD);
    send_command(c.command);
    ASSERT_NE(HS_ERROR(), 0) << ::testing::PrintToString(c.command);
    EXPECT_EQ(cable.commands().back(), c.command);
    EXPECT_EQ(cable.control(), kControlRest);
    if (!c.reply) continue;
    RECV16();
    EXPECT_EQ(last_received_value(), *c.reply) << ::testing::PrintToString(c.command);
    EXPECT_NE(HS_ERROR(), 0);
  }
  // Read from the target itself, not through the link, so it proves that the write reached memory.
  EXPECT_EQ(target.read(0x1234), 0xA5);
  EXPECT_EQ(receive_probe_byte(), 0) << "the cable has no byte replies";
  EXPECT_EQ(probe_bytes_available(), 0);
}

TEST_F(RevBCableTest, TheStatusDecodeTableUndoesTheCablesWiringForEveryByte) {
  // Bit n of the byte comes from index bit source[n], bits 6 and 7 inverted.
  constexpr int source[8] = {5, 1, 0, 4, 2, 6, 3, 7};
  // For example index 0x20 has only bit 5 set, which feeds bit 0: 0x01 ^ 0xC0 gives 0xC1. Index 0
  // gives 0xC0 and index 0xFF gives 0x3F.
  for (unsigned i = 0; i < 256; ++i) {
    unsigned expected = 0;
    for (int n = 0; n < 8; ++n) expected |= ((i >> source[n]) & 1u) << n;
    EXPECT_EQ(status_decode_table()[i], expected ^ 0xC0u) << i;
  }
  // The loop above pins the table to its formula; this one pins it to the cable model, by
  // splitting each byte into its two nibbles and decoding them again.
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto first = static_cast<std::uint8_t>(RevBCable::first_nibble(byte) ^ 0x80);
    const auto second = static_cast<std::uint8_t>(RevBCable::second_nibble(byte) ^ 0x80);
    // Only the upper four bits of each status value carry reply data. The first nibble keeps its
    // place as the high half of the index and the second is shifted down into the low half.
    EXPECT_EQ(status_decode_table()[(first & 0xF0) | second >> 4], byte) << b;
  }
  for (unsigned b = 0; b < 256; ++b)
    target.write(static_cast<std::uint16_t>(0x2000 + b), static_cast<std::uint8_t>(b));
  // The same 256 values now travel through the whole path of handshakes, nibble reads and
  // decoding. READ_BYTE delivers its byte in the high half of the word, so 0x37 must arrive as
  // 0x3700.
  for (unsigned b = 0; b < 256; ++b) {
    send_command({0xE0, 0x20, static_cast<std::uint8_t>(b)});
    RECV16();
    ASSERT_EQ(last_received_value(), b << 8) << b;
  }
}

// A cable of the test's own per case, opened on the fixture's port.
struct Bench {
  // Members are built in the order of their declaration, so the target exists before the cable
  // that refers to it, and the cable before its port. Destruction runs backwards, which ends the
  // scoped port while the port object is still alive. Reordering the members would break this.
  explicit Bench(std::uint16_t base = kCableBase) : port(cable, base), use(port) {}
  kvemu::bdm::BdmTarget target;
  RevBCable cable{target};
  CableAtPort port;
  kv::unitwin::ScopedLptPort use;
};

// Each case brings a working link into the state under test, runs one transfer that must time out,
// and then checks that the link stays failed. The text in the log tells which wait gave up.
TEST_F(RevBCableTest, ACableThatStopsAnsweringEndsTheTransferWithItsTimeOutText) {
  struct Case {
    const char* expected;
    // Runs before the log is captured and must leave the link good; the HS_ERROR check after it
    // stops a case that fails too early.
    std::function<void(Bench&)> before;
    std::function<void()> transfer;
  };
  const Case cases[] = {
      {"TIMEOUT1", [](Bench&) { send_command({0xE4}); },  // the status reply left unread
       [] { send_probe_byte(0xE0); }},
      {"TIMEOUT2", [](Bench& b) { b.cable.set_stuck(true); }, [] { send_probe_byte(0xE0); }},
      {"TIMEOUT4",
       [](Bench& b) {
         // This byte is still answered, so the next one falls into the other strobe phase. That is
         // why the same stuck cable ends in TIMEOUT4 here and in TIMEOUT2 above.
         send_probe_byte(0xE0);
         b.cable.set_stuck(true);
       },
       [] { send_probe_byte(0x12); }},
      {"TIMEOUT2", [](Bench& b) { b.cable.set_stuck(true); }, [] { send_command({0xE4}, 20); }},
      {"TIMEOUT4",
       [](Bench& b) {
         // The same set-up as above, but the byte under test goes through the last-byte call with
         // its own time-out and must end with the same text.
         send_probe_byte(0xE0);
         b.cable.set_stuck(true);
       },
       [] { send_last_probe_byte_timeout(0x12, 20); }},
      {"TIMEOUT5", [](Bench& b) { b.cable.hold_echo_at_command_end(true); }, [] { send_command({0xE4}); }},
  };
  for (const Case& c : cases) {
    Bench bench;
    // The case before left HS_ERROR at 0. Opening again reloads the counter and so makes the link
    // usable for the new cable.
    ASSERT_TRUE(open_cable_port(1)) << c.expected;
    c.before(bench);
    ASSERT_NE(HS_ERROR(), 0) << c.expected;
    kv::testing::CapturingLogSink log;
    c.transfer();
    EXPECT_EQ(HS_ERROR(), 0) << c.expected;
    EXPECT_EQ(log.lines().size(), 1u) << c.expected;
    EXPECT_TRUE(logged(log.lines(), c.expected)) << c.expected;
    // Taken after the failure, so the equal count below shows that neither the command nor the
    // read got as far as a port register.
    const std::size_t accesses = bench.port.accesses();
    send_command({0xE0, 0x00, 0x00});
    RECV16();
    EXPECT_EQ(bench.port.accesses(), accesses) << c.expected << ": a failed link touches nothing";
    EXPECT_THROW(HS_GOOD(), kv::CommandException) << c.expected;
  }
}

// A stuck cable still lets the first wait pass and fails in the second with TIMEOUT2. A status of
// zero fails the first wait already, hence TIMEOUT3. Opening succeeds all the same, so the missing
// port shows up only with the first byte.
TEST_F(RevBCableTest, WithoutPortIoEveryStatusReadIsZeroAndTheFirstWaitTimesOut) {
  ScopedLptPort none(platform_lpt_port());
  ASSERT_TRUE(open_cable_port(1));
  kv::testing::CapturingLogSink log;
  send_probe_byte(0xE0);
  EXPECT_EQ(HS_ERROR(), 0);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(logged(log.lines(), "TIMEOUT3"));
}

TEST_F(RevBCableTest, AWaitCountsQuicklyFirstThenIn10MicrosecondStepsAndEndsAfterAbout50ms) {
  sandbox.clock.set_resolution(1);
  cable.set_stuck(true);
  port.stamp_status_reads();
  send_probe_byte(0xE0);  // the first wait passes at once, the second never does
  const auto& times = port.status_read_times();
  ASSERT_GT(times.size(), 1u);
  const std::int64_t start = times.front();
  std::size_t quick = 0;
  while (quick < times.size() && times[quick] == start) ++quick;
  // The counter starts at 65535 and counts singly down to 0xC000, which is 65535 - 49152 = 16383
  // steps without a pause. The other two reads are the one of the first wait and the one before
  // the first count.
  EXPECT_EQ(quick, 1u + 1u + 16383u) << "the first wait's read, then a read per quick count";
  std::size_t slow = 0;
  for (std::size_t i = quick; i < times.size(); ++i) slow += times[i] - times[i - 1] >= 10;
  // From 49152 a pausing step takes 10 counts: 4915 steps lead to 2, and two single counts then
  // reach 0. The pauses add up to 4915 * 10 us = 49.15 ms, which is where the bounds on the total
  // time come from.
  EXPECT_EQ(slow, 4915u);
  EXPECT_EQ(times.size() - quick - slow, 2u) << "the last counts are quick again";
  EXPECT_GT(times.back() - start, 49'000);
  EXPECT_LT(times.back() - start, 60'000);
  EXPECT_EQ(HS_ERROR(), 0);
}

// The counter's middle range is open at both ends: a step that lands on 10
// or on 0xC000 is a quick one.
TEST_F(RevBCableTest, AWaitStepPausesOnlyStrictlyInsideTheMiddleRange) {
  struct Case {
    std::uint16_t before;
    std::uint16_t after;
    bool pauses;
  };
  // A quick step takes 1 count and a pausing one 10, so 12 goes to 2 and 0xC000 to 0xBFF6. The
  // first single count decides: 0xC000 - 1 lies inside the range and pauses, while 11 - 1 = 10 is
  // the open end and does not.
  const Case cases[] = {{12, 2, true}, {11, 10, false}, {0xC000, 0xBFF6, true}, {0xC001, 0xC000, false}, {1, 0, false}};
  sandbox.clock.set_resolution(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // HS_ERROR is the wait counter and the failure flag in one: a wait counts it down, and 0 means
    // that the link has failed.
    set_HS_ERROR(c.before);
    const std::int64_t start = sandbox.clock.now();
    revb_detail::wait_step();
    EXPECT_EQ(HS_ERROR(), c.after);
    const std::int64_t waited = sandbox.clock.now() - start;
    if (c.pauses) {
      EXPECT_GE(waited, 10);
      EXPECT_LT(waited, 20) << "one 10 us pause";
    } else {
      EXPECT_EQ(waited, 0);
    }
  }
}

TEST_F(RevBCableTest, ACommandIsWaitedForUntilItsTimeOutAndALateEchoStillFails) {
  // Status reads before the counter first runs out: quick counts, then
  // counts 10 us apart, each after handshake_inner_count polls.
  constexpr std::uint64_t kQuickReads = 16384ull * 32;
  constexpr std::uint64_t kReadsPer10us = 32;
  struct Case {
    const char* name;
    std::uint32_t timeout_ms;
    std::optional<std::uint64_t> echo_after_reads;
    bool completes;
    bool logs_timeout;
    std::int64_t min_elapsed_us;
  };
  // The second echo comes 2500 * 10 us = 25 ms into the slow counts, past its 20 ms but before the
  // counter runs out at about 49 ms, so the call fails without a TIMEOUT2 line. The third comes
  // after 200 ms, when the counter has run out several times, and still completes within its 5000
  // ms.
  const Case cases[] = {
      {"stuck", 200, {}, false, true, 200'000},
      {"echo after the time-out", 20, kQuickReads + kReadsPer10us * 2500, false, false, 20'000},
      {"echo long after the first run-out", 5000, kQuickReads + kReadsPer10us * 20'000, true, false, 200'000},
  };
  sandbox.clock.set_resolution(1);
  for (const Case& c : cases) {
    Bench bench;
    ASSERT_TRUE(open_cable_port(1)) << c.name;
    if (c.echo_after_reads)
      bench.cable.delay_next_echo(*c.echo_after_reads);
    else
      bench.cable.set_stuck(true);
    kv::testing::CapturingLogSink log;
    const std::int64_t start = sandbox.clock.now();
    send_last_probe_byte_timeout(0xE4, c.timeout_ms);
    const std::int64_t elapsed = sandbox.clock.now() - start;
    EXPECT_EQ(HS_ERROR() != 0, c.completes) << c.name;
    EXPECT_EQ(logged(log.lines(), "TIMEOUT2"), c.logs_timeout) << c.name;
    EXPECT_GE(elapsed, c.min_elapsed_us) << c.name;
    // The 60 ms of slack leave room for one more full run of the counter, about 49 ms, begun just
    // before the time-out.
    EXPECT_LT(elapsed, std::max<std::int64_t>(c.min_elapsed_us, c.timeout_ms * 1000) + 60'000) << c.name;
    if (!c.completes) continue;
    RECV16();
    EXPECT_EQ(last_received_value(), static_cast<std::uint32_t>(bench.target.status()) << 8) << c.name;
  }
}

TEST_F(RevBCableTest, TheSlowIoOptionPausesAfterEveryDataWrite) {
  sandbox.clock.set_resolution(1);
  // The option is switched off last, so the second round also proves that the pause goes away
  // again.
  for (const bool on : {true, false}) {
    set_slow_io(on);
    const std::int64_t start = sandbox.clock.now();
    send_probe_byte(0xE0);
    EXPECT_EQ(sandbox.clock.now() - start >= 5, on) << on;
  }
  // Neither round ended the command, so this last byte closes one command that holds both 0xE0
  // bytes.
  send_last_probe_byte(0x00);
  EXPECT_EQ(cable.commands().back(), (Bytes{0xE0, 0xE0, 0x00}));
}

}  // namespace
}  // namespace unitwintest
