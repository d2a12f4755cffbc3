// Bringing up a two-core device from its description file: the records it
// fills, then, with the Cortex-M4 current and a modelled M4 behind AP 0 and
// an MDM-AP at AP 1, the component bases from the core's ROM table, the
// M4's invalid ranges, the init writes and each way of resetting the device.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arm_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/ddf_parser.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/rom_table.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/testing/make_core_current.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/constdat.h"
#include "kvemu/arm/mdm_ap.h"
#include "kvemu/cortex_m/cortex_m_core.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

using kvemu::cortex_m::CortexMCore;
using kvemu::cortex_m::RunState;

// The fixture writes a device description to a temporary directory, loads it into the device and
// core records, and powers up the debug port of an emulated target. Calls under test then travel
// through the emulator sink into that target, so a test can compare both ends: records, return
// values and error flags on one side, the model's memory, run state and reset counter on the
// other. The constructor stops after power-up, so tests that access memory through the probe call
// enable_debug() first. The ROM-table test deliberately does so late, because enabling debug would
// find the components by itself.
constexpr const char* kDeviceFile = "dual_core.ddf";
// Addresses and write values carry no 0x prefix but are read as hex: 20000000 must load as
// 0x20000000. Cores, ranges and init writes are numbered from 1. The three init writes sit back to
// back (4 bytes at 20000100, 2 at 20000104, 1 at 20000106), so one made at the wrong width would
// disturb a neighbouring byte.
constexpr const char* kDeviceDescription =
    "[runControl]\n"
    "hardReset=0\n"
    "numcores=2\n"
    "mdmExists=1\n"
    "mdmApsel=1\n"
    "softReset=2\n"
    "core1Type=cortex_M4\n"
    "core1Name=M4\n"
    "core1apsel=0\n"
    "core1RAMLoadAddress=20000000\n"
    "core1numInvAddrRange=2\n"
    "core1InvalidAddrRange1Begin=40000000\n"
    "core1InvalidAddrRange1End=5FFFFFFF\n"
    "core1InvalidAddrRange2Begin=E0100000\n"
    "core1InvalidAddrRange2End=FFFFFFFF\n"
    "core2Type=corvu2\n"
    "core2Name=VU\n"
    "core2apsel=2\n"
    "core2CORVU_NUM_CU=4\n"
    "core2CORVU_CU_LO=1\n"
    "numInitWrites=3\n"
    "initWriteAddress1=20000100\n"
    "initWriteValue1=A1B2C3D4\n"
    "initWriteSize1=4\n"
    "initWriteAddress2=20000104\n"
    "initWriteValue2=12345678\n"
    "initWriteSize2=2\n"
    "initWriteAddress3=20000106\n"
    "initWriteValue3=5A\n"
    "initWriteSize3=1\n";

// Inside the M4's first invalid range, 40000000 to 5FFFFFFF, whereas kRamWord is outside both
// ranges and must stay accessible.
constexpr std::uint32_t kInvalidPeripheral = 0x40000010;
constexpr std::uint32_t kRamWord = 0x20000200;
constexpr std::uint32_t kMdmSystemResetRequest = 0x08;

// The model's ROM-table entries as bases, in table order.
std::vector<std::uint32_t> model_rom_bases(CortexMCore& core) {
  std::vector<std::uint32_t> bases;
  // Reads go straight to the model and not through the probe, which keeps the expected bases
  // independent of the code being tested. The walk ends at the first zero entry or failed read;
  // there is no other limit.
  for (std::uint32_t at = CortexMCore::kRomTableBase;; at += 4) {
    std::uint32_t entry = 0;
    if (!core.read(at, 4, entry) || entry == 0) break;
    // The low 12 bits are flags, not offset. The sum wraps at 32 bits, which is how an entry
    // reaches a component below the table: with a table at 0xE00FF000, entry 0xFFF0F003 gives
    // 0xE000E000.
    bases.push_back(CortexMCore::kRomTableBase + (entry & 0xFFFFF000u));
  }
  return bases;
}

// One core object is both the bus and the device, so a memory write through the AP and a reset act
// on the same state.
kvemu::arm::EmulatedTargetConfig behind_ap0(const std::shared_ptr<CortexMCore>& core) {
  kvemu::arm::EmulatedTargetConfig config;
  config.mem_ap = kvemu::cortex_m::mem_ap_config_for(core->config().type);
  config.bus = core;
  config.device = core;
  return config;
}

