// evaluate_argument: symbols, signs and radixes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/map_symbols.h"
#include "kv/dbinfo/per_core.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using namespace kv::command;

// A marker that none of the expected results equals, so a test can tell a value left alone from
// one set to 0 or to a number.
constexpr std::uint32_t kUntouched = 0xC0FFEE;

// Names match exactly; a miss on a known name in any case counts as out of scope.
class TableSymbols final : public MapSymbols {
 public:
  // A hit returns without touching the out-of-scope flag. Only a miss writes it, true for exactly
  // "local" and false for other names, so "LOCAL" counts as in scope.
  std::optional<std::uint32_t> lookup_symbol_address(std::string_view name) override {
    ++lookups;
    const auto hit = symbols.find(std::string(name));
    if (hit != symbols.end()) return hit->second;
    kv::dbinfo::set_symbol_out_of_scope(name == "local");
    return std::nullopt;
  }
  std::map<std::string, std::uint32_t> symbols;
  int lookups = 0;
};

class ArgumentTest : public ::testing::Test {
 protected:
  // Evaluates `text` as word 2 after an evaluation that left kUntouched.
  void evaluate(const std::string& text) {
    // The "!" marks the number as decimal, so the marker goes in whatever default radix the test
    // has set. The ASSERT below ends only this helper, not the calling test.
    parse_command("X !" + std::to_string(kUntouched), "");
    evaluate_argument(2);
    ASSERT_EQ(argument_value(), kUntouched);
    parse_command("X " + text, "");
    evaluate_argument(2);
  }
  kv::testing::SharedSandbox sandbox;
  TableSymbols symbols;
  // Declared after the table it refers to, so it is destroyed first, while the table still exists.
  ScopedMapSymbols use{symbols};
};

// A sign comes before the radix mark: "-!2" is decimal 2 negated modulo 2^32, 0xFFFFFFFE. In the
// long binary word the leading 1 lies above bit 31; it drops out without an error and 1 remains.
// The failing words here leave the previous value in place.
TEST_F(ArgumentTest, NumbersTakeSignPrefixOrSuffixAndOtherwiseRadix16) {
  struct Case {
    const char* word;
    bool error;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"10", false, 16},
      {"!10", false, 10},
      {"10T", false, 10},
      {"$A", false, 10},
      {"%101", false, 5},
      {"101Q", false, 5},
      {"@17", false, 15},
      {"17O", false, 15},
      {"0x1f", false, 31},
      {"-1", false, 0xFFFFFFFF},
      {"+5", false, 5},
      {"-!2", false, 0xFFFFFFFE},
      {"ffffffff", false, 0xFFFFFFFF},
      {"%1"
       "00000000000000000000000000000001",
       false, 1},
      {"H", true, kUntouched},
      {"$", true, kUntouched},
      {"-", true, kUntouched},
      {"0X", true, kUntouched},
      {"@8", true, kUntouched},
      {"8O", true, kUntouched},
      {"%102", true, kUntouched},
  };
  for (const Case& c : cases) {
    evaluate(c.word);
    EXPECT_EQ(argument_error(), c.error) << c.word;
    EXPECT_EQ(argument_value(), c.value) << c.word;
    // Holds for the failing words too: the flag says the word was taken as a number, not that it
    // was a valid one.
    EXPECT_TRUE(kv::dbinfo::get_argument_is_number()) << c.word;
  }
}

TEST_F(ArgumentTest, AMissingWordIsAnErrorWithoutALookUp) {
  parse_command("X", "");
  evaluate_argument(2);
  EXPECT_TRUE(argument_error());
  // The error is raised before the symbol table is asked.
  EXPECT_EQ(symbols.lookups, 0);
}

TEST_F(ArgumentTest, TheDefaultRadixReadsPlainDigits) {
  set_default_radix(10);
  evaluate("10");
  EXPECT_EQ(argument_value(), 10u);
  // "10" would be valid digits in base 7, so the error comes from the radix itself. Unlike a bad
  // word with a radix mark, this failure overwrites the value, with 0.
  set_default_radix(7);
  evaluate("10");
  EXPECT_TRUE(argument_error());
  EXPECT_EQ(argument_value(), 0u);
}

TEST_F(ArgumentTest, ASymbolWinsAndIsTriedAsTypedBeforeUpperCase) {
  // "abc" misses as typed, then hits as "ABC" and gives 0x55, although it is also a valid
  // hexadecimal number. "SPEED" misses both times because lower case is not tried.
  symbols.symbols = {{"ADD", 0x1234}, {"speed", 7}, {"ABC", 0x55}};
  struct Case {
    const char* word;
    bool error;
    std::uint32_t value;
    bool is_number;
  };
  const Case cases[] = {
      {"ADD", false, 0x1234, false},  // not the hexadecimal number 0xADD
      {"speed", false, 7, false},
      {"SPEED", true, 2, true},     // read as a number: the value is where the digits stopped
      {"abc", false, 0x55, false},  // an upper-case name is found in the second look-up
  };
  for (const Case& c : cases) {
    evaluate(c.word);
    EXPECT_EQ(argument_error(), c.error) << c.word;
    EXPECT_EQ(argument_value(), c.value) << c.word;
    EXPECT_EQ(kv::dbinfo::get_argument_is_number(), c.is_number) << c.word;
  }
}

TEST_F(ArgumentTest, TheOutOfScopeFlagsOfBothLookUpsAreKept) {
  evaluate("local");
  EXPECT_TRUE(kv::dbinfo::get_first_lookup_out_of_scope());
  // The second look-up asks for "LOCAL", which the table does not report as out of scope.
  EXPECT_FALSE(kv::dbinfo::get_second_lookup_out_of_scope());
  evaluate("1");
  EXPECT_FALSE(kv::dbinfo::get_first_lookup_out_of_scope());
}

TEST_F(ArgumentTest, LimitsMaskTheValueToTheHighestAddress) {
  sandbox.host.install();
  // 0x1FFFF masked with 0xFFFF gives 0xFFFF and one output line. The second call finds the value
  // within the limit and adds no line.
  evaluate("1FFFF");
  limit_argument_to_address(0xFFFF);
  EXPECT_EQ(argument_value(), 0xFFFFu);
  EXPECT_EQ(sandbox.host.output().size(), 1u);
  limit_argument_to_address(0xFFFF);
  EXPECT_EQ(sandbox.host.output().size(), 1u);
}

}  // namespace
