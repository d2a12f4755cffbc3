// Display names of type codes and of symbol storage classes, for the store's
// trace, the listings and the value display.
#pragma once

#include <cstdint>

#include "kv/dbinfo/debug_records.h"
#include "kv/short_str.h"

namespace kv::dbinfo {

// The name of a type code; callers with a 32-bit type number pass its low
// 16 bits. Codes without a name give "reserved/unknown".
ShortStr255 get_type_name(std::uint16_t type_code);

// The storage-class name of a major attribute as the given format means it.
ShortStr255 symbol_class_name(std::uint16_t major_attribute, debug_file_format format);
// The same for the current core's debug-file format.
ShortStr255 get_symbol_class_name(std::uint16_t major_attribute);

}  // namespace kv::dbinfo
