// Every A32 encoding group against llvm-mc and objdump: our text and the
// oracle's, both reduced to canonical form, must agree once the reviewed
// differences are applied, and our texts must keep the text conventions.
#include <gtest/gtest.h>

#include "oracle/a32_encoding_groups.h"
#include "oracle_fixture.h"

namespace kv::disasm::testing {
namespace {

using oracle::OracleKind;

constexpr std::uint32_t sweep_base = 0x00008000;
constexpr std::size_t words_per_group = 1500;
constexpr std::uint32_t sweep_seed = 0x5EED1234;
// Below this share of compared words the oracle run itself is suspect.
constexpr double minimum_compared_share = 0.25;
constexpr std::size_t reported_lines = 25;

struct SweepParam {
  std::size_t group;
  OracleKind oracle;
};

std::string sweep_name(const ::testing::TestParamInfo<SweepParam>& info) {
  return std::string(oracle::a32_encoding_groups()[info.param.group].name) +
         (info.param.oracle == OracleKind::llvm_mc ? "_LlvmMc" : "_Objdump");
}

class A32OracleSweep : public OracleFixture, public ::testing::TestWithParam<SweepParam> {
 protected:
  void SetUp() override {
    if (oracle::oracle_program(GetParam().oracle).empty())
      GTEST_SKIP() << oracle::oracle_name(GetParam().oracle) << " is not installed";
  }
};

TEST_P(A32OracleSweep, AgreesModuloReviewedDifferences) {
  const oracle::EncodingGroup& group = oracle::a32_encoding_groups()[GetParam().group];
  const auto seed = sweep_seed + static_cast<std::uint32_t>(GetParam().group);
  const auto words = oracle::generate_words(group, words_per_group, seed);
  const oracle::ComparisonReport report =
      oracle::compare_with_oracle(GetParam().oracle, words, sweep_base, our_disassembler());

  EXPECT_TRUE(report.mismatches.empty())
      << report.mismatches.size() << " of " << report.compared
      << " compared words differ:" << oracle::first_lines(report.mismatches, reported_lines);
  EXPECT_TRUE(report.breaches.empty())
      << report.breaches.size()
      << " texts break the conventions:" << oracle::first_lines(report.breaches, reported_lines);
  EXPECT_GE(static_cast<double>(report.compared), minimum_compared_share * static_cast<double>(words.size()))
      << "the oracle decoded too few words for the comparison to mean much";
}

std::vector<SweepParam> all_sweeps() {
  std::vector<SweepParam> params;
  for (std::size_t g = 0; g < oracle::a32_encoding_groups().size(); ++g)
    for (const OracleKind kind : {OracleKind::llvm_mc, OracleKind::objdump}) params.push_back({g, kind});
  return params;
}

INSTANTIATE_TEST_SUITE_P(Groups, A32OracleSweep, ::testing::ValuesIn(all_sweeps()), sweep_name);

}  // namespace
}  // namespace kv::disasm::testing