class DeviceBringupTest : public ArmTest {
 protected:
  // Results are kept in loaded and powered for the tests to assert, because the fatal gtest
  // assertions cannot be used in a constructor. By the time the body runs, the members below exist
  // and the sink is in place, so the power-up reaches the emulated target.
  DeviceBringupTest() {
    support.write_file("support/" + std::string(kDeviceFile), kDeviceDescription);
    loaded = load_device_description(support.file("support"), kDeviceFile);
    // The index has to match mdmApsel=1 in the description, or resets through the MDM-AP would
    // address a different port.
    target.debug_port().attach_ap(1, mdm);
    target.on_reset_line([this](bool asserted) { reset_line.push_back(asserted); });
    use_swd();
    send_shift_pattern_table();
    powered = request_debug_power_up();
  }

  // What the Cortex-M connect does before any memory access: debug on,
  // components found.
  void enable_debug() {
    // A failed ASSERT returns from this helper only; the calling test is marked failed but carries
    // on.
    ASSERT_TRUE(powered);
    ASSERT_TRUE(arm_enable_debug_module());
    ASSERT_TRUE(current_core_settings().debug_enabled);
  }

  TempDir support;
  bool loaded = false;
  bool powered = false;
  ScopedCablePort port;
  // Declaration order matters from here on: target and mdm take the core, sink takes the target,
  // and use takes the sink. Destruction runs in reverse, so use ends before the sink it refers to.
  std::shared_ptr<CortexMCore> core =
      std::make_shared<CortexMCore>(kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4));
  kvemu::arm::EmulatedTarget target{behind_ap0(core)};
  std::shared_ptr<kvemu::arm::MdmAp> mdm = std::make_shared<kvemu::arm::MdmAp>(*core);
  EmulatorSink sink{target};
  ScopedShiftPacketSink use{sink};
  std::vector<bool> reset_line;
};

TEST_F(DeviceBringupTest, DescriptionFillsTheDeviceAndBothCores) {
  ASSERT_TRUE(loaded);
  const armDeviceSettingsType& d = arm_device_settings();
  EXPECT_EQ(d.numcores, 2);
  EXPECT_EQ(get_core_count(), 2);
  EXPECT_EQ(d.hard_reset, hard_reset_low_during_debug_entry);
  EXPECT_EQ(d.soft_reset, soft_reset_mdm);
  EXPECT_TRUE(d.mdm_exists);
  EXPECT_EQ(d.mdm_apsel, 1);
  EXPECT_TRUE(component_discovery_pending());

  const core_settings_type& m4 = core_settings(1);
  EXPECT_EQ(m4.core_type, cortex_M4);
  EXPECT_EQ(m4.core_name.view(), "M4");
  EXPECT_EQ(m4.apsel, 0);
  EXPECT_EQ(m4.ram_load_address, 0x20000000u);
  // Fatal, because the checks below index by this count. The ranges start at element 1, matching
  // the numbers in the file.
  ASSERT_EQ(m4.num_invalid_ranges, 2);
  EXPECT_EQ(static_cast<std::uint32_t>(m4.invalid_ranges[1].begin), 0x40000000u);
  EXPECT_EQ(static_cast<std::uint32_t>(m4.invalid_ranges[1].end), 0x5FFFFFFFu);
  EXPECT_EQ(static_cast<std::uint32_t>(m4.invalid_ranges[2].begin), 0xE0100000u);
  EXPECT_EQ(static_cast<std::uint32_t>(m4.invalid_ranges[2].end), 0xFFFFFFFFu);

  const core_settings_type& vu = core_settings(2);
  EXPECT_EQ(vu.core_type, corvu2);
  EXPECT_EQ(vu.core_name.view(), "VU");
  EXPECT_EQ(vu.apsel, 2);
  EXPECT_EQ(vu.corvu_num_cu, 4);
  EXPECT_EQ(vu.corvu_cu_lo, 1);
  // The description gives core 2 no ranges, so the M4's must not have spread to it.
  EXPECT_EQ(vu.num_invalid_ranges, 0);

  ASSERT_EQ(d.num_init_writes, 3);
  EXPECT_EQ(d.init_writes[1].address, 0x20000100u);
  EXPECT_EQ(d.init_writes[1].value, 0xA1B2C3D4u);
  EXPECT_EQ(d.init_writes[2].size, 2u);
  EXPECT_EQ(d.init_writes[3].value, 0x5Au);
}

