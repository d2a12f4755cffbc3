// The trace of symbol look-ups: status lines while the core's look-up trace
// is on, load-log lines while the dump flag is on and the load log is open.
// The two often differ a little (decimal in the log, hex with "$" on the
// status output), so most lines take both forms.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/dbinfo/debug_records.h"

namespace kv::command::trace {

bool active();

void start(std::string_view expression);
void primary(int dereferences, dbinfo::Symbol_display_object_type display, std::string_view name);
void not_found(std::string_view name);
void symbol(const dbinfo::debug_symbol_record& symbol, std::uint8_t location_kind);
void secondary(std::string_view name);
void dereferencing();
void pointer_read(std::uint32_t old_address, std::uint32_t new_address);
void structure_size(std::uint32_t size);
void structure_member(std::string_view name, std::uint32_t type, std::uint32_t offset);
void invalid_symbol();
void extended_symbol_type();
void success(std::uint32_t type, dbinfo::Symbol_display_object_type display);

void missing_type(std::uint32_t type);
void extended_type(std::uint32_t from, std::uint32_t to, const dbinfo::debug_more_record* extension);

}  // namespace kv::command::trace
