// Symbol expressions and address names on the test firmware as the ELF
// reader loads it (DWARF 2, 3 and 4 builds), against gdb-multiarch and
// arm-none-eabi-nm of the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "kv/command/debug_symbols.h"
#include "kv/command/source_view_lookups.h"
#include "kv/command/symbol_expression.h"
#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"
#include "kv/testing/shared_sandbox.h"
#include "kvfw/firmware.h"

namespace kv::symbols::testing {
namespace {

// Runs a shell command and collects its standard output until the end of the stream. The exit
// status is not passed on, so a tool that fails shows itself to the callers as missing output,
// which they check for.
std::string output_of(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// The addresses gdb prints for "p &expression", in order.
std::vector<std::uint32_t> gdb_addresses(const std::string& elf,
                                         const std::vector<std::string>& expressions) {
  // -nx keeps the user's gdb start-up files from changing the output, and -batch ends gdb after
  // the last command. Each expression stands in single quotes, since the shell would otherwise act
  // on the ampersand and the brackets.
  std::string command = std::string(KV_GDB) + " -batch -nx";
  for (const std::string& e : expressions) command += " -ex 'p/x (unsigned)&" + e + "'";
  command += " " + elf + " 2>/dev/null";
  // Takes only whole lines such as "$1 = 0x20000010". Other lines are skipped, so an expression
  // gdb can't evaluate adds no entry and the later addresses move up. Callers must therefore
  // compare the sizes before they pair results with expressions.
  static const std::regex value(R"(^\$\d+ = 0x([0-9a-f]+)$)");
  std::vector<std::uint32_t> addresses;
  std::istringstream in(output_of(command));
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, m, value))
      addresses.push_back(static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)));
  return addresses;
}

// Returns 0 when the name isn't listed. The pattern ties the name to the end of its line, so a
// longer symbol that starts with the same letters doesn't match. The name goes into the pattern
// unescaped and must be a plain identifier.
std::uint32_t nm_address(const std::string& elf, const std::string& name) {
  const std::string text = output_of(std::string(KV_ARM_NM) + " " + elf);
  const std::regex line("(^|\\n)([0-9a-f]{8}) \\w " + name + "(\\n|$)");
  std::smatch m;
  return std::regex_search(text, m, line) ? static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)) : 0;
}

// Each test loads its ELF file anew through the front end. The load is checked with EXPECT because
// a fatal assertion returns from its function, which a constructor doesn't allow.
class FirmwareSymbols : public ::testing::TestWithParam<const char*> {
 protected:
  FirmwareSymbols() {
    sandbox_.host.install();
    EXPECT_TRUE(load::load_file(GetParam(), load::load_type::Load_All));
  }
  kv::testing::SharedSandbox sandbox_;
};

TEST_P(FirmwareSymbols, ExpressionsGiveTheAddressesGdbPrints) {
  const std::vector<std::string> expressions{
      "kvfw_record_value", "kvfw_record_value.corner.y",  "kvfw_pairs[2][1]",
      "kvfw_matrix[2][3]", "kvfw_record_value.limits[1]", "kvfw_word_value.halves[1]"};
  const auto oracle = gdb_addresses(GetParam(), expressions);
  // Ends the test before the loop indexes oracle, which is shorter if gdb rejected an expression.
  ASSERT_EQ(oracle.size(), expressions.size());
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    SCOPED_TRACE(expressions[i]);
    const auto value = command::evaluate_symbol_value(expressions[i], 0, dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->location, oracle[i]);
  }
}

// A member of the anonymous structure in a union, reached through the name
// the reader gives the anonymous member, is where gdb puts it.
TEST_P(FirmwareSymbols, MembersOfAnAnonymousStructureInAUnionEvaluate) {
  // The member's name is made by the reader, so it is taken from the type record instead of being
  // written here. The search wants the union with exactly two members and uses the second.
  std::string anonymous;
  for (const dbinfo::debug_type_record* t = dbinfo::get_type_list_head(); t != nullptr; t = t->next)
    if (t->name == "kvfw_mixed" && t->type_code == 'U' && t->more->names.size() == 2)
      anonymous = t->more->names[1];
  ASSERT_FALSE(anonymous.empty()) << "the union is typed";
  // gdb reaches low and high directly through the union, while the expression below has to name
  // the anonymous member in between. Both must end at the same address.
  const auto oracle = gdb_addresses(GetParam(), {"kvfw_mixed_value.low", "kvfw_mixed_value.high"});
  ASSERT_EQ(oracle.size(), 2u);
  for (const auto& [member, address] : {std::pair{"low", oracle[0]}, std::pair{"high", oracle[1]}}) {
    const std::string expression = "kvfw_mixed_value." + anonymous + "." + member;
    SCOPED_TRACE(expression);
    const auto value = command::evaluate_symbol_value(expression, 0, dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->location, address);
  }
}

TEST_P(FirmwareSymbols, NamesAndValuesAgreeWithNm) {
  const std::uint32_t counter = nm_address(GetParam(), "kvfw_counter");
  ASSERT_NE(counter, 0u);
  // The look-up returns a signed number, so the address is cast before the comparison. The
  // assertion above keeps a name missing from nm's list from being compared as address 0.
  EXPECT_EQ(command::lookup_debug_symbol_value("kvfw_counter"), static_cast<std::int32_t>(counter));
  EXPECT_EQ(command::lookup_debug_symbol_name(counter), "kvfw_counter");
  const auto pairs = gdb_addresses(GetParam(), {"kvfw_pairs[2][1]", "kvfw_record_value.corner.y"});
  ASSERT_EQ(pairs.size(), 2u);
  // One byte past the start of the element, to show that an address inside an element is named
  // like its first byte.
  const auto element = command::find_static_variable_at_address(pairs[0] + 1);
  ASSERT_TRUE(element.has_value());
  EXPECT_EQ(element->name, "kvfw_pairs[2][1]");
  const auto member = command::find_static_variable_at_address(pairs[1]);
  ASSERT_TRUE(member.has_value());
  EXPECT_EQ(member->name, "kvfw_record_value.corner.y");
}

// Runs each test above once for every firmware build in the list, so a failure's name tells which
// file it came from.
INSTANTIATE_TEST_SUITE_P(Builds, FirmwareSymbols,
                         ::testing::Values(KVFW_M4_ELF, KVFW_M4_DWARF2_ELF, KVFW_M4_DWARF3_ELF));

}  // namespace
}  // namespace kv::symbols::testing
