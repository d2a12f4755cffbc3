// Reset driving (reset line, AIRCR, MDM-AP), vector catch on one or all
// cores, the init writes, the mode-entry core reset and the system calls.
#include "kv/arm/device_reset.h"

#include <map>

#include "arm_fixture.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/current_core.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/make_core_current.h"
#include "kv/transport/constdat.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

using kvemu::arm::AccessPort;
using kvemu::arm::ApResult;
using kvemu::arm::EmulatedTarget;

// An MDM-AP that keeps its control register and logs each access to it.
class RecordingMdmAp : public AccessPort {
 public:
  // Other registers read as zero and stay out of the log, so a test can compare the log with the
  // control-register traffic alone.
  ApResult read(std::uint8_t address, std::uint32_t& value) override {
    value = address == kMdmControl ? control : 0;
    if (address == kMdmControl) log.push_back("read");
    return ApResult::ok;
  }
  ApResult write(std::uint8_t address, std::uint32_t value) override {
    if (address == kMdmControl) {
      control = value;
      // Values are logged in decimal: 0x18 appears as "write 24" and 0x10 as "write 16".
      log.push_back("write " + std::to_string(value));
    }
    return ApResult::ok;
  }
  // Bit 4 starts set so that a reset drive which overwrites the register, instead of changing only
  // its own bit, shows up in the log.
  std::uint32_t control = 0x10;
  std::vector<std::string> log;
};

class DeviceResetTest : public ArmTest {
 protected:
  // Stands in for the core routines and records each call with its arguments and core, so tests
  // can check order and values without a modelled core.
  FakeCoreFamily fake;
};

