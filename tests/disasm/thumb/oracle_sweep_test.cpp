// Every 16-bit encoding and generated words of every 32-bit group, against
// llvm-mc and arm-none-eabi-objdump, modulo the reviewed differences.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "thumb_comparison.h"

namespace kv::disasm::thumb_testing {
namespace {

// Both tests start here, and every encoding gets its own address from this base on, because
// PC-relative text depends on where the instruction sits.
constexpr std::uint32_t sweep_base_address = 0x00100000;

void skip_without(OracleKind oracle) {
  if (oracle_program(oracle).empty()) GTEST_SKIP() << oracle_name(oracle) << " is not installed";
}

// gtest accepts only ASCII letters, digits and underscores in a parameterized test's name, hence
// "llvm_mc" without a hyphen.
std::string oracle_test_name(const ::testing::TestParamInfo<OracleKind>& info) {
  return info.param == OracleKind::llvm_mc ? "llvm_mc" : "objdump";
}

class Thumb16OracleTest : public ::testing::TestWithParam<OracleKind> {};

TEST_P(Thumb16OracleTest, EveryHalfwordBelowTheWidePrefixesMatches) {
  skip_without(GetParam());
  std::vector<ThumbEncoding> encodings;
  // A first halfword of 0xE800 or above starts a 32-bit Thumb instruction, so stopping there
  // leaves exactly the 0xE800 = 59392 narrow encodings. Their second halfword is unused and set to
  // zero.
  for (std::uint32_t hw = 0; hw < 0xE800; ++hw) encodings.push_back({static_cast<std::uint16_t>(hw), 0});
  const ComparisonReport report = compare_with_oracle(GetParam(), encodings, sweep_base_address);
  // The count takes in matches and mismatches alike. Without this check, a run that compared
  // nothing would pass on its empty mismatch list.
  EXPECT_EQ(report.compared, encodings.size());
  EXPECT_TRUE(report.mismatches.empty()) << report.summary();
}

INSTANTIATE_TEST_SUITE_P(Oracles, Thumb16OracleTest,
                         ::testing::Values(OracleKind::llvm_mc, OracleKind::objdump), oracle_test_name);

// A 32-bit group: the bits its encodings share, the rest drawn at random.
struct WideGroup {
  // Becomes part of the test name, so it must be unique in the table and keep to letters, digits
  // and underscores.
  const char* name;
  // A set mask bit is fixed to the same bit of the value, and a clear one is random. The value
  // must have no bits outside its mask, or those would be forced to one in each word.
  std::uint16_t hw1_mask;
  std::uint16_t hw1_value;
  std::uint16_t hw2_mask;
  std::uint16_t hw2_value;
};

// Rows may overlap: miscellaneous_control lies wholly within branches, and its own row gives that
// small space a full share of draws. The coprocessor mask leaves bit 12 free, so it spans both
// 0xEC00-0xEFFF and 0xFC00-0xFFFF.
constexpr WideGroup wide_groups[] = {
    {"modified_immediate", 0xFA00, 0xF000, 0x8000, 0x0000},
    {"plain_immediate", 0xFA00, 0xF200, 0x8000, 0x0000},
    {"shifted_register", 0xFE00, 0xEA00, 0x0000, 0x0000},
    {"register_data_processing", 0xFF00, 0xFA00, 0x0000, 0x0000},
    {"parallel_and_saturating", 0xFF80, 0xFA80, 0xF000, 0xF000},
    {"multiply", 0xFF80, 0xFB00, 0x0000, 0x0000},
    {"long_multiply_divide", 0xFF80, 0xFB80, 0x0000, 0x0000},
    {"load_store_multiple", 0xFE40, 0xE800, 0x0000, 0x0000},
    {"dual_exclusive_table_branch", 0xFE40, 0xE840, 0x0000, 0x0000},
    {"store_single", 0xFF10, 0xF800, 0x0000, 0x0000},
    {"load_byte_and_preload", 0xFE70, 0xF810, 0x0000, 0x0000},
    {"load_halfword", 0xFE70, 0xF830, 0x0000, 0x0000},
    {"load_word", 0xFE70, 0xF850, 0x0000, 0x0000},
    {"unallocated_loads_and_stores", 0xFE70, 0xF870, 0x0000, 0x0000},
    {"branches", 0xF800, 0xF000, 0x8000, 0x8000},
    {"miscellaneous_control", 0xFB80, 0xF380, 0xD000, 0x8000},
    {"coprocessor", 0xEC00, 0xEC00, 0x0000, 0x0000},
};

constexpr std::size_t encodings_per_group = 30000;

std::vector<ThumbEncoding> generate(const WideGroup& group) {
  // The seed depends on the group alone, so a failure repeats on the next run and both oracles see
  // the same words. Mixing in hw2_value separates modified_immediate from branches, which share
  // the hw1_value 0xF000.
  std::mt19937 random(0x7468756Du ^ group.hw1_value ^ (std::uint32_t{group.hw2_value} << 16));
  std::vector<ThumbEncoding> encodings;
  for (std::size_t i = 0; i < encodings_per_group; ++i) {
    const auto word = static_cast<std::uint32_t>(random());
    // For multiply, a low half of 0x1234 keeps 0x0034 under the inverted mask 0x007F and becomes
    // 0xFB34. The inverted mask also lets the upper half of the word through, which the cast
    // drops.
    const auto hw1 = static_cast<std::uint16_t>((word & ~group.hw1_mask) | group.hw1_value);
    const auto hw2 = static_cast<std::uint16_t>(((word >> 16) & ~group.hw2_mask) | group.hw2_value);
    encodings.push_back({hw1, hw2});
  }
  return encodings;
}

class Thumb32OracleTest : public ::testing::TestWithParam<std::tuple<WideGroup, OracleKind>> {};

TEST_P(Thumb32OracleTest, GeneratedWordsMatch) {
  const auto& [group, oracle] = GetParam();
  skip_without(oracle);
  const std::vector<ThumbEncoding> encodings = generate(group);
  const ComparisonReport report = compare_with_oracle(oracle, encodings, sweep_base_address);
  EXPECT_EQ(report.compared, encodings.size());
  EXPECT_TRUE(report.mismatches.empty()) << report.summary();
}

INSTANTIATE_TEST_SUITE_P(Groups, Thumb32OracleTest,
                         ::testing::Combine(::testing::ValuesIn(wide_groups),
                                            ::testing::Values(OracleKind::llvm_mc, OracleKind::objdump)),
                         [](const ::testing::TestParamInfo<std::tuple<WideGroup, OracleKind>>& info) {
                           // Yields names such as multiply_objdump.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  (std::get<1>(info.param) == OracleKind::llvm_mc ? "llvm_mc" : "objdump");
                         });

}  // namespace
}  // namespace kv::disasm::thumb_testing