TEST_F(DeviceBringupTest, ComponentBasesComeFromTheModelledRomTable) {
  ASSERT_TRUE(powered);
  const std::vector<std::uint32_t> model = model_rom_bases(*core);
  ASSERT_EQ(model.size(), 5u) << "SCS, DWT, FPB, ITM, TPIU";
  // The walk alone, before any default could fill a base in.
  current_core_settings().cached_csw = 0;
  // Debug is not enabled yet at this point, so the 4-byte access size for the walk is set by hand.
  set_ap_csw_access_size(4, false);
  arm_discover_core_components();
  // A reference to the live record, so the later checks see what the default addresses and the
  // debug enable have done to it.
  const core_settings_type& m4 = current_core_settings();
  EXPECT_EQ(m4.scs_base, model[0]);
  EXPECT_EQ(m4.dwt_base, model[1]);
  EXPECT_EQ(m4.fpb_base, model[2]);
  // Index 4 is the TPIU; the ITM at index 3 is not the trace base.
  EXPECT_EQ(m4.trace_base, model[4]);
  // The last index, not a count: element 0 holds the MEM-AP base and the five components follow at
  // 1 to 5.
  ASSERT_EQ(rom_component_last(), 5);
  EXPECT_EQ(rom_components()[0].entry, CortexMCore::kMemApBase);
  for (std::size_t i = 0; i < model.size(); ++i) EXPECT_EQ(rom_components()[i + 1].base, model[i]) << i;

  // Defaults may only fill gaps, so bases found by the walk have to survive this call.
  arm_set_default_component_addresses();
  EXPECT_EQ(m4.scs_base, model[0]);
  EXPECT_EQ(m4.trace_base, model[4]);

  // The full debug enable on top: halting debug is on in the model, and the
  // breakpoint unit it reports is the one the model has.
  enable_debug();
  std::uint32_t dhcsr = 0;
  ASSERT_TRUE(core->read(m4.scs_base + Dhcsr::kOffset, 4, dhcsr));
  EXPECT_EQ(dhcsr & 1u, 1u);
  EXPECT_EQ(hw_breakpoint_count(), core->config().fpb_code_comparators);
  EXPECT_EQ(cm_cpuid_core_type(), cortex_M4);
}

TEST_F(DeviceBringupTest, InvalidRangesOfTheM4AreRefusedWithoutProbeTraffic) {
  enable_debug();
  const std::uint32_t word = 0xCAFEF00D;
  // A permitted read comes first to show that the path works; otherwise the zero read below could
  // just mean a dead link.
  ASSERT_TRUE(core->load(kRamWord, std::span(reinterpret_cast<const std::uint8_t*>(&word), 4)));
  EXPECT_EQ(arm_read_data_long(kRamWord), word);
  EXPECT_FALSE(memory_error_flag());

  const std::size_t exchanges = sink.exchanges.size();
  const std::size_t port_accesses = sink.port_reads + sink.port_writes.size();
  EXPECT_EQ(arm_read_data_long(kInvalidPeripheral), 0u);
  EXPECT_TRUE(memory_error_flag());
  // The flag stays set until cleared, and the write check below would pass on the one left by the
  // read.
  set_memory_error_flag(false);
  arm_write_data_long(0xE0100000, 1);
  EXPECT_TRUE(memory_error_flag());
  std::vector<std::uint8_t> bytes(8, 0xEE);
  std::vector<std::uint8_t> flags(8, 0);
  // The block covers 0xFFFFFFF0 to 0xFFFFFFF7, wholly inside the second range. Failure has to be
  // marked for each of the eight bytes, not once for the block.
  EXPECT_FALSE(arm_get_data_block(0xFFFFFFF0, 8, 4, bytes.data(), flags.data()));
  EXPECT_EQ(flags, std::vector<std::uint8_t>(8, 1));
  EXPECT_EQ(sink.exchanges.size(), exchanges);
  EXPECT_EQ(sink.port_reads + sink.port_writes.size(), port_accesses);

  // The ranges are the M4's own: the vector core has none.
  kv::testing::make_core_current(2);
  EXPECT_FALSE(arm_is_invalid_address(kInvalidPeripheral));
  kv::testing::make_core_current(1);
  EXPECT_TRUE(arm_is_invalid_address(kInvalidPeripheral));
}

