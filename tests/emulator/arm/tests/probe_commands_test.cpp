// The escape-7 commands a probe firmware carries out against the target,
// sent to the emulated target as USB payloads and as network commands.
#include <gtest/gtest.h>

#include <numeric>

#include "kvemu/arm/emulated_target.h"
#include "kvemu/arm/recording_target_device.h"
#include "probe_bytes.h"

namespace kvemu::arm {
namespace {

using namespace testing;

// Word-aligned, so tests reach single words with offsets such as kRam + 4 and kRam + 12.
// kWordIncrement below equals csw_for(4): size field 2 for words, and bit 4 for a single address
// increment after each access.
constexpr std::uint32_t kRam = 0x20000100;
constexpr std::uint32_t kDhcsr = 0xE000EDF0;
constexpr std::uint32_t kWordIncrement = 0x23000012;

// Consecutive values make a misplaced or repeated byte visible. counting(8, 0x81) gives 0x81 to
// 0x88; past 0xFF the byte type wraps to 0.
Bytes counting(std::size_t n, std::uint8_t first) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

// The size field is 0 for bytes, 1 for halfwords and 2 for words; a size other than 1 or 2 falls
// through to words. csw_for(2) is 0x23000011.
std::uint32_t csw_for(unsigned size) { return 0x23000010u | (size == 1 ? 0u : size == 2 ? 1u : 2u); }

TEST(ProbeBlockCommands, UsbWriteFillsMemoryAndReadsAnswerAtTheApsSize) {
  EmulatedTarget target;
  target.mem_ap().write(0x00, kWordIncrement);
  // CSW, TAR and DRW sit in bank 0, so the block write has to switch SELECT away from 0xF0 and
  // restore it afterwards.
  target.debug_port().write_select(0x000000F0);  // the host left another bank selected
  const Bytes data = counting(16, 0x10);
  // A USB reply starts with 0xEE, followed for a block write by two status bytes, both zero on
  // success.
  EXPECT_EQ(target.handle_request(usb(block_write(kRam, data))), (Bytes{0xEE, 0x00, 0x00}));
  for (std::size_t k = 0; k < data.size(); ++k) EXPECT_EQ(target.memory().byte(kRam + k), data[k]) << k;
  EXPECT_EQ(target.debug_port().select(), 0xF0u) << "SELECT is put back";

  // The same 12 bytes are read as 12, 6 and 3 elements. Each element takes four reply bytes
  // whatever its size, so the requested lengths are 48, 24 and 12, and the replies are one byte
  // longer for the leading 0xEE.
  for (const unsigned size : {1u, 2u, 4u}) {
    SCOPED_TRACE("size " + std::to_string(size));
    target.mem_ap().write(0x00, csw_for(size));
    const std::uint32_t count = 12;
    const auto reply = target.handle_request(usb(block_read(kRam + 4, count * 4 / size)));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 1 + count * 4 / size);
    EXPECT_EQ(reply->front(), 0xEE);
    // decode_block_read needs the address and size to pick the valid lanes out of each four-byte
    // element. The read began at kRam + 4, so the first four bytes written are left out of the
    // expected data.
    EXPECT_EQ(decode_block_read(Bytes(reply->begin() + 1, reply->end()), kRam + 4, size),
              Bytes(data.begin() + 4, data.end()));
  }
  EXPECT_TRUE(target.block_commands().errors().empty());
  EXPECT_FALSE(target.debug_port().sticky_error());
}

TEST(ProbeBlockCommands, NetworkCommandsCarryTheSameBytesAsUsbPayloads) {
  EmulatedTarget target;
  target.mem_ap().write(0x00, kWordIncrement);
  const Bytes data = counting(8, 0x81);
  // The network form has no leading 0xEE: the reply starts directly with the two status bytes, and
  // a read reply can be decoded whole.
  EXPECT_EQ(target.handle_network_command(block_write(kRam, data)), (Bytes{0x00, 0x00}));
  for (std::size_t k = 0; k < data.size(); ++k) EXPECT_EQ(target.memory().byte(kRam + k), data[k]) << k;
  EXPECT_EQ(decode_block_read(target.handle_network_command(block_read(kRam, 8)), kRam, 4), data);

  // Both ends of a fault range are included, so this covers exactly the first word. The fault
  // shows in the first status byte.
  target.memory().add_fault_range(kRam, kRam + 3);
  EXPECT_EQ(target.handle_network_command(block_write(kRam, counting(4, 0))), (Bytes{0x01, 0x00}));
}

TEST(ProbeBlockCommands, BusFaultStopsTheTransferSetsStickyErrorAndMalformedCommandsFail) {
  EmulatedTarget target;
  target.mem_ap().write(0x00, kWordIncrement);
  // The 16 bytes form four words and the third one faults: two words land, the third fails and the
  // fourth is never tried.
  target.memory().add_fault_range(kRam + 8, kRam + 11);
  const auto write = target.handle_request(usb(block_write(kRam, counting(16, 1))));
  ASSERT_TRUE(write);
  ASSERT_EQ(write->size(), 3u);
  EXPECT_NE((*write)[1], 0) << "high byte non-zero on a bus fault";
  // Bytes 5, 6, 7 and 8 of the counting data, stored little-endian, so the word just before the
  // fault was completed.
  EXPECT_EQ(target.memory().word(kRam + 4), 0x08070605u);
  EXPECT_EQ(target.memory().word(kRam + 12), 0u) << "nothing after the fault";
  EXPECT_TRUE(target.debug_port().sticky_error());
  EXPECT_TRUE(target.block_commands().transfers().back().faulted);

  // Bit 2 of ABORT clears the sticky error. Without this the check after the read would pass on
  // the error left by the write.
  target.debug_port().write_abort(0x04);
  const auto read = target.handle_request(usb(block_read(kRam, 16)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 17u) << "the full reply still comes";
  EXPECT_TRUE(target.debug_port().sticky_error());
  EXPECT_TRUE(target.block_commands().transfers().back().faulted);

  // WAIT answers are waited out; a count that the data does not match is refused.
  target.debug_port().write_abort(0x04);
  // The fields select an AP access, a write, to DRW, with none skipped and five WAIT answers. The
  // block write below must repeat its DRW write until the sixth attempt is taken.
  target.debug_port().inject_wait({true, false, 0x0C, 0, 5});
  EXPECT_EQ(target.handle_request(usb(block_write(kRam + 0x40, counting(4, 9)))), (Bytes{0xEE, 0x00, 0x00}));
  EXPECT_EQ(target.memory().word(kRam + 0x40), 0x0C0B0A09u);
  // The header still announces 8 bytes but just 4 follow. The whole command is refused with 0xFF,
  // and even the word that did arrive is not written.
  Bytes short_write = usb(block_write(kRam + 0x80, counting(8, 1)));
  short_write.resize(short_write.size() - 4);
  EXPECT_EQ(target.handle_request(short_write), (Bytes{0xEE, 0xFF, 0x00}));
  EXPECT_EQ(target.memory().word(kRam + 0x80), 0u);
  EXPECT_FALSE(target.handle_request(usb(block_read(kRam, 6)))) << "not whole elements: silent";
  // The two malformed commands are what is counted here; the bus faults and the WAIT answers
  // earlier in the test added no entry.
  EXPECT_EQ(target.block_commands().errors().size(), 2u);
}

TEST(ProbeBlockCommands, TheFirmwareUsesTheApThatSelectNames) {
  auto other = std::make_shared<SparseMemory>();
  other->set_word(kRam, 0x0BADF00D);
  EmulatedTarget target;
  auto ap2 = std::make_shared<MemAp>(other);
  // Each MEM-AP has its own CSW, so AP 2 needs its transfer size set here; setting it through
  // target.mem_ap() would configure another AP.
  ap2->write(0x00, kWordIncrement);
  target.debug_port().attach_ap(2, ap2);
  // A different value at the same address tells the two memories apart: a read through the wrong
  // AP would give 0D F0 0D 60 instead of 0D F0 AD 0B.
  target.memory().set_word(kRam, 0x600DF00D);
  target.debug_port().write_select(0x020000F0);  // AP 2, bank 0xF
  const auto read = target.handle_request(usb(block_read(kRam, 4)));
  ASSERT_TRUE(read);
  EXPECT_EQ(decode_block_read(Bytes(read->begin() + 1, read->end()), kRam, 4),
            (Bytes{0x0D, 0xF0, 0xAD, 0x0B}));
  EXPECT_EQ(target.debug_port().select(), 0x020000F0u) << "SELECT put back";
}

TEST(ProbeBlockCommands, AStopAnsweringLinkCutsTheReplyOrSilencesTheProbe) {
  for (LinkCut::How how : {LinkCut::How::short_reply, LinkCut::How::no_reply}) {
    EmulatedTarget target;
    target.mem_ap().write(0x00, kWordIncrement);
    // The cut comes after three elements of a four-word read, so the fourth word is lost. With
    // short_reply the 0xEE and the 12 bytes already gathered are returned; with no_reply they are
    // dropped too.
    target.link().after(3, how);
    const auto read = target.handle_request(usb(block_read(kRam, 16)));
    if (how == LinkCut::How::short_reply) {
      ASSERT_TRUE(read);
      EXPECT_EQ(read->size(), 1u + 12u) << "three elements, then the cut";
    } else {
      EXPECT_FALSE(read);
    }
    EXPECT_TRUE(target.link().cut());
    EXPECT_FALSE(target.handle_request(Bytes{7, 0})) << "nothing answers after the cut";
  }
}

TEST(ShiftEngineModel, ALinkCutMidPacketCutsItsReplyAndSilencesTheNext) {
  EmulatedTarget target;
  // The DP answers DPIDR only after a line reset; without it the reads would get no acknowledge
  // even on a working link.
  target.sw_dp().line_reset();
  // Five DPIDR reads in one SWD packet.
  Bytes packet{7, 4, 0, 5};
  // 0xA4 is the request byte for a DPIDR read, followed by four data bytes that a read leaves
  // unused.
  for (int k = 0; k < 5; ++k) packet.insert(packet.end(), {0xA4, 0, 0, 0, 0});
  // Here the cut counts SWD transfers: two of the five reads are answered, each with five reply
  // bytes, and a later packet gets nothing.
  target.link().after(2, LinkCut::How::short_reply);
  const auto reply = target.handle_request(packet);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->size(), 1u + 2u * 5u);
  EXPECT_EQ((*reply)[1], 0x20) << "the first read answered OK";
  EXPECT_FALSE(target.handle_request(packet));
}

TEST(ProbeControlCommands, DataRegisterDrivesTheResetLineAndQuickHaltFollowsTheRelease) {
  auto device = std::make_shared<RecordingTargetDevice>();
  auto memory = std::make_shared<SparseMemory>();
  EmulatedTargetConfig config;
  // The test keeps its own pointers to the bus and the device, so it can inspect DHCSR and the
  // recorded reset levels directly.
  config.bus = memory;
  config.device = device;
  EmulatedTarget target(config);
  std::vector<bool> hook;
  target.on_reset_line([&](bool asserted) { hook.push_back(asserted); });

  EXPECT_EQ(target.handle_request(Bytes{7, 0}), (Bytes{0xEE, 0x00, 0x78}));
  EXPECT_EQ(target.handle_request(Bytes{7, 2, 0x04}), (Bytes{0xEE}));
  EXPECT_EQ(target.control_register(), 0x04);
  // Mode 1 arms a quick halt. It takes effect at the next release of reset, not now.
  EXPECT_EQ(target.handle_request(Bytes{7, 0x1E, 1}), (Bytes{0xEE}));
  // The mask works out to 0xF4, which differs from 0xFC just in bit 3. That bit low asserts the
  // reset line, and high releases it.
  EXPECT_EQ(target.handle_request(Bytes{7, 1, 0xFC & 0xF4}), (Bytes{0xEE}));
  EXPECT_TRUE(target.reset_asserted());
  EXPECT_EQ(memory->word(kDhcsr), 0u) << "no halt while the reset is held";
  target.handle_request(Bytes{7, 1, 0xFC});
  EXPECT_FALSE(target.reset_asserted());
  // The upper half is the key DHCSR requires for a write; the low bits 0 and 1 enable debug and
  // request the halt.
  EXPECT_EQ(memory->word(kDhcsr), 0xA05F0003u);
  EXPECT_EQ(target.quick_halts(), 1u);

  // Clearing the word makes a second halt visible. The next two commands pulse reset in network
  // form, which omits the leading 7.
  memory->set_word(kDhcsr, 0);
  target.handle_network_command(Bytes{1, 0xF4});
  target.handle_network_command(Bytes{1, 0xFC});
  EXPECT_EQ(memory->word(kDhcsr), 0u) << "quick halt is armed for one release only";
  target.handle_request(Bytes{7, 1, 0xFD});  // no change of the line
  // Only changes of level are recorded: two pulses give four entries, and 0xFD, with bit 3 still
  // high, adds none.
  EXPECT_EQ(device->reset_line, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(hook, device->reset_line);

  EXPECT_EQ(target.handle_request(Bytes{7, 0x1E, 0x12}), (Bytes{0xEE, 0x00}))
      << "the boot-ROM run reads a byte";
  EXPECT_EQ(target.handle_request(Bytes{7, 0x1E, 2}), (Bytes{0xEE}));
  EXPECT_EQ(target.start_up_mode(), 2);
  EXPECT_EQ(target.handle_request(Bytes{7, 0x12, 0x44}), (Bytes{0xEE}));
  EXPECT_FALSE(target.handle_request(Bytes{7, 1})) << "a missing argument: silent";
  std::vector<std::uint8_t> subs;
  for (const auto& c : target.probe_commands()) subs.push_back(c.sub_command);
  // Commands are logged in order of arrival from both routes, and the last one is kept although
  // its missing argument left it unanswered. Entry 10 is 0x12, whose arguments exclude the
  // sub-command byte.
  EXPECT_EQ(subs, (std::vector<std::uint8_t>{0, 2, 0x1E, 1, 1, 1, 1, 1, 0x1E, 0x1E, 0x12, 1}));
  EXPECT_EQ(target.probe_commands()[10].arguments, (Bytes{0x44}));

  // Without a device nothing is there to halt.
  EmulatedTargetConfig bare;
  bare.bus = std::make_shared<SparseMemory>();
  EmulatedTarget alone(bare);
  alone.handle_request(Bytes{7, 0x1E, 1});
  alone.handle_request(Bytes{7, 1, 0xF4});
  alone.handle_request(Bytes{7, 1, 0xFC});
  EXPECT_EQ(alone.quick_halts(), 0u);
  // The cast relies on the bus set in the configuration above being a SparseMemory.
  EXPECT_EQ(static_cast<SparseMemory&>(alone.bus()).word(kDhcsr), 0u);
}

}  // namespace
}  // namespace kvemu::arm

