// One fixed-column line describing a symbol, as the symbol listing prints it.
#pragma once

#include "kv/dbinfo/debug_records.h"
#include "kv/short_str.h"

namespace kv::dbinfo {

// The layout follows the current core's format and the symbol's storage
// class: name (22 or, for map files and the plain IEEE-695 classes, 12
// characters, then the character of code 4 when the name is longer), then
// scope, location, type name and class name. Padded pieces are never cut.
// A nil symbol gives the empty text.
ShortStr255 format_symbol_line(const debug_symbol_record* symbol);

}  // namespace kv::dbinfo
