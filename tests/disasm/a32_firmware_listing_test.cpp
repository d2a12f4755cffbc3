// A real ARM-state program built with the cross compiler: its listing names
// call targets by symbol, and every word agrees with both oracles modulo the
// reviewed differences.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "disasm_fixture.h"
#include "oracle/text_scan.h"
#include "oracle_fixture.h"

namespace kv::disasm::testing {
namespace {

using oracle::OracleKind;

// Both tests place the first word here. Branch targets worked out from this base meet the nm
// addresses only if the sample is linked at the same address.
constexpr std::uint32_t sample_base = 0x8000;

// Joins bytes in little-endian order whatever the host's own order is. One to three trailing bytes
// are dropped, so 10 bytes give 2 words, and a file that can't be opened gives an empty vector
// instead of an error.
std::vector<std::uint32_t> read_words(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
    words.push_back(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                    (static_cast<std::uint32_t>(bytes[i + 3]) << 24));
  return words;
}

// "00008000 T checksum" lines of nm, code symbols only.
std::map<std::uint32_t, std::string> read_code_symbols(const std::string& path) {
  std::map<std::uint32_t, std::string> symbols;
  std::ifstream in(path);
  std::string address, type, name;
  // Extraction ignores line ends, so each line must hold exactly three fields to keep the loop in
  // step. When two code symbols share an address, the later line's name wins.
  while (in >> address >> type >> name)
    if (type == "T" || type == "t")
      symbols[static_cast<std::uint32_t>(std::stoul(address, nullptr, 16))] = name;
  return symbols;
}

// "AAAAAAAA  [WWWWWWWW] text"
bool has_a32_line_layout(const std::string& line) {
  // The fixed part takes 8 + 3 + 8 + 2 = 21 characters, so the length test demands some text after
  // it and keeps the later positions in range.
  return line.size() > 21 && oracle::is_upper_hex(line.substr(0, 8)) && line.compare(8, 3, "  [") == 0 &&
         oracle::is_upper_hex(line.substr(11, 8)) && line.compare(19, 2, "] ") == 0;
}

class FirmwareListingTest : public DisasmFixture {
 protected:
  void SetUp() override {
    DisasmFixture::SetUp();
    if (std::string(KV_DISASM_SAMPLE_BINARY).empty()) GTEST_SKIP() << "arm-none-eabi-gcc is not installed";
    words = read_words(KV_DISASM_SAMPLE_BINARY);
    // A fatal failure here keeps the test body from running on an empty image, where its loop
    // would check no line at all.
    ASSERT_FALSE(words.empty());
  }
  std::vector<std::uint32_t> words;
};

TEST_F(FirmwareListingTest, ListingNamesCallsBySymbolAndKeepsTheLineLayout) {
  const auto symbols = read_code_symbols(KV_DISASM_SAMPLE_SYMBOLS);
  ASSERT_GT(symbols.size(), 5u);
  env.symbols.insert(symbols.begin(), symbols.end());
  env.put_code(sample_base, words);

  std::ofstream listing(KV_DISASM_SAMPLE_LISTING);
  std::set<std::string> called;
  std::uint32_t address = sample_base;
  const std::uint32_t end = sample_base + 4u * static_cast<std::uint32_t>(words.size());
  // The loop has no step of its own: disassemble_at takes the address by reference and moves it
  // past the decoded instruction.
  while (address < end) {
    DisasmText text;
    disassemble_at(text, address);
    const std::string line(text.view());
    listing << line << '\n';
    EXPECT_TRUE(has_a32_line_layout(line)) << line;
    // Column 20 is the blank after the bracket, so the callee's name starts at 24. BLX and
    // conditional forms such as BLEQ don't match.
    if (line.compare(20, 4, " BL ") == 0) called.insert(line.substr(24));
  }
  for (const char* callee :
       {"checksum", "dispatch", "multiply_wide", "bit_fields", "system_control", "traps"})
    EXPECT_TRUE(called.count(callee)) << "no BL " << callee << " in " << KV_DISASM_SAMPLE_LISTING;
}

class FirmwareOracleTest : public OracleFixture, public ::testing::TestWithParam<OracleKind> {};

TEST_P(FirmwareOracleTest, EveryWordAgreesModuloReviewedDifferences) {
  if (std::string(KV_DISASM_SAMPLE_BINARY).empty()) GTEST_SKIP() << "arm-none-eabi-gcc is not installed";
  if (oracle::oracle_program(GetParam()).empty())
    GTEST_SKIP() << oracle::oracle_name(GetParam()) << " is not installed";
  const auto words = read_words(KV_DISASM_SAMPLE_BINARY);
  const auto report = oracle::compare_with_oracle(GetParam(), words, sample_base, our_disassembler());
  EXPECT_TRUE(report.mismatches.empty()) << report.mismatches.size() << " of " << report.compared
                                         << " words differ:" << oracle::first_lines(report.mismatches, 40);
  EXPECT_TRUE(report.breaches.empty()) << oracle::first_lines(report.breaches, 40);
  // Without this bound an oracle that decoded nothing would pass with no mismatches. Of 200 words,
  // at least 101 must have been compared.
  EXPECT_GT(report.compared, words.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Oracles, FirmwareOracleTest,
                         ::testing::Values(OracleKind::llvm_mc, OracleKind::objdump), [](const auto& info) {
                           return info.param == OracleKind::llvm_mc ? "LlvmMc" : "Objdump";
                         });

}  // namespace
}  // namespace kv::disasm::testing