namespace kvemu::arm {
namespace {

// The word at the address before and after the probe's wait, big-endian; a
// refused read answers 0, a wrong argument count gets no answer.
TEST(ProbeTimedReadPair, ReadsTheWordAroundTheWaitItReports) {
  EmulatedTarget target;
  target.memory().set_word(0x20000200, 0x11223344);
  target.memory().add_fault_range(0x30000000, 0x30000003);
  std::vector<std::int64_t> waits;
  // Changing the word from inside the wait callback proves that one read happens before the wait
  // and the other after it.
  target.on_probe_wait([&](std::int64_t microseconds) {
    waits.push_back(microseconds);
    target.memory().set_word(0x20000200, 0x55667788);
  });

  // The command holds a big-endian address and a wait in milliseconds, so 3 is reported as 3000
  // microseconds. This entry point takes no leading 7 and its reply has no 0xEE, even in USB form.
  EXPECT_EQ(target.handle_probe_command(Bytes{0x70, 0x20, 0x00, 0x02, 0x00, 3}, ShiftWireForm::usb),
            (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(waits, std::vector<std::int64_t>{3000});
  EXPECT_EQ(target.handle_probe_command(Bytes{0x70, 0x30, 0x00, 0x00, 0x00, 1}, ShiftWireForm::usb),
            Bytes(8, 0));
  // Two bytes short: no answer at all, unlike the refused reads above, which still give eight zero
  // bytes.
  EXPECT_EQ(target.handle_probe_command(Bytes{0x70, 0x20, 0x00, 0x02}, ShiftWireForm::usb), std::nullopt);
}

}  // namespace
}  // namespace kvemu::arm
