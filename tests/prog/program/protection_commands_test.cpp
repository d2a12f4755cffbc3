// UN and CP on the emulated M4: the running test algorithm answers command
// 34 with the flash controller's unlock key, the engine reloads it and
// programs the key through the pipeline, and the controller lifts its
// protection when the key is in place; so a sector that refused ER before
// UN is erased after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "kv/prog/algo/flash_block_lists.h"

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kvemu::cortex_m::FlashEventKind;

// Checks how UN lifts sector protection, and how CP refuses bad levels, with the test algorithm
// running on an emulated core. Protection is visible in two places, the engine's list of protected
// blocks and the flash controller itself, and the tests compare both. A typical test protects two
// sectors, selects the algorithm with CM, runs UN, then looks at the flash bytes, the controller's
// event trace and the list. Sectors have to be protected before CM, after which the list is
// expected to hold them.
const Bytes kUnlockKey = KVALGO_UNLOCK_KEY;

// Takes the configuration by value, so the caller's copy keeps its key. It must have a flash
// controller, which is used without a check.
kvemu::cortex_m::CoreConfig without_unlock(kvemu::cortex_m::CoreConfig core) {
  core.flash_controller->unlock_key.clear();
  return core;
}

class ProtectionCommands : public PacedAlgorithmRig {
 protected:
  // The core is a parameter so that a derived fixture can run the same helpers on a changed model.
  explicit ProtectionCommands(kvemu::cortex_m::CoreConfig core = algorithm_m4())
      : PacedAlgorithmRig(std::move(core)) {}

  std::int32_t run(const std::string& line) {
    // Clears the code left by the previous line, so that the returned one belongs to this line.
    prog_clear_programming_error();
    return execute(line);
  }

  // CM with the 64 KiB and 128 KiB sectors protected.
  void select_protected(const std::string& file, const std::string& base = "0") {
    flash().set_protected(4, true);
    flash().set_protected(5, true);
    ASSERT_EQ(run("CM " + file + " " + base), 0) << ::testing::PrintToString(sandbox.host.output());
    ASSERT_EQ(kv::prog::algo::protected_blocks().size(), 2u);
    // Drops what CM printed and did to the flash, so that later checks on output and program
    // events see just the command under test.
    sandbox.host.clear_output();
    flash().clear_trace();
  }

  Bytes flash_bytes(std::uint32_t address, std::size_t count) {
    Bytes bytes(count);
    EXPECT_TRUE(probe.core().peek(address, bytes));
    return bytes;
  }

  // The trace also records other events such as sector erases, so program events are counted by
  // kind.
  std::size_t programs() {
    const auto& trace = flash().trace();
    return static_cast<std::size_t>(std::count_if(
        trace.begin(), trace.end(), [](const auto& event) { return event.kind == FlashEventKind::program; }));
  }

  std::string output() const { return ::testing::PrintToString(sandbox.host.output()); }
};

TEST_F(ProtectionCommands, UnProgramsTheUnlockDataAndTheProtectedSectorsEraseAfterwards) {
  select_protected(kRunning);
  // The range lies within the first protected sector, 10000 to 1FFFF. The same line is repeated
  // after UN, so the protection is what makes the difference.
  EXPECT_NE(run("ER 10000 10FFE"), 0) << "a protected sector refuses the erase";
  EXPECT_TRUE(shown("ERROR: Flash Protection enabled. 00010000-0001FFFF")) << output();

  ASSERT_EQ(run("UN"), 0) << output();
  EXPECT_TRUE(shown("Flash protection disabled."));
  EXPECT_TRUE(kv::prog::algo::protected_blocks().empty());
  // The key itself stays in flash at its own address, in addition to lifting the protection.
  EXPECT_EQ(flash_bytes(KVALGO_UNLOCK_ADDRESS, kUnlockKey.size()), kUnlockKey);
  EXPECT_FALSE(flash().is_protected(4));
  EXPECT_FALSE(flash().is_protected(5));

  ASSERT_EQ(run("ER 10000 10FFE"), 0) << output();
  const auto& trace = flash().trace();
  // Searches from the end to get the latest sector erase, not one an earlier command may have left
  // in the trace.
  const auto erase = std::find_if(trace.rbegin(), trace.rend(), [](const auto& event) {
    return event.kind == FlashEventKind::erase_sector;
  });
  ASSERT_NE(erase, trace.rend());
  EXPECT_EQ(erase->address, 0x10000u);
  EXPECT_EQ(erase->errors, 0u);
}

