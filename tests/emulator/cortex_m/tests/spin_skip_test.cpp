// A polling loop counted in whole passes ends exactly where executing every
// pass ends: each program runs on a core that skips spins and on one that
// executes every instruction, with the same slices, and after each slice the
// registers, the memory, the counts, the DWT cycle counter and the flash
// controller's busy time must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core_fixture.h"

namespace kvemu::cortex_m::testing {
namespace {

constexpr std::uint32_t kWord = 0x20000100;  // the word the programs poll or count in
constexpr std::uint32_t kDwtControl = 0xE0001000, kDwtCycleCounter = 0xE0001004;
constexpr std::uint32_t kFlashRegs = 0x400E0000;
constexpr std::uint32_t kFlashStatus = kFlashRegs + FlashController::kStatus;

// Waits for kWord to leave 0, then counts r2 up once and stays.
const std::vector<std::uint16_t> kPollWord = {
    0x4903,          // 0x40 ldr r1, =kWord
    0x6808,          // 0x42 ldr r0, [r1]
    0x2800,          // 0x44 cmp r0, #0
    0xD0FC,          // 0x46 beq 0x42
    0x3201,          // 0x48 adds r2, #1
    0xE7FE,          // 0x4A b .
    kNop,   kNop,    //
    0x0100, 0x2000,  // 0x50 kWord
};
// The same wait through a call, as a running flash algorithm polls its mailboxes.
const std::vector<std::uint16_t> kPollThroughACall = {
    0x4C05,          // 0x40 ldr r4, =kWord
    0x4620,          // 0x42 mov r0, r4
    0xF000, 0xF804,  // 0x44 bl 0x50
    0x2B00,          // 0x48 cmp r3, #0
    0xD0FA,          // 0x4A beq 0x42
    0x3201,          // 0x4C adds r2, #1
    0xE7FE,          // 0x4E b .
    0x6803,          // 0x50 ldr r3, [r0]
    0x4770,          // 0x52 bx lr
    kNop,   kNop,    //
    0x0100, 0x2000,  // 0x58 kWord
};
// The registers repeat at every pass, but each pass stores one more into kWord.
const std::vector<std::uint16_t> kCountInMemory = {
    0x4903,          // 0x40 ldr r1, =kWord
    0x6808,          // 0x42 ldr r0, [r1]
    0x3001,          // 0x44 adds r0, #1
    0x6008,          // 0x46 str r0, [r1]
    0x2000,          // 0x48 movs r0, #0
    0xE7FA,          // 0x4A b 0x42
    kNop,   kNop,    //
    0x0100, 0x2000,  // 0x50 kWord
};
// The registers repeat while the controller is busy; the pass after it ends
// leaves, and r2 counts from then on, so a late leave shows.
const std::vector<std::uint16_t> kPollFlashBusy = {
    0x4903,          // 0x40 ldr r1, =STATUS
    0x6808,          // 0x42 ldr r0, [r1]
    0x07C0,          // 0x44 lsls r0, r0, #31
    0xD1FC,          // 0x46 bne 0x42
    0x3201,          // 0x48 adds r2, #1
    kBranchBackOne,  // 0x4A b 0x48
    kNop,
    kNop,  //
    static_cast<std::uint16_t>(kFlashStatus),
    static_cast<std::uint16_t>(kFlashStatus >> 16),
};
const std::vector<std::uint16_t> kCountInRegister = {kAddsR0One, kBranchBackOne};

CoreConfig config(bool skip_spins) {
  CoreConfig c = manual_config();
  c.flash_controller = FlashControllerConfig{};
  c.skip_spins = skip_spins;
  return c;
}

struct Side {
  explicit Side(bool skip_spins) : core(config(skip_spins)), debugger(core) {}
  CortexMCore core;
  Debugger debugger;
};

class SpinSkipTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::uint16_t>& code, const std::function<void(Debugger&)>& before_resume) {
    for (Side* side : {&skipping_, &executing_}) {
      Debugger& d = side->debugger;
      d.write(0x0, kStackTop);
      d.write(0x4, kEntry | 1u);
      d.load_halfwords(kEntry, code);
      d.reset_and_catch();
      ASSERT_TRUE(side->core.core_halted());
      d.write(kDemcr, 1u << 24);
      d.write(kDwtControl, 1);
      for (unsigned r = 0; r <= 4; ++r) d.set_reg(r, 0);
      d.write(kWord, 0);
      if (before_resume) before_resume(d);
      d.resume();
    }
  }

  void run_both(std::uint64_t n) { EXPECT_EQ(skipping_.core.run_for(n), executing_.core.run_for(n)); }

  void expect_same(const std::string& when) {
    SCOPED_TRACE(when);
    std::vector<std::uint32_t> seen[2];
    Side* sides[] = {&skipping_, &executing_};
    for (int k = 0; k < 2; ++k) {
      Debugger& d = sides[k]->debugger;
      d.halt();
      for (unsigned r : {0u, 1u, 2u, 3u, 4u, 13u, 14u, kPc, kXpsr}) seen[k].push_back(d.reg(r));
      seen[k].push_back(d.read(kWord));
      seen[k].push_back(d.read(kDwtCycleCounter));
      seen[k].push_back(d.read(kFlashStatus));
      seen[k].push_back(static_cast<std::uint32_t>(sides[k]->core.counters().instructions));
      d.resume();
    }
    EXPECT_EQ(seen[0], seen[1]) << "r0-r4, sp, lr, pc, xpsr, the word, cycles, flash status, instructions";
  }

  Side skipping_{true};
  Side executing_{false};
};

void erase_a_sector(Debugger& d) {
  d.write(kFlashRegs + FlashController::kAddress, 0x1000);
  d.write(kFlashRegs + FlashController::kCommand, static_cast<std::uint32_t>(FlashCommand::erase_sector));
}

TEST_F(SpinSkipTest, SkippedPassesEndAsExecutedOnes) {
  struct Case {
    const char* name;
    const std::vector<std::uint16_t>& program;
    std::function<void(Debugger&)> before_resume;
    bool spins;             // passes are skipped
    std::uint32_t left_at;  // where the core stays once the wait is over; 0: it does not stay
  };
  const Case cases[] = {
      {"polling a word while the flash controller is busy", kPollWord, erase_a_sector, true, 0x4A},
      {"polling through a call", kPollThroughACall, nullptr, true, 0x4E},
      {"counting in memory", kCountInMemory, nullptr, false, 0},
      {"polling the busy flash controller", kPollFlashBusy, erase_a_sector, false, 0},
      {"counting in a register", kCountInRegister, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t skipped_before = skipping_.core.counters().skipped_in_spins;
    ASSERT_NO_FATAL_FAILURE(start(c.program, c.before_resume));
    for (std::uint64_t slice : {1u, 2u, 7u, 100u, 333u, 1000u, 12345u}) {
      run_both(slice);
      expect_same("a slice of " + std::to_string(slice));
    }
    for (Side* side : {&skipping_, &executing_}) side->debugger.write(kWord, 1);  // the wait ends
    run_both(50);
    expect_same("after the word changed");
    const std::uint64_t skipped = skipping_.core.counters().skipped_in_spins - skipped_before;
    if (c.spins) {
      EXPECT_GT(skipped, 10000u);
    } else {
      EXPECT_EQ(skipped, 0u);
    }
    EXPECT_EQ(executing_.core.counters().skipped_in_spins, 0u);
    if (c.left_at != 0) {
      skipping_.debugger.halt();
      EXPECT_EQ(skipping_.debugger.reg(kPc), c.left_at);
      EXPECT_EQ(skipping_.debugger.reg(2), 1u);
    }
  }
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
