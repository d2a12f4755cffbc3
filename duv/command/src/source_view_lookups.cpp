/*
 * Answers which variable, member or element lies at an address, and what a function returns, from
 * ELF/DWARF debug information; for other formats the lookups give nothing. An address lookup first
 * finds the enclosing symbol, then descend alternates between the structure and array steps, each
 * of which extends the name and narrows the type. Scope and frame locations depend on the debug
 * PC, so the same address can give another answer after the target has moved. Exceptions in the
 * symbol scan and in the lookups by name are turned into an empty result.
 */
#include "kv/command/source_view_lookups.h"

#include <algorithm>
#include <exception>

#include "kv/command/symbol_expression.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/elf/dwarf_location.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

using dbinfo::debug_symbol_record;
using dbinfo::debug_type_record;
namespace tc = dbinfo::type_code;

constexpr std::uint32_t kAddressInRegisterSize = 4;
constexpr std::uint32_t kRegisterPairSize = 8;

bool is_elf() { return dbinfo::get_debug_file_format() == dbinfo::debug_file_format::ELFDWARF; }

// Also guarantees that type->more is set, so callers may dereference it after a TRUE result.
bool has_code(const debug_type_record* type, std::uint32_t code) {
  return is_elf() && type != nullptr && type->type_code == code && type->more != nullptr;
}

bool is_frame_kind(std::uint8_t kind) { return kind >= dbinfo::MAJOR_ATTR_MIXED; }

// Descends while the type is a structure or an array and a step finds the member.
void descend(std::uint32_t address, std::uint32_t base, const debug_symbol_record& symbol,
             VariableAt& found) {
  // Both steps update base when they enter a nested structure or array, so the next round measures
  // from the inner object. The loop ends at a type that is neither, or at a step that fails; what
  // was found up to then is kept.
  for (;;) {
    if (found.type->type_code == tc::structure) {
      if (!structure_member_path(address, base, symbol, found.type, found.name)) return;
    } else if (found.type->type_code == tc::array) {
      if (!array_element_path(address, base, found.type, found.name)) return;
    } else {
      return;
    }
  }
}

}  // namespace

// Finds the member by binary search, which needs the members in ascending order of start. With
// 4-byte members at offsets 0, 4 and 8 and an address at offset 9, the middle one ends too early,
// so low becomes 2 and the third member matches. An address in padding gives FALSE, with name and
// type unchanged.
bool structure_member_path(std::uint32_t address, std::uint32_t& base, const debug_symbol_record& symbol,
                           debug_type_record*& type, std::string& name) {
  if (!has_code(type, tc::structure) || type->more->names.empty()) return false;
  const dbinfo::debug_more_record& more = *type->more;
  std::uint32_t frame_base = 0;
  std::uint8_t kind = symbol.major_attribute;
  // A symbol of a frame kind has no fixed address, so its location is resolved at the debug PC
  // first; member_start then gets the resolved kind and frame base.
  if (is_frame_kind(kind)) {
    std::uint32_t location = static_cast<std::uint32_t>(symbol.address);
    if (!elf::resolve_symbol_location(dbinfo::read_debug_pc(), symbol, frame_base, kind, location))
      return false;
  }
  // The three lists run in parallel; the shortest one limits the search, so an index is valid in
  // all of them.
  const std::size_t count =
      std::min({more.names.size(), more.member_types.size(), more.member_locations.size()});
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const auto start = member_start(more, middle, base, symbol, kind, frame_base);
    debug_type_record* member = dbinfo::find_type_record(more.member_types[middle]);
    if (!start || member == nullptr) return false;
    const std::uint32_t size = size_of_type(*member);
    // The start is compared before the subtraction because the unsigned difference would wrap for
    // a lower address.
    if (*start <= address && address - *start < size) {
      name += "." + more.names[middle];
      if (member->type_code == tc::structure || member->type_code == tc::array) base = *start;
      type = member;
      return true;
    }
    if (address < *start)
      high = middle;
    else
      low = middle + 1;
  }
  return false;
}

