// The keyword reader of an algorithm file: every header line goes through
// every keyword test in turn (a line that passes several has all their
// effects). Options and tables go into the read's AlgorithmOptions, the
// keywords that act on the target into its preparation script, the first
// code line's address into the algorithm address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/prog/algo/algorithm_options.h"
#include "kv/prog/algo/preparation_script.h"

namespace kv::prog::algo {

// The engine's own version, against which REQUIRES_PROG_VERSION= is checked.
inline constexpr std::uint32_t kEngineMajorVersion = 6;
inline constexpr std::uint32_t kEngineMinorVersion = 83;
inline constexpr std::string_view kEngineVersionText = "6.83.00.00";

struct HeaderRead {
  AlgorithmOptions options;
  PreparationScript script;
  bool error = false;
  // The first line that set the error flag.
  std::optional<std::string> invalid_line;
  // The version text of a REQUIRES_PROG_VERSION= line newer than the engine.
  std::optional<std::string> required_version;
  std::optional<std::uint32_t> algorithm_address;
  // While the preserved state is kept across a reload, PRESERVE_RANGE= and
  // 09BIT_TRIM= lines are left alone.
  bool keep_preserved = false;
  // The host enabled trimming (09BIT_TRIM= is skipped otherwise).
  bool trimming_enabled = false;
};

// One line of the file (already cut to 255 characters). Stops at nothing:
// the caller checks `required_version` after each line.
void read_header_line(std::string_view line, HeaderRead& read);

// A version text of four characters ("6.90"): major and minor compared as
// numbers, the minor as two digits. nullopt without a ".".
std::optional<bool> version_newer_than_engine(std::string_view text);

}  // namespace kv::prog::algo
