/*
 * Displays a named feature as a hex dump, or programs its bytes at an address and verifies them.
 * Both commands begin in named_feature, which reads the name from the command line and halts
 * unless it has a value, so the code after it can rely on at least one byte.
 */
#include <string>

#include "command_stops.h"
#include "kv/kstring.h"
#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/program/feature_commands.h"
#include "kv/prog/program/feature_table.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/program/read_back_commands.h"
#include "kv/prog/status_output.h"
#include "pipeline_write.h"
#include "read_back_scope.h"

namespace kv::prog::program {
namespace {

inline constexpr std::size_t kBytesPerLine = 16;
// Sixteen bytes at three columns each: two digits and a space.
inline constexpr std::size_t kHexColumns = 48;

struct NamedFeature {
  std::string name;
  FeatureBytes value;
};

// The failure texts of DF stand alone; PF puts an empty line before each.
NamedFeature named_feature(bool empty_line_first) {
  NamedFeature feature{trim_string(next_command_word().view()), {}};
  if (feature.name.empty()) {
    if (empty_line_first) write_status_line("");
    write_status_text("Error - Feature Name not specified or invalid.");
    internal_prog_halt(kNoFeatureName);
  }
  // The value is fetched once and kept. Date and time features change from call to call, so a
  // second lookup could fail the verify.
  feature.value = feature_value(feature.name);
  if (feature.value.empty()) {
    if (empty_line_first) write_status_line("");
    write_status_line("Error - Feature Not Found.");
    internal_prog_halt(kFeatureNotFound);
  }
  return feature;
}

std::string dump_line(const FeatureBytes& value, std::size_t offset) {
  std::string hex;
  std::string characters;
  for (std::size_t i = offset; i < value.size() && i < offset + kBytesPerLine; ++i) {
    hex += hex_text(value[i], 2) + " ";
    characters += value[i] < 32 || value[i] > 126 ? '.' : static_cast<char>(value[i]);
  }
  // Pads a short last line so that the characters stay aligned: 3 bytes fill 9 columns and get 39
  // spaces.
  hex.resize(kHexColumns, ' ');
  return "     " + hex_text(static_cast<std::uint32_t>(offset), 8) + "  " + hex + "  " + characters;
}

}  // namespace

void display_feature() {
  const NamedFeature feature = named_feature(false);
  write_status_line("");
  write_status_line("Feature Data Display : " + feature.name);
  write_status_line("     OFFSET    DATA                                              ASCII");
  for (std::size_t offset = 0; offset < feature.value.size(); offset += kBytesPerLine)
    write_status_line(dump_line(feature.value, offset));
}

void program_feature() {
  const NamedFeature feature = named_feature(true);
  const auto address = static_cast<std::uint32_t>(algo::next_hex_argument());
  // Computed in 64 bits so that a feature running past the top of the address space is caught:
  // FFFFFFFF with 2 bytes gives 100000000 instead of wrapping to 0.
  const std::uint64_t last = std::uint64_t{address} + feature.value.size() - 1;
  if (last > 0xFFFFFFFFu || !in_module(address) || !in_module(static_cast<std::uint32_t>(last)))
    stop(with_bell("Start address does not point into module."), kFeatureOutsideModule);
  write_status_line("");
  write_status_text("Programming Feature " + feature.name + " at $" + hex_text(address, 8));
  program_bytes_at(address, feature.value, address, static_cast<std::uint32_t>(last), true);
  const algo::module_record& m = algo::loaded_algorithm().module;
  // The result of the write is judged by reading every byte back. program_bytes_at has dropped the
  // page buffer, so these reads do not return content from before the write.
  for (std::size_t i = 0; i < feature.value.size(); ++i) {
    if (algo::getmem_prim(algo::module_address(m, address + static_cast<std::uint32_t>(i))) ==
        feature.value[i])
      continue;
    write_status_text("VERIFY ERROR.");
    internal_prog_halt(kVerifyMismatch);
  }
  write_status_text(" ... Verified.");
}

}  // namespace kv::prog::program
