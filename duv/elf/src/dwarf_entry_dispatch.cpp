// process_debug_entry: each entry to its branch by the tag of its
// abbreviation. Type entries are built in the second pass and stepped over
// with their children in the first; symbol and scope entries are entered in
// the first; entries of tags no branch takes (classes, inheritance) are
// ignored together with everything below them. A namespace is walked into,
// so that the functions and variables defined in it are entered.
#include "dwarf_entry_walk.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/dwarf_entries.h"

namespace kv::elf {
namespace {

using TypeBranch = void (*)(const EntryRef&);

TypeBranch type_branch(std::uint16_t tag) {
  switch (tag) {
    case DW_TAG_array_type:
      return build_array_type;
    case DW_TAG_enumeration_type:
      return build_enumeration_type;
    case DW_TAG_pointer_type:
      return build_pointer_type;
    case DW_TAG_structure_type:
      return build_structure_type;
    case DW_TAG_subroutine_type:
      return build_subroutine_type;
    case DW_TAG_typedef:
      return build_typedef;
    case DW_TAG_union_type:
      return build_union_type;
    case DW_TAG_base_type:
      return build_base_type;
    case DW_TAG_const_type:
    case DW_TAG_volatile_type:
      return build_qualifier_type;
    default:
      return nullptr;
  }
}

using SymbolBranch = void (*)(const EntryRef&, std::uint32_t&);

// Blocks and labels add nothing: their children are walked as entries of
// their own, and the block's range becomes their scope.
void enter_scope(const EntryRef& ref, std::uint32_t& entry) { entry = ref.entry + 1; }

SymbolBranch symbol_branch(std::uint16_t tag) {
  switch (tag) {
    case DW_TAG_compile_unit:
      return enter_compile_unit;
    case DW_TAG_subprogram:
    case DW_TAG_inlined_subroutine:
      return enter_subprogram;
    case DW_TAG_formal_parameter:
    case DW_TAG_variable:
    case DW_TAG_constant:
      return enter_variable;
    case DW_TAG_label:
    case DW_TAG_lexical_block:
    case DW_TAG_namespace:
      return enter_scope;
    default:
      return nullptr;
  }
}

}  // namespace

void process_debug_entry(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                         std::uint32_t& entry) {
  const EntryRef ref{table, abbreviation, unit, entry};
  const std::uint16_t tag = ref.tag();
  if (const TypeBranch build = type_branch(tag); build != nullptr && type_pass()) build(ref);
  if (const SymbolBranch enter = symbol_branch(tag); enter != nullptr) return enter(ref, entry);
  entry = ref.has_children() ? entry_after_children(ref.unit_record(), ref.entry) : ref.entry + 1;
}

}  // namespace kv::elf
