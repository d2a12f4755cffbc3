// The values of the entries' attributes, interpreted by their forms: numbers
// (references made section offsets) and strings. An absent attribute gives
// the default quietly; a form of the wrong kind gives the default and a
// debug-text line. The indexes name a table of DwarfTables, one of its
// declarations, a unit and one of its entries.
#pragma once

#include <cstdint>
#include <string>

#include "kv/short_str.h"

namespace kv::elf {

// Where the last successful look-up found its attribute: its position in the
// abbreviation and the form of its value (0 and 0 from the start of a call).
struct LastAttribute {
  std::uint32_t index = 0;
  std::uint16_t form = 0;
};
const LastAttribute& last_attribute();

bool get_attribute_number(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                          std::uint32_t entry, std::uint16_t attribute, std::uint64_t& value,
                          std::uint64_t default_value);
bool get_attribute_string(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                          std::uint32_t entry, std::uint16_t attribute, std::string& text,
                          const std::string& default_text);
// The text (or the default) cut to 255 characters, then to `max_length`.
bool get_attribute_short_string(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                                std::uint32_t entry, std::uint16_t attribute, ShortStr255& text,
                                std::size_t max_length, const ShortStr255& default_text);
// The low 32 bits of the number.
bool get_attribute_long(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                        std::uint32_t entry, std::uint16_t attribute, std::uint32_t& value,
                        std::uint32_t default_value);

// The DW_AT_producer text of the first unit's compile-unit entry, or empty.
ShortStr255 get_producer_text();

}  // namespace kv::elf
