// The debug library in-process against the emulated M4 for the memory
// commands: a pattern in a RAM window the firmware leaves alone, an extra
// RAM region across 0xFFFFFF (the S2/S3 boundary of S-records), and the
// host's output texts without class character and line end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_target.h"

namespace uicmdtest {

inline constexpr std::uint32_t kWindow = 0x20004000;
inline constexpr std::uint32_t kWindowSize = 0x100;
inline constexpr std::uint32_t kHighRam = 0x00FFF000;
inline constexpr std::uint32_t kHighRamSize = 0x2000;

// Upper-case hexadecimal, as command lines take it.
std::string hex(std::uint32_t value);

class MemoryCommandTest : public ::testing::Test {
 protected:
  MemoryCommandTest();
  void SetUp() override;

  // The texts one command line writes.
  std::vector<std::string> output_of(const std::string& line);
  // Those of them that begin with `prefix`.
  std::vector<std::string> texts_starting(const std::string& line, const std::string& prefix);
  std::vector<std::uint8_t> peek(std::uint32_t address, std::uint32_t count);
  void load(std::uint32_t address, const std::vector<std::uint8_t>& bytes);

  enginetest::EngineTarget t;
};

}  // namespace uicmdtest