TEST_F(ProtectionCommands, TheUnlockDataGoesToItsTargetAddressWhateverTheBaseAddress) {
  // The base address shifts user addresses for the module, but the key's address comes from the
  // algorithm and is used as it is.
  select_protected(kRunning, "10000000");
  ASSERT_EQ(run("UN"), 0) << output();
  EXPECT_EQ(flash_bytes(KVALGO_UNLOCK_ADDRESS, kUnlockKey.size()), kUnlockKey);
  EXPECT_FALSE(flash().is_protected(5));
}

TEST_F(ProtectionCommands, UnlockFailuresEndWithTheirCodes) {
  struct Case {
    const char* what;
    std::uint32_t padding;  // bytes the algorithm adds to the length it reports
    std::string header;     // lines put in front of the algorithm file
    std::int32_t code;
    std::vector<std::string> texts;
  };
  // In the first row the padding of 16384 is added to the key's 16 bytes, giving the 16400 in the
  // message. The second row keeps the true length but limits the module to 1000 to 3FFFF, so the
  // key has no place to go.
  const Case cases[] = {
      {"unlock data longer than the engine's buffer",
       16384,
       "",
       82,
       {"Unlock data of 16400 bytes is longer than its buffer of 16384 bytes.",
        "ERROR: Unable to disable Flash Protection."}},
      {"the unlock data's address outside the module's ranges",
       0,
       "ADDR_RANGE=00001000/0003FFFF/\r\n",
       3,
       {"VERIFY ERROR."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A row with header lines gets its own algorithm file, built from the common one with those
    // lines in front.
    const std::string file = c.header.empty() ? kRunning : variant("ranges.arp", c.header, kRunning);
    select_protected(file);
    ASSERT_TRUE(probe.core().write(KVALGO_REPORT_PADDING, 4, c.padding));
    EXPECT_EQ(run("UN"), c.code);
    for (const std::string& text : c.texts) EXPECT_TRUE(shown(text)) << output();
    // Both failures come before any programming, so controller and list must still agree that the
    // sectors are protected.
    EXPECT_EQ(programs(), 0u) << "nothing reached the flash";
    EXPECT_TRUE(flash().is_protected(5));
    EXPECT_FALSE(kv::prog::algo::protected_blocks().empty());
    // The padding sits in the core's memory and would lengthen the reports of later commands, so
    // it is put back to 0.
    ASSERT_TRUE(probe.core().write(KVALGO_REPORT_PADDING, 4, 0));
  }
}

class ProtectionWithoutUnlock : public ProtectionCommands {
 protected:
  // Passes a core whose controller has no key, while the algorithm and the helpers stay the same.
  ProtectionWithoutUnlock() : ProtectionCommands(without_unlock(algorithm_m4())) {}
};

TEST_F(ProtectionWithoutUnlock, KindZeroProgramsNothingAndStillEmptiesTheList) {
  select_protected(kRunning);
  ASSERT_EQ(run("UN"), 0) << output();
  EXPECT_TRUE(shown("Flash protection disabled."));
  // UN empties the engine's list even though nothing was programmed, so an empty list does not
  // prove that the controller is unlocked.
  EXPECT_TRUE(kv::prog::algo::protected_blocks().empty());
  EXPECT_EQ(programs(), 0u);
  EXPECT_TRUE(flash().is_protected(5)) << "the model had nothing to unlock with";
}

TEST_F(ProtectionCommands, CpReadsItsLevelAndHandsItOn) {
  kv::arm::arm_device_settings().unsecure_support = kv::arm::unsecure_Cypress_Psoc4;
  // Selects the algorithm directly, since these rows need no protected sectors.
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0) << output();
  struct Case {
    const char* line;
    std::int32_t code;
    std::string text;
  };
  // A missing level already fails as a number, with 39. The level 3 converts but is neither 2 nor
  // 4, so it is refused later with a code of its own.
  const Case cases[] = {
      {"CP", 39, "Error converting hexadecimal command number"},
      {"CP 3", 31, "Invalid chip protect level. Valid values are 2 (protected mode) or 4 (kill mode)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each row must find its own message, not one left by the row before.
    sandbox.host.clear_output();
    EXPECT_EQ(run(c.line), c.code);
    EXPECT_TRUE(shown(c.text)) << output();
  }
}

}  // namespace
}  // namespace kvtest
