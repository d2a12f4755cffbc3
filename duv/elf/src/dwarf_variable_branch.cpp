// The variable branch: variables, parameters and constants as data symbols
// with a storage kind, a scope and a location (one, or a list by PC range).
#include <memory>

#include "dwarf_entry_ranges.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/dwarf_load_locations.h"

namespace kv::elf {
namespace {

using dbinfo::location_list_type;
using detail::PcRange;

// Turns one variable, parameter or constant entry into a debug symbol. enter_variable moves the
// caller's entry index on and finds the scope, read_location fills the shared location table, and
// add_symbol makes a symbol from it. A single location becomes the symbol's own storage, while
// several become a list under the mixed kind. The table carries the result from one step to the
// next, so it is emptied after add_symbol. An entry right below the unit or marked external starts
// as global, any other as local at a fixed address, and its location may then replace that kind.
std::uint8_t storage_kind_of(const EntryRef& ref) {
  if (ref.record().depth == 1 || ref.first(DW_AT_external) != nullptr) return dbinfo::MAJOR_ATTR_GLOBAL_VAR;
  return dbinfo::MAJOR_ATTR_LOCAL_VAR_FIXED_ADDR;
}

// The variable's location into the location table; false when it has none
// that can be read.
bool read_location(const EntryRef& ref, PcRange scope) {
  const debug_attribute_value* location = ref.first(DW_AT_location);
  if (location == nullptr) return false;
  const std::uint8_t address_size = ref.unit_record().address_size;
  if (is_expression_form(location->form)) {
    evaluate_location_block(location->bytes, address_size, scope.start, scope.end);
    // True says only that the form was an expression; whether a location came of it is tested by
    // add_symbol, which returns on an empty table.
    return true;
  }
  if (!is_location_list_form(location->form)) return false;
  return read_location_list(value_of(*location), ref.unit_record(), scope.start, scope.end);
}

struct SymbolDraft {
  std::uint8_t major = 0;
  dbinfo::debug_symbol_minor_attribute_type minor = dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE);
  std::unique_ptr<dbinfo::debug_more_record> more;
  std::unique_ptr<dbinfo::extra_info_record> extra;
  dbinfo::dyn_location_list_array list;
  std::int32_t address = 0;
};

// Tells local from global by the draft's storage kind, so it must run before that kind is
// overwritten with the register kind.
void note_register(SymbolDraft& draft) {
  const bool local = draft.major == dbinfo::MAJOR_ATTR_LOCAL_VAR_FIXED_ADDR;
  draft.minor =
      dbinfo::minor_attribute_bit(local ? dbinfo::MINOR_ATTR_REG_LOCAL : dbinfo::MINOR_ATTR_REG_NON_LOCAL);
}

// One location for the whole symbol: its storage kind and extension carry it.
void take_single(SymbolDraft& draft, const location_list_type& entry, std::uint8_t address_size) {
  draft.address = entry.address;
  switch (entry.kind) {
    case dbinfo::MAJOR_ATTR_REG_VAR:
      note_register(draft);
      draft.major = dbinfo::MAJOR_ATTR_REG_VAR;
      draft.address = static_cast<std::int32_t>(entry.register_number);
      break;
    case dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR:
    case dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR:
      draft.major = static_cast<std::uint8_t>(entry.kind);
      // The expression in the extension record gives the place, so the address field stays 0.
      draft.address = 0;
      draft.more = std::make_unique<dbinfo::debug_more_record>();
      draft.more->bytes = entry.location_expression;
      draft.more->address_size = address_size;
      if (entry.kind == dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR) {
        draft.extra = std::make_unique<dbinfo::extra_info_record>();
        draft.extra->bytes = entry.frame_base_expression;
      }
      break;
    // A fixed address keeps the storage kind set by storage_kind_of and the address copied above.
    default:
      break;
  }
}

// The kind and place go into the item, but the register attribute goes into the draft: one
// register range is enough to mark the whole symbol.
location_list_type list_item(SymbolDraft& draft, const location_list_type& entry, std::uint8_t address_size) {
  location_list_type item;
  item.range_start = entry.range_start;
  item.range_end = entry.range_end;
  item.address_size = address_size;
  item.register_number = entry.register_number;
  switch (entry.kind) {
    case dbinfo::MAJOR_ATTR_REG_VAR:
      note_register(draft);
      item.kind = dbinfo::MAJOR_ATTR_REG_VAR;
      item.address = static_cast<std::int32_t>(entry.register_number);
      break;
    case dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR:
      item.frame_base_expression = entry.frame_base_expression;
      // A frame-relative item needs both expressions, so it adds the frame base and then shares
      // the location step below.
      [[fallthrough]];
    case dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR:
      item.kind = entry.kind;
      item.location_expression = entry.location_expression;
      break;
    default:
      // The entry says only that the address is fixed; the draft's kind tells whether it is global
      // or local.
      item.kind = draft.major;
      item.address = entry.address;
      break;
  }
  return item;
}

void add_symbol(const EntryRef& ref, PcRange scope) {
  const auto& table = location_tables().locations;
  if (table.empty()) return;
  const std::uint8_t address_size = ref.unit_record().address_size;
  const std::uint32_t type_offset = ref.symbol_type_offset();
  // Offset 0 means the entry has no type and stays 0; other offsets are moved up by the base.
  const std::uint32_t type_number = type_offset != 0 ? type_offset + kTypeNumberBase : 0;
  SymbolDraft draft;
  draft.major = storage_kind_of(ref);
  const std::string name = ref.symbol_name();
  if (table.size() > 1) {
    draft.list.reserve(table.size());
    // The list is built before the call below because list_item may still change draft.minor,
    // which that call passes on.
    for (const location_list_type& entry : table) draft.list.push_back(list_item(draft, entry, address_size));
    dbinfo::PUT_DEBUG_SYMBOL(dbinfo::MAJOR_ATTR_MIXED, draft.minor, type_number, nullptr, scope.start,
                             scope.end, 0, std::move(draft.list), name, nullptr);
    return;
  }
  const location_list_type& only = table.front();
  if (only.range_start == 0 && only.range_end == 0) return;
  take_single(draft, only, address_size);
  if (!dbinfo::PUT_DEBUG_SYMBOL(draft.major, draft.minor, type_number, std::move(draft.more),
                                only.range_start, only.range_end, draft.address, {}, name,
                                std::move(draft.extra)))
    return;
  // Only storage with an address of its own goes into the index: a register
  // number there would answer look-ups of the addresses 0 to 15.
  if (only.kind == kFixedLocationKind)
    dbinfo::PUT_DEBUG_ADDRESS(static_cast<std::uint32_t>(draft.address), dbinfo::get_last_debug_symbol());
}

}  // namespace

void enter_variable(const EntryRef& ref, std::uint32_t& entry) {
  // The index is set before the first early return, so the caller moves on even when the variable
  // is dropped. Entry 12 without children gives 13; with children, the whole subtree is skipped.
  entry = ref.has_children() ? entry_after_children(ref.unit_record(), ref.entry) : ref.entry + 1;
  const PcRange scope = detail::symbol_scope(ref);
  // A variable right below the unit has no frame base; the last one's must
  // not split it.
  location_tables().frame_bases.clear();
  // Below depth 1 a variable without a frame base gets no symbol, even if its own location would
  // not need one.
  if (ref.record().depth > 1 && !find_frame_base(ref.unit, ref.entry)) return;
  if (!read_location(ref, scope)) return;
  add_symbol(ref, scope);
  // add_symbol has several early returns, and clearing here covers them all; otherwise the next
  // variable would take over these locations.
  location_tables().locations.clear();
}

}  // namespace kv::elf
