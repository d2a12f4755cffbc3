// The entry passes: every debugging-information entry of the unit table
// handed to process_debug_entry, symbols and scopes first and the ten type
// tags in a second pass, then the line-number programs. Types go into the
// database under their ".debug_info" offset + 1000.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::elf {

struct ElfReader;

void analyze_debug_entries(ElfReader& reader);

// True while the second pass (the type entries) runs, and after it.
bool type_pass();

// One entry by its abbreviation table, its abbreviation, its unit and its
// position in the unit. `entry` is left on the next entry to look at: the
// entry + 1, or the first entry after its children.
void process_debug_entry(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                         std::uint32_t& entry);

// The name of the entry at a ".debug_info" offset, or its offset in decimal
// when it has none; empty when no entry lies there.
void get_entry_name_at_offset(ShortStr255& name, std::uint32_t offset);

}  // namespace kv::elf
