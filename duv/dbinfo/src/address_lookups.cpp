// The address index by exact address and by the data address a symbol's
// storage holds.
#include <optional>

#include "kv/dbinfo/internal/record_tree.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"

namespace kv::dbinfo {
namespace {

bool is_register_variable(const debug_address_record& record) {
  return record.symbol->major_attribute == MAJOR_ATTR_REG_VAR;
}

// The size of the symbol's type: an array's whole size, any other type's
// byte size; none when there is no type record or its size is 0.
std::optional<std::uint32_t> storage_size(const debug_symbol_record& symbol) {
  const debug_type_record* type = find_type_record(symbol.type_number);
  if (type == nullptr || type->more == nullptr) return std::nullopt;
  const std::uint32_t size =
      type->type_code == type_code::array ? type->more->total_size : type->more->byte_size;
  if (size == 0) return std::nullopt;
  return size;
}

// A record without a size holds nothing, and the descent goes on past it.
// Storage at the top of the address space ends at 2^32, so the sum is wide.
bool holds(const debug_address_record& record, std::uint32_t address) {
  if (address < record.address) return false;
  const std::optional<std::uint32_t> size = storage_size(*record.symbol);
  return size && std::uint64_t{address} < std::uint64_t{record.address} + *size;
}

}  // namespace

debug_address_record* find_address_record(std::uint32_t address) {
  return internal::find_by_address(get_address_root(), address);
}

// The descent tests the record it last stepped right from, which is the
// nearest one below the address, and on the way the records it reaches by
// a left step before stepping right. A register variable's record is no
// answer and, at an equal address, counts as lying above.
debug_address_record* find_symbol_at_data_address(std::uint32_t address) {
  if (get_debug_file_format() != debug_file_format::ELFDWARF) return nullptr;
  enum class Step { none, lower, higher };
  Step last = Step::none;
  debug_address_record* parent = nullptr;
  for (debug_address_record* node = get_address_root(); node != nullptr;) {
    const bool register_variable = is_register_variable(*node);
    if (address == node->address && !register_variable) return node;
    if (address <= node->address) {
      if (last == Step::higher && !is_register_variable(*parent) && holds(*parent, address)) return parent;
      last = Step::lower;
      parent = node;
      node = node->lower;
    } else {
      if (!register_variable && (last == Step::lower || node->higher == nullptr) && holds(*node, address))
        return node;
      last = Step::higher;
      parent = node;
      node = node->higher;
    }
  }
  return nullptr;
}

}  // namespace kv::dbinfo