// Each case sets up fresh units, a target already in the opposite reset state and a recording
// MDM-AP, makes one drive, and compares four results: AIRCR writes seen by the fake, MDM-AP
// accesses, writes to the cable port, and the time spent waiting.
TEST_F(DeviceResetTest, DriveResetMakesTheWritesAndWaitsOfEachKindAndSetting) {
  constexpr std::uint32_t kScs = 0xE000E000;
  struct Case {
    const char* what;
    reset_type kind;
    reset_drive_type drive;
    hard_reset_type hard;
    soft_reset_type soft;
    std::uint16_t reset_delay_ms;
    std::vector<std::uint32_t> aircr;
    std::vector<std::string> mdm;
    std::vector<std::uint8_t> line;  // data-register writes at the port base
    bool asserted_after;             // releases start asserted, asserts released
    // In microseconds, whereas reset_delay_ms is in milliseconds: a delay of 20 appears here as
    // 20000.
    std::vector<std::int64_t> waits;
  };
  constexpr auto line = hard_reset_low_during_debug_entry;
  constexpr auto no_line = hard_reset_unsupported;
  constexpr auto toggle = hard_reset_toggle_before_debug_entry;
  constexpr std::uint32_t system = Aircr::command(Aircr::kSysResetReq);
  constexpr std::uint32_t vector = Aircr::command(Aircr::kVectReset);
  // Read, modify, write, then read back. Setting bit 3 turns 0x10 into 0x18, which is 24; the
  // clearing sequence below turns 0x18 back into 0x10, which is 16.
  const std::vector<std::string> set{"read", "write 24", "read"};
  const std::vector<std::string> clear{"read", "write 16", "read"};
  // Every drive ends with a 500 microsecond wait, even when the setting leaves nothing to drive.
  // The configured delay is added only when the line itself is released: "soft release by AIRCR"
  // and "all release, no line" both set 20 ms and still wait 500 alone.
  const Case cases[] = {
      {"soft release by AIRCR",
       soft_reset,
       reset_high,
       line,
       soft_reset_aircr,
       20,
       {system},
       {},
       {},
       true,
       {500}},
      {"soft release, vector reset",
       soft_reset,
       reset_high,
       line,
       soft_reset_atmel,
       0,
       {vector},
       {},
       {},
       true,
       {500}},
      {"soft release by MDM-AP", soft_reset, reset_high, line, soft_reset_mdm, 0, {}, clear, {}, true, {500}},
      {"soft release, none",
       soft_reset,
       reset_high,
       line,
       soft_reset_unsupported,
       0,
       {},
       {},
       {},
       true,
       {500}},
      {"soft assert by AIRCR: nothing",
       soft_reset,
       reset_low,
       line,
       soft_reset_aircr,
       0,
       {},
       {},
       {},
       false,
       {500}},
      {"soft assert by MDM-AP", soft_reset, reset_low, line, soft_reset_mdm, 0, {}, set, {}, false, {500}},
      {"hard assert, no line", hard_reset, reset_low, no_line, soft_reset_mdm, 0, {}, {}, {}, false, {500}},
      {"hard assert", hard_reset, reset_low, line, soft_reset_mdm, 0, {}, {}, {0xF4}, true, {500}},
      {"hard release, delay",
       hard_reset,
       reset_high,
       line,
       soft_reset_aircr,
       20,
       {},
       {},
       {0xFC},
       false,
       {20000, 500}},
      {"hard release, toggling",
       hard_reset,
       reset_high,
       toggle,
       soft_reset_mdm,
       0,
       {},
       {},
       {0xFC},
       false,
       {500}},
      {"all assert, MDM-AP", all_resets, reset_low, line, soft_reset_mdm, 0, {}, set, {0xF4}, true, {500}},
      {"all release, MDM-AP",
       all_resets,
       reset_high,
       line,
       soft_reset_mdm,
       20,
       {},
       clear,
       {0xFC},
       false,
       {20000, 500}},
      {"all release, no line",
       all_resets,
       reset_high,
       no_line,
       soft_reset_aircr,
       20,
       {system},
       {},
       {},
       true,
       {500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings from the previous case would otherwise carry over, so the units restart first and
    // the fake family and device settings are put in afterwards.
    restart_units();
    fake.install({CoreFamilyKind::cortex_m});
    fake.calls.clear();
    current_core_settings().scs_base = kScs;
    armDeviceSettingsType& device = arm_device_settings();
    device.hard_reset = c.hard;
    device.soft_reset = c.soft;
    device.mdm_apsel = 1;
    connection_settings().reset_delay = c.reset_delay_ms;

    ScopedCablePort port;
    EmulatedTarget target;
    auto mdm = std::make_shared<RecordingMdmAp>();
    // Bit 3 starts in the state opposite to the one being driven, so the logged write has a
    // visible change to make.
    mdm->control = c.drive == reset_high ? 0x18 : 0x10;
    target.debug_port().attach_ap(1, mdm);
    // Released before an assert, asserted before a release.
    target.write_probe_data_register(c.drive == reset_high ? 0xF4 : 0xFF);
    EmulatorSink sink(target);
    ScopedShiftPacketSink use(sink);
    use_swd();
    ASSERT_TRUE(request_debug_power_up());
    // Leaves only the accesses of the drive itself in the log, with nothing from power-up.
    mdm->log.clear();

    // One-microsecond ticks make the elapsed time exact enough to compare for equality.
    sandbox.clock.set_resolution(1);
    const std::int64_t start = sandbox.clock.now();
    arm_drive_reset(c.kind, c.drive);
    const std::int64_t elapsed = sandbox.clock.now() - start;

    std::vector<std::uint32_t> aircr;
    // AIRCR is written through the core's memory routine, which the fake records, while the MDM-AP
    // is reached through the emulated debug port. Any long write to another address fails here.
    for (const auto& call : fake.calls_of("write_data_long")) {
      EXPECT_EQ(call.args[0], kScs + Aircr::kOffset);
      aircr.push_back(static_cast<std::uint32_t>(call.args[1]));
    }
    EXPECT_EQ(aircr, c.aircr);
    EXPECT_EQ(mdm->log, c.mdm);
    std::vector<std::uint8_t> data_writes;
    for (const auto& w : sink.port_writes) {
      EXPECT_EQ(w.address, port.base());
      data_writes.push_back(w.value);
    }
    EXPECT_EQ(data_writes, c.line);
    EXPECT_EQ(target.reset_asserted(), c.asserted_after);
    // Each busy wait ends one tick past its length.
    std::int64_t expected = 0;
    // For "hard release, delay" this gives 20001 + 501 = 20502; a case with the closing wait alone
    // gives 501.
    for (std::int64_t w : c.waits) expected += w + 1;
    EXPECT_EQ(elapsed, expected);
  }
}

TEST_F(DeviceResetTest, VectorCatchHonoursTheDisabledFlagOnOneOrAllCores) {
  fake.install({CoreFamilyKind::cortex_m, CoreFamilyKind::vector_core});
  // The flag blocks enabling only. Disabling still reaches the core, so a catch that is already
  // set can be taken off.
  current_core_settings().vector_catch_disabled = true;
  arm_enable_reset_vector_catch();
  EXPECT_TRUE(fake.calls.empty());
  arm_disable_reset_vector_catch();
  EXPECT_EQ(fake.routines(), std::vector<std::string>{"disable_reset_vector_catch"});

  fake.calls.clear();
  current_core_settings().core_type = corvu2;
  current_core_settings().vector_catch_disabled = false;
  arm_enable_reset_vector_catch();
  arm_disable_reset_vector_catch();
  EXPECT_TRUE(fake.calls.empty()) << "the vector core has no vector catch";

  struct Case {
    multiCoreVectorCatchType mode;
    std::vector<std::pair<std::string, std::uint32_t>> calls;
  };
  // The single mode touches the current core, 2, and no other. The all-cores mode goes through 1
  // to 3 in order; core 3 still gets its debug module enabled but no vector catch, because its
  // disabled flag is set below.
  const Case cases[] = {
      {singleCore, {{"enable_debug_module", 2}, {"enable_reset_vector_catch", 2}}},
      {multiCore,
       {{"enable_debug_module", 1},
        {"enable_reset_vector_catch", 1},
        {"enable_debug_module", 2},
        {"enable_reset_vector_catch", 2},
        {"enable_debug_module", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == singleCore ? "single core" : "all cores");
    restart_units();
    fake.install({CoreFamilyKind::cortex_m});
    fake.calls.clear();
    arm_device_settings().numcores = 3;
    // The core count is held in the device record and separately by the current-core unit, so both
    // are set to the same number.
    set_core_count(3);
    arm_device_settings().multicore_vector_catch = c.mode;
    core_settings(3).vector_catch_disabled = true;
    // Starting from the middle core tells the two modes apart and lets the last check show that
    // the all-cores walk puts the current core back.
    kv::testing::make_core_current(2);
    arm_enable_debug_and_vector_catch();
    std::vector<std::pair<std::string, std::uint32_t>> calls;
    for (const auto& call : fake.calls) calls.emplace_back(call.routine, call.core);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(arm_current_core(), 2u);
  }
}

TEST_F(DeviceResetTest, InitWritesRunInOrderAtTheirWidthAndSkipOtherSizes) {
  fake.install({CoreFamilyKind::cortex_m});
  armDeviceSettingsType& device = arm_device_settings();
  device.num_init_writes = 4;
  device.init_writes[1] = {0x40048000, 0x12345678, 1};
  // Three bytes is not a supported width. The entry is passed over without stopping the list, so
  // the two after it still run.
  device.init_writes[2] = {0x40049000, 0xFFFFFFFF, 3};
  device.init_writes[3] = {0x4004A000, 0x12345678, 2};
  device.init_writes[4] = {0x4004B000, 0x12345678, 4};
  device.init_writes[5] = {0x4004C000, 0x1, 4};  // beyond the count
  arm_perform_device_init_writes();
  // Fatal, since the next checks index the three calls directly.
  ASSERT_EQ(fake.routines(),
            (std::vector<std::string>{"write_data_byte", "write_data_word", "write_data_long"}));
  // Narrow writes keep the low end of the value: 0x12345678 becomes 0x78 as a byte and 0x5678 as a
  // halfword.
  EXPECT_EQ(fake.calls[0].args, (std::vector<std::uint64_t>{0x40048000, 0x78}));
  EXPECT_EQ(fake.calls[1].args, (std::vector<std::uint64_t>{0x4004A000, 0x5678}));
  EXPECT_EQ(fake.calls[2].args, (std::vector<std::uint64_t>{0x4004B000, 0x12345678}));
}

TEST_F(DeviceResetTest, ModeEntryResetRunsWfiFromRamAndRestoresIt) {
  fake.install({CoreFamilyKind::cortex_m});
  constexpr std::uint32_t kControl = 0x4003D000, kKey = 0x4003D004, kRam = 0x20000000;
  core_settings_type& core = current_core_settings();
  // The first two reset parameters are the addresses of the control and key registers.
  core.reset_params[0] = kControl;
  core.reset_params[1] = kKey;
  core.ram_load_address = kRam;
  fake.write_value(kControl, 4, 0x100);
  fake.write_value(kKey, 4, 0xABCD1234);
  fake.write_value(kRam, 2, 0x4770);

  // The method is checked before any access, so a core set to another reset method is left
  // untouched.
  EXPECT_FALSE(arm_core_reset_mode_entry()) << "not the core's reset method";
  EXPECT_TRUE(fake.calls.empty());

  core.core_reset = core_reset_mode_entry;
  EXPECT_TRUE(arm_core_reset_mode_entry());
  // Bit 0 is added to the control value, 0x100 to 0x101. The key register keeps its upper half,
  // ABCD, while the lower half is written as 5AF0 and then its complement A50F. The RAM halfword
  // is saved before 0xBF30, the Thumb WFI, replaces it. Vector catch has to be on before the core
  // resumes, or it would run on after the reset instead of halting; it comes off again once the
  // core has frozen, and the saved halfword goes back last.
  const std::vector<std::pair<std::string, std::vector<std::uint64_t>>> expected{
      {"read_data_long", {kControl}},
      {"write_data_long", {kControl, 0x101}},
      {"read_data_long", {kKey}},
      {"write_data_long", {kKey, 0xABCD5AF0}},
      {"write_data_long", {kKey, 0xABCDA50F}},
      {"read_data_word", {kRam}},
      {"write_data_word", {kRam, 0xBF30}},
      {"enable_reset_vector_catch", {}},
      {"write_pc", {kRam}},
      {"resume", {}},
      {"wait_for_freeze", {}},
      {"disable_reset_vector_catch", {}},
      {"write_data_word", {kRam, 0x4770}},
  };
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> calls;
  for (const auto& call : fake.calls) calls.emplace_back(call.routine, call.args);
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(fake.read_value(kRam, 2), 0x4770u);
}

// Common setup for system calls, which pass an argument through one register, post a request in
// another, and meanwhile keep the core busy in RAM.
class SystemCallTest : public DeviceResetTest {
 protected:
  static constexpr std::uint32_t kSysreq = 0x40100004;
  static constexpr std::uint32_t kSysarg = 0x40100008;
  static constexpr std::uint32_t kRam = 0x20000100;

  SystemCallTest() {
    fake.install({CoreFamilyKind::cortex_m});
    arm_device_settings().cypress4_sysreq_address = kSysreq;
    arm_device_settings().cypress4_sysarg_address = kSysarg;
    current_core_settings().ram_load_address = kRam;
    // A recognisable halfword at the load address, so a test can tell whether the code restored it
    // after borrowing the location.
    fake.write_value(kRam, 2, 0xD1CE);
  }
  // The request word reads `status`, with the request bits still set while busy.
  void answer_sysreq(bool busy, std::uint32_t status) {
    // Replaces the fake's long read for the request address alone; other addresses still return
    // stored values. The arguments are captured by copy because the function is called after this
    // helper has returned. With busy set the answer never changes, so a poll can end only by
    // timing out.
    fake.read_long = [this, busy, status](std::uint32_t address) -> std::uint32_t {
      if (address != kSysreq) return static_cast<std::uint32_t>(fake.read_value(address, 4));
      return busy ? 0x90000000u | status : status;
    };
  }
  // Picks the long writes to one address in the order they were made, which separates arguments
  // from requests.
  std::vector<std::uint64_t> written_to(std::uint32_t address) const {
    std::vector<std::uint64_t> values;
    for (const auto& call : fake.calls_of("write_data_long"))
      if (call.args[0] == address) values.push_back(call.args[1]);
    return values;
  }
};

TEST_F(SystemCallTest, CallRunsTheIdleLoopPostsTheRequestAndRestoresRam) {
  answer_sysreq(false, 0);
  EXPECT_TRUE(cypress4_srom_call(0x1234, 0x80000015));
  // The argument goes in first, and the core must already be running its idle loop when the second
  // long write posts the request. After the status read the core is halted before RAM is restored,
  // so the loop is not overwritten while it executes.
  std::vector<std::string> expected{
      "write_data_long", "read_data_word",  "write_data_word", "write_pc",
      "resume",          "write_data_long", "read_data_long",  "check_halted_after_vector_catch",
      "write_data_word"};
  EXPECT_EQ(fake.routines(), expected);
  EXPECT_EQ(written_to(kSysarg), std::vector<std::uint64_t>{0x1234});
  EXPECT_EQ(written_to(kSysreq), std::vector<std::uint64_t>{0x80000015});
  // 0xE7FE is the Thumb branch to itself, a single halfword, so only two bytes of RAM need saving.
  EXPECT_EQ(fake.calls_of("write_data_word")[0].args, (std::vector<std::uint64_t>{kRam, 0xE7FE}));
  EXPECT_EQ(fake.calls_of("write_pc")[0].args, std::vector<std::uint64_t>{kRam});
  EXPECT_EQ(fake.read_value(kRam, 2), 0xD1CEu);
}

TEST_F(SystemCallTest, RequestThatNeverFinishesTimesOutAfterOneSecondAndFails) {
  // The status bits match the "protected" answer used further down, so a caller that ignored the
  // timeout would report protection here.
  answer_sysreq(true, 2u << 12);
  CapturingLogSink log;
  const std::int64_t start = sandbox.clock.now();
  EXPECT_FALSE(cypress4_wait_sysreq_done());
  // The clock counts microseconds: the wait must last the full second and may overrun by less than
  // 100 ms.
  EXPECT_GE(sandbox.clock.now() - start, 1'000'000);
  EXPECT_LT(sandbox.clock.now() - start, 1'100'000);
  int errors = 0;
  for (const std::string& line : log.lines())
    errors += line.find("ERROR - system call did not finish") != std::string::npos;
  // Logged once for the whole wait, not once per poll.
  EXPECT_EQ(errors, 1);

  fake.calls.clear();
  EXPECT_FALSE(cypress4_set_pump_frequency());
  EXPECT_FALSE(cypress4_is_protected()) << "a status that never came is no protection";
  // Level 1 is a level the call accepts, so it does post a request and times out like the two
  // before it, which makes three halts in all.
  EXPECT_FALSE(cypress4_write_protection(1));
  // The core is halted and RAM restored even then.
  EXPECT_EQ(fake.calls_of("check_halted_after_vector_catch").size(), 3u);
  EXPECT_EQ(fake.read_value(kRam, 2), 0xD1CEu);
}

TEST_F(SystemCallTest, DeviceCallsPassTheirArgumentsAndReadTheProtectionStatus) {
  struct Case {
    const char* what;
    std::function<bool()> call;
    std::uint32_t status;
    bool result;
    std::vector<std::uint64_t> argument, request;
  };
  // Protection is read from the status: 2 << 12 counts as protected, 1 << 12 as open. In these
  // rows the argument's second byte is 0xD3 plus the low byte of the request: D3 + 15 = E8, D3 +
  // 00 = D3, D3 + 0D = E0. Write protection also puts its level in bit 16. Level 2 is refused up
  // front, so neither register is written even though the status would have meant success.
  const Case cases[] = {
      {"pump frequency", cypress4_set_pump_frequency, 0, true, {0xE8B6}, {0x80000015}},
      {"protected", cypress4_is_protected, 2u << 12, true, {0xD3B6}, {0x80000000}},
      {"open", cypress4_is_protected, 1u << 12, false, {0xD3B6}, {0x80000000}},
      {"write protection 1", [] { return cypress4_write_protection(1); }, 0, true, {0x1E0B6}, {0x8000000D}},
      {"write protection 2", [] { return cypress4_write_protection(2); }, 0, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call list builds up over the cases, and written_to() would otherwise return the earlier
    // ones too.
    fake.calls.clear();
    answer_sysreq(false, c.status);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(written_to(kSysarg), c.argument);
    EXPECT_EQ(written_to(kSysreq), c.request);
  }
}

}  // namespace
}  // namespace kv::testing
