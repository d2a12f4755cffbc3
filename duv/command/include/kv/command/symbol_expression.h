// Symbol expressions: a name of the current core's debug information with
// C-like "&" and "*" in front, members ("." and "->") and index groups
// ("[n]") behind, turned into the location and type of the value it denotes.
// Pointers on the way are read through the evaluators' target access.
//
// ELF/DWARF and ImageCraft loads use the type records (members, members
// through pointers, index groups); the other formats take dereferences and
// "." members described by the extension bytes only.
//
// Every failure is an empty result; nothing is printed. The evaluation is
// bounded: a type chain that comes back on itself, an extension read past its
// bytes and a variable array bound that names itself all fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kv/dbinfo/debug_records.h"

namespace kv::command {

struct SymbolValue {
  dbinfo::debug_symbol_record* symbol = nullptr;
  // The record of the value's type, or nil for a plain type code.
  dbinfo::debug_type_record* type_record = nullptr;
  std::uint32_t type_code = 0;
  // An address, or a register number for location kinds 2 and 10.
  std::uint32_t location = 0;
  std::uint8_t location_kind = 0;
  std::uint8_t evaluation_class = 0;
  dbinfo::Symbol_display_object_type display = dbinfo::Symbol_display_object_type::SDVariable;
  // A bit field (kv/command/bit_field_value.h): its width, 0 for a whole
  // value, and its first bit from the location.
  std::uint32_t bit_size = 0;
  std::uint32_t bit_offset = 0;

  bool in_register() const { return location_kind == 2 || location_kind == 10; }
};

// The value `expression` denotes at `pc`. With `symbol` nil the primary name
// is looked up (find_debug_symbol with `scope_style`); otherwise `symbol`
// stands for it. The core's out-of-scope flag tells a name that exists but
// fits no scope.
std::optional<SymbolValue> evaluate_symbol_value(std::string_view expression, std::uint32_t pc,
                                                 std::uint8_t scope_style,
                                                 dbinfo::debug_symbol_record* symbol = nullptr);

// Index groups ("[2][3]") applied to a value the caller holds. Empty when the
// value takes no such index or the groups are malformed.
std::optional<SymbolValue> apply_index_to_value(const SymbolValue& value, std::string_view groups,
                                                std::uint32_t pc, std::uint8_t scope_style);

// The pointer a value holds: its register for location kinds 2 and 10,
// otherwise memory of the small ('O') or large ('P') pointer size.
std::uint32_t read_pointer_at(const SymbolValue& value, bool large);

// Where member `k` of the ELF/DWARF structure at `base` starts: its location
// expression run with the base pushed. Frame-based symbols (`kind` 98, 99)
// use their own address size, the others the large-pointer size.
std::optional<std::uint32_t> member_start(const dbinfo::debug_more_record& structure, std::size_t k,
                                          std::uint32_t base, const dbinfo::debug_symbol_record& symbol,
                                          std::uint8_t kind, std::uint32_t frame_base = 0);

// The bit field that member `k` of a structure or union is, or none (0, 0).
void take_member_bits(SymbolValue& value, const dbinfo::debug_more_record& aggregate, std::size_t k);

// The bytes of a type's size: an array's total size, else its byte size.
std::uint32_t size_of_type(const dbinfo::debug_type_record& record);

}  // namespace kv::command
