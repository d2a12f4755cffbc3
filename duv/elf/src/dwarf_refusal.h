// How a DWARF section reader gives up on malformed input: the load error code
// it ends with and the status lines that say where and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"

namespace kv::elf::detail {

struct DwarfRefusal {
  std::uint8_t code = 0;
  std::vector<std::string> status_lines;
};

// The rest of a unit cannot be read (an undeclared abbreviation code, a form
// of no known size); the unit reader skips to the unit's end.
struct UnreadableUnitRest {
  std::string reason;
};

// Runs one section reader: a refusal becomes its status lines and the load
// error code, which open tests after each reader.
template <typename Body>
void refusing_read(Body body) {
  try {
    body();
  } catch (const DwarfRefusal& refusal) {
    for (const std::string& line : refusal.status_lines) write_status_line(line);
    dbinfo::set_load_error_code(refusal.code);
  }
}

}  // namespace kv::elf::detail
