// A core loaded with a few hand-assembled Thumb instructions behind a
// vector table (stack 0x20001000, entry 0x40), halted at the entry.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <initializer_list>
#include <vector>

#include "debugger.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace kvemu::cortex_m::testing {

constexpr std::uint32_t kStackTop = 0x20001000, kEntry = 0x40;

// Encodings used by the programs.
constexpr std::uint16_t kMovsR0(std::uint8_t imm) { return static_cast<std::uint16_t>(0x2000u | imm); }
constexpr std::uint16_t kAddsR0One = 0x3001, kAddsR0Two = 0x3002, kBranchBackOne = 0xE7FD,
                        kBranchSelf = 0xE7FE;
constexpr std::uint16_t kWfi = 0xBF30, kNop = 0xBF00, kUdf = 0xDE00;
constexpr std::uint16_t kBkpt(std::uint8_t imm) { return static_cast<std::uint16_t>(0xBE00u | imm); }

inline std::uint32_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

inline CoreConfig manual_config(CoreType type = CoreType::m4) {
  CoreConfig config = default_config(type);
  config.instructions_per_access = 0;  // the tests decide when the core executes
  return config;
}

class CoreTest : public ::testing::Test {
 protected:
  explicit CoreTest(CoreConfig config = manual_config()) : core_(std::move(config)), debugger_(core_) {}

  // The program at the entry, then reset with vector catch.
  void start(std::initializer_list<std::uint16_t> code) {
    debugger_.write(0x0, kStackTop);
    debugger_.write(0x4, kEntry | 1u);
    debugger_.load_halfwords(kEntry, std::vector<std::uint16_t>(code));
    debugger_.reset_and_catch();
    ASSERT_TRUE(core_.core_halted());
  }

  CortexMCore core_;
  Debugger debugger_;
};

}  // namespace kvemu::cortex_m::testing
