// The device-level models driven the way the host's connect and unsecure
// sequences drive them, against a recording device.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kvemu/arm/authentication_ap.h"
#include "kvemu/arm/emulated_target.h"
#include "kvemu/arm/erase_control_ap.h"
#include "kvemu/arm/mdm_ap.h"
#include "kvemu/arm/nvmc_bus.h"
#include "kvemu/arm/recording_target_device.h"
#include "kvemu/arm/system_call_bus.h"

namespace kvemu::arm {
namespace {

// Generous poll bounds: a model that has not answered by then never will.
constexpr int kPolls = 50;

// A failed access is recorded without stopping the test, and the value returned is then whatever
// the model left in v, which starts at 0.
std::uint32_t ap_read(AccessPort& ap, std::uint8_t address) {
  std::uint32_t v = 0;
  EXPECT_EQ(ap.read(address, v), ApResult::ok);
  return v;
}

std::uint32_t bus_read(DebugBus& bus, std::uint32_t address) {
  std::uint32_t v = 0;
  EXPECT_TRUE(bus.read(address, 4, v));
  return v;
}

// Polls `read` until `done` holds; the number of reads it took, or -1.
int poll(const std::function<std::uint32_t()>& read, const std::function<bool(std::uint32_t)>& done) {
  // Counting from 1 includes the read that satisfied `done`, so a result of 1 means the first read
  // was enough and 4 means three reads came before it.
  for (int n = 1; n <= kPolls; ++n)
    if (done(read())) return n;
  return -1;
}

// One row of the handshake table. set_up runs on a config already marked secured and before the AP
// is built from it. A row can only be completed if it is also acknowledged, because the test skips
// the second poll otherwise.
struct MdmEraseCase {
  std::string name;
  std::function<void(MdmApConfig&)> set_up;
  std::uint32_t request_bits;  // OR-ed into control with the request
  bool acknowledged;
  bool completed;
};

// The host's handshake: flash ready, request, read control back, wait for
// the acknowledge, wait for the request bit to clear.
TEST(MdmApModel, MassEraseHandshakeFollowsTheKnobs) {
  const MdmEraseCase cases[] = {
      {"normal", [](MdmApConfig&) {}, 0, true, true},
      {"mass erase disabled", [](MdmApConfig& c) { c.mass_erase_enabled = false; }, 0, false, false},
      {"never acknowledged", [](MdmApConfig& c) { c.acknowledges_erase = false; }, 0, false, false},
      {"never completes", [](MdmApConfig& c) { c.completes_erase = false; }, 0, true, false},
      {"FTMRA bits refused", [](MdmApConfig&) {}, 0x89000000, false, false},
      {"FTMRA bits taken", [](MdmApConfig& c) { c.accepts_ftmra_control = true; }, 0x89000000, true, true},
  };
  for (const MdmEraseCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTargetDevice device;
    MdmApConfig config;
    config.secured = true;
    c.set_up(config);
    MdmAp mdm(device, config);
    // Bit 1 is flash ready and must show on the first read. This is an ASSERT because the rest of
    // the handshake means nothing without it.
    ASSERT_EQ(poll([&] { return ap_read(mdm, 0x00); }, [](std::uint32_t s) { return (s & 2u) != 0; }), 1);
    // Bit 2 says secured and bit 5 says mass erase is enabled, so the disabled case reads 0x04
    // where the others read 0x24.
    EXPECT_EQ(ap_read(mdm, 0x00) & 0x24u, config.mass_erase_enabled ? 0x24u : 0x04u);

    // The top byte of control is masked off and comes from the case alone, so 0x89000000 arrives
    // together with request bit 0.
    mdm.write(0x04, (ap_read(mdm, 0x04) & 0xFFFFFF) | c.request_bits | 1u);
    ap_read(mdm, 0x04);
    const bool acknowledged =
        poll([&] { return ap_read(mdm, 0x00); }, [](std::uint32_t s) { return (s & 1u) != 0; }) > 0;
    EXPECT_EQ(acknowledged, c.acknowledged);
    // Without an acknowledge the second poll is skipped and done stays -1, which the next check
    // reads as not completed.
    const int done =
        acknowledged ? poll([&] { return ap_read(mdm, 0x04); }, [](std::uint32_t v) { return (v & 1u) == 0; })
                     : -1;
    EXPECT_EQ(done > 0, c.completed);
    // The device is erased exactly once, and only when the request bit has cleared; an
    // acknowledged erase that never ends must leave it untouched.
    EXPECT_EQ(device.mass_erases, c.completed ? 1 : 0);
    EXPECT_EQ((ap_read(mdm, 0x00) & 4u) != 0, !c.completed) << "secured until the erase ends";
    if (c.completed) {
      EXPECT_GT(done, 1) << "the erase takes several reads";
    }
  }
}

TEST(MdmApModel, StatusCarriesCoreAndLowPowerStateAndControlDrivesReset) {
  RecordingTargetDevice device;
  MdmAp mdm(device);
  EXPECT_EQ(ap_read(mdm, 0xFC), 0x001C0000u);
  // 0x22 is bit 5, mass erase enabled, with bit 1, flash ready; the secured bit 2 is clear by
  // default.
  EXPECT_EQ(ap_read(mdm, 0x00), 0x22u);
  device.halted = true;
  device.sleepdeep = true;
  device.sleeping = true;
  mdm.config().very_low_power = true;
  mdm.config().vlls_exit = true;
  mdm.config().flash_ready = false;
  // The five conditions switched on above add five bits: 8, 10, 16, 17 and 18. Bit 1 is gone with
  // flash ready, and bit 5 stays, which gives 0x00070520.
  EXPECT_EQ(ap_read(mdm, 0x00), 0x00070520u);
  // A forced status replaces the computed word as a whole, whatever the device state is.
  mdm.config().forced_status = 0xFFFFFFFF;
  EXPECT_EQ(ap_read(mdm, 0x00), 0xFFFFFFFFu);

  // System reset request held, low-power debug enable kept, released again.
  mdm.write(0x04, 0x28);
  EXPECT_EQ(ap_read(mdm, 0x04), 0x28u);
  // Writing the same value again must not log a second assertion: three writes leave just one true
  // and one false in reset_line.
  mdm.write(0x04, 0x28);
  mdm.write(0x04, 0x20);
  EXPECT_EQ(device.reset_line, (std::vector<bool>{true, false}));
  EXPECT_EQ(ap_read(mdm, 0x04), 0x20u);
}

// The larger cores' sequence on the AP: key, erase, poll, key, reset.
TEST(AuthenticationApModel, KeyedEraseUnlocksAndTheResetBringsBackTheMemAp) {
  RecordingTargetDevice device;
  EmulatedTarget target;
  // The AP is given the target's MEM-AP so that it can hand over to it after the unlock and reset.
  auto shared = std::make_shared<AuthenticationAp>(device, target.shared_mem_ap());
  target.debug_port().attach_ap(0, shared);
  AuthenticationAp& aap = *shared;
  EXPECT_EQ(ap_read(aap, 0xFC), kAuthenticationApIdr);

  aap.write(0x00, 1);  // no key yet
  EXPECT_EQ(aap.registers().refused_commands(), 1);
  // Status 0 shows that the refused command did not start an erase.
  EXPECT_EQ(ap_read(aap, 0x08), 0u);

  aap.write(0x04, kAuthenticationApCommandKey);
  aap.write(0x00, 1);
  aap.write(0x00, 2);  // refused while the erase runs
  EXPECT_EQ(aap.registers().refused_commands(), 2);
  // Bit 0 is the busy flag: three reads show it set and the fourth shows it clear.
  EXPECT_EQ(poll([&] { return ap_read(aap, 0x08); }, [](std::uint32_t s) { return (s & 1u) == 0; }), 4);
  EXPECT_EQ(device.mass_erases, 1);
  EXPECT_EQ(ap_read(aap, 0xFC), kAuthenticationApIdr) << "still shown until a reset";

  // The key is written afresh before the reset command, as it was before the erase.
  aap.write(0x04, kAuthenticationApCommandKey);
  aap.write(0x00, 2);
  // A single reset command produces both edges, assert and release.
  EXPECT_EQ(device.reset_line, (std::vector<bool>{true, false}));
  EXPECT_EQ(ap_read(aap, 0xFC), 0x24770011u) << "the MEM-AP answers now";
  target.memory().set_word(0x20000000, 0x12345678);
  // The same object now acts as a MEM-AP, so offsets 0x00 and 0x04 are no longer command and key
  // but CSW and TAR, and 0x0C is DRW. The low bits of 0x23000002 hold size 2, which selects 32-bit
  // transfers.
  aap.write(0x00, 0x23000002);
  aap.write(0x04, 0x20000000);
  EXPECT_EQ(ap_read(aap, 0x0C), 0x12345678u);
}

TEST(AuthenticationApModel, AnEraseThatNeverEndsKeepsTheDeviceLocked) {
  RecordingTargetDevice device;
  AuthenticationApConfig config;
  config.erase_never_ends = true;
  // No MEM-AP is passed, since this device stays locked and has nothing to hand over to.
  AuthenticationAp aap(device, nullptr, config);
  aap.write(0x04, kAuthenticationApCommandKey);
  aap.write(0x00, 1);
  EXPECT_EQ(poll([&] { return ap_read(aap, 0x08); }, [](std::uint32_t s) { return (s & 1u) == 0; }), -1);
  // The erase counts on the device when it ends, not when it is requested, so a stuck one leaves
  // the count at 0.
  EXPECT_EQ(device.mass_erases, 0);
  EXPECT_TRUE(aap.registers().locked());
}

// The smaller cores' sequence as memory: key, command, key 0 around each step.
TEST(AuthenticationApModel, MemoryMappedRegistersSitOverTheBusUntilUnlocked) {
  RecordingTargetDevice device;
  auto memory = std::make_shared<SparseMemory>();
  AuthenticationApConfig config;
  config.idr = kAuthenticationApLaterIdr;
  AuthenticationApBus bus(device, memory, config);
  EXPECT_EQ(bus_read(bus, 0xF0E000FC), kAuthenticationApLaterIdr);
  std::uint32_t byte = 0;
  // A one-byte read at offset 0xFF returns the top byte of the IDR word at 0xFC, which checks the
  // little-endian byte lanes.
  EXPECT_TRUE(bus.read(0xF0E000FF, 1, byte));
  EXPECT_EQ(byte, 0x26u);
  EXPECT_TRUE(bus.write(0x20000000, 4, 0xCAFEF00D));
  EXPECT_EQ(memory->word(0x20000000), 0xCAFEF00Du) << "other addresses reach the device";

  bus.write(0xF0E00004, 4, kAuthenticationApCommandKey);
  bus.write(0xF0E00000, 4, 1);
  bus.write(0xF0E00004, 4, 0);
  EXPECT_GT(poll([&] { return bus_read(bus, 0xF0E00008); }, [](std::uint32_t s) { return (s & 1u) == 0; }),
            1);
  bus.write(0xF0E00000, 4, 2);  // key is 0 again: refused
  // An empty log proves the refusal, because an accepted reset would have added two entries.
  EXPECT_TRUE(device.reset_line.empty());
  bus.write(0xF0E00004, 4, kAuthenticationApCommandKey);
  bus.write(0xF0E00000, 4, 2);
  bus.write(0xF0E00004, 4, 0);
  EXPECT_EQ(device.mass_erases, 1);
  EXPECT_EQ(device.reset_line, (std::vector<bool>{true, false}));
  // The access now falls through to the SparseMemory, which returns 0 for an address that was not
  // written.
  EXPECT_EQ(bus_read(bus, 0xF0E000FC), 0u) << "unlocked and reset: plain memory";
}

// The host's erase: CONFIG 2, ERASEALL 1, READY until set, CONFIG 0.
TEST(NvmcModel, EraseAllNeedsEraseEnableAndClearsTheProtectionWord) {
  RecordingTargetDevice device;
  auto memory = std::make_shared<SparseMemory>();
  NvmcBus bus(device, memory);
  // A zero in bits 15..8 of this word means protected; the erase later turns the whole word to
  // ones.
  EXPECT_EQ(bus_read(bus, kUicrProtection) & 0xFF00u, 0u) << "protected";
  // Erase enable has not been set in CONFIG yet, so this request is counted as refused and READY
  // stays 1.
  bus.write(kNvmcEraseAll, 4, 1);
  EXPECT_EQ(bus.refused_erases(), 1);
  EXPECT_EQ(bus_read(bus, kNvmcReady), 1u);

  bus.write(kNvmcConfig, 4, 2);
  bus.write(kNvmcEraseAll, 4, 1);
  // READY reads 0 three times while the erase runs and is set on the fourth read.
  EXPECT_EQ(poll([&] { return bus_read(bus, kNvmcReady); }, [](std::uint32_t r) { return r != 0; }), 4);
  bus.write(kNvmcConfig, 4, 0);
  EXPECT_EQ(device.mass_erases, 1);
  EXPECT_EQ(bus_read(bus, kUicrProtection), 0xFFFFFFFFu);

  // Programming the word needs write enable; bits only clear.
  bus.write(kUicrProtection, 4, 0xFFFF00FF);
  EXPECT_EQ(bus_read(bus, kUicrProtection), 0xFFFFFFFFu);
  bus.write(kNvmcConfig, 4, 1);
  bus.write(kUicrProtection, 4, 0xFFFF00FF);
  EXPECT_EQ(bus_read(bus, kUicrProtection), 0xFFFF00FFu);

  // An address outside the controller's registers goes straight through to the shared memory.
  bus.write(0x20000010, 4, 0x5A5A5A5A);
  EXPECT_EQ(memory->word(0x20000010), 0x5A5A5A5Au);
}

TEST(NvmcModel, NeverReadyControllerNeverErases) {
  RecordingTargetDevice device;
  NvmcConfig config;
  config.never_ready = true;
  NvmcBus bus(device, std::make_shared<SparseMemory>(), config);
  bus.write(kNvmcConfig, 4, 2);
  bus.write(kNvmcEraseAll, 4, 1);
  // READY stays 0 for all 50 reads, and the checks below show that neither the erase nor the
  // lifting of protection took place.
  EXPECT_EQ(poll([&] { return bus_read(bus, kNvmcReady); }, [](std::uint32_t r) { return r != 0; }), -1);
  EXPECT_EQ(device.mass_erases, 0);
  EXPECT_EQ(bus_read(bus, kUicrProtection) & 0xFF00u, 0u);
}

TEST(EraseControlApModel, EraseAllLiftsProtectionAfterTheBusyReads) {
  struct Case {
    bool never_ends;
    // Counts the read that shows idle: 4 is three busy reads and one idle read, and -1 means the
    // poll ran out.
    int expected_polls;
  };
  for (const Case c : {Case{false, 4}, Case{true, -1}}) {
    SCOPED_TRACE(c.never_ends ? "never ends" : "ends");
    RecordingTargetDevice device;
    EraseControlApConfig config;
    config.erase_never_ends = c.never_ends;
    EraseControlAp ap(device, config);
    EXPECT_EQ(ap_read(ap, 0xFC), kEraseControlApIdr);
    EXPECT_EQ(ap_read(ap, 0x0C) & 1u, 0u) << "protected";
    EXPECT_EQ(ap_read(ap, 0x08), 0u);
    ap.write(0x04, 1);
    EXPECT_EQ(poll([&] { return ap_read(ap, 0x08); }, [](std::uint32_t s) { return s == 0; }),
              c.expected_polls);
    EXPECT_EQ(device.mass_erases, c.never_ends ? 0 : 1);
    EXPECT_EQ(ap_read(ap, 0x0C) & 1u, c.never_ends ? 0u : 1u);
  }
  // A fresh device gives an empty reset log. Here the register follows the line level, so 1 and
  // then 0 are written to get the two edges.
  RecordingTargetDevice device;
  EraseControlAp ap(device);
  ap.write(0x00, 1);
  ap.write(0x00, 0);
  EXPECT_EQ(device.reset_line, (std::vector<bool>{true, false}));
}

struct SystemCallRig {
  explicit SystemCallRig(SystemCallConfig config = {})
      : memory(std::make_shared<SparseMemory>()), bus(device, memory, config), config(config) {}
  // The host's call: SYSARG, SYSREQ, then wait for bits 31 and 28 to clear.
  int call(std::uint32_t argument, std::uint32_t request) {
    // The argument goes first because the request write starts the call, and with no busy reads
    // configured it would finish inside that very write.
    bus.write(config.sysarg_address, 4, argument);
    bus.write(config.sysreq_address, 4, request);
    return poll([&] { return bus_read(bus, config.sysreq_address); },
                [](std::uint32_t v) { return (v & 0x90000000u) == 0; });
  }
  // Valid after a completed protection query, whose result holds the level from bit 12 upwards.
  // Another call overwrites that result.
  std::uint32_t protection_bits() { return (bus_read(bus, config.sysreq_address) >> 12) & 0xFFu; }

