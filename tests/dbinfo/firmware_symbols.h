// What the cross tools say of the test firmware kvfw_m4: its symbols as
// arm-none-eabi-nm lists them, its line table as readelf decodes it, and its
// flat image. The database tests load these through the PUT_DEBUG entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::dbinfo::testing {

struct NmSymbol {
  std::uint32_t address = 0;
  std::uint32_t size = 0;  // 0: nm gives none
  char kind = '?';
  std::string name;
  std::string file;  // empty: nm gives no source position
  std::int32_t line = 0;
};

struct LineRow {
  std::string file;
  std::int32_t line = 0;
  std::uint32_t address = 0;
};

// `nm -a --special-syms -S -l` of the firmware.
std::vector<NmSymbol> firmware_symbols();
// Every row of the decoded line table that has a line number.
std::vector<LineRow> firmware_lines();
std::vector<std::uint8_t> firmware_image();

}  // namespace kv::dbinfo::testing
