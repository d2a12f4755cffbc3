// The back end's own operations against the emulated M4: the wait for a
// halt with its grace time, the reset pulse before GO, chip protection
// through the emulated boot ROM's system calls, the device description's
// differences, the start-up reset of the run state, and the target access
// the algorithm runner uses.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

#include "backend_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/ddf_parser.h"
#include "kv/command_exception.h"
#include "kv/current_core.h"
#include "kv/prog/arm/algorithm_target.h"
#include "kv/prog/arm/clock_measurement.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/arm/device_ids.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/prog/session_state.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/constdat.h"

namespace {

using kvemu::cortex_m::RunState;
namespace target = kv::prog::target;

constexpr std::uint32_t kCode = 0x20009000;
constexpr std::uint8_t kWriteDataRegister = 1;

class TargetOperationsTest : public ::testing::Test {
 protected:
  // Each test starts with the core halted in debug; a test that needs it running has to resume it
  // itself.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(device.plug({}));
    ASSERT_TRUE(kv::prog::force_background_mode_on_core());
  }

  // Callers note the length of the command log before an operation and pass it as first, so
  // earlier writes stay out of the result. The order of the writes is kept. A register write
  // logged without its argument makes at(0) throw instead of being skipped.
  std::vector<std::uint8_t> data_register_writes_since(std::size_t first) {
    std::vector<std::uint8_t> values;
    const auto& commands = device.stack.target().probe_commands();
    for (std::size_t i = first; i < commands.size(); ++i)
      if (commands[i].sub_command == kWriteDataRegister) values.push_back(commands[i].arguments.at(0));
    return values;
  }

  kv::testing::BackendTarget device;
};