TEST_F(DeviceBringupTest, InitWritesLandInTheCoreMemoryAtTheirWidths) {
  enable_debug();
  const std::vector<std::uint8_t> before(8, 0x11);
  ASSERT_TRUE(core->load(0x20000100, before));
  arm_perform_device_init_writes();
  std::vector<std::uint8_t> after(8);
  ASSERT_TRUE(core->peek(0x20000100, after));
  // Values land little-endian: A1B2C3D4 as D4 C3 B2 A1, then the low half of 12345678 as 78 56,
  // then 5A. The final 0x11 is the old filler, which shows that the one-byte write did not run
  // wide.
  EXPECT_EQ(after, (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 0x78, 0x56, 0x5A, 0x11}));
  EXPECT_FALSE(memory_error_flag());
}

TEST_F(DeviceBringupTest, EachResetKindIsSeenByTheModelledDevice) {
  struct Case {
    const char* what;
    reset_type kind;
    soft_reset_type soft;
    bool held_while_low;         // the core sits in reset between the two drives
    bool mdm_request_while_low;  // MDM-AP control bit 3
    std::vector<bool> line;      // reset line changes
  };
  // With AIRCR nothing happens on the low drive, since a reset request cannot be held; the reset
  // comes on the high drive. The other kinds hold the core from low to high.
  const Case cases[] = {
      {"reset line", hard_reset, soft_reset_mdm, true, false, {true, false}},
      {"AIRCR", soft_reset, soft_reset_aircr, false, false, {}},
      {"MDM-AP", soft_reset, soft_reset_mdm, true, true, {}},
      {"line and MDM-AP", all_resets, soft_reset_mdm, true, true, {true, false}},
  };
  enable_debug();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arm_device_settings().soft_reset = c.soft;
    reset_line.clear();
    // The counter runs on across cases, so each one compares against its own starting value.
    const std::uint64_t resets = core->counters().resets;

    arm_drive_reset(c.kind, reset_low);
    EXPECT_EQ(core->state() == RunState::in_reset, c.held_while_low);
    EXPECT_EQ((mdm->control() & kMdmSystemResetRequest) != 0, c.mdm_request_while_low);
    EXPECT_EQ(target.reset_asserted(), c.kind != soft_reset);
    // A reset is counted when the core leaves it, not when it is asserted.
    EXPECT_EQ(core->counters().resets, resets);

    arm_drive_reset(c.kind, reset_high);
    EXPECT_NE(core->state(), RunState::in_reset);
    EXPECT_EQ(core->counters().resets, resets + 1);
    EXPECT_EQ(mdm->control() & kMdmSystemResetRequest, 0u);
    EXPECT_FALSE(target.reset_asserted());
    // The line is active low, so a set bit means released.
    EXPECT_NE(target.probe_data_register() & kResetLineBit, 0);
    EXPECT_EQ(reset_line, c.line);
  }
}

TEST_F(DeviceBringupTest, DeviceHeldByLineAndMdmApLeavesResetOnlyWhenBothLetGo) {
  enable_debug();
  arm_drive_reset(all_resets, reset_low);
  ASSERT_EQ(core->state(), RunState::in_reset);
  const std::uint64_t resets = core->counters().resets;
  // The description selects the MDM-AP as soft reset, so this drops only that hold and leaves the
  // line asserted.
  arm_drive_reset(soft_reset, reset_high);  // the MDM-AP lets go first
  EXPECT_EQ(mdm->control() & kMdmSystemResetRequest, 0u);
  EXPECT_EQ(core->state(), RunState::in_reset) << "the reset line still holds it";
  EXPECT_EQ(core->counters().resets, resets);
  arm_drive_reset(hard_reset, reset_high);
  EXPECT_NE(core->state(), RunState::in_reset);
  // Two releases, yet one reset: the first must not be counted.
  EXPECT_EQ(core->counters().resets, resets + 1);
}

}  // namespace
}  // namespace kv::testing
