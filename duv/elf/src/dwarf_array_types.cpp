// The array branch: the element type under typedefs, qualifiers and nested
// arrays, the dimensions of every nested array entry, and variable bounds
// named by the entry that holds them. Both chains stop at an entry seen
// before, so a file whose references loop makes the array untyped.
#include <new>
#include <set>

#include "dwarf_entry_walk.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_entries.h"

namespace kv::elf {
namespace {

namespace code = dbinfo::type_code;

// State shared by find_element and read_dimensions while one array is worked out. Once valid turns
// false nothing sets it back: both walks stop and build_array_type adds an untyped record.
// running_total starts at 1 because it is a product of dimension lengths.
struct ArrayWalk {
  std::string name;
  bool valid = true;
  bool size_given = false;
  bool variable_bound_seen = false;
  std::uint32_t running_total = 1;
  dbinfo::debug_more_record values;
};

void report_loop(ArrayWalk& walk, std::uint32_t offset) {
  report_ignored_type("Error - Type " + walk.name + " refers back to the entry at offset " +
                      std::to_string(offset) + ".");
  walk.valid = false;
}

// The size of the element an entry names, when that entry ends the chain.
std::optional<std::uint32_t> element_size(const EntryRef& element) {
  const debug_attribute_value* size = element.first(DW_AT_byte_size);
  switch (element.tag()) {
    case DW_TAG_base_type:
      // A base type without a size gives 0 rather than nullopt, so the array stays typed with an
      // element size of 0.
      return size != nullptr ? value_of(*size) : 0;
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      if (size == nullptr || !is_constant_form(size->form) || value_of(*size) == 0) return std::nullopt;
      return value_of(*size);
    case DW_TAG_enumeration_type:
      if (size == nullptr || value_of(*size) == 0) return 4;
      return value_of(*size);
    case DW_TAG_pointer_type:
      if (size == nullptr) return element.unit_record().address_size;
      if (!is_constant_form(size->form) || value_of(*size) == 0) return std::nullopt;
      return value_of(*size);
    default:
      return std::nullopt;
  }
}

bool is_chain_tag(std::uint16_t tag) {
  return tag == DW_TAG_array_type || tag == DW_TAG_typedef || tag == DW_TAG_const_type ||
         tag == DW_TAG_volatile_type;
}

// Follows type references until an entry outside is_chain_tag ends the chain. Nested arrays are
// passed through, so an array of arrays of a 4-byte integer gets byte_size 4, not the size of a
// row. Seeding the set with the array's own offset catches a chain that leads back to it.
void find_element(const EntryRef& array, ArrayWalk& walk) {
  std::set<std::uint32_t> seen{array.offset()};
  std::uint32_t reference = array.type_offset();
  while (walk.valid) {
    if (reference == 0) {
      walk.valid = false;
      return;
    }
    if (!seen.insert(reference).second) return report_loop(walk, reference);
    const std::optional<EntryRef> entry = entry_at_offset(reference);
    if (!entry) {
      walk.valid = false;
      return;
    }
    if (is_chain_tag(entry->tag())) {
      reference = entry->type_offset();
      continue;
    }
    const std::optional<std::uint32_t> size = element_size(*entry);
    if (!size) {
      walk.valid = false;
      return;
    }
    walk.values.byte_size = *size;
    walk.values.element_type = reference + kTypeNumberBase;
    return;
  }
}

// The three lists run in parallel: one index describes the same dimension in each, so they must
// grow together.
void add_dimension(ArrayWalk& walk, std::uint32_t length, bool variable, const std::string& bound_name) {
  walk.values.member_types.push_back(length);
  walk.values.dimension_is_variable.push_back(variable);
  walk.values.names.push_back(bound_name);
}

// One subrange bound; false for a form that is neither constant nor reference.
bool read_bound(const EntryRef& subrange, const debug_attribute_value& value, bool is_count,
                ArrayWalk& walk) {
  if (is_constant_form(value.form)) {
    // An upper bound is the last index counted from 0, so a bound of 9 and a count of 10 both give
    // length 10.
    const std::uint32_t length = is_count ? value_of(value) : value_of(value) + 1;
    add_dimension(walk, length, false, "");
    if (!walk.variable_bound_seen && !walk.size_given) walk.running_total *= length;
    return true;
  }
  if (!is_reference_form(value.form)) return false;
  ShortStr255 bound_name;
  get_entry_name_at_offset(bound_name, reference_offset(value, subrange.unit_record()));
  // The length slot of a variable bound holds 0 for a count and 1 for an upper bound, matching the
  // + 1 of the constant case.
  add_dimension(walk, is_count ? 0 : 1, true, std::string(bound_name.view()));
  walk.variable_bound_seen = true;
  // From here on constant bounds no longer multiply, and build_array_type computes no total from
  // the product.
  walk.running_total = 0;
  return true;
}

void read_dimensions_of(const EntryRef& array, ArrayWalk& walk) {
  if (!array.has_children()) {
    walk.valid = false;
    return;
  }
  // Counts bound attributes, not subranges: a subrange without a bound adds no dimension, and the
  // array becomes untyped only if none of its subranges has one.
  std::size_t bounds = 0;
  for (const std::uint32_t child : direct_children(array.unit_record(), array.entry)) {
    const EntryRef subrange{array.table, array.unit_record().entries[child].abbreviation, array.unit, child};
    if (subrange.tag() != DW_TAG_subrange_type) continue;
    const auto& names = subrange.declaration().attribute_names;
    const auto& stored = subrange.record().attribute_values;
    for (std::size_t i = 0; i < names.size() && i < stored.size(); ++i) {
      if (names[i] != DW_AT_upper_bound && names[i] != DW_AT_count) continue;
      if (!read_bound(subrange, stored[i], names[i] == DW_AT_count, walk)) {
        walk.valid = false;
        return;
      }
      ++bounds;
    }
  }
  if (bounds == 0) walk.valid = false;
}

// Appends dimensions from the outermost array inward and ends at the first type reference that
// does not name an array entry directly.
void read_dimensions(const EntryRef& array, ArrayWalk& walk) {
  std::set<std::uint32_t> seen;
  std::optional<EntryRef> current = array;
  while (walk.valid && current) {
    if (!seen.insert(current->offset()).second) return report_loop(walk, current->offset());
    read_dimensions_of(*current, walk);
    current = entry_at_offset(current->type_offset());
    if (current && current->tag() != DW_TAG_array_type) current.reset();
  }
}

}  // namespace

void build_array_type(const EntryRef& ref) {
  ArrayWalk walk;
  walk.name = ref.name(true);
  if (const debug_attribute_value* size = ref.first(DW_AT_byte_size);
      size != nullptr && value_of(*size) != 0) {
    walk.values.total_size = value_of(*size);
    walk.size_given = true;
  }
  try {
    // The element comes first because it supplies byte_size for the total below. size_given must
    // already be set, since read_bound consults it.
    find_element(ref, walk);
    if (walk.valid) read_dimensions(ref, walk);
  } catch (const std::bad_alloc&) {
    dbinfo::set_load_error_code(20);
    return;
  }
  if (!walk.valid) return add_untyped_record(walk.name, ref.type_number());
  // Dimensions 3 and 4 with a 4-byte element give 12 * 4 = 48. A size stated by the entry itself
  // takes precedence over this product.
  if (!walk.variable_bound_seen && !walk.size_given)
    walk.values.total_size = walk.running_total * walk.values.byte_size;
  add_type_record(walk.name, ref.type_number(), code::array, walk.values);
}

void get_entry_name_at_offset(ShortStr255& name, std::uint32_t offset) {
  name = "";
  if (const std::optional<EntryRef> entry = entry_at_offset(offset)) name = entry->name(true);
}

}  // namespace kv::elf