  // Members are initialized in this order, so device and memory exist before bus refers to them.
  // The bus is built from the constructor parameter config, not from the member of the same name,
  // which is initialized last.
  RecordingTargetDevice device;
  std::shared_ptr<SparseMemory> memory;
  SystemCallBus bus;
  SystemCallConfig config;
};

TEST(SystemCallModel, ProtectionQueryAndWriteProtectionLevelOne) {
  SystemCallRig rig;
  // 0xD3B6 is the key for opcode 0, the protection query.
  EXPECT_EQ(rig.call(0xD3B6, 0x80000000), 3) << "two busy reads, then done";
  EXPECT_EQ(rig.protection_bits(), kProtectionProtected);
  EXPECT_EQ(bus_read(rig.bus, rig.config.sysarg_address), 0xA0000000u);

  EXPECT_GT(rig.call(0xE8B6, 0x80000015), 0);  // pump frequency: no effect
  // The argument 0x2E0B6 carries the right key for opcode 0x0D but level 2, so the call is
  // accepted and nothing is erased.
  EXPECT_GT(rig.call((2u << 16) + 0xE0B6, 0x8000000D), 0);
  EXPECT_EQ(rig.device.mass_erases, 0) << "only level 1 erases";
  EXPECT_GT(rig.call((1u << 16) + 0xE0B6, 0x8000000D), 0);
  EXPECT_EQ(rig.device.mass_erases, 1);
  rig.call(0xD3B6, 0x80000000);
  EXPECT_EQ(rig.protection_bits(), kProtectionOpen);

  rig.call(0x1234, 0x80000000);  // wrong key
  EXPECT_EQ(bus_read(rig.bus, rig.config.sysarg_address), 0xF0000001u);
  // The six calls are two queries, the pump call, the two protection writes and the refused one; a
  // refused call is logged too.
  ASSERT_EQ(rig.bus.calls().size(), 6u);
  EXPECT_FALSE(rig.bus.calls().back().accepted);

  rig.bus.write(0x20000000, 2, 0xE7FE);  // the host's idle loop goes to RAM
  // The halfword 0xE7FE is stored low byte first, so 0xFE sits at the lower address.
  EXPECT_EQ(rig.memory->byte(0x20000000), 0xFEu);
}

TEST(SystemCallModel, KnobsMoveTheWordsAndFreezeTheCall) {
  SystemCallConfig config;
  config.sysreq_address = 0x40000004;
  config.sysarg_address = 0x40000008;
  config.protection = kProtectionKilled;
  SystemCallRig killed(config);
  // The key is right, yet run() refuses the level 1 write in the killed state before it reaches
  // the erase.
  killed.call((1u << 16) + 0xE0B6, 0x8000000D);
  EXPECT_EQ(killed.device.mass_erases, 0) << "a killed device stays killed";
  killed.call(0xD3B6, 0x80000000);
  EXPECT_EQ(killed.protection_bits(), kProtectionKilled);

  config.never_completes = true;
  SystemCallRig frozen(config);
  // Bits 31 and 28 stay set on each read, so the poll gives up. finish_call is not reached, which
  // is why the call log is empty.
  EXPECT_EQ(frozen.call(0xD3B6, 0x80000000), -1);
  EXPECT_TRUE(frozen.bus.calls().empty());
}

}  // namespace
}  // namespace kvemu::arm
