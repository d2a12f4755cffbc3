// What a debugger does to the core over the debug bus, for the core model's
// tests: the v7 debug registers by their architectural offsets, a halt,
// instructions through DBGITR, DCC transfers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "kvemu/cortex_a/cortex_a_core.h"

namespace kvemu::cortex_a::testing {

// Written out here and not taken from v7_debug.h, so a wrong offset in the model makes a test
// fail.
constexpr std::uint32_t kDidr = 0x000, kVcr = 0x01C, kDtrRx = 0x080, kItr = 0x084, kDscr = 0x088,
                        kDtrTx = 0x08C, kDrcr = 0x090, kBvr0 = 0x100, kBcr0 = 0x140, kOslar = 0x300,
                        kOslsr = 0x304;
constexpr std::uint32_t kHalted = 1u << 0, kSdAbort = 1u << 6, kUndefined = 1u << 8, kItrEn = 1u << 13,
                        kHdbgEn = 1u << 14, kInstrCompl = 1u << 24, kTxFull = 1u << 29, kRxFull = 1u << 30;
constexpr std::uint32_t kFastMode = 2u << 20;
constexpr std::uint32_t kMoeMask = 0xFu << 2;
// Register numbers for core_register() and set_core_register(), following R0 to R14.
constexpr unsigned kPc = 15, kCpsr = 16;

// A32 encodings the tests run.
constexpr std::uint32_t kMovR0Pc = 0xE1A0000F, kMovPcR0 = 0xE1A0F000, kMrsR0Cpsr = 0xE10F0000,
                        kMsrCpsrR0 = 0xE12FF000, kBranchSelf = 0xEAFFFFFE, kAddR0One = 0xE2800001,
                        kLdrbR1R0 = 0xE5D01000, kUdf = 0xE7F000F0, kBkpt = 0xE1200070;
// The register number goes into bits 15..12: R5 gives 0xEE005E15.
constexpr std::uint32_t mcr_to_dtrtx(unsigned rt) { return 0xEE000E15u | rt << 12; }
constexpr std::uint32_t mrc_from_dtrrx(unsigned rt) { return 0xEE100E15u | rt << 12; }
// Both transfer one word at R0 and then add 4 to it.
constexpr std::uint32_t kLdcR0PostIncrement = 0xECB05E01, kStcR0PostIncrement = 0xECA05E01;

inline CoreConfig manual_config() {
  CoreConfig config;
  config.instructions_per_access = 0;  // the tests decide when the core executes
  return config;
}

class Debugger {
 public:
  explicit Debugger(CortexACore& core) : core_(core) {}

  // Reads can have side effects: DBGDSCR counts a slow instruction down, and DBGDTRTX clears
  // TXfull and in fast mode issues the latched instruction.
  std::uint32_t read(std::uint32_t offset) {
    std::uint32_t value = 0;
    EXPECT_TRUE(core_.read(core_.config().debug_base + offset, 4, value)) << std::hex << offset;
    return value;
  }
  void write(std::uint32_t offset, std::uint32_t value) {
    EXPECT_TRUE(core_.write(core_.config().debug_base + offset, 4, value)) << std::hex << offset;
  }

  // OS lock off, halting debug and DBGITR on, then a halt request.
  void enable_and_halt() {
    // The lock has to go first, as it keeps the DBGDSCR write out. That write also selects the
    // normal DCC mode, which reg() and set_reg() need.
    write(kOslar, 0);
    write(kDscr, kItrEn | kHdbgEn);
    write(kDrcr, 1);
    ASSERT_TRUE(read(kDscr) & kHalted);
  }
  void restart() { write(kDrcr, 2); }
  // Checks for completion once and does not poll, so it suits cores without an instruction delay.
  // While a sticky exception is set the core drops the instruction without a failure here.
  void execute(std::uint32_t opcode) {
    ASSERT_TRUE(read(kDscr) & kInstrCompl);
    write(kItr, opcode);
  }
  // Replaces whatever DBGDTRTX held, so a word still waiting there must be read first.
  std::uint32_t reg(unsigned n) {
    execute(mcr_to_dtrtx(n));
    EXPECT_TRUE(read(kDscr) & kTxFull);
    return read(kDtrTx);
  }
  // DBGDTRRX must be empty: otherwise the write is dropped and the register receives the older
  // word.
  void set_reg(unsigned n, std::uint32_t value) {
    write(kDtrRx, value);
    execute(mrc_from_dtrrx(n));
  }

 private:
  CortexACore& core_;
};

class CoreTest : public ::testing::Test {
 protected:
  explicit CoreTest(CoreConfig config = manual_config()) : core_(std::move(config)), debugger_(core_) {}

  // Little-endian words of code at `address`.
  void load_words(std::uint32_t address, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t w : words) {
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                     static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
      ASSERT_TRUE(core_.load(address, bytes));
      address += 4;
    }
  }
  std::uint32_t word_at(std::uint32_t address) const {
    std::uint8_t b[4] = {};
    EXPECT_TRUE(core_.peek(address, b));
    // The top byte is widened first, since shifting an int left by 24 could reach its sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }

  CortexACore core_;
  Debugger debugger_;
};

}  // namespace kvemu::cortex_a::testing
