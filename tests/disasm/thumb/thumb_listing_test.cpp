// A Cortex-M4 object built by the test build is listed from start to end and
// compared with both oracles, which also see where each instruction starts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "thumb_comparison.h"
#include "thumb_fixture.h"

namespace kv::disasm::thumb_testing {
namespace {

// Lists a whole compiled binary and hands the same instructions to each oracle that has a program.
// The sample's bytes go into the fake memory from this address on, and the listing loop then
// decodes from one instruction to the next, collecting encodings for the oracles and mnemonics for
// a coverage check. The comparison gets just this base and the encodings, so they must follow each
// other without gaps.
constexpr std::uint32_t flash_base = 0x08000000;

class ThumbListingTest : public ThumbFixture {
 protected:
  std::vector<std::uint8_t> sample() const {
    // A file that cannot be opened gives an empty vector, which the size check in the test then
    // rejects.
    std::ifstream in(KV_THUMB_LISTING_SAMPLE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(ThumbListingTest, CompiledCodeListsLikeTheOracles) {
  if (std::string(KV_THUMB_LISTING_SAMPLE).empty()) GTEST_SKIP() << "arm-none-eabi-gcc is not installed";
  const std::vector<std::uint8_t> code = sample();
  ASSERT_GT(code.size(), 200u);
  ASSERT_EQ(code.size() % 2, 0u);
  for (std::size_t i = 0; i < code.size(); ++i)
    env.put_byte(static_cast<std::uint32_t>(flash_base + i), code[i]);

  std::vector<ThumbEncoding> encodings;
  std::set<std::string> mnemonics;
  std::uint32_t address = flash_base;
  const std::uint32_t end = flash_base + static_cast<std::uint32_t>(code.size());
  while (address < end) {
    const std::uint32_t start = address;
    DisasmText line;
    disassemble_at(line, address);
    const std::uint16_t hw1 = env.cached_read_word(start);
    // Two bytes of progress mean a narrow instruction, whose hw2 is set to 0 instead of the next
    // instruction's halfword.
    const std::uint16_t hw2 = address - start == 4 ? env.cached_read_word(start + 2u) : 0;
    encodings.push_back({hw1, hw2});
    const std::string text = line.str().substr(23);
    mnemonics.insert(text.substr(0, text.find(' ')));
  }
  // A wide instruction that starts in the last halfword would leave address at end + 2.
  EXPECT_EQ(address, end) << "the last instruction runs past the code";

  for (const char* expected :
       {"SDIV", "UMULL", "SMLAL", "UBFX", "TBB", "RBIT", "REV16", "QADD", "SMLAD", "LDREX", "STREX",
        "MRS",  "MSR",   "CPSID", "DSB",  "ISB", "WFI",  "SVC",   "BKPT", "PUSH",  "POP"})
    EXPECT_TRUE(mnemonics.count(expected)) << expected << " is missing from the listing";

  for (const OracleKind oracle : {OracleKind::llvm_mc, OracleKind::objdump}) {
    if (oracle_program(oracle).empty()) continue;
    const ComparisonReport report = compare_with_oracle(oracle, encodings, flash_base);
    EXPECT_TRUE(report.mismatches.empty()) << report.summary();
  }
}

}  // namespace
}  // namespace kv::disasm::thumb_testing