// For 4-byte elements in [3][4] at base 0x1000, address 0x101A is aligned down to 0x1018, offset
// 24. The first index is 24 % 48 / 16 = 1, the second 24 % 16 / 4 = 2, so "[1][2]" is added. The
// caller must pass an address inside the array, since only one below base is refused.
bool array_element_path(std::uint32_t address, std::uint32_t& base, debug_type_record*& type,
                        std::string& name) {
  if (!has_code(type, tc::array) || type->more->member_types.empty()) return false;
  const dbinfo::debug_more_record& more = *type->more;
  if (more.element_type == 0) return false;
  debug_type_record* element = dbinfo::find_type_record(more.element_type);
  if (element == nullptr) return false;
  const std::uint64_t element_size = size_of_type(*element);
  if (element_size == 0 || address < base) return false;
  const std::uint32_t aligned = address - static_cast<std::uint32_t>((address - base) % element_size);
  const std::uint64_t offset = aligned - base;
  const std::vector<std::uint32_t>& sizes = more.member_types;
  // A variable dimension has no fixed size to divide by, so no index is worked out.
  for (std::size_t i = 0; i < more.dimension_is_variable.size(); ++i)
    if (more.dimension_is_variable[i]) return false;
  // The indices are gathered apart from name, so a zero dimension found halfway leaves the
  // caller's name as it was.
  std::string indices;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::uint64_t after = 1;
    for (std::size_t j = i + 1; j < sizes.size(); ++j) after *= sizes[j];
    const std::uint64_t span = element_size * after * sizes[i];
    const std::uint64_t unit = element_size * after;
    if (span == 0 || unit == 0) return false;
    indices += "[" + std::to_string((offset % span) / unit) + "]";
  }
  name += indices;
  type = element;
  if (element->type_code == tc::structure || element->type_code == tc::array) base = aligned;
  return true;
}

