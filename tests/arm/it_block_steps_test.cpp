// Single steps of the debug library through T32 IT blocks on the emulated
// Cortex-A core and on the AArch32 core of the emulated ARMv8 cluster, against
// what gdb-multiarch saw stepping the same code on qemu: one stop after each
// instruction, condition-failed ones included, with the same r0 and r1.
// Run by tests/gdbtestsuite/it_blocks_a_profile_test.sh, which gives the code
// (KV_IT_BLOCKS_IMAGE, a raw image of it_blocks.S) and qemu's steps
// (KV_IT_BLOCKS_STEPS, lines "step <PC - it_blocks> <r0> <r1>").
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "armv8_fixture.h"
#include "ca_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/armv8_debug_registers.h"

namespace kv::testing {
namespace {

using namespace kv::arm;

// In the RAM of both models, and no address either runs from at reset.
constexpr std::uint32_t kItBlocks = 0x8000;

struct Step {
  std::uint32_t offset = 0, r0 = 0, r1 = 0;
  bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
  return out << "step " << s.offset << ' ' << s.r0 << ' ' << s.r1;
}

std::string named_file(const char* variable) {
  const char* path = std::getenv(variable);
  return path == nullptr ? std::string() : std::string(path);
}

std::vector<std::uint8_t> image() {
  std::ifstream in(named_file("KV_IT_BLOCKS_IMAGE"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Step> qemu_steps() {
  std::ifstream in(named_file("KV_IT_BLOCKS_STEPS"));
  std::vector<Step> steps;
  std::string line, word;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Step s;
    if (fields >> word >> s.offset >> s.r0 >> s.r1 && word == "step") steps.push_back(s);
  }
  return steps;
}

// Steps the current core, halted at kItBlocks in T32 state on `code`, once
// for each of qemu's steps. A load the debugger has the core execute while it
// is halted inside a block runs whatever the block's condition.
void expect_steps_as_on_qemu(const std::vector<std::uint8_t>& code, const std::vector<Step>& expected) {
  ASSERT_FALSE(expected.empty()) << "no qemu steps given (KV_IT_BLOCKS_STEPS)";
  ASSERT_GE(code.size(), 4u);
  const std::uint32_t first_word = code[0] | code[1] << 8 | code[2] << 16 | std::uint32_t{code[3]} << 24;
  for (const Step& want : expected) {
    arm_single_step();
    const Step got{static_cast<std::uint32_t>(arm_read_pc()) - kItBlocks,
                   static_cast<std::uint32_t>(arm_read_core_register(0)),
                   static_cast<std::uint32_t>(arm_read_core_register(1))};
    ASSERT_EQ(got, want);
    ASSERT_EQ(arm_read_data_long(kItBlocks), first_word) << "read after the " << want;
    ASSERT_EQ(arm_read_data_byte(kItBlocks + 1), code[1]) << "read after the " << want;
  }
}

class CortexAItBlockTest : public CortexATest {};
class Armv8ItBlockTest : public Armv8Test {};

TEST_F(CortexAItBlockTest, StepsThroughT32ItBlocksAsQemuDoes) {
  kvemu::cortex_a::CoreConfig config;
  config.instructions_per_access = 20;
  ASSERT_NO_FATAL_FAILURE(halted(config));
  const std::vector<std::uint8_t> code = image();
  ASSERT_FALSE(code.empty()) << "no image given (KV_IT_BLOCKS_IMAGE)";
  load(kItBlocks, code);
  ASSERT_NO_FATAL_FAILURE(halt_at(kItBlocks, true));
  arm_write_core_register(1, 0);
  expect_steps_as_on_qemu(code, qemu_steps());
}

TEST_F(Armv8ItBlockTest, TheAarch32CoreStepsThroughT32ItBlocksAsQemuDoes) {
  kvemu::armv8::ClusterConfig config;
  config.instructions_per_access = 20;
  ASSERT_NO_FATAL_FAILURE(halted(config, true, 2));
  const std::vector<std::uint8_t> code = image();
  ASSERT_FALSE(code.empty()) << "no image given (KV_IT_BLOCKS_IMAGE)";
  load(kItBlocks, code);
  arm_write_core_register(v8::kCpsr, arm_read_core_register(v8::kCpsr) | v8::kCpsrThumb);
  arm_write_core_register(v8::kPc, kItBlocks);
  arm_write_core_register(1, 0);
  expect_steps_as_on_qemu(code, qemu_steps());
}

}  // namespace
}  // namespace kv::testing
