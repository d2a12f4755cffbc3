// What the reader made of a file's DWARF, in the plain forms the oracle
// tests compare: one text per entry and its attributes, and the line records.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>


namespace kv::elf::testing {

// What an oracle command prints; a failure to run it fails the test.
std::string command_output(const std::string& command);

// The names of the DWARF codes the test files carry; others show as numbers.
std::string tag_name(std::uint16_t tag);
std::string attribute_name(std::uint16_t attribute);
std::string form_name(std::uint16_t form);

// Every entry: "<offset> <depth> <tag>", then one "  <attribute> <form>
// <value>" per attribute, each in the form its entry read it in. Numbers are
// decimal (DW_FORM_sdata signed),
// references section offsets, strings their text, blocks their bytes in hex,
// DW_FORM_flag_present "true".
std::vector<std::string> dump_entries();

struct LineRow {
  std::uint32_t address = 0;
  std::string file;  // the name after its last folder delimiter
  std::int32_t line = 0;
  auto operator<=>(const LineRow&) const = default;
};
void PrintTo(const LineRow& r, std::ostream* out);
// The current core's line records, sorted.
std::vector<LineRow> database_rows();

}  // namespace kv::elf::testing