std::optional<FunctionAt> find_function_symbol(std::string_view name, std::uint8_t scope_style) {
  if (!is_elf()) return std::nullopt;
  try {
    const auto value = evaluate_symbol_value(name, dbinfo::read_debug_pc(), scope_style);
    // A name that belongs to something other than a function gives nothing, even when it
    // evaluates.
    if (!value || value->type_record == nullptr ||
        value->symbol->major_attribute != dbinfo::MAJOR_ATTR_FUNCTION)
      return std::nullopt;
    return FunctionAt{value->location, value->symbol, value->type_record};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<VariableAt> find_variable_at_address(std::uint32_t address, std::uint8_t select,
                                                   std::uint8_t scope) {
  if (!is_elf()) return std::nullopt;
  // The scan follows the list links, so the tree is turned into a list first and rebuilt
  // afterwards if there was one. The catch block swallows standard exceptions, so the rebuild is
  // reached after a failed scan too.
  const bool was_tree = dbinfo::get_symbol_root() != nullptr;
  dbinfo::symbol_tree_to_list();
  std::optional<VariableAt> hit;
  std::optional<VariableAt> in_register;
  std::uint32_t hit_base = 0;
  try {
    const std::uint32_t pc = dbinfo::read_debug_pc();
    // The outer loop goes through the names and the inner one through the symbols that share a
    // name; the first hit ends both.
    for (debug_symbol_record* main = dbinfo::get_symbol_list_head(); main && !hit; main = main->higher) {
      for (debug_symbol_record* s = main; s && !hit; s = s->same_name_next) {
        std::uint8_t kind = s->major_attribute;
        if (kind == dbinfo::MAJOR_ATTR_MIXED) {
          std::uint32_t frame_base = 0;
          std::uint32_t location = static_cast<std::uint32_t>(s->address);
          if (!elf::resolve_symbol_location(pc, *s, frame_base, kind, location)) kind = 0;
        }
        const bool is_register = kind == dbinfo::MAJOR_ATTR_REG_VAR;
        const bool is_function = kind == dbinfo::MAJOR_ATTR_FUNCTION;
        if (((select & kSelectRegisterVariables) && !is_register) ||
            ((select & kSelectNoRegisterVariables) && is_register) ||
            ((select & kSelectFunctions) && !is_function))
          continue;
        // Both ends of the scope count as inside. kScopeAnyFunction lifts this test for functions
        // only, so variables must still be in scope at the PC.
        if ((pc < s->scope_start || pc > s->scope_end) && !((scope & kScopeAnyFunction) && is_function))
          continue;
        std::uint32_t start = static_cast<std::uint32_t>(s->address);
        debug_type_record* type = nullptr;
        if (kind == 98 || kind == 99 || (s->address == 0 && !is_register)) {
          // Here the address in the record is not used; evaluation at the PC supplies both start
          // and type. Passing s ties the evaluation to this symbol rather than to another of the
          // same name.
          const auto value = evaluate_symbol_value(s->name, pc, dbinfo::SCOPE_NORMAL, s);
          if (!value) continue;
          start = value->location;
          type = value->type_record;
        } else {
          type = dbinfo::find_type_record(s->type_number);
        }
        if (type == nullptr || type->more == nullptr || size_of_type(*type) == 0) continue;
        // For a register lookup, address is compared with the register variable's own location
        // value. The match is only remembered and the scan goes on, because a variable held in
        // memory takes precedence; a later register match replaces an earlier one.
        if ((select & kSelectRegisterLookup) && is_register && start == address) {
          in_register = VariableAt{"", s, type};
          continue;
        }
        // A variable of 8 bytes at 0x2000 holds 0x2007 but not 0x2008.
        const bool held = !is_register && start <= address && address - start < size_of_type(*type);
        if (((select & kSelectRegisterVariables) && start == address) || held) {
          hit = VariableAt{s->name, s, type};
          hit_base = start;
        }
      }
    }
  } catch (const std::exception&) {
    hit.reset();
    in_register.reset();
  }
  if (was_tree) dbinfo::build_symbol_tree();
  // A register match is returned without a name and without descending into its type.
  if (!hit) return in_register;
  descend(address, hit_base, *hit->symbol, *hit);
  return hit;
}

// Uses the data address index instead of scanning, so neither the PC's scope nor the selection
// flags play a part in choosing the symbol.
std::optional<VariableAt> find_static_variable_at_address(std::uint32_t address) {
  if (!is_elf()) return std::nullopt;
  const dbinfo::debug_address_record* record = dbinfo::find_symbol_at_data_address(address);
  if (record == nullptr || record->symbol == nullptr) return std::nullopt;
  debug_type_record* type = dbinfo::find_type_record(record->symbol->type_number);
  if (type == nullptr) return std::nullopt;
  VariableAt found{record->symbol->name, record->symbol, type};
  descend(address, record->address, *record->symbol, found);
  return found;
}

std::uint32_t get_type_byte_size(const debug_type_record& type) { return size_of_type(type); }

std::optional<ReturnInfo> get_function_return_type(const debug_symbol_record& symbol,
                                                   const debug_type_record& type) {
  if (!is_elf() || symbol.major_attribute != dbinfo::MAJOR_ATTR_FUNCTION || type.more == nullptr)
    return std::nullopt;
  debug_type_record* returned = dbinfo::find_type_record(type.more->return_type);
  // A return type of size zero counts as no return value.
  if (returned == nullptr || size_of_type(*returned) == 0) return std::nullopt;
  return ReturnInfo{returned, size_of_type(*returned)};
}

// Structures, unions and arrays above 4 bytes are returned through an address in the register;
// other values of up to 8 bytes are in registers. So an 8-byte structure gives
// REG_HOLDS_ADDRESS_OF_VALUE, while an 8-byte scalar or a 4-byte structure gives VALUE_IN_REG. A
// larger scalar gives nothing.
std::optional<ReturnInfo> get_function_return_info(std::string_view name) {
  if (!is_elf()) return std::nullopt;
  try {
    const auto value = evaluate_symbol_value(trim_string(name), dbinfo::read_debug_pc(), kScopeAnyFunction);
    if (!value || value->type_record == nullptr) return std::nullopt;
    // This call supplies only the type and size; location and register number are filled in below.
    auto info = get_function_return_type(*value->symbol, *value->type_record);
    if (!info) return std::nullopt;
    const std::uint32_t code = info->type->type_code;
    const bool composite = code == tc::structure || code == tc::union_of_members || code == tc::array;
    if (composite && info->size > kAddressInRegisterSize) {
      info->location = dbinfo::func_return_value_info_enum::REG_HOLDS_ADDRESS_OF_VALUE;
    } else if (info->size <= kRegisterPairSize) {
      info->location = dbinfo::func_return_value_info_enum::VALUE_IN_REG;
    } else {
      return std::nullopt;
    }
    info->register_number = 0;
    return info;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kv::command
