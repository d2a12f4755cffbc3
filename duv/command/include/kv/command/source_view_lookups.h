// What the source view asks of ELF/DWARF debug information: the variable
// (and the member or element of it) at a data address, where a function
// starts, a type's size and a function's return type. Every look-up answers
// empty for loads of other formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/dbinfo/debug_records.h"

namespace kv::command {

// The member of the structure or the element of the array at `base` that
// holds `address`: the name gets ".member" or one "[i]" per dimension, the
// type becomes the member's, and for a structure or array member the base
// its first byte. False with nothing changed when no member holds it.
bool structure_member_path(std::uint32_t address, std::uint32_t& base,
                           const dbinfo::debug_symbol_record& symbol, dbinfo::debug_type_record*& type,
                           std::string& name);
bool array_element_path(std::uint32_t address, std::uint32_t& base, dbinfo::debug_type_record*& type,
                        std::string& name);

struct VariableAt {
  std::string name;  // "table[2].x"; empty for a register variable found by its register
  dbinfo::debug_symbol_record* symbol = nullptr;
  dbinfo::debug_type_record* type = nullptr;
};

inline constexpr std::uint8_t kSelectRegisterLookup = 1;
inline constexpr std::uint8_t kSelectRegisterVariables = 2;
inline constexpr std::uint8_t kSelectNoRegisterVariables = 4;
inline constexpr std::uint8_t kSelectFunctions = 8;
inline constexpr std::uint8_t kScopeAnyFunction = 2;

struct FunctionAt {
  std::uint32_t address = 0;
  dbinfo::debug_symbol_record* symbol = nullptr;
  dbinfo::debug_type_record* type = nullptr;
};

std::optional<FunctionAt> find_function_symbol(std::string_view name, std::uint8_t scope_style);
// Over every symbol visible at the current PC, by the select flags above.
std::optional<VariableAt> find_variable_at_address(std::uint32_t address, std::uint8_t select,
                                                   std::uint8_t scope);
// Over the address index only.
std::optional<VariableAt> find_static_variable_at_address(std::uint32_t address);

std::uint32_t get_type_byte_size(const dbinfo::debug_type_record& type);

struct ReturnInfo {
  dbinfo::debug_type_record* type = nullptr;
  std::uint32_t size = 0;
  dbinfo::func_return_value_info_enum location = dbinfo::func_return_value_info_enum::NO_INFO;
  std::uint32_t register_number = 0;
};

// A function's return type with a non-zero size.
std::optional<ReturnInfo> get_function_return_type(const dbinfo::debug_symbol_record& symbol,
                                                   const dbinfo::debug_type_record& type);
// The return type and where the value is after the return: in R0 (R0 and R1
// for eight bytes), or, for a structure, union or array of more than four
// bytes, in memory whose address R0 holds.
std::optional<ReturnInfo> get_function_return_info(std::string_view name);

}  // namespace kv::command