TEST_F(TargetOperationsTest, AfterAnAbortTheCoreGetsHalfTheGraceTimeToHalt) {
  // SetUp left the core halted, and a halted core ends the wait at once, so it has to run for the
  // grace time to be measured.
  kv::arm::arm_resume();
  kv::prog::raise_abort_requests(1);
  const std::int64_t before = device.stack.clock().now();

  kv::prog::WAIT_FOR_FREEZE_OR_KEY_DELAY(1000);

  const std::int64_t waited = device.stack.clock().now() - before;
  // The fake clock counts microseconds. Half of the 1000 ms grace time is 500'000, and the upper
  // bound adds the 10 ms pause and 5 ms of slack.
  EXPECT_GE(waited, 500'000);
  EXPECT_LE(waited, 515'000) << "at most 500 ms after the 10 ms pause";
  EXPECT_EQ(device.stack.output_lines_with(" Cancelling ..."), 1);
  // The request count lives outside the fixture and would otherwise still be pending in the next
  // test.
  kv::prog::clear_abort_requests();
}

// The grace time of 2000 ms is far above the 10 ms bound, so a wait that slept first and looked at
// the core afterwards would fail here.
TEST_F(TargetOperationsTest, AHaltedCoreEndsTheWaitAtOnce) {
  const std::int64_t before = device.stack.clock().now();
  kv::prog::WAIT_FOR_FREEZE_OR_KEY_DELAY(2000);
  EXPECT_LT(device.stack.clock().now() - before, 10'000);
  EXPECT_EQ(device.stack.output_lines_with(" Cancelling ..."), 0);
}

// One call of the power cycle: the init kind in force, whether the pulse is skipped, and the data
// register bits that the second write raises.
struct PulseCase {
  kv::arm::init_type init;
  bool skip;
  std::uint8_t release_bits;
};

TEST_F(TargetOperationsTest, PowerCycleDropsThenRaisesTheLinesUnlessSkipped) {
  // The mask 0xF4 further down clears bits 0, 1 and 3. From a register at 0xFC the second case
  // writes 0xF4 and then 0xFC, and the third writes 0xF4 and then 0xFE, since its release bits
  // 0x0A raise bit 1 as well as bit 3.
  const PulseCase cases[] = {{kv::arm::INIT_None, true, 0},
                             {kv::arm::INIT_None, false, 0x08},
                             {kv::arm::INIT_After_Debug_Entry_and_Reset_Release, false, 0x0A}};
  kv::transport::connection_settings().reset_delay = 250;
  for (const PulseCase& c : cases) {
    SCOPED_TRACE(c.skip);
    kv::arm::arm_device_settings().init_support = c.init;
    const std::size_t first = device.stack.target().probe_commands().size();
    // Taken before the pulse, because both expected values derive from the level the lines had
    // then.
    const std::uint8_t before = device.stack.target().probe_data_register();
    const std::int64_t start = device.stack.clock().now();

    kv::prog::power_cycle_target(c.skip);

    const std::vector<std::uint8_t> writes = data_register_writes_since(first);
    // The skipped case must neither touch the register nor spend a millisecond, so RESET_DELAY is
    // not waited out either.
    if (c.skip) {
      EXPECT_TRUE(writes.empty());
      EXPECT_LT(device.stack.clock().now() - start, 1000);
      continue;
    }
    const auto low = static_cast<std::uint8_t>(before & 0xF4);
    EXPECT_EQ(writes, (std::vector<std::uint8_t>{low, static_cast<std::uint8_t>(low | c.release_bits)}));
    // The 250 ms of reset_delay make 250'000 microseconds, and the settle times have to add at
    // least 1'000 more.
    EXPECT_GE(device.stack.clock().now() - start, 251'000) << "both settle times and RESET_DELAY";
  }
}

// The emulated USB probe: a fresh contact, then the cable's idle levels
// (the data register 0xFC, the control register 0x04), in that order.
TEST_F(TargetOperationsTest, PrepareCableResetsTheLinkThenSetsTheIdleLevels) {
  const std::size_t first = device.stack.request_count();

  kv::prog::prepare_cable();

  const auto& requests = device.stack.device().requests();
  // The number of requests in a contact is left open, so the two writes are looked up from the end
  // of the log. The size is asserted first because it keeps those positions within the requests of
  // this call.
  ASSERT_GE(requests.size(), first + 3) << "a contact and the two register writes";
  EXPECT_EQ(requests[requests.size() - 2], (std::vector<std::uint8_t>{7, 1, 0xFC}));
  EXPECT_EQ(requests.back(), (std::vector<std::uint8_t>{7, 2, 0x04}));
}

TEST(RunStateTableTest, OnlyTheFirstCoresRecordIsReset) {
  // The three values set for core 1 all differ from the ones expected after the reset, so each
  // field is shown to be written. Core 2 is set to Running for the opposite reason: a reset that
  // went through the whole table would change it.
  kv::arm::core_runtime(1).processor_state = kv::arm::Halted;
  kv::arm::core_runtime(1).debug_aarch = kv::arm::Armv8_AARCH32;
  kv::arm::core_runtime(1).mode_arch_state = kv::arm::Armv8_USER_AARCH;
  kv::arm::core_runtime(2).processor_state = kv::arm::Running;

  kv::prog::reset_core_state_table();

  EXPECT_EQ(kv::arm::core_runtime(1).processor_state, kv::arm::NotConnected);
  EXPECT_EQ(kv::arm::core_runtime(1).debug_aarch, kv::arm::Armv8_AARCH64);
  EXPECT_EQ(kv::arm::core_runtime(1).mode_arch_state, kv::arm::Armv8_DEBUG_AARCH);
  EXPECT_EQ(kv::arm::core_runtime(2).processor_state, kv::arm::Running);
}

// Against the shared reader: the same keys, without the low-power kind and
// without handing the core count to the engine's selection.
TEST(DeviceDescriptionTest, LowPowerAndTheCoreCountStayOut) {
  kv::testing::TempDir folder;
  const std::string path = folder.path() + "/device.ddf";
  // The load address has no 0x prefix and is still read as hexadecimal: 20000100 becomes
  // 0x20000100.
  std::ofstream(path) << "[runControl]\nnumcores=2\nlowPower=1\nunsecureSupport=5\n"
                         "core1Type=cortex_M0plus\ncore1RAMLoadAddress=20000100\n";
  // Set to a value other than the file's numcores, so a reader that passed the count on would turn
  // this 1 into 2.
  kv::set_core_count(1);

  kv::prog::read_device_description(path.c_str());

  EXPECT_EQ(kv::arm::arm_device_settings().low_power_support, kv::arm::kvlp_unsupported);
  EXPECT_EQ(kv::get_core_count(), 1);
  // The core count does reach the device settings; what stays unchanged is the separate count
  // behind get_core_count.
  EXPECT_EQ(kv::arm::arm_device_settings().numcores, 2);
  EXPECT_EQ(kv::arm::arm_device_settings().unsecure_support, kv::arm::unsecure_Cypress_Psoc4);
  EXPECT_EQ(kv::arm::core_settings(1).core_type, kv::arm::cortex_M0plus);
  EXPECT_EQ(kv::arm::core_settings(1).ram_load_address, 0x20000100u);

  // The counter-check: the same file, read by the shared reader, does change both values. The
  // unchanged ones above are thus due to the other reader and not to keys that have no effect.
  kv::arm::parse_device_description(path);
  EXPECT_EQ(kv::arm::arm_device_settings().low_power_support, kv::arm::kvlp_Wendrel) << "the shared reader";
  EXPECT_EQ(kv::get_core_count(), 2);
}

// Section "deviceIds": each address as hexadecimal digits, ABABABAB for a key
// the file does not give, and again for every key of a later file without them.
TEST(DeviceDescriptionTest, DeviceIdAddressesDefaultToABABABAB) {
  kv::testing::TempDir folder;
  const std::string with_ids = folder.path() + "/with_ids.ddf";
  std::ofstream(with_ids) << "[runControl]\nnumcores=1\n[deviceIds]\nuidhaddress=40048054\n"
                             "uidmhaddress=40048058\nuidmladdress=4004805C\nuidladdress=40048060\n"
                             "sdidaddress=40048024\n";
  const std::string without_ids = folder.path() + "/without_ids.ddf";
  std::ofstream(without_ids) << "[runControl]\nnumcores=1\n";

  kv::prog::read_device_description(with_ids.c_str());
  // Bound once and used again after the second file is read, so the test relies on this record
  // being updated in place.
  const kv::prog::DeviceIdAddresses& ids = kv::prog::device_id_addresses();
  EXPECT_EQ(ids.uid_high, 0x40048054u);
  EXPECT_EQ(ids.uid_middle_high, 0x40048058u);
  EXPECT_EQ(ids.uid_middle_low, 0x4004805Cu);
  EXPECT_EQ(ids.uid_low, 0x40048060u);
  EXPECT_EQ(ids.sdid, 0x40048024u);
  // The file leaves this key out while giving the other five, so the default applies key by key
  // and not just to a missing section.
  EXPECT_EQ(ids.sdid_mask, 0xABABABABu) << "not given";

  kv::prog::read_device_description(without_ids.c_str());
  // The list is built after the second read. The first file's addresses must not survive in it, or
  // a device without these keys would be read at another device's addresses.
  for (const std::uint32_t address :
       {ids.uid_high, ids.uid_middle_high, ids.uid_middle_low, ids.uid_low, ids.sdid, ids.sdid_mask})
    EXPECT_EQ(address, 0xABABABABu);
}

// The Thumb code a runner downloads: r0 := 42, then a breakpoint instruction.
constexpr std::array<std::uint8_t, 4> kSetR0ThenBreak{0x2A, 0x20, 0x00, 0xBE};
// b . : runs until stopped.
constexpr std::array<std::uint8_t, 2> kSpin{0xFE, 0xE7};

TEST_F(TargetOperationsTest, RunsDownloadedCodeToItsBreakpoint) {
  ASSERT_TRUE(target::write_block(kCode, kSetR0ThenBreak));
  // Starts as zeros, so the comparison passes only if the read really delivered the four bytes
  // written.
  std::array<std::uint8_t, 4> back{};
  ASSERT_TRUE(target::read_block(kCode, back));
  EXPECT_EQ(back, kSetR0ThenBreak);

  EXPECT_EQ(target::run_until_halt(kCode, 100), target::RunEnd::halted);

  std::uint32_t r0 = 0;
  ASSERT_TRUE(target::read_register(0, r0));
  EXPECT_EQ(r0, 42u);
  std::uint32_t pc = 0;
  ASSERT_TRUE(target::read_register(target::kProgramCounter, pc));
  // The instruction that sets r0 takes two bytes, so the breakpoint instruction lies at kCode + 2,
  // and the PC stays on it instead of moving past it.
  EXPECT_EQ(pc, kCode + 2) << "stopped on the BKPT";
}

// r0 := 4080, count it down to 0, then a breakpoint: a few slices of the core.
constexpr std::array<std::uint8_t, 12> kCountDownThenBreak{0xFF, 0x20, 0x00, 0x01, 0x01, 0x38,
                                                           0xFD, 0xD1, 0x00, 0xBE, 0x00, 0xBE};

TEST_F(TargetOperationsTest, ARoutineThatEndsWithinAFewPollsIsSeenWithoutAnIdleStep) {
  ASSERT_TRUE(target::write_block(kCode, kCountDownThenBreak));
  const std::uint64_t idles = device.stack.clock().idles();
  EXPECT_EQ(target::run_until_halt(kCode, 2000), target::RunEnd::halted);
  EXPECT_EQ(device.stack.clock().idles(), idles);
  std::uint32_t r0 = 1;
  ASSERT_TRUE(target::read_register(0, r0));
  EXPECT_EQ(r0, 0u) << "the loop ran to its end";
}

TEST_F(TargetOperationsTest, ARunThatNeverHaltsTimesOutOrIsAborted) {
  ASSERT_TRUE(target::write_block(kCode, kSpin));
  const std::int64_t before = device.stack.clock().now();
  EXPECT_EQ(target::run_until_halt(kCode, 2000), target::RunEnd::timed_out);
  // The time limit is in milliseconds and the clock in microseconds, hence 2000 against 2'000'000.
  EXPECT_GE(device.stack.clock().now() - before, 2'000'000);
  EXPECT_EQ(device.core->state(), RunState::running) << "the caller decides about a halt";

  // The core is still spinning from the timed-out run, so the callback's true is what ends this
  // wait. It gives aborted, not timed_out, and like the timeout it is followed by an explicit
  // halt.
  EXPECT_EQ(target::wait_for_halt(2000, [] { return true; }), target::RunEnd::aborted);
  EXPECT_TRUE(target::halt());
  EXPECT_EQ(device.core->state(), RunState::halted);
}

TEST_F(TargetOperationsTest, RefusedAccessesAreFailures) {
  // An address at which the emulated target refuses accesses; single words and blocks have to
  // report that as false.
  constexpr std::uint32_t kNothingThere = 0x60000000;
  std::uint32_t value = 0;
  EXPECT_FALSE(target::read_long(kNothingThere, value));
  EXPECT_FALSE(target::write_long(kNothingThere, 1));
  std::array<std::uint8_t, 8> bytes{};
  EXPECT_FALSE(target::read_block(kNothingThere, bytes));
  // A good access straight after the refused ones: an error left over from them must not make this
  // write or the read after it fail.
  EXPECT_TRUE(target::write_long(kCode, 0x12345678));
  EXPECT_TRUE(target::read_long(kCode, value));
  EXPECT_EQ(value, 0x12345678u);
}

constexpr std::uint32_t kFlashRegisters = 0x40100000;
constexpr std::uint32_t kRowLatch = 0x2000A000;

// Each test calls start() itself instead of using SetUp, because the behaviour of the emulated
// system calls has to be chosen before the device is plugged in.
class ChipProtectTest : public ::testing::Test {
 protected:
  void start(kvemu::arm::SystemCallConfig calls) {
    kv::testing::BackendTargetConfig config;
    // The fake clock lets a poll read twice in its second: the call ends on the first read.
    calls.busy_reads = 1;
    // The same two register addresses are given to the emulated boot ROM here and to the library's
    // settings below. If they differed, the library's requests would go to registers the emulation
    // does not watch.
    calls.sysreq_address = kFlashRegisters + 4;
    calls.sysarg_address = kFlashRegisters + 8;
    config.system_calls = calls;
    ASSERT_NO_FATAL_FAILURE(device.plug(config));
    ASSERT_TRUE(kv::prog::force_background_mode_on_core());
    kv::arm::armDeviceSettingsType& settings = kv::arm::arm_device_settings();
    settings.unsecure_support = kv::arm::unsecure_Cypress_Psoc4;
    settings.cypress4_sysreq_address = kFlashRegisters + 4;
    settings.cypress4_sysarg_address = kFlashRegisters + 8;
    settings.cypress_flash_macro_zero_size = 128;
    // The row latch is built in RAM at this address, which the tests then inspect directly.
    kv::prog::programming_target_context().buffer_address = kRowLatch;
    // An old code would otherwise be returned by halt_code for a command that ended without
    // setting one.
    kv::prog::set_programming_error_code(0);
  }

  // Turns the two ways a command can end into one number: 0 when it returns normally, or the
  // recorded programming error code when it throws a CommandException. Other exceptions pass
  // through and fail the test.
  std::int32_t halt_code(std::int32_t level) {
    try {
      kv::prog::set_chip_protect_level(level);
    } catch (const kv::CommandException&) {
      return kv::prog::programming_error_code();
    }
    return 0;
  }

  kv::testing::BackendTarget device;
};

TEST_F(ChipProtectTest, LevelTwoZeroesTheRowLatchThenWritesTheProtection) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  // Filled with ones beforehand, so the zero read back later shows that the latch was really
  // cleared and was not just untouched RAM.
  ASSERT_TRUE(target::write_long(kRowLatch + 8, 0xFFFFFFFF));
  const std::uint32_t ram = kv::arm::current_core_settings().ram_load_address;
  // A known pattern at the RAM load address, where the idle loop is placed while the calls run.
  ASSERT_TRUE(target::write_long(ram, 0xCAFEBABE));

  EXPECT_EQ(halt_code(2), 0);

  const auto& calls = device.system_calls->calls();
  // Asserted, not just expected, because the next lines index both entries.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].request, 0x80000004u);
  // The first call passes the address of the latch in RAM, while the second passes its parameters
  // directly as a value.
  EXPECT_EQ(calls[0].argument, kRowLatch);
  EXPECT_EQ(calls[1].request, 0x8000000Du);
  EXPECT_EQ(calls[1].argument, 0x0002E0B6u);
  EXPECT_EQ(device.peek_word(kRowLatch), 0xD7B6u);
  // One less than the macro size of 128 that start() sets.
  EXPECT_EQ(device.peek_word(kRowLatch + 4), 127u);
  EXPECT_EQ(device.peek_word(kRowLatch + 8), 0u);
  // The comparison covers the low half-word, which lies at the load address itself: 0xBABE of the
  // 0xCAFEBABE written there.
  EXPECT_EQ(device.peek_word(ram) & 0xFFFF, 0xBABEu) << "the word under the idle loop is put back";
}

TEST_F(ChipProtectTest, OtherLevelsEndTheCommandWithoutACall) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  // The levels next to the two that other tests here use, 2 and 4, are refused with code 31 before
  // any request reaches the boot ROM.
  for (const std::int32_t level : {0, 1, 3, 5}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(halt_code(level), 31);
  }
  EXPECT_TRUE(device.system_calls->calls().empty());
  EXPECT_GE(device.stack.output_lines_with("Invalid chip protect level."), 1);
}

// Level 4 cannot be undone: a call that never finishes must not pass for done.
TEST_F(ChipProtectTest, ACallThatNeverFinishesEndsTheCommandWithACode) {
  kvemu::arm::SystemCallConfig calls;
  calls.never_completes = true;
  ASSERT_NO_FATAL_FAILURE(start(calls));
  EXPECT_EQ(halt_code(4), 72);
}

TEST_F(ChipProtectTest, OnOtherDevicesNothingHappens) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  // Changed after start(), so everything else is still set up for a working call and the device
  // kind alone decides.
  kv::arm::arm_device_settings().unsecure_support = kv::arm::unsecure_Norvid_normal;
  // Level 3 gives 31 on the supported device but 0 here, so the device kind is tested before the
  // level.
  EXPECT_EQ(halt_code(3), 0);
  EXPECT_EQ(halt_code(4), 0);
  EXPECT_TRUE(device.system_calls->calls().empty());
}

// A running algorithm owns the core: no idle loop, no halt test.
TEST_F(ChipProtectTest, WithARunningAlgorithmTheCoreIsLeftAlone) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  kv::prog::programming_target_context().running_algorithm_loaded = true;
  const std::uint32_t pc = device.core->core_register(15);
  EXPECT_TRUE(kv::prog::cypress4_write_protection(1));
  // Starting the idle loop would set the core running and move its PC. An unchanged state and PC
  // show that the call was made without it.
  EXPECT_EQ(device.core->state(), RunState::halted);
  EXPECT_EQ(device.core->core_register(15), pc);
  // The target context outlives the fixture, and a flag left set would change how later tests
  // treat the core.
  kv::prog::programming_target_context().running_algorithm_loaded = false;
}

}  // namespace
