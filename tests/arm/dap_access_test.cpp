/*
 * Runs the debug-port code against an emulated target, or a sink that only records, and compares
 * queued transfers, packets sent, flags and log lines with fixed expectations. A call under test
 * puts entries in the shift queue; flush_queue() turns them into packets, the installed sink hands
 * these to the target, and the decoded answers set the shared error flags and the current core's
 * settings. Because those flags and settings are shared, loops over protocols or cases restart the
 * units or reset what they check. A sink must be installed before anything is flushed, and tests
 * that need debug power ask for it after connecting.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "arm_fixture.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/trace_log.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

using kvemu::arm::EmulatedTarget;
using kvemu::arm::EmulatedTargetConfig;

// kRam is where tests place words to read back. kHole is the start of the range that the bus fault
// test registers as faulting.
constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kHole = 0x40000000;

// Holds the link that connect() builds. Connecting selects the protocol and sends the pattern
// table; debug power is a separate step, request_debug_power_up(), so that tests can also watch it
// fail.
class DapAccessTest : public ArmTest {
 protected:
  // An SWD or JTAG link to `target`, connected and powered.
  void connect(EmulatedTarget& target, bool swd) {
    // The old registration names the old sink, so it goes first; assigning sink_ would otherwise
    // destroy a sink that is still installed. The new sink is in place before the protocol is
    // chosen, so whatever the calls below send reaches this target.
    use_.reset();
    sink_ = std::make_unique<EmulatorSink>(target);
    use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
    swd ? use_swd() : use_jtag();
    send_shift_pattern_table();
  }
  // Declared before use_ so that it is destroyed after it: members go in reverse order, and the
  // registration must end while its sink still exists.
  std::unique_ptr<EmulatorSink> sink_;
  std::unique_ptr<ScopedShiftPacketSink> use_;
};

// A CSW write costs a transfer, so it is made only when size or increment differ from the cached
// value. Going from 0x23000052 to single bytes without increment clears the low size bits and
// 0x10, which gives 0x23000040. The return value is the former cached value if a write was queued
// and 0 if not, so a caller can tell whether there is something to restore. A cached 0 means
// unknown, and the register is then read first.
TEST_F(DapAccessTest, CswCacheWritesOnlyChanges) {
  struct Case {
    const char* what;
    std::uint32_t cached;
    std::uint32_t size;
    bool increment;
    std::uint32_t returned;
    std::uint32_t now_cached;
    bool written;
  };
  const Case cases[] = {
      {"already 32-bit incrementing", 0x23000052, 4, true, 0, 0x23000052, false},
      {"unknown: read from the AP", 0, 2, false, 0, 0x23000041, true},
      {"to bytes", 0x23000052, 1, false, 0x23000052, 0x23000040, true},
      {"to halfwords, incrementing", 0x23000040, 2, true, 0x23000040, 0x23000051, true},
      {"odd size keeps the value", 0x23000042, 3, false, 0, 0x23000042, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmulatedTarget target;  // CSW reads 0x03000040
    connect(target, true);
    RESET_JTAG_STATE_MACHINE_QUEUED();
    // Set after connecting and just before the call, so that the cache holds exactly the starting
    // value of the case.
    current_core_settings().cached_csw = c.cached;
    EXPECT_EQ(set_ap_csw_access_size(c.size, c.increment), c.returned);
    EXPECT_EQ(current_core_settings().cached_csw, c.now_cached);
    // The write is only queued until here; the target's own counter can be compared after the
    // flush.
    flush_queue(kDecodeAll);
    EXPECT_EQ(target.mem_ap().csw_writes(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(target.mem_ap().csw(), c.now_cached);
    }
  }
}

// Checks the queue itself, without a target. Under SWD an entry's bit_count holds the request
// byte, so the list of bit_count values shows which transfers were queued and in what order. The
// Cortex-M4 gets one transfer more than the Cortex-M0+, in front of the same three, and a vector
// core gets none.
TEST_F(DapAccessTest, StickyErrorCheckSequences) {
  struct Case {
    const char* what;
    bool swd;
    arm_core_type core;
    std::vector<std::uint8_t> requests;
  };
  const Case cases[] = {
      {"SWD Cortex-M4", true, cortex_M4, {0xBC, 0x8C, 0x80, 0xA9}},
      {"SWD Cortex-M0+", true, cortex_M0plus, {0x8C, 0x80, 0xA9}},
      {"vector core", true, corvu2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart_units();
    RecordingSink sink;
    ScopedShiftPacketSink use(sink);
    use_swd();
    current_core_settings().core_type = c.core;
    // The result is the index of the entry whose answer is to be checked, or 0 when nothing was
    // queued. An empty queue has no entry to look up, hence the early continue below.
    const std::int32_t flagged = queue_sticky_error_check();
    std::vector<std::uint8_t> requests;
    for (std::int32_t i = 0; i < queue_count(); ++i) requests.push_back(shift_queue_entry(i).bit_count);
    EXPECT_EQ(requests, c.requests);
    if (c.requests.empty()) {
      EXPECT_EQ(flagged, 0);
      continue;
    }
    EXPECT_EQ(shift_queue_entry(flagged).result_flags, kFlagStickyCheck);
    const std::int32_t last = queue_count() - 1;
    // An SWD data word is split over two 16-bit fields, the upper half in tdi_bits and the lower
    // half in tms_bits. Here they join to 0x32, the data of the last write.
    EXPECT_EQ((std::uint32_t{shift_queue_entry(last).tdi_bits} << 16) | shift_queue_entry(last).tms_bits,
              0x32u);
  }
}

// The read of kHole + 8 falls in the fault range and must raise the flag by itself, without a
// separate check by the caller. The good read before it shows that the flag does not come from
// connecting or powering up.
TEST_F(DapAccessTest, ABusFaultRaisesTheMemoryErrorFlagOverBothProtocols) {
  for (bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    restart_units();
    EmulatedTarget target;
    target.memory().add_fault_range(kHole, kHole + 0xFFF);
    target.memory().set_word(kRam, 0x12345678);
    connect(target, swd);
    ASSERT_TRUE(request_debug_power_up());
    EXPECT_EQ(mem_ap_read_word(kRam), 0x12345678u);
    EXPECT_FALSE(memory_error_flag());
    mem_ap_read_word(kHole + 8);
    EXPECT_TRUE(memory_error_flag());
    // The check cleared the sticky flag: the next access works again.
    set_memory_error_flag(false);
    // A write and a read back through the same port show that the target accepts transfers again.
    // Had the sticky error stayed set in the debug port, the last check on the target would fail
    // as well.
    mem_ap_write_word(kRam + 4, 0xCAFEF00D);
    EXPECT_EQ(mem_ap_read_word(kRam + 4), 0xCAFEF00Du);
    EXPECT_FALSE(memory_error_flag());
    EXPECT_FALSE(target.debug_port().sticky_error());
  }
}

// Each attempt logs its own cause, so three attempts leave three equal lines. In the first case
// the target would acknowledge, so only the missing connection can make it fail; in the second the
// link works and only the acknowledge is missing.
TEST_F(DapAccessTest, PowerUpFailsAfterThreeTriesWithTheCauseEachTime) {
  struct Case {
    const char* what;
    bool connected;
    bool acknowledges;
    const char* line;
  };
  const Case cases[] = {
      {"no target", false, true, "Communications error - Check power/connections"},
      {"no acknowledge", true, false, "Error - CDBGPWRUPACK did not set - debug is not active"},
  };
  for (bool swd : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (swd ? " SWD" : " JTAG"));
      restart_units();
      // Lines are counted from the start of the output, so it is emptied for each case; otherwise
      // the three lines of an earlier round would be counted again.
      sandbox.host.clear_output();
      EmulatedTargetConfig config;
      // The acknowledge setting is part of the configuration and has to be chosen before the
      // target is built, while the connection is switched on the finished target.
      config.dp.acknowledges_power_up = c.acknowledges;
      EmulatedTarget target(config);
      target.sw_dp().set_connected(c.connected);
      if (!swd && !c.connected) continue;  // a JTAG chain without target is the measuring case
      connect(target, swd);
      EXPECT_FALSE(request_debug_power_up());
      EXPECT_FALSE(debug_powered());
      EXPECT_EQ(output_lines_with(c.line), 3);
    }
  }
}

TEST_F(DapAccessTest, PowerUpSucceedsAndPowerDownForgetsTheCores) {
  EmulatedTarget target;
  connect(target, true);
  ASSERT_TRUE(request_debug_power_up());
  EXPECT_TRUE(debug_powered());
  EXPECT_FALSE(debug_mode_off());
  EXPECT_EQ(output_lines_with("Error"), 0);
  flush_queue(kDecodeAll);
  // In CTRL/STAT bit 28 is the debug power request and bit 29 its acknowledge; 0x30000000 means
  // both are set, and that the system power pair in bits 30 and 31 is clear.
  EXPECT_EQ(target.debug_port().ctrl_stat() & 0xF0000000u, 0x30000000u);
  // Both fields get values that differ from the power-down state, so the checks after
  // request_debug_mode_off() show that they were really reset. A cached CSW that outlived the
  // power-down would suppress a write the port needs.
  current_core_settings().debug_enabled = true;
  current_core_settings().cached_csw = 0x23000052;
  request_debug_mode_off();
  EXPECT_TRUE(debug_mode_off());
  EXPECT_FALSE(debug_powered());
  EXPECT_FALSE(current_core_settings().debug_enabled);
  EXPECT_EQ(current_core_settings().cached_csw, 0u);
  EXPECT_EQ(target.debug_port().ctrl_stat() & 0xF0000000u, 0u);
}

// The result follows the acknowledge, and a missing one is logged once, not three times as with
// power-up. The request bit must be low afterwards in both cases, or the debug logic would be left
// with its reset requested.
TEST_F(DapAccessTest, DebugResetReportsWhetherItWasAcknowledged) {
  for (bool acknowledges : {true, false}) {
    SCOPED_TRACE(acknowledges);
    restart_units();
    sandbox.host.clear_output();
    EmulatedTargetConfig config;
    config.dp.acknowledges_debug_reset = acknowledges;
    EmulatedTarget target(config);
    connect(target, true);
    ASSERT_TRUE(request_debug_power_up());
    EXPECT_EQ(request_debug_mode_reset(), acknowledges);
    EXPECT_EQ(output_lines_with("Error - CDBGRSTACK did not set - debug reset failed"), acknowledges ? 0 : 1);
    flush_queue(kDecodeAll);
    EXPECT_EQ(target.debug_port().ctrl_stat() & kCdbgRstReq, 0u);
  }
}

// A read answered with WAIT is repeated as a whole packet. Two WAITs over SWD are used up by the
// first send, so the second brings the data: 2 packets. With 1000 the limit is reached, and eight
// sends plus one for DAPABORT make 9. Giving up raises the memory error flag and marks the flush
// as failed.
TEST_F(DapAccessTest, WaitIsSentAgainEightTimesAtMostThenAbortedAndReported) {
  struct Case {
    const char* what;
    bool swd;
    int waits;
    bool answered;
    std::size_t sends;  // shift packets of the read, DAPABORT's included
  };
  const Case cases[] = {
      {"SWD: the AP waits, RDBUFF with it; one send more", true, 2, true, 2},
      {"SWD: WAIT on every send; eight, then DAPABORT", true, 1000, false, 9},
      // The second WAIT falls on the first scan of the first send again.
      {"JTAG: the two scans after the read wait", false, 2, true, 3},
      {"JTAG: WAIT on every send; eight, then DAPABORT", false, 1000, false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmulatedTarget target;
    target.memory().set_word(kRam, 0xA5A5A5A5);
    connect(target, c.swd);
    // This loop does not restart the units, and the second case ends with the flag raised;
    // lowering it here keeps that result out of the next case.
    set_memory_error_flag(false);
    ASSERT_TRUE(request_debug_power_up());
    // Access size and address are set up and flushed beforehand, so the packets counted from
    // `before` on belong to the DRW read alone.
    set_ap_csw_access_size(4, false);
    write_ap_register(0, kApTar, kRam);
    flush_queue(kDecodeAll);
    ASSERT_FALSE(memory_error_flag());
    const std::size_t before = target.engine().packets().size();
    // The last field is the number of WAIT answers. 1000 is more than eight sends can use up,
    // while 2 run out and let the read succeed.
    target.debug_port().inject_wait({true, true, kApDrw, 0, c.waits});

    const std::uint32_t value = read_ap_register(0, kApDrw);
    EXPECT_EQ(target.engine().packets().size() - before, c.sends);
    EXPECT_EQ(memory_error_flag(), !c.answered);
    EXPECT_EQ(last_flush_failed(), !c.answered);
    EXPECT_EQ(target.debug_port().last_abort() & 1u, c.answered ? 0u : 1u) << "DAPABORT";
    if (c.answered) {
      EXPECT_EQ(value, 0xA5A5A5A5u);
    }
    // The SWD protocol error is checked on SWD links only; the JTAG cases are judged by the flags
    // above.
    if (c.swd) {
      EXPECT_EQ(swd_protocol_error(), !c.answered);
    }
    // After DAPABORT the port answers again.
    EXPECT_TRUE(check_debug_module_powered_on());
  }
}

// Only a transfer that belongs to an operation with a replay point may be repeated. A single WAIT,
// which a normal read would survive, therefore ends this flush after one send, followed by
// DAPABORT.
TEST_F(DapAccessTest, AWaitOnATransferOutsideEveryOperationIsAbortedNotSentAgain) {
  EmulatedTarget target;
  connect(target, true);
  ASSERT_TRUE(request_debug_power_up());
  set_ap_csw_access_size(4, false);
  flush_queue(kDecodeAll);
  const std::size_t before = target.engine().packets().size();
  // Queued but not flushed, so this operation and the raw read below leave in the same packet.
  write_ap_register(0, kApTar, kRam);
  // A raw DRW read after the operation: its replay point does not cover it.
  queue_swd_transfer(swd_ap_read, 3, 0);
  target.debug_port().inject_wait({true, true, kApDrw, 0, 1});
  flush_queue(kDecodeAll);
  EXPECT_TRUE(last_flush_failed());
  EXPECT_TRUE(memory_error_flag());
  EXPECT_EQ(target.engine().packets().size() - before, 2u) << "the send and DAPABORT";
  EXPECT_EQ(target.debug_port().last_abort() & 1u, 1u);
  EXPECT_EQ(output_lines_with("answered WAIT to a transfer that cannot be sent again"), 1);
}

// An AP read takes three transfers: select the AP and its register bank, read the register, then
// fetch the value from RDBUFF, because SWD returns an AP read's result only with a later transfer.
// The returned index is that of the RDBUFF entry, the one to decode.
TEST_F(DapAccessTest, ApReadSelectsApAndBankThenReadsRdbuff) {
  EmulatedTarget target;
  kvemu::arm::MemApConfig second;
  second.idr = 0x14770015;
  target.debug_port().attach_ap(
      1, std::make_shared<kvemu::arm::MemAp>(std::make_shared<kvemu::arm::SparseMemory>(), second));
  connect(target, true);
  ASSERT_TRUE(request_debug_power_up());
  flush_queue(kDecodeAll);
  const std::int32_t first = queue_count();
  const std::int32_t rdbuff = queue_ap_register_read(1, kApIdr);
  ASSERT_EQ(rdbuff, first + 2);
  const data_xchng_data_type& select = shift_queue_entry(first);
  // SELECT carries the AP number in its top byte and the register bank in bits 4 to 7. AP 1 and
  // the identification register at 0xFC give 0x010000F0; the low part, 0xC, goes into the request
  // byte of the read.
  EXPECT_EQ(select.bit_count, swd_request_byte(swd_dp_write, 2, 0x010000F0));
  EXPECT_EQ((std::uint32_t{select.tdi_bits} << 16) | select.tms_bits, 0x010000F0u);
  EXPECT_EQ(shift_queue_entry(first + 1).bit_count, 0x9E);
  EXPECT_EQ(shift_queue_entry(rdbuff).bit_count, 0xBC);
  flush_queue(rdbuff);
  EXPECT_EQ(dap_read_value(), 0x14770015u);
  EXPECT_EQ(target.debug_port().select(), 0x010000F0u);
}

// Counts the debug-register traffic of a Cortex-A core behind the MEM-AP.
class CountingBus : public kvemu::arm::DebugBus {
 public:
  // Counts the access before passing it on, so that an access the memory refuses is counted too.
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    ++reads[address];
    return memory.read(address, size, value);
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    ++writes[address];
    return memory.write(address, size, value);
  }
  // Public so that a test can set and inspect words directly, without changing the counters.
  kvemu::arm::SparseMemory memory;
  std::map<std::uint32_t, int> reads, writes;
};

// DSCR at offset 0x88 is read until it shows the channel ready. Nothing has been stored there at
// first, so the poll runs out after kCaChannelPolls reads and throws EInstructionTimeout. The
// instruction register at 0x84 must then be untouched, as an instruction may not be issued to a
// core that is not ready.
TEST_F(DapAccessTest, CortexAChannelsPollDscrFiftyTimesThenRaise) {
  constexpr std::uint32_t kDebugBase = 0x80030000;
  EmulatedTarget target;
  auto bus = std::make_shared<CountingBus>();
  kvemu::arm::MemApConfig apb;
  apb.reset_csw = 0x80000042;  // word accesses only, as a debug APB port has them
  target.debug_port().attach_ap(1, std::make_shared<kvemu::arm::MemAp>(bus, apb));
  current_core_settings().core_type = cortex_A;
  // These settings send the debug-register accesses to AP 1 and to the counting bus behind it, not
  // to the target's default AP.
  current_core_settings().apsel = 1;
  current_core_settings().debug_base = kDebugBase;
  connect(target, true);
  ASSERT_TRUE(request_debug_power_up());

  try {
    CA_execute_instruction(0xE1A00000);
    FAIL() << "no time-out";
  } catch (const EInstructionTimeout& e) {
    EXPECT_STREQ(e.what(), "Error: Instruction could not be executed");
  }
  flush_queue(kDecodeAll);
  // Compared before CA_read_dcc() runs, because that call polls the same address and would raise
  // the count.
  EXPECT_EQ(bus->reads[kDebugBase + 0x88], kCaChannelPolls);
  EXPECT_EQ(bus->writes[kDebugBase + 0x84], 0);

  EXPECT_THROW(CA_read_dcc(), EInstructionTimeout);
  // With these two status bits set, the DCC read and the instruction both get past their polls.
  // The data to be read is stored at 0x8C before the call.
  bus->memory.set_word(kDebugBase + 0x88, (1u << 29) | (1u << 24));
  bus->memory.set_word(kDebugBase + 0x8C, 0x600DF00D);
  EXPECT_EQ(CA_read_dcc(), 0x600DF00Du);
  CA_execute_instruction(0xE1A00000);
  CA_write_dcc(0x1234);
  flush_queue(kDecodeAll);
  EXPECT_EQ(bus->memory.word(kDebugBase + 0x84), 0xE1A00000u);
  EXPECT_EQ(bus->memory.word(kDebugBase + 0x80), 0x1234u);

  // In the lock status register at 0x304 bit 1 means locked; the unlock then shows as a write to
  // 0x300.
  bus->memory.set_word(kDebugBase + 0x304, 2);
  CA_unlock_os_lock();
  flush_queue(kDecodeAll);
  EXPECT_EQ(bus->memory.word(kDebugBase + 0x300), 0x11111111u);
}

TEST_F(DapAccessTest, NetworkProbesReachTheTargetThroughBitReversedPackets) {
  for (bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    restart_units();
    EmulatedTarget target;
    target.memory().set_word(kRam + 0x40, 0x89ABCDEF);
    // Built by hand because connect() passes no LinkSettings. The old registration is again
    // dropped before its sink is replaced.
    use_.reset();
    sink_ = std::make_unique<EmulatorSink>(
        target, LinkSettings{TransportKind::programmer, usbtethra_type_type::Usbtethra_none, 1200});
    use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
    swd ? use_swd() : use_jtag();
    ASSERT_TRUE(request_debug_power_up());
    EXPECT_EQ(read_dp_register(kDpIdcode), target.debug_port().config().idcode);
    EXPECT_EQ(mem_ap_read_word(kRam + 0x40), 0x89ABCDEFu);
    mem_ap_write_word(kRam + 0x44, 0x13579BDF);
    // Pushes out the queued write before the target's memory is looked at directly.
    flush_queue(kDecodeAll);
    EXPECT_EQ(target.memory().word(kRam + 0x44), 0x13579BDFu);
    EXPECT_TRUE(target.engine().errors().empty());
  }
}

// A transfer queued over SWD and flushed after the link turned JTAG (a
// programmer that refuses SWD) would be clocked as a scan as long as its
// request byte: the flush drops the queue unsent and fails.
TEST_F(DapAccessTest, SwdTransfersLeftWhenTheLinkTurnsJtagAreDroppedUnsent) {
  // The callback below keeps a reference to this vector, so it lives outside the loop and is only
  // cleared: in the second round the callback of the first may still be attached.
  std::vector<std::string> log;
  for (const TransportKind transport : {TransportKind::usb_probe, TransportKind::programmer}) {
    SCOPED_TRACE(static_cast<int>(transport));
    restart_units();
    log.clear();
    EmulatedTarget target;
    use_.reset();
    sink_ = std::make_unique<EmulatorSink>(target,
                                           LinkSettings{transport, usbtethra_type_type::Usbtethra_WD, 1200});
    use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
    attach_debug_output([&](const char* line) { log.emplace_back(line); });
    use_swd();
    ASSERT_TRUE(request_debug_power_up());
    // Taken after power-up, which causes exchanges of its own; any growth from here on would come
    // from the leftover transfer.
    const std::size_t exchanges = sink_->exchanges.size();
    queue_dp_register_read(kDpIdcode);
    use_jtag();
    flush_queue(kDecodeAll);
    EXPECT_TRUE(last_flush_failed());
    EXPECT_EQ(sink_->exchanges.size(), exchanges) << "a packet went out";
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                              return l.find("is not one of this link's transfers") != l.npos;
                            }),
              1);
    // A second flush shows that the queue was emptied and not just held back.
    flush_queue(kDecodeAll);
    EXPECT_EQ(sink_->exchanges.size(), exchanges) << "the dropped transfer went out later";
    EXPECT_TRUE(target.engine().errors().empty());
  }
}

}  // namespace
}  // namespace kv::testing
