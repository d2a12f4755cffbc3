// The current core's debug records as plain values, for comparing what a
// reader stored with what a test expects.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kv::load::testing {

struct SymbolView {
  std::string name;
  std::uint32_t attribute = 0;
  std::uint32_t type = 0;
  std::uint32_t scope_start = 0;
  std::uint32_t scope_end = 0;
  std::int32_t address = 0;
  std::uint32_t stack_usage = 0;  // 0 without a stack-usage record
  bool in_address_index = false;

  bool operator==(const SymbolView&) const = default;
};
void PrintTo(const SymbolView& s, std::ostream* out);

struct LineView {
  std::uint32_t address = 0;
  std::uint32_t file = 0;
  std::int32_t line = 0;

  bool operator==(const LineView&) const = default;
};
void PrintTo(const LineView& l, std::ostream* out);

// In name order (each same-name chain in its order), lines in address order;
// list or tree form alike.
std::vector<SymbolView> all_symbols();
std::vector<LineView> all_lines();
std::vector<std::string> all_files();

}  // namespace kv::load::testing
